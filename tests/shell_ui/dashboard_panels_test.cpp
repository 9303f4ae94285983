// The dashboard's connection and measurement panels and the device page in a root component, over the
// real device manager and serial service on simulated ports with virtual time; and the main road from an
// empty dashboard to a recording and back, with a picture of each step when HC_SCREENSHOT_DIR is set.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "app/device_settings/connected_devices_view.h"
#include "app/device_settings/device_list_item.h"
#include "app/device_settings/device_list_page.h"
#include "app/link/connection_service_holder.h"
#include "app/link/device_manager_controller.h"
#include "app/link/serial_connection_service.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_channel_panel.h"
#include "app/live/measurement_export.h"
#include "app/records/local_database.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/dashboard_measurement_panel.h"
#include "app/shell/dashboard_panel_parts.h"
#include "app/shell/device_connection_panel.h"
#include "app/shell/home_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/expansion_tile.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"
#include "app/ui/components/confirmation_dialog.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

// Lets a test put the device manager or the live recordings into any state the screens must show.
class ScriptedDeviceManager : public DeviceManagerController {
public:
    using DeviceManagerController::DeviceManagerController;
    // Replaces the whole state through update(), without an event, so no handler of the real
    // manager runs. A field left at its default in the given state is reset too; nothing is merged
    // with what was there before.
    void show(const DeviceState& state) {
        update([&](DeviceState& s) { s = state; });
    }
};

class ScriptedLiveController : public LiveMeasurementController {
public:
    using LiveMeasurementController::LiveMeasurementController;
    // Only the list of recordings is replaced; the other fields of the state keep their values.
    // Events added afterwards still reach the inherited handlers, so a test can start from a
    // scripted list and then click real buttons.
    void show(const std::vector<LiveMeasurementModel>& recordings) {
        update([&](LiveMeasurementState& s) { s.measurements = recordings; });
    }
};

// Carries the one model name that SetUp registers as supported. The scripted recordings and the
// scripted device states share it, so screens built from either show the same instrument.
const DeviceModel kKado("Norvell-Kado 2", "2.10.3", "0000000017", "protocol", false, 4);

// Builds a recording whose setup has succeeded and adds no channels or points to it. The title
// comes from the uuid, so "b" gives "Run b", which the size test looks for.
LiveMeasurementModel recording(const std::string& uuid, LiveMeasurementStatus status, bool expanded = true) {
    LiveMeasurementModel model;
    model.uuid = uuid;
    model.title = "Run " + uuid;
    model.liveStatus = status;
    model.setupStatus = ProcessStatus::success;
    model.isExpanded = expanded;
    model.selectedDevice = kKado;
    return model;
}

class DashboardPanelsTest : public test::ShellUiTest {
protected:
    // The supported names, the ports and the connection service are shared beyond this fixture, so
    // they are set before the root is built and its pages start using them. The 1366 pixel width
    // matters as well: the panel width checks calculate from it.
    void SetUp() override {
        ShellUiTest::SetUp();
        // A copy is kept because the set is then cleared in place; TearDown writes the copy back
        // so that later tests see the names they expect.
        m_savedNames = supportedModelNames();
        supportedModelNames().clear();
        supportedModelNames().add("Norvell-Kado 2");
        ports = test::FakeSerialPorts::install();
        ConnectionServiceHolder::instance().switchTo(std::make_shared<SerialConnectionService>());
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        settle();
    }
    // The root goes first because its scope was given the scripted controllers by reference.
    // Destroying them earlier would leave its pages with references to dead objects.
    void TearDown() override {
        root.reset();
        scriptedLive.reset();
        scriptedManager.reset();
        supportedModelNames() = m_savedNames;
        ShellUiTest::TearDown();
    }

    // A thermometer on a simulated port, found by the next search.
    std::shared_ptr<test::ThermometerSimulator> addThermometer(const std::string& port, std::uint8_t serial) {
        auto simulator =
            std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", serial), 4);
        // The port and the caller share the simulator, so a test can still change its samples
        // after the instrument has been plugged in.
        ports->addPort(port).simulator = simulator;
        return simulator;
    }

    // Replaces the whole page stack with a new home page. Pointers to panels or cards of an
    // earlier home page must be fetched again afterwards. The result is null if something other
    // than a home page ends up on top.
    HomePage* openHome() {
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
        return qobject_cast<HomePage*>(root->navigator().topWidget());
    }
    // Finds the panel by its type among those the home page shows at this moment. The lookup runs
    // afresh on each call, so it also follows panels that were removed or brought back.
    template <class Panel> Panel* panelOf(HomePage* home) const {
        for (QWidget* widget : home->panels()) {
            if (auto* panel = qobject_cast<Panel*>(widget)) {
                return panel;
            }
        }
        // Null is a normal answer: the tests use it to prove that a panel has been removed.
        return nullptr;
    }
    // Gives null when the top page is of another type, so the same call serves to fetch a dialog
    // and to wait for it to close.
    template <class Widget> Widget* top() const {
        return qobject_cast<Widget*>(root->navigator().topWidget());
    }

    // Looks the controller up in the root's scope each time, so after scriptManager() or
    // scriptLive() these accessors return the scripted one.
    DeviceManagerController& manager() const { return provided<DeviceManagerController>(root.get()); }
    LiveMeasurementController& live() const { return provided<LiveMeasurementController>(root.get()); }
    PanelLayoutController& layout() const { return provided<PanelLayoutController>(root.get()); }

    // Runs the loop and virtual time on, a millisecond a step, until the condition holds.
    bool runUntil(const std::function<bool()>& done, int steps = 200000) {
        // The condition is tested before each step, so one that already holds costs no virtual
        // time. The default limit of 200000 steps amounts to 200 virtual seconds.
        for (int step = 0; step < steps; ++step) {
            if (done()) {
                // The condition usually watches controller state, so the widgets get a chance to
                // catch up before the test looks at them.
                settle();
                return true;
            }
            // Pending events are handled before the clock moves, so work already queued runs at
            // the present virtual time and not a millisecond late.
            QCoreApplication::processEvents();
            time.advance(Millis(1));
        }
        // One last test, because the final step may have been the one that made the condition
        // true.
        return done();
    }

    // The add button, a search in the device list, and connect: the first found instrument is
    // selected by the search, the others are selected here.
    void searchAndConnect(DeviceConnectionPanel* panel, std::size_t expected) {
        // A fatal assertion needs a void function and leaves only this helper, not the test that
        // called it. That is why callers check the devices or cards again after the call.
        ASSERT_NE(panel->addButton(), nullptr);
        panel->addButton()->click();
        settle();
        auto* dialog = top<DeviceListDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->page(), nullptr);
        dialog->page()->searchButton()->click();
        // This wait counts on the click having raised showProgress before it returns. If the flag
        // were still down, the wait would end at once and the count below would fail.
        ASSERT_TRUE(runUntil([&] { return !manager().state().showProgress; }));
        ASSERT_EQ(manager().state().foundDevices.size(), expected);
        shoot("02_search");
        // Starts at 1 because the event toggles: sending it for device 0, which the search has
        // already selected, would deselect it. With one expected instrument the loop does nothing.
        for (std::size_t i = 1; i < expected; ++i) {
            manager().add(DeviceSelectionToggled{manager().state().foundDevices[i]});
        }
        settle();
        dialog->page()->connectButton()->click();
        ASSERT_TRUE(runUntil([&] { return manager().state().devices.size() == expected; }));
        // The devices being connected and the dialog being gone are waited for separately, since
        // callers go on to use the dashboard underneath.
        ASSERT_TRUE(runUntil([&] { return top<DeviceListDialog>() == nullptr; }));
    }

    // Replaces the root's device manager or live controller by one the test scripts (before pages use it).
    ScriptedDeviceManager& scriptManager() {
        // The scripted manager is built on the root's own preference store, connection service and
        // device set, so the rest of the application keeps working with the same data.
        auto& s = root->state();
        scriptedManager = std::make_unique<ScriptedDeviceManager>(
            s.preferenceStore(), s.connectionServiceHolder(), s.sharedDeviceSet());
        // Registered under the base type, which is the type the lookups ask for. The scope gets a
        // reference only; the fixture owns the object and must outlive the root's use of it.
        root->scope().provide<DeviceManagerController>(*scriptedManager);
        return *scriptedManager;
    }
    ScriptedLiveController& scriptLive() {
        auto& s = root->state();
        scriptedLive = std::make_unique<ScriptedLiveController>(
            s.cloudMeasurementsRepository(), s.connectionServiceHolder(), LocalDatabase::instance(),
            s.exportService(), s.localMeasurementsRepository());
        // Same arrangement as for the device manager: the base type is the key and the fixture
        // keeps ownership. Call it before openHome(), so that the panels are built on the scripted
        // recordings.
        root->scope().provide<LiveMeasurementController>(*scriptedLive);
        return *scriptedLive;
    }

    // Triggers the entry by its position, counted from 0, without a mouse click. A change in the
    // order of a menu's entries therefore changes what the tests do, which is why some of them
    // check the entry's text first.
    static void choose(QMenu* menu, int entry) {
        ASSERT_NE(menu, nullptr);
        menu->actions().at(entry)->trigger();
        settle();
    }

    void shoot(const char* name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        // An unset variable and an empty one both mean no pictures, and then the real-time wait
        // below is skipped too.
        if (!folder.isEmpty()) {
            QTest::qWait(300); // the page's fade-in runs on real time
            // For "01_start" this writes dashboard_01_start.png. The save result is ignored, and
            // the folder has to exist already because saving does not create it.
            root->grab().save(QString::fromUtf8(folder) + "/dashboard_" + name + ".png");
        }
    }

    // Declared first, so it is constructed before the ports and the root and destroyed after them.
    test::VirtualTime time;
    std::shared_ptr<test::FakeSerialPorts> ports;
    std::unique_ptr<RootApp> root;
    // Members are destroyed in reverse order of declaration, which would take the scripted
    // controllers away before the root. The explicit resets in TearDown are what keep the order
    // right.
    std::unique_ptr<ScriptedDeviceManager> scriptedManager;
    std::unique_ptr<ScriptedLiveController> scriptedLive;

private:
    ModelNameSet m_savedNames;
};

// One long run in which each stage builds on the state the previous one left: the connected device
// feeds the recording, the stopped recording feeds the export, and the removal at the end must not
// touch it. The stages cannot be reordered or run alone.
TEST_F(DashboardPanelsTest, MainRoadFromAnEmptyDashboardToARecordingAndBack) {
    auto thermometer = addThermometer("/dev/ttyUSB0", 7);
    // The first value, 21.5, is the one expected later as the first point of channel 0.
    thermometer->setSample({21.5, 22, 23, 24}, {0, 0, 0, 0});
    HomePage* home = openHome();
    auto* connection = panelOf<DeviceConnectionPanel>(home);
    auto* measurement = panelOf<DashboardMeasurementPanel>(home);
    ASSERT_NE(connection, nullptr);
    ASSERT_NE(measurement, nullptr);
    ASSERT_NE(connection->addCard(), nullptr) << "no instrument: the add card";
    shoot("01_start");

    searchAndConnect(connection, 1);
    ASSERT_EQ(connection->deviceCards().size(), 1u);
    EXPECT_EQ(connection->deviceCards()[0].item->nameLabel()->text(), QString("Norvell-Kado 2"));
    EXPECT_EQ(connection->addCard(), nullptr);
    EXPECT_FALSE(connection->dialogOpen());
    shoot("03_connected");

    // New Measurement from the panel menu: the new-recording dialog, which a tap outside closes.
    measurement->panelMenu()->toggleMenu();
    ASSERT_EQ(measurement->panelMenu()->menu()->actions().size(), 2);
    EXPECT_EQ(measurement->panelMenu()->menu()->actions()[0]->text(), QString("New Measurement"));
    choose(measurement->panelMenu()->menu(), 0);
    auto* dialog = top<NewMeasurementDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(root->navigator().routes().back().barrierDismissible);
    MeasurementChannelPanel* form = dialog->panel();
    ASSERT_NE(form, nullptr);
    form->titleField()->setText("Boiler");
    form->intervalField()->setText("1");
    form->choose(manager().state().devices.front());
    shoot("04_new_measurement");
    form->startButton()->click();
    // The check for an empty list comes first because back() on an empty vector is undefined, and
    // the recording may not have been added yet when the wait begins.
    ASSERT_TRUE(runUntil([&] {
        return !live().state().measurements.empty() &&
               live().state().measurements.back().liveStatus == LiveMeasurementStatus::active;
    }));
    EXPECT_EQ(top<NewMeasurementDialog>(), nullptr);
    EXPECT_FALSE(live().state().newMeasurementPrompt);
    // Looked up again instead of reusing the earlier pointer, so the test does not depend on the
    // panel object surviving the start of a recording.
    measurement = panelOf<DashboardMeasurementPanel>(home);
    EXPECT_TRUE(measurement->activityDot()->isVisibleTo(measurement));

    // Values arrive at the interval; the large panel lists the running recording.
    ASSERT_TRUE(runUntil([&] {
        // Two points are awaited, not one, to show that reading repeats. The reference is taken
        // anew in each step because the list may change between steps.
        const auto& channels = live().state().measurements.back().channels;
        return !channels.empty() && channels[0].points().size() >= 2;
    }));
    // An exact comparison is fine here, since 21.5 has an exact binary representation.
    EXPECT_EQ(live().state().measurements.back().channels[0].points()[0].value, 21.5);
    // The panel starts at medium, where the button exists but no cards are shown; this click makes
    // it large and brings the cards.
    measurement->expandButton()->click();
    settle();
    ASSERT_EQ(measurement->recordingCards().size(), 1u);
    DashboardRecordingCard* card = measurement->recordingCards()[0];
    EXPECT_EQ(card->titleLabel()->text(), QString("Boiler"));
    EXPECT_EQ(card->deviceLine()->text(), QString("Device: Norvell-Kado 2"));
    EXPECT_EQ(card->statusDot()->colour(), QColor(76, 175, 80));
    shoot("05_values");

    // Stop from the panel: the card now offers delete and export.
    ASSERT_NE(card->stopButton(), nullptr);
    card->stopButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return live().state().measurements.back().liveStatus == LiveMeasurementStatus::finished; }));
    // The card is fetched again after the state change, as a finished recording offers other
    // buttons than a running one. at() throws if the list is empty, where an index would be
    // undefined.
    card = measurement->recordingCards().at(0);
    EXPECT_EQ(card->stopButton(), nullptr);
    EXPECT_NE(card->deleteButton(), nullptr);
    ASSERT_NE(card->exportButton(), nullptr);
    EXPECT_TRUE(card->exportButton()->isEnabled());
    EXPECT_FALSE(measurement->activityDot()->isVisibleTo(measurement));
    // Export is the measuring page's step: the export page opens with the recording.
    std::optional<MeasurementExportInput> opened;
    // Stands in for the export page: it keeps the input it is given, shows a bare widget as the
    // dialog and hands the route's result back to the caller, as the real page would.
    setMeasurementExportPageOpener([&](QWidget* from, const MeasurementExportInput& input) {
        opened = input;
        auto* page = new QWidget;
        RouteResult result = showAppDialog(from, page);
        // Closing is queued, so it happens only after the result has been returned and the event
        // loop runs again. With the page as context, Qt drops the call if the page is destroyed
        // first.
        QMetaObject::invokeMethod(
            page, [page] { navigateBack(page); }, Qt::QueuedConnection);
        return result;
    });
    card->exportButton()->click();
    settle();
    // The opener holds a reference to the local variable opened, so it must be taken out before
    // this test ends.
    setMeasurementExportPageOpener({});
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->deviceTitle, "Norvell-Kado 2");
    EXPECT_EQ(opened->itemLabel, "Boiler");
    // Four channels, one for each value given to setSample at the start.
    EXPECT_EQ(opened->channels.size(), 4u);
    EXPECT_EQ(live().state().measurements.back().exportingMeasurement, ProcessStatus::initial)
        << "closed without a request: nothing exported";
    const auto points = live().state().measurements.back().channels[0].points().size();
    // The condition never holds, so this simply lets 3000 virtual milliseconds pass. The false
    // result is expected, and an unchanged number of points afterwards shows that reading has
    // stopped.
    runUntil([] { return false; }, 3000);
    EXPECT_EQ(live().state().measurements.back().channels[0].points().size(), points) << "polling ended";
    shoot("06_stopped");

    // The device page lists the instrument; it opens to its information rows.
    switchToPage(root->navigator().topWidget(), new DeviceInformationPage);
    settle();
    auto* page = top<DeviceInformationPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->view(), nullptr);
    ASSERT_EQ(page->view()->items().size(), 1u);
    EXPECT_EQ(page->view()->items()[0]->nameLabel()->text(), QString("Norvell-Kado 2"));
    page->view()->items()[0]->tile()->setExpanded(true);
    shoot("07_device_page");

    // Removing it through the connection panel's item menu returns the panel to its add card.
    home = openHome();
    connection = panelOf<DeviceConnectionPanel>(home);
    ASSERT_EQ(connection->deviceCards().size(), 1u);
    DeviceListItem* item = connection->deviceCards()[0].item;
    item->menuButton()->click();
    choose(item->menu(), 0);
    // Removal is waited for and not checked at once, because the manager may need turns of the
    // loop to finish it.
    ASSERT_TRUE(runUntil([&] { return manager().state().devices.empty(); }));
    EXPECT_NE(connection->addCard(), nullptr);
    EXPECT_TRUE(connection->deviceCards().empty());
    EXPECT_EQ(live().state().measurements.size(), 1u) << "the recording stays";
    shoot("08_removed");
}

TEST_F(DashboardPanelsTest, TwoInstrumentsStackInAListThatStopsGrowingAt400AndTheButtonsNavigate) {
    for (int i = 0; i < 4; ++i) {
        // Each port gets its own serial number, 1 to 4, so the search reports four separate
        // instruments and not one found several times.
        addThermometer("/dev/ttyUSB" + std::to_string(i), static_cast<std::uint8_t>(i + 1));
    }
    HomePage* home = openHome();
    auto* panel = panelOf<DeviceConnectionPanel>(home);
    searchAndConnect(panel, 4);
    ASSERT_EQ(panel->deviceCards().size(), 4u);
    QScrollArea* list = panel->deviceList();
    EXPECT_EQ(list->height(), 400) << "four cards are taller than 400: the list stops there";
    EXPECT_GT(list->widget()->sizeHint().height(), 400);
    EXPECT_LE(list->width(), 300);
    // 1366 * 0.21 is 286.86, which the cast cuts to 286, so the panel must cut the fraction too
    // and not round up.
    EXPECT_EQ(panel->width(), static_cast<int>(1366 * 0.21)) << "21 % of the width";

    // With two the list is as tall as its cards.
    for (int i = 3; i >= 2; --i) {
        // Removing from the end keeps the indexes valid, and the index equals the number left:
        // removing card 3 leaves 3 devices, removing card 2 leaves 2. The cards are fetched anew
        // in each round.
        DeviceListItem* item = panel->deviceCards()[static_cast<std::size_t>(i)].item;
        item->menuButton()->click();
        choose(item->menu(), 0);
        ASSERT_TRUE(
            runUntil([&] { return manager().state().devices.size() == static_cast<std::size_t>(i); }));
    }
    ASSERT_EQ(panel->deviceCards().size(), 2u);
    list = panel->deviceList();
    EXPECT_EQ(list->height(), list->widget()->sizeHint().height());
    EXPECT_LT(list->height(), 400);
    // In Qt bottom() is top + height - 1, so cards that just touch pass as well; only an overlap
    // or a side-by-side layout fails.
    EXPECT_LT(panel->deviceCards()[0].card->geometry().bottom(),
              panel->deviceCards()[1].card->geometry().top());

    // The panel's width follows the window.
    root->resize(1200, 814);
    settle();
    // The new width gives 1200 * 0.21 = 252. The size hint is asked here, so the check covers what
    // the panel requests from the layout.
    EXPECT_EQ(panelOf<DeviceConnectionPanel>(home)->sizeHint().width(), static_cast<int>(1200 * 0.21));

    EXPECT_EQ(panel->deviceCards()[0].measuring->text(), QString("Measurement"));
    EXPECT_EQ(panel->deviceCards()[0].data->text(), QString("Data"));
    panel->deviceCards()[0].data->click();
    settle();
    // The whole list is compared: the data page must have replaced the dashboard and not been
    // opened on top of it.
    EXPECT_EQ(root->navigator().routeNames(), QStringList{"DataPage"});
    home = openHome();
    panelOf<DeviceConnectionPanel>(home)->deviceCards()[1].measuring->click();
    settle();
    // Only the bottom route is compared here, so further routes above the measurement page would
    // not fail the test.
    EXPECT_EQ(root->navigator().routeNames().front(), QString("MeasurementScreen"));
}

// A search that finds nothing new leaves the connected instruments' cards as they are: the same objects,
// the list's scroll and the focus on a card's button.
TEST_F(DashboardPanelsTest, ASearchKeepsTheInstrumentCardsTheirScrollAndTheFocus) {
    // Four instruments make the list taller than its 400 pixel limit; with fewer it might not
    // scroll, and there would be no position to keep.
    for (int i = 0; i < 4; ++i) {
        addThermometer("/dev/ttyUSB" + std::to_string(i), static_cast<std::uint8_t>(i + 1));
    }
    auto* panel = panelOf<DeviceConnectionPanel>(openHome());
    searchAndConnect(panel, 4);
    ASSERT_EQ(panel->deviceCards().size(), 4u);
    root->activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks below
    // mean nothing before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // The QPointer becomes null when the button is destroyed, so rebuilt cards show up as a failed
    // check and not as access to a dead object.
    const QPointer<QPushButton> data = panel->deviceCards()[3].data;
    panel->deviceList()->ensureWidgetVisible(data);
    data->setFocus();
    settle();
    const int scrolled = panel->deviceList()->verticalScrollBar()->value();
    // Guards the last check: a position of 0 would also be found in a freshly built list and prove
    // nothing.
    ASSERT_GT(scrolled, 0);

    // The event goes straight to the manager, so no device list dialog opens that could take the
    // focus from the card's button.
    manager().add(DevicesSearchRequested{});
    ASSERT_TRUE(runUntil([&] { return !manager().state().showProgress; }));
    settle();
    ASSERT_EQ(panel->deviceCards().size(), 4u);
    ASSERT_NE(data, nullptr) << "the cards were built again";
    EXPECT_EQ(panel->deviceCards()[3].data, data.data());
    EXPECT_TRUE(data->hasFocus());
    EXPECT_EQ(panel->deviceList()->verticalScrollBar()->value(), scrolled);
}

TEST_F(DashboardPanelsTest, OpeningThePanelChecksThatTheConnectedInstrumentsAreStillThere) {
    addThermometer("/dev/ttyUSB0", 1);
    searchAndConnect(panelOf<DeviceConnectionPanel>(openHome()), 1);
    ports->listing.clear(); // unplugged while the dashboard was away
    switchToPage(root->navigator().topWidget(), new DeviceInformationPage);
    settle();
    // The control step: after the port has vanished the device is still listed, so its removal
    // below must come from opening the dashboard panel.
    EXPECT_EQ(manager().state().devices.size(), 1u) << "the device page checks nothing";
    auto* panel = panelOf<DeviceConnectionPanel>(openHome());
    // The test sends no event itself; building the panel has to start the check that drops the
    // missing instrument.
    ASSERT_TRUE(runUntil([&] { return manager().state().devices.empty(); }));
    EXPECT_NE(panel->addCard(), nullptr);
}

TEST_F(DashboardPanelsTest, TheAddCardIsHighlightedWhileTheDeviceListIsOpenAndThePanelMenuRemovesThePanel) {
    HomePage* home = openHome();
    auto* panel = panelOf<DeviceConnectionPanel>(home);
    ASSERT_NE(panel->addCard(), nullptr);
    EXPECT_FALSE(panel->addCard()->outlined());
    EXPECT_FALSE(panel->addButton()->highlighted());
    // The card stays through the list opening and closing: the focus comes back to its button.
    const QPointer<QWidget> addButton = panel->addButton();

    panel->addButton()->click();
    settle();
    EXPECT_TRUE(panel->dialogOpen());
    EXPECT_TRUE(panel->addCard()->outlined());
    EXPECT_TRUE(panel->addButton()->highlighted());
    const auto routes = root->navigator().routes();
    EXPECT_EQ(routes.back().name, "DeviceListDialog");
    // Unlike the new-recording dialog, this one does not close on a tap outside; the test leaves
    // it by the cancel button.
    EXPECT_FALSE(routes.back().barrierDismissible);

    top<DeviceListDialog>()->page()->cancelButton()->click();
    settle();
    EXPECT_EQ(top<DeviceListDialog>(), nullptr);
    EXPECT_FALSE(panel->dialogOpen()) << "closing without connecting clears the highlight";
    ASSERT_NE(panel->addCard(), nullptr) << "still the add form";
    EXPECT_EQ(panel->addButton(), addButton.data());
    EXPECT_FALSE(panel->addCard()->outlined());
    EXPECT_FALSE(panel->addButton()->highlighted());

    panel->addCardMenu()->toggleMenu();
    QMenu* menu = panel->addCardMenu()->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QString("Remove tile"));
    EXPECT_GE(menu->minimumWidth(), 130);
    choose(menu, 0);
    // Both sides are checked: the layout state no longer lists the panel, and the home page no
    // longer holds its widget.
    EXPECT_EQ(layout().state().expandedPanels, std::vector<DashboardPanel>{DashboardPanel::measurement});
    EXPECT_EQ(panelOf<DeviceConnectionPanel>(home), nullptr);
}

// The rules are ranked progress, error, list, none. Each state also carries what the lower rules
// need, for example progress together with an error and a device, so a wrong order would show
// different content.
TEST_F(DashboardPanelsTest, TheDevicePageShowsTheFirstRuleThatMatches) {
    ScriptedDeviceManager& scripted = scriptManager();
    const DeviceError failure{"Port vanished", std::nullopt};
    struct Case {
        DeviceState state;
        ConnectedDevicesView::Content content;
        QString message;
    };
    DeviceState progress;
    progress.showProgress = true;
    progress.error = failure;
    progress.devices = {kKado};
    DeviceState error;
    error.error = failure;
    error.devices = {kKado};
    DeviceState list;
    list.devices = {kKado, DeviceModel("Norvell-Riva 5", "1.0.0", "9", "p", false, 2, true)};
    const Case cases[] = {
        {progress, ConnectedDevicesView::Content::progress, {}},
        {error, ConnectedDevicesView::Content::error, "Error: Port vanished"},
        {list, ConnectedDevicesView::Content::list, {}},
        {DeviceState{}, ConnectedDevicesView::Content::none, "No connected devices."},
    };
    switchToPage(root->navigator().topWidget(), new DeviceInformationPage);
    settle();
    auto* page = top<DeviceInformationPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<SplitPanelLayout*>(), nullptr) << "wide: beside the side menu";
    for (const Case& c : cases) {
        scripted.show(c.state);
        settle();
        ConnectedDevicesView* view = page->view();
        EXPECT_EQ(view->content(), c.content) << c.message.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(view->messageLabel()->text(), c.message);
        }
        // The indicator may be missing or merely hidden; both count as not shown. isVisibleTo asks
        // relative to the view, so the result does not depend on whether the window itself is on
        // screen.
        EXPECT_EQ(view->findChild<LoadingIndicator*>() != nullptr &&
                      view->findChild<LoadingIndicator*>()->isVisibleTo(view),
                  c.content == ConnectedDevicesView::Content::progress);
    }
    // The loop ended with the empty state, so the list is put back for the checks on its entries.
    scripted.show(list);
    settle();
    const auto items = page->view()->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->nameLabel()->text(), QString("Norvell-Riva 5"));
    ASSERT_NE(items[0]->tile(), nullptr) << "expandable";
    EXPECT_FALSE(items[0]->isSelected());
    items[0]->tile()->setExpanded(true);
    EXPECT_NE(items[0]->findChild<QLabel*>("serialNumberValue"), nullptr);
    // Another change of the device state with the same instruments keeps the entries, open as they are.
    const auto opened = std::find_if(items.begin(), items.end(), [](DeviceListItem* item) {
        // The search also acts: it tries to open each entry in turn and stops at the first that
        // stays open. An entry that refuses is passed over.
        item->tile()->setExpanded(true);
        return item->tile()->isExpanded();
    });
    ASSERT_NE(opened, items.end()) << "an entry that opens";
    const QPointer<DeviceListItem> first = *opened;
    // Differs from the shown state only in the search results and the selection. The connected
    // devices are equal, so the view has no reason to replace its entries.
    DeviceState found = list;
    found.foundDevices = {kKado};
    found.selectedDevices = {kKado};
    scripted.show(found);
    settle();
    ASSERT_NE(first, nullptr) << "the entries were built again";
    EXPECT_EQ(page->view()->items(), items);
    EXPECT_TRUE(first->tile()->isExpanded());

    // The dashboard panel shows only the devices, whatever the error.
    HomePage* home = openHome();
    scripted.show(error);
    settle();
    EXPECT_EQ(panelOf<DeviceConnectionPanel>(home)->deviceCards().size(), 1u);

    // Narrow: the view alone.
    root->resize(500, 700);
    // Opened anew after the resize, so this checks the layout chosen for a narrow window when the
    // page is built, not a switch while it is showing.
    switchToPage(root->navigator().topWidget(), new DeviceInformationPage);
    settle();
    page = top<DeviceInformationPage>();
    EXPECT_EQ(page->findChild<SplitPanelLayout*>(), nullptr);
    ASSERT_NE(page->view(), nullptr);
    // The scripted error state is still in force from the dashboard check above, so a new page
    // must pick it up without a further change.
    EXPECT_EQ(page->view()->content(), ConnectedDevicesView::Content::error);
}

TEST_F(DashboardPanelsTest, TheSizeCycleKeepsTheRecordingsAndEachCardOffersWhatItsStateAllows) {
    ScriptedLiveController& scripted = scriptLive();
    // The three cover the cases a card tells apart: finished and open, finished and collapsed, and
    // active and open. Their order is that of the expectation table below.
    const std::vector<LiveMeasurementModel> recordings = {
        recording("a", LiveMeasurementStatus::finished),
        recording("b", LiveMeasurementStatus::finished, false),
        recording("c", LiveMeasurementStatus::active),
    };
    scripted.show(recordings);
    // Set before the home page opens, so the panel is built small and the cycle starts from a
    // known size.
    layout().add(PanelSizeChanged{PanelSize::small});
    HomePage* home = openHome();
    auto* panel = panelOf<DashboardMeasurementPanel>(home);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activityDot()->isVisibleTo(panel)) << "one recording is active";
    EXPECT_EQ(panel->expandButton(), nullptr);
    EXPECT_TRUE(panel->recordingCards().empty());
    EXPECT_EQ(panel->sizeButton()->toolTip(), QString("Expand"));
    EXPECT_LT(panel->width(), 200) << "small: as wide as its content";
    shoot("size_small");

    panel->sizeButton()->click();
    settle();
    EXPECT_EQ(layout().state().panelSize, PanelSize::medium);
    EXPECT_EQ(panel->sizeButton()->toolTip(), QString("Collapse"));
    ASSERT_NE(panel->expandButton(), nullptr);
    EXPECT_EQ(panel->expandButton()->toolTip(), QString("Expand"));
    EXPECT_EQ(panel->expandButton()->assetPath(), QString(kDropdownIconAsset));
    EXPECT_TRUE(panel->recordingCards().empty()) << "medium: the head only";
    EXPECT_EQ(panel->width(), static_cast<int>(1366 * 0.21));

    panel->expandButton()->click();
    settle();
    EXPECT_EQ(layout().state().panelSize, PanelSize::large);
    EXPECT_EQ(panel->expandButton()->assetPath(), QString(kDropdownCloseIconAsset));
    const auto cards = panel->recordingCards();
    ASSERT_EQ(cards.size(), 3u);
    QWidget* area = panel->parentWidget();
    // QRect::bottom() is one less than top plus height, so a panel that reaches the lower edge of
    // its parent ends at height - 1.
    EXPECT_EQ(panel->geometry().bottom(), area->height() - 1) << "large: the list fills the rest";
    shoot("size_large");

    struct Expect {
        bool expanded;
        bool stop;
        bool remove;
        QColor dot;
    };
    const QColor green(76, 175, 80);
    const QColor grey(158, 158, 158);
    // Rows follow the recordings a, b and c. Stop and reset go together, as do delete and export,
    // so one flag serves each pair. Row b shows that a collapsed card offers no actions at all,
    // although its recording is finished.
    const Expect expected[] = {
        {true, false, true, grey}, {false, false, false, grey}, {true, true, false, green}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(cards[i]->deviceLine() != nullptr, e.expanded) << i;
        EXPECT_EQ(cards[i]->stopButton() != nullptr, e.stop) << i;
        EXPECT_EQ(cards[i]->resetButton() != nullptr, e.stop) << i;
        EXPECT_EQ(cards[i]->deleteButton() != nullptr, e.remove) << i;
        EXPECT_EQ(cards[i]->exportButton() != nullptr, e.remove) << i;
        EXPECT_EQ(cards[i]->detailsButton() != nullptr, e.expanded) << i;
        EXPECT_EQ(cards[i]->statusDot()->colour(), e.dot) << i;
        EXPECT_EQ(cards[i]->expandToggle()->toolTip(), e.expanded ? QString("Collapse") : QString("Expand"))
            << i;
    }
    EXPECT_EQ(cards[2]->stopButton()->toolTip(), QString("End measurement"));
    EXPECT_EQ(cards[2]->resetButton()->toolTip(), QString("Reset"));
    EXPECT_EQ(cards[0]->deleteButton()->toolTip(), QString("Delete measurement"));

    // Collapse to medium and small and back: the recordings are as they were.
    panel->expandButton()->click();
    settle();
    panel->sizeButton()->click();
    settle();
    EXPECT_EQ(layout().state().panelSize, PanelSize::small);
    // The second click follows without settling between them, so it relies on the expand button
    // being back as soon as the panel leaves small, where it does not exist.
    panel->sizeButton()->click();
    panel->expandButton()->click();
    settle();
    // Compares the complete models, so a change to any compared field, such as the collapsed state
    // of b, would be noticed and not only a lost entry.
    EXPECT_EQ(live().state().measurements, recordings);
    ASSERT_EQ(panel->recordingCards().size(), 3u);
    EXPECT_EQ(panel->recordingCards()[1]->titleLabel()->text(), QString("Run b"));

    // The card actions are the controller's events.
    panel->recordingCards()[1]->expandToggle()->click();
    settle();
    EXPECT_TRUE(live().state().measurements[1].isExpanded);
    // A recording stored nowhere goes only once the user confirms.
    panel->recordingCards()[0]->deleteButton()->click();
    settle();
    // Still three: the click alone must only open the question, and the recording leaves the list
    // after the confirm button.
    ASSERT_EQ(live().state().measurements.size(), 3u);
    auto* confirmation = root->findChild<ConfirmationDialog*>();
    ASSERT_NE(confirmation, nullptr);
    confirmation->confirmButton()->click();
    settle();
    ASSERT_EQ(live().state().measurements.size(), 2u);
    EXPECT_EQ(live().state().measurements[0].uuid, "b");
    // With a gone, index 1 is now c, the active recording, so its details button leads to the
    // measurement page.
    panel->recordingCards()[1]->detailsButton()->click();
    settle();
    EXPECT_EQ(root->navigator().routeNames().front(), QString("MeasurementScreen"));
}

TEST_F(DashboardPanelsTest, ExportWithoutPointsOpensTheInformationDialogAndAnExportingCardIsDisabled) {
    ScriptedLiveController& scripted = scriptLive();
    // Finished like the other one, so the running export is the only thing that can disable its
    // button.
    LiveMeasurementModel exporting = recording("x", LiveMeasurementStatus::finished);
    exporting.exportingMeasurement = ProcessStatus::loading;
    const std::vector<LiveMeasurementModel> recordings = {recording("e", LiveMeasurementStatus::finished),
                                                          exporting};
    scripted.show(recordings);
    layout().add(PanelSizeChanged{PanelSize::large});
    auto* panel = panelOf<DashboardMeasurementPanel>(openHome());
    ASSERT_EQ(panel->recordingCards().size(), 2u);
    // The dot stands for an active recording; a finished one, even while it is being exported,
    // does not light it.
    EXPECT_FALSE(panel->activityDot()->isVisibleTo(panel));
    EXPECT_FALSE(panel->recordingCards()[1]->exportButton()->isEnabled());
    panel->recordingCards()[0]->exportButton()->click();
    settle();
    auto* info = top<InfoDialog>();
    ASSERT_NE(info, nullptr) << root->navigator().routeNames().join(",").toStdString();
    const auto labels = info->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("No data available")) << texts.join("|").toStdString();
    EXPECT_EQ(live().state().measurements, recordings) << "nothing was sent";
}

// Runs on the real live controller, not the scripted one, because the failure has to come out of
// its own attempt to create the channels.
TEST_F(DashboardPanelsTest, AFailedChannelCreationShowsTheErrorDot) {
    layout().add(PanelSizeChanged{PanelSize::large});
    auto* panel = panelOf<DashboardMeasurementPanel>(openHome());
    // The instrument was never found: no driver serves its port, so its channels cannot be created.
    LiveMeasurementModel lost = recording("lost", LiveMeasurementStatus::notStarted);
    lost.selectedDevice =
        SerialDeviceModel("/dev/ttyUSB9", "Norvell-Kado 2", "2.10.3", "1", "p", false, 4, true);
    live().add(MeasurementAdded{lost});
    // back() is used without a check for an empty list, so this relies on the recording being in
    // the state by the time add() returns.
    ASSERT_TRUE(
        runUntil([&] { return live().state().measurements.back().setupStatus == ProcessStatus::failure; }));
    ASSERT_EQ(panel->recordingCards().size(), 1u);
    // Compared with the current theme's error colour, whereas the dots for active and finished
    // recordings are checked against fixed colours.
    EXPECT_EQ(panel->recordingCards()[0]->statusDot()->colour(), currentTheme().scheme.error);
}

TEST_F(DashboardPanelsTest, RemovingThePanelKeepsTheRecordingsAndThePanelChooserBringsItBack) {
    ScriptedLiveController& scripted = scriptLive();
    const std::vector<LiveMeasurementModel> recordings = {recording("a", LiveMeasurementStatus::finished)};
    scripted.show(recordings);
    HomePage* home = openHome();
    auto* panel = panelOf<DashboardMeasurementPanel>(home);
    panel->panelMenu()->toggleMenu();
    // Confirms what entry 1 is before it is triggered by position.
    EXPECT_EQ(panel->panelMenu()->menu()->actions()[1]->text(), QString("Remove tile"));
    choose(panel->panelMenu()->menu(), 1);
    EXPECT_EQ(panelOf<DashboardMeasurementPanel>(home), nullptr);
    EXPECT_EQ(live().state().measurements, recordings);

    home->addMenu()->openPanelChooser();
    settle();
    auto* chooser = top<PanelChooserDialog>();
    ASSERT_NE(chooser, nullptr);
    // The switch must reflect the removal just made; if it were still on, the click below would
    // turn the panel off and not bring it back.
    EXPECT_FALSE(chooser->panelSwitch(DashboardPanel::measurement)->isChecked());
    chooser->panelSwitch(DashboardPanel::measurement)->click();
    settle();
    ASSERT_NE(panelOf<DashboardMeasurementPanel>(home), nullptr);
    // The recordings live in the controller and not in the panel, so removing the widget and
    // building a new one must leave them equal.
    EXPECT_EQ(live().state().measurements, recordings);
}

} // namespace
} // namespace hc
