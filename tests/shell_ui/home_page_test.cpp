/*
 * Tests the dashboard page inside a complete RootApp: when its panels appear, in which order, how
 * they are placed, and what its add menu opens. The tests send events to the PanelLayoutController
 * the app provides and compare its state with the widgets on the page. A window manager registered
 * before the app is built records size requests and can hold them open, so a test can look at the
 * page in the middle of the enlargement. The column layout is checked on a PanelArea of its own.
 * Pointers to a page or dialog are good until the navigation that removes it.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/base/completion.h"
#include "app/device_settings/device_list_page.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/device_connection_panel.h"
#include "app/shell/home_page.h"
#include "app/shell/panel_layout_controller.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Holds the working-size request until the test settles it, so what shows before the enlargement has
// ended can be seen.
class GatedWindowManager : public test::RecordingWindowManager {
public:
    // Empty lets a request finish at once; a completion holds it until the test calls succeed() or
    // fail(). It is read when the request arrives, so a gate set afterwards does not hold a
    // request already made.
    std::optional<Completion<>> gate;

    QCoro::Task<> setSize(WindowSize size) override {
        requests.push_back("size " + text(size));
        if (gate) {
            // The coroutine waits on its own copy, so the test can assign a new gate or reset it
            // while this frame still exists. The copy shares its outcome with the gate, which is
            // how fail() and succeed() reach the wait.
            const Completion<> waiting = *gate;
            co_await waiting;
        }
    }

    // Counts requests for the working size alone; other sizes are recorded in the same list but do
    // not disturb the expected numbers.
    int sizeRequests() const {
        return static_cast<int>(std::count(requests.begin(), requests.end(), "size 1366x768"));
    }
};

class HomePageTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        // Has to come before the RootApp is built, so that the recorder is in place by the time
        // the app can ask for a window size. The gate is still empty here, so nothing holds up the
        // start.
        PluginRegistry::instance().add(gated);
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        settle();
    }
    void TearDown() override {
        // The app goes before the base fixture is taken down; left to the member's destructor, it
        // would outlive that fixture's TearDown.
        root.reset();
        ShellUiTest::TearDown();
    }

    // Opens a new home page, either in place of the top page (switching) or in place of the whole
    // stack, and reads it back from the navigator after settling. The result is null if something
    // other than a home page ended up on top. A pointer from an earlier call belongs to a page
    // that has left the stack.
    HomePage* openHome(bool switching = false) {
        QWidget* top = root->navigator().topWidget();
        if (switching) {
            switchToPage(top, new HomePage);
        } else {
            replaceStackWithPage(top, new HomePage);
        }
        settle();
        return qobject_cast<HomePage*>(root->navigator().topWidget());
    }

    // Translates the page's widgets to panel kinds in the order the page lists them. Whatever is
    // not a DeviceConnectionPanel counts as the measurement panel, so a third kind of panel would
    // need a case of its own here.
    static std::vector<DashboardPanel> shownPanels(const HomePage& home) {
        std::vector<DashboardPanel> panels;
        for (QWidget* widget : home.panels()) {
            panels.push_back(qobject_cast<DeviceConnectionPanel*>(widget) != nullptr
                                 ? DashboardPanel::connection
                                 : DashboardPanel::measurement);
        }
        return panels;
    }

    PanelLayoutController& layout() { return provided<PanelLayoutController>(root.get()); }

    test::VirtualTime time;
    std::shared_ptr<GatedWindowManager> gated = std::make_shared<GatedWindowManager>();
    std::unique_ptr<RootApp> root;
};

using Panels = std::vector<DashboardPanel>;
constexpr auto connection = DashboardPanel::connection;
constexpr auto measurement = DashboardPanel::measurement;

TEST_F(HomePageTest, PanelsAppearOnlyOnceTheWindowIsEnlargedWhichHappensOncePerStartOrReset) {
    gated->gate = Completion<>();
    HomePage* home = openHome();
    EXPECT_EQ(gated->sizeRequests(), 1);
    EXPECT_TRUE(shownPanels(*home).empty()) << "no panels while the window is still small";
    EXPECT_EQ(home->panels().size(), 0u);

    // A failed enlargement leaves the panels hidden; the next home page tries again.
    gated->gate->fail(std::make_exception_ptr(StateError("window gone")));
    settle();
    EXPECT_FALSE(layout().state().windowEnlarged);
    EXPECT_TRUE(shownPanels(*home).empty());

    // The failed completion is settled for good, so the second attempt needs a fresh one. As
    // windowEnlarged is still false, the new page sends a request again and the count goes from 1
    // to 2.
    gated->gate = Completion<>();
    home = openHome(true);
    EXPECT_EQ(gated->sizeRequests(), 2);
    gated->gate->succeed();
    settle();
    EXPECT_EQ(shownPanels(*home), (Panels{connection, measurement}));
    const auto widgets = home->panels();
    EXPECT_LT(widgets[0]->geometry().top(), widgets[1]->geometry().top()) << "connection above measurement";
    EXPECT_EQ(widgets[0]->geometry().left(), widgets[1]->geometry().left());

    // The side menu's Home: no second enlargement, the panels at once.
    gated->gate.reset();
    // With the gate empty a request would finish unnoticed, so it is the count staying at 2 that
    // shows none was sent.
    home = openHome(true);
    EXPECT_EQ(gated->sizeRequests(), 2);
    EXPECT_EQ(shownPanels(*home), (Panels{connection, measurement}));

    // After a logout the next home page enlarges again.
    layout().add(WindowEnlargedReset{});
    // The gate is still empty, so the third request finishes while openHome() settles and the
    // panels are there on return.
    home = openHome();
    EXPECT_EQ(gated->sizeRequests(), 3);
    EXPECT_EQ(shownPanels(*home), (Panels{connection, measurement}));
}

TEST_F(HomePageTest, PanelsFollowTheListOrderNotTheEnumeration) {
    HomePage* home = openHome();
    struct Step {
        std::function<void()> send;
        Panels expected;
    };
    // Each step starts from the state the one before left. Collapsing connection in {connection,
    // measurement} leaves {measurement}; expanding it again appends it, giving {measurement,
    // connection}. Repeating either event changes nothing, and an empty list is allowed.
    const std::vector<Step> steps = {
        {[&] { layout().add(DashboardPanelCollapsed{connection}); }, {measurement}},
        {[&] { layout().add(DashboardPanelExpanded{connection}); }, {measurement, connection}},
        {[&] { layout().add(DashboardPanelExpanded{connection}); }, {measurement, connection}},
        {[&] { layout().add(DashboardPanelCollapsed{measurement}); }, {connection}},
        {[&] { layout().add(DashboardPanelCollapsed{connection}); }, {}},
        {[&] { layout().add(DashboardPanelCollapsed{connection}); }, {}},
        {[&] { layout().add(DashboardPanelExpanded{measurement}); }, {measurement}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].send();
        settle();
        EXPECT_EQ(layout().state().expandedPanels, steps[i].expected) << "step " << i;
        EXPECT_EQ(shownPanels(*home), steps[i].expected) << "step " << i;
        EXPECT_TRUE(home->addMenu()->isVisible()) << "the add menu stays, step " << i;
    }
}

TEST_F(HomePageTest, ThePanelSizeIsKeptAcrossPagesAndOnlyInMemory) {
    openHome();
    EXPECT_EQ(layout().state().panelSize, PanelSize::medium);
    // The last size differs from the initial medium, so the check after the page change can tell a
    // kept size from a reset one.
    for (PanelSize size : {PanelSize::large, PanelSize::small, PanelSize::medium, PanelSize::small}) {
        layout().add(PanelSizeChanged{size});
        EXPECT_EQ(layout().state().panelSize, size);
    }
    openHome(true);
    EXPECT_EQ(layout().state().panelSize, PanelSize::small);
    EXPECT_EQ(PanelLayoutController().state(), PanelLayoutState{}) << "every start: both panels, medium";
}

// The boxes are 150x50, 140x40 and 130x30. In a height of 100 the first two take 50 + 40 = 90 and
// the third would need 120, so it starts a column at x = 150, the width of the widest box before
// it. The hint is then 150 + 130 = 280 wide. In a height of 200 all three fit one column, and the
// hint falls to 150.
TEST_F(HomePageTest, PanelsRunIntoAFurtherColumnWhenTheHeightIsUsedUp) {
    PanelArea area;
    std::vector<QWidget*> boxes;
    for (int height : {50, 40, 30}) {
        auto* box = new QLabel(QStringLiteral("x"));
        box->setFixedSize(100 + height, height);
        boxes.push_back(box);
    }
    area.setWidgets(boxes);
    area.resize(area.sizeHint().width(), 100);
    area.show();
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 0, 150, 50));
    EXPECT_EQ(boxes[1]->geometry(), QRect(0, 50, 140, 40)) << "no spacing";
    EXPECT_EQ(boxes[2]->geometry(), QRect(150, 0, 130, 30)) << "the third does not fit under the second";
    EXPECT_EQ(area.sizeHint().width(), 280);
    area.resize(280, 200);
    EXPECT_EQ(boxes[2]->geometry(), QRect(0, 90, 130, 30)) << "one column when the height allows";
    EXPECT_EQ(area.sizeHint().width(), 150);
}

TEST_F(HomePageTest, TheAddMenuOpensTheDeviceListAndThePanelChooserWhichChangesThePanelsAtOnce) {
    root->move(100, 200); // room above the button for the menu
    HomePage* home = openHome();
    DashboardAddMenu* menu = home->addMenu();
    EXPECT_FALSE(menu->button()->highlighted());
    menu->button()->click();
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_TRUE(menu->menuOpen());
    EXPECT_TRUE(menu->button()->highlighted()) << "highlighted while its menu is open";
    // Both positions are global. The expected offset is 60 * cos(-0.7) = 45.9 and 60 * sin(-0.7) =
    // -38.7, rounded to 46 and -39; negative y is upwards.
    const QPoint offset = menu->menu()->pos() - menu->button()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(offset, QPoint(46, -39)) << "60 px at -0.7 rad";
    const auto actions = menu->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), localizationsOf(home).searchDevice());
    EXPECT_GE(menu->menu()->width(), 130);

    // Clicks the middle of the entry's rectangle in the open menu instead of triggering the
    // action, so the menu also closes itself as it does for a user.
    const auto choose = [](QMenu* open, int entry) {
        QAction* action = open->actions().at(entry);
        QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(action).center());
        settle();
    };

    // First entry: the device list, which a tap outside does not close.
    choose(menu->menu(), 0);
    EXPECT_FALSE(menu->menuOpen());
    EXPECT_FALSE(menu->button()->highlighted());
    auto routes = root->navigator().routes();
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes.back().name, "DeviceListDialog");
    EXPECT_EQ(routes.back().kind, RouteKind::dialog);
    EXPECT_FALSE(routes.back().barrierDismissible);
    auto* deviceList = qobject_cast<DeviceListDialog*>(root->navigator().topWidget());
    ASSERT_NE(deviceList, nullptr);
    EXPECT_NE(deviceList->page(), nullptr) << "the window is wide enough for the list";
    // Takes the device list off the stack, so that the home page is on top again before the menu
    // is opened a second time.
    navigateBack(root->navigator().topWidget());

    // Second entry: the panel chooser, which a tap outside closes.
    menu->openMenu();
    choose(menu->menu(), 1);
    // The routes were copied earlier and do not follow the navigator, so they are read again.
    routes = root->navigator().routes();
    ASSERT_EQ(routes.back().name, "PanelChooserDialog");
    EXPECT_TRUE(routes.back().barrierDismissible);
    auto* chooser = qobject_cast<PanelChooserDialog*>(root->navigator().topWidget());
    ASSERT_NE(chooser, nullptr);
    ToggleSwitch* connectionSwitch = chooser->panelSwitch(connection);
    EXPECT_TRUE(connectionSwitch->isChecked());
    EXPECT_TRUE(chooser->panelSwitch(measurement)->isChecked());

    connectionSwitch->click();
    settle();
    EXPECT_EQ(shownPanels(*home), Panels{measurement}) << "the dashboard behind changes at once";
    EXPECT_FALSE(connectionSwitch->isChecked());
    EXPECT_EQ(root->navigator().routeNames().back(), "PanelChooserDialog") << "the chooser stays open";
    connectionSwitch->click();
    settle();
    // The panel comes back at the end of the list, not in its former place, so the order is now
    // the reverse of the one at the start.
    EXPECT_EQ(shownPanels(*home), (Panels{measurement, connection}));
    EXPECT_TRUE(connectionSwitch->isChecked());

    // A change made elsewhere shows in the open chooser.
    layout().add(DashboardPanelCollapsed{measurement});
    // Read without settling: the switch has to follow the controller as soon as the event is
    // added.
    EXPECT_FALSE(chooser->panelSwitch(measurement)->isChecked());

    chooser->closeButton()->click();
    settle();
    EXPECT_EQ(root->navigator().routeNames(), QStringList{"HomePage"});
}

} // namespace
} // namespace hc
