// The new-recording dialog and the device list dialog, offscreen, over the real device manager: its
// connection service is a fake the tests answer, or the real serial service over simulated ports.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/base/preference_store.h"
#include "app/device_settings/device_list_item.h"
#include "app/device_settings/device_list_page.h"
#include "app/link/device_manager_controller.h"
#include "app/link/serial_connection_service.h"
#include "app/live/customer_dropdown.h"
#include "app/live/measurement_channel_panel.h"
#include "app/protocol/startup_assets.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/expansion_tile.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_connection_service.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {

// GoogleTest finds PrintTo by argument-dependent lookup, which searches hc but not an unnamed
// namespace inside it, so this overload stays outside the one below. With it, a failed comparison
// of devices or device lists prints their text form.
inline void PrintTo(const DeviceModel& device, std::ostream* out) {
    *out << textForm(device);
}

namespace {

using test::FakeConnectionService;

// Fixes the version, protocol and the other arguments, so test devices differ just in port, name,
// serial number and availability.
DeviceModel serial(const std::string& port, const std::string& name, const std::string& sn,
                   bool available = true) {
    return SerialDeviceModel(port, name, "1.2.3", sn, "protocol", false, 2, available);
}

const DeviceModel kado = serial("/dev/ttyUSB0", "Norvell-Kado 2", "A1");
const DeviceModel riva = serial("/dev/ttyUSB1", "Norvell-Riva 5", "B2");
const DeviceModel yuna = serial("/dev/ttyUSB2", "Norvell-Yuna 1", "C3");

// Lets a test put the device manager into any state the screens must show.
class ScriptedDialogsDeviceManager : public DeviceManagerController {
public:
    using DeviceManagerController::DeviceManagerController;
    // Replaces the whole state and merges nothing. A test that wants to keep the connected devices
    // starts from a copy of manager->state() and changes single fields.
    void show(const DeviceState& state) {
        update([&](DeviceState& s) { s = state; });
    }
};

// Wires a real device manager to a fake connection service and shows dialogs over it in a host
// window. Tests drive it from both sides: they send events to the manager or click in the dialog,
// answer the service's pending calls, settle, and then read widgets and manager state.
class DeviceDialogsTest : public test::LocalizedUiTest {
protected:
    void SetUp() override {
        LocalizedUiTest::SetUp();
        // These model lists are shared by the whole test program, so each test sets its own values
        // here. The Yuna model is the one without live measurement; the Kado and Riva models are
        // absent from this list.
        liveMeasurementUnsupportedModels() = {Device::norvellYuna1};
        supportedModelNames().clear();
        supportedModelNames().add("Norvell-Kado 2");
        supportedModelNames().add("Norvell-Riva");
        // Connecting and removing are answered with success at once. Searches get no automatic
        // answer: a test completes the pending find call itself, which lets it look at the dialog
        // while the search is still running.
        fake->connecting.autoAnswer = [](const DeviceModel&) { return true; };
        fake->removing.autoAnswer = [](const DeviceModel&) { return true; };
        startHost();
    }
    void TearDown() override {
        // The navigator is a child widget of the host, and Qt deletes children together with their
        // parent. It must go before the host, or its unique_ptr would delete it a second time. The
        // manager goes last because the scope holds a reference to it.
        navigator.reset();
        scope.reset();
        host.reset();
        manager.reset();
        // Drops the factory a Bluetooth test registered, and with it the fake service its lambda
        // keeps alive, so the next test starts without one.
        registerBluetoothServiceFactory({});
        liveMeasurementUnsupportedModels().clear();
        LocalizedUiTest::TearDown();
    }

    // A window of the given width with a page, under a scope that provides the device manager.
    void startHost(int width = 1000) {
        // A test may call this again for another width. The old navigator and scope go first,
        // since assigning the new host below destroys the old one they were built on.
        navigator.reset();
        scope.reset();
        host = std::make_unique<QWidget>();
        scope = std::make_unique<AppScope>(host.get());
        scope->provide<DeviceManagerController>(*manager);
        navigator = std::make_unique<Navigator>(host.get());
        host->resize(width, 760);
        navigator->resize(width, 760);
        host->show();
        // An empty page lies at the bottom of the stack. Dialogs open over it, and it is the one
        // route left when they have all closed.
        navigator->push(new QWidget, RouteKind::instant);
        settle();
    }

    // Opens the dialog over whatever is on top at that moment. A test that opens several in a loop
    // therefore closes each one first. The result handle stays with the caller, who can ask later
    // whether the dialog has completed and with which value.
    template <class Dialog> Dialog* open(RouteResult* result = nullptr) {
        auto* dialog = new Dialog;
        RouteResult routed = showAppDialog(navigator->topWidget(), dialog, false);
        if (result != nullptr) {
            *result = routed;
        }
        settle();
        return dialog;
    }

    // Connects devices through the manager's own events, with no dialog needed: search, answer,
    // select, connect. It relies on the fake being the active service, because it answers the
    // newest find call there.
    void connectInstruments(const DeviceList& devices) {
        manager->add(DevicesSearchRequested{});
        fake->find.calls.back().result->complete(devices);
        // Starts at 1 because a finished search has already selected the first device, and
        // toggling that one would deselect it. With {kado, riva} the search selects kado, the loop
        // adds riva, and both get connected.
        for (std::size_t i = 1; i < devices.size(); ++i) {
            manager->add(DeviceSelectionToggled{devices[i]});
        }
        manager->add(SelectedDevicesConnectRequested{});
        settle();
    }

    static QStringList names(const std::vector<DeviceListItem*>& items) {
        QStringList list;
        for (auto* item : items) {
            list << item->nameLabel()->text();
        }
        return list;
    }

    // With HC_SCREENSHOT_DIR set, saves the window for a person to look at.
    void shoot(const QString& name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        // An unset and an empty variable both end here, without the settle below. Checks after a
        // call to this method can't count on it having processed any events.
        if (!folder.isEmpty()) {
            settle();
            host->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    // Removes a device the way a user does, through the item's menu. The list may be built again
    // as a result, so callers fetch the items anew afterwards. A failing ASSERT leaves just this
    // helper, not the test that called it.
    static void removeThrough(DeviceListItem* item) {
        item->menuButton()->click();
        QMenu* menu = item->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().at(0)->text(), QString("Remove"));
        menu->actions().at(0)->trigger();
        settle();
    }

    // The order of these members matters: the preferences need the folder's path, the holder needs
    // the fake, and the manager is built from preferences, holder and shared set. Destruction runs
    // the other way, so the manager never outlives what it was given.
    test::TempDir dir;
    PreferenceStore preferences{dir.path() / kPreferencesFileName};
    std::shared_ptr<FakeConnectionService> fake = std::make_shared<FakeConnectionService>();
    ConnectionServiceHolder holder{fake};
    SharedDeviceSet shared;
    std::unique_ptr<ScriptedDialogsDeviceManager> manager =
        std::make_unique<ScriptedDialogsDeviceManager>(preferences, holder, shared);
    std::unique_ptr<QWidget> host;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<Navigator> navigator;
};

// The rows sit on both sides of 2147483647 ms, the largest 32-bit signed value, for each unit.
// 35791 min is 2147460000 ms and fits, 35792 min is 2147520000 ms and does not; 596 h is
// 2145600000 ms and fits, 597 h is 2149200000 ms and does not. Empty text has its own result,
// apart from invalid numbers, because the form shows a different message for it.
TEST(IntervalCheck, RefusesEmptyZeroAndPeriodsThePollingTimerCannotRun) {
    struct Case {
        const char* text;
        const char* unit;
        IntervalProblem problem;
    };
    const Case cases[] = {
        {"", "s", IntervalProblem::missing},
        {"0", "s", IntervalProblem::invalid},
        {"000", "min", IntervalProblem::invalid},
        {"1", "s", IntervalProblem::none},
        {"12", "min", IntervalProblem::none},
        {"2147483", "s", IntervalProblem::none},    // 2147483000 ms
        {"2147484", "s", IntervalProblem::invalid}, // 2147484000 ms: past the timer's longest period
        {"35791", "min", IntervalProblem::none},
        {"35792", "min", IntervalProblem::invalid},
        {"596", "h", IntervalProblem::none},
        {"597", "h", IntervalProblem::invalid},
        {"9223372036854775807", "h", IntervalProblem::invalid},  // the product overflows 64 bits
        {"99999999999999999999", "s", IntervalProblem::invalid}, // no 64-bit number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intervalProblem(QString::fromLatin1(c.text), c.unit), c.problem) << c.text << " " << c.unit;
    }
}

TEST_F(DeviceDialogsTest, NewRecordingFormChecksItsFieldsAndReturnsTheRecording) {
    connectInstruments({kado});
    // A row without intervalMs expects the form to refuse and stay open with the given message; a
    // row with it expects the dialog to close and return a recording.
    struct Case {
        QString title;
        QString interval;
        int unit;                // 0 s, 1 min, 2 h
        QString titleMessage;    // empty: hidden
        QString intervalMessage; // empty: hidden
        std::optional<std::int64_t> intervalMs;
    };
    const Case cases[] = {
        {"", "1", 0, "Please enter a title", "", std::nullopt},
        {"Run", "", 0, "", "Please enter a value", std::nullopt},
        {"Run", "0", 0, "", "Please enter a valid value", std::nullopt},
        {"Run", "99999999999999999999", 0, "", "Please enter a valid value", std::nullopt},
        {"Run", "597", 2, "", "Please enter a valid value", std::nullopt},
        {"Run", "12", 1, "", "", 720000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + " " + c.interval.toStdString());
        RouteResult result;
        auto* dialog = open<NewMeasurementDialog>(&result);
        MeasurementChannelPanel* panel = dialog->panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->intervalField()->text(), QString("1"));
        EXPECT_EQ(panel->unitChooser()->currentText(), QString("s"));
        EXPECT_FALSE(panel->customerSelector()->isVisible()) << "the sample customers are not offered";
        // Choosing an instrument is what enables the start button. Title and interval are still
        // unchecked then; they are judged on the click, which is why the button is enabled here
        // even for rows with bad input.
        EXPECT_FALSE(panel->startButton()->isEnabled());
        panel->choose(kado);
        EXPECT_TRUE(panel->startButton()->isEnabled());
        panel->titleField()->setText(c.title);
        panel->intervalField()->clear();
        // Real key presses go through the field's input filter, which setText would bypass.
        // Clearing first is needed because the field opens with 1 in it, and the digits would
        // otherwise be added to that.
        QTest::keyClicks(panel->intervalField(), c.interval);
        panel->unitChooser()->setCurrentIndex(c.unit);
        // Qt sends activated when a user picks an entry, not when code calls setCurrentIndex, so
        // the signal is sent by hand to let the panel react as it would to a real choice.
        Q_EMIT panel->unitChooser()->activated(c.unit);
        panel->startButton()->click();
        settle();
        if (!c.intervalMs) {
            ASSERT_FALSE(result.isCompleted());
            // isVisibleTo asks whether the label itself is hidden inside the panel, whatever the
            // state of the window around it. Both messages are checked in each refused row, so an
            // error in one field must not light up the other.
            EXPECT_EQ(panel->titleMessage()->isVisibleTo(panel), !c.titleMessage.isEmpty());
            if (!c.titleMessage.isEmpty()) {
                EXPECT_EQ(panel->titleMessage()->text(), c.titleMessage);
            }
            EXPECT_EQ(panel->intervalMessage()->isVisibleTo(panel), !c.intervalMessage.isEmpty());
            if (!c.intervalMessage.isEmpty()) {
                EXPECT_EQ(panel->intervalMessage()->text(), c.intervalMessage);
            }
            // A refused form stays open, so it is closed here before the next row opens its own.
            // The accepted row needs no such step, as the start button closes the dialog.
            navigateBack(navigator->topWidget());
            settle();
            continue;
        }
        ASSERT_TRUE(result.isCompleted());
        const auto model = result.value().value<LiveMeasurementModel>();
        EXPECT_EQ(model.title, "Run");
        // The reading interval keeps both the number as typed and its length in milliseconds: 12
        // min is 12 * 60000 = 720000.
        EXPECT_EQ(model.readingInterval, (ReadingInterval{12, 720000, "min"}));
        EXPECT_EQ(model.selectedDevice, kado);
        EXPECT_FALSE(model.customer.has_value());
        // Looks for title, name and serial number joined by colons somewhere in the identifier,
        // and leaves open what else it contains.
        EXPECT_NE(model.uuid.find("Run:Norvell-Kado 2:A1"), std::string::npos) << model.uuid;
    }
}

TEST_F(DeviceDialogsTest, NewRecordingFormTypesOnlyDigitsAndCancelReturnsNothing) {
    connectInstruments({kado});
    RouteResult result;
    MeasurementChannelPanel* panel = open<NewMeasurementDialog>(&result)->panel();
    panel->intervalField()->clear();
    // Characters are judged one by one as they are typed: the letter, the minus and the point are
    // dropped and the digits kept, so the minus and the point don't change how the rest is read.
    QTest::keyClicks(panel->intervalField(), "1a-2.5");
    EXPECT_EQ(panel->intervalField()->text(), QString("125"));
    panel->choose(kado);
    panel->cancelButton()->click();
    settle();
    ASSERT_TRUE(result.isCompleted());
    // Cancel completes the result as start does, but with an invalid value. Callers must check
    // isValid before reading a recording from it. An instrument is already chosen here, and cancel
    // still returns nothing.
    EXPECT_FALSE(result.value().isValid());
}

// The dialog is opened before any instrument is connected, so the panel has to follow the
// manager's state while it is on screen.
TEST_F(DeviceDialogsTest, NewRecordingWithOneInstrumentChoosesAndClearsIt) {
    RouteResult result;
    MeasurementChannelPanel* panel = open<NewMeasurementDialog>(&result)->panel();
    EXPECT_TRUE(panel->noDevicesLabel()->isVisibleTo(panel));
    EXPECT_EQ(panel->noDevicesLabel()->text(), QString("No connected devices."));
    EXPECT_FALSE(panel->form()->isVisibleTo(panel));

    connectInstruments({kado});
    EXPECT_FALSE(panel->noDevicesLabel()->isVisibleTo(panel));
    EXPECT_TRUE(panel->form()->isVisibleTo(panel));
    EXPECT_EQ(panel->deviceListTitle()->text(), QString("Select device"));
    ASSERT_EQ(panel->deviceEntries().size(), 1u);
    EXPECT_TRUE(panel->deviceEntries()[0]->isEnabled());
    // A single connected instrument is offered but not chosen by itself; the user still has to add
    // it.
    EXPECT_EQ(panel->chosenTile(), nullptr);

    // Adding moves the instrument from the list to the chosen tile, so a list of one becomes empty
    // and its title changes. The clear button below reverses exactly that, and the entry comes
    // back.
    panel->deviceEntries()[0]->findChild<SvgIconButton*>("addButton")->click();
    EXPECT_TRUE(panel->deviceEntries().empty());
    EXPECT_EQ(panel->deviceListTitle()->text(), QString("No other device available."));
    ASSERT_NE(panel->chosenTile(), nullptr);
    EXPECT_EQ(panel->chosenTile()->findChild<QLabel*>("serialNumberValue")->text(), QString("A1"));
    EXPECT_EQ(panel->chosenTile()->findChild<QLabel*>("portValue")->text(), QString("/dev/ttyUSB0"));
    EXPECT_TRUE(panel->startButton()->isEnabled());

    panel->clearChoiceButton()->click();
    EXPECT_FALSE(panel->startButton()->isEnabled());
    EXPECT_EQ(panel->chosenTile(), nullptr);
    EXPECT_EQ(panel->deviceEntries().size(), 1u);
    EXPECT_EQ(panel->deviceListTitle()->text(), QString("Select device"));
    EXPECT_EQ(manager->state().devices, DeviceList{kado}) << "clearing the choice keeps the connection";
}

// A change of the device state that leaves the instruments as they are (a search starting, its progress)
// keeps the instrument part: its tiles stay the same objects, open, and the keyboard stays on its button.
TEST_F(DeviceDialogsTest, NewRecordingKeepsItsInstrumentPartThroughASearch) {
    connectInstruments({kado, riva});
    MeasurementChannelPanel* panel = open<NewMeasurementDialog>()->panel();
    panel->deviceEntries()[0]->findChild<SvgIconButton*>("addButton")->click();
    settle();
    // A QPointer turns null when its widget is deleted. If the panel rebuilt its tiles, the checks
    // below would see null and not a dangling pointer.
    const QPointer<ExpansionTile> chosen = panel->chosenTile();
    const QPointer<ExpansionTile> list = panel->deviceListTile();
    ASSERT_NE(chosen, nullptr);
    chosen->setExpanded(true);
    list->setExpanded(true);
    settle();
    ASSERT_EQ(panel->deviceEntries().size(), 1u);
    const QPointer<SvgIconButton> add = panel->deviceEntries()[0]->findChild<SvgIconButton*>("addButton");
    panel->window()->activateWindow();
    // A widget has keyboard focus in Qt's sense just while its window is active, so the test waits
    // for that before it sets and checks the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    add->setFocus();
    ASSERT_TRUE(add->hasFocus());

    // A copy of the current state keeps the connected devices the same, so the two updates below
    // change the search progress and the found devices and nothing the instrument part shows.
    DeviceState searching = manager->state();
    searching.showProgress = true;
    manager->show(searching);
    settle();
    searching.foundDevices = {riva};
    manager->show(searching);
    settle();
    EXPECT_EQ(panel->chosenTile(), chosen.data());
    EXPECT_EQ(panel->deviceListTile(), list.data());
    ASSERT_NE(add, nullptr) << "the list was built again";
    EXPECT_TRUE(chosen->isExpanded());
    EXPECT_TRUE(list->isExpanded());
    EXPECT_TRUE(add->hasFocus());

    // Another set of instruments is another list.
    searching.devices = {kado};
    manager->show(searching);
    settle();
    // Riva is gone from the connected devices and Kado is already chosen, so no entry is left to
    // offer.
    EXPECT_TRUE(panel->deviceEntries().empty());
    EXPECT_EQ(panel->deviceListTitle()->text(), QString("No other device available."));
}

// Tab goes through the form in the order of the screen, also after an instrument is chosen and the
// instrument part is built anew: top to bottom, left to right within a row.
TEST_F(DeviceDialogsTest, NewRecordingTabOrderFollowsTheScreenAfterAChoice) {
    connectInstruments({kado, riva});
    auto* dialog = open<NewMeasurementDialog>();
    MeasurementChannelPanel* panel = dialog->panel();
    // Collects the controls Tab would stop at, starting from the title field. Hidden, disabled and
    // click-only widgets are part of Qt's focus chain too and are filtered out here.
    const auto chain = [&] {
        std::vector<QWidget*> order;
        QWidget* start = panel->titleField();
        // The focus chain is a ring, so the loop has no end condition of its own and stops when it
        // comes back to the start. Stopping at a null pointer instead would never happen.
        for (QWidget* w = start;;) {
            if (dialog->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                order.push_back(w);
            }
            w = w->nextInFocusChain();
            if (w == start) {
                break;
            }
        }
        return order;
    };
    // The chain goes round: read from its top-most control, it must run down the screen.
    const auto followsScreen = [&](std::vector<QWidget*> order) {
        const auto at = [&](const QWidget* w) { return w->mapTo(dialog, QPoint()); };
        const auto first = std::min_element(order.begin(), order.end(), [&](QWidget* a, QWidget* b) {
            return std::make_pair(at(a).y(), at(a).x()) < std::make_pair(at(b).y(), at(b).x());
        });
        std::rotate(order.begin(), first, order.end());
        for (std::size_t i = 1; i < order.size(); ++i) {
            const QPoint before = at(order[i - 1]);
            const QPoint after = at(order[i]);
            // Controls in one row may have slightly different tops, so a difference of up to 5
            // pixels counts as the same row and the order from left to right decides. From (10,
            // 100) to (200, 97) passes as one row; from (10, 100) to (200, 90) fails as a step
            // upwards.
            const bool sameRow = std::abs(after.y() - before.y()) <= 5;
            EXPECT_TRUE(after.y() > before.y() + 5 || (sameRow && after.x() > before.x()))
                << order[i - 1]->metaObject()->className() << " " << order[i - 1]->objectName().toStdString()
                << " before " << order[i]->metaObject()->className() << " " << order[i]->objectName().toStdString();
        }
    };
    followsScreen(chain());
    // Entries in a closed list are not visible and would be missing from the chain, so the list is
    // opened before the add button is used, and again after the choice has rebuilt it.
    panel->deviceListTile()->setExpanded(true);
    settle();
    panel->deviceEntries()[0]->findChild<SvgIconButton*>("addButton")->click();
    settle();
    ASSERT_NE(panel->chosenTile(), nullptr);
    panel->deviceListTile()->setExpanded(true);
    settle();
    const auto order = chain();
    // Without this check the order could look right simply because the new button was not in the
    // chain at all.
    EXPECT_NE(std::find(order.begin(), order.end(), panel->clearChoiceButton()), order.end());
    followsScreen(order);
}

// The device list's whole head opens and closes it, and so does the chosen instrument's head, in English
// and German; the head's own button and the list's body keep their clicks.
TEST_F(DeviceDialogsTest, NewRecordingTileHeadsOpenAndCloseOnAClick) {
    connectInstruments({kado, riva});
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        // The old scope is released first. A plain assignment would build the new one while the
        // old one still existed, and then destroy the old one after it.
        localization.reset();
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale(language));
        MeasurementChannelPanel* panel = open<NewMeasurementDialog>()->panel();
        ExpansionTile* list = panel->deviceListTile();
        EXPECT_EQ(panel->deviceListTitle()->text(), localizationsOf(panel).selectDevice());
        ASSERT_FALSE(list->isExpanded());
        // A null point means the middle of the widget. QPoint(0, 0) counts as null as well, so
        // this helper can't click the very corner.
        const auto click = [](QWidget* widget, QPoint at = {}) {
            QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
            settle();
        };
        // The click is sent to the title label itself, so the tile opens only if the label lets
        // the event through to the head around it.
        click(panel->deviceListTitle());
        EXPECT_TRUE(list->isExpanded());
        EXPECT_TRUE(list->body()->isVisibleTo(list));
        click(list->body(), QPoint(2, 2));
        EXPECT_TRUE(list->isExpanded()) << "the body does not close the list";
        // The free space between the title and the chevron belongs to the head too.
        click(list, QPoint(list->chevron()->geometry().left() - 3, list->chevron()->geometry().center().y()));
        EXPECT_FALSE(list->isExpanded());
        click(panel->deviceListTitle());
        shoot(QStringLiteral("new-measurement-dialog-list-open-") + QLatin1String(language));

        panel->choose(kado);
        ExpansionTile* chosen = panel->chosenTile();
        ASSERT_NE(chosen, nullptr);
        QLabel* name = nullptr;
        for (auto* label : chosen->findChildren<QLabel*>()) {
            // Keeps the last label whose text equals the device's name; the name is found by its
            // text because the tile contains several labels.
            name = label->text() == QString::fromStdString(kado.name()) ? label : name;
        }
        ASSERT_NE(name, nullptr);
        click(name);
        EXPECT_TRUE(chosen->isExpanded());
        click(name);
        EXPECT_FALSE(chosen->isExpanded());
        click(panel->clearChoiceButton());
        EXPECT_EQ(panel->chosenTile(), nullptr) << "the head's button keeps its own click";
        // Closes this dialog before the language changes, so the next pass builds a new one with
        // the other language from the start.
        navigateBack(navigator->topWidget());
        settle();
    }
}

TEST_F(DeviceDialogsTest, NewRecordingOffersOnlyInstrumentsThatCanMeasureLive) {
    // The same device marked as not available: it stays in the connected list but can't be
    // measured with.
    const DeviceModel rivaGone = riva.copyWith(false);
    connectInstruments({kado, yuna, rivaGone});
    MeasurementChannelPanel* panel = open<NewMeasurementDialog>()->panel();
    const auto entries = panel->deviceEntries();
    ASSERT_EQ(entries.size(), 3u);
    // Returns an empty text both when the entry has no subtitle label and when the label is empty,
    // so the checks accept either.
    const auto subtitle = [](QWidget* entry) {
        auto* label = entry->findChild<QLabel*>("subtitle");
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_TRUE(entries[0]->isEnabled());
    EXPECT_EQ(subtitle(entries[0]), QString());
    EXPECT_FALSE(entries[1]->isEnabled()) << "the cable tester has no live measurement";
    EXPECT_FALSE(entries[1]->findChild<SvgIconButton*>("addButton")->isEnabled());
    EXPECT_EQ(subtitle(entries[1]), QString("Live measurement is not supported for this device."));
    EXPECT_FALSE(entries[2]->isEnabled()) << "an instrument no longer available";
    // The unsupported model gets an explanation, while the unavailable instrument is disabled
    // without one.
    EXPECT_EQ(subtitle(entries[2]), QString());

    panel->deviceListTile()->setExpanded(true);
    panel->titleField()->setText("Boiler test");
    shoot("new-measurement-dialog");
    panel->choose(kado);
    // The choice builds the instrument part again, so the list opened above has to be opened once
    // more.
    panel->deviceListTile()->setExpanded(true);
    panel->chosenTile()->setExpanded(true);
    shoot("new-measurement-dialog-chosen");
    EXPECT_EQ(panel->deviceListTitle()->text(), QString("Change device"));
    EXPECT_EQ(panel->deviceEntries().size(), 2u);
    // The choice stays when the list changes, even when the instrument leaves it.
    manager->add(DeviceDisconnectRequested{kado});
    settle();
    // The removal is answered at once by the fake, so Kado has already left the connected devices
    // here. The panel holds its own choice, independent of that list.
    EXPECT_EQ(panel->chosenDevice(), kado);
    EXPECT_TRUE(panel->startButton()->isEnabled());
}

TEST_F(DeviceDialogsTest, BothFramesShowTheNarrowFormUpTo600) {
    for (const int width : {600, 601}) {
        SCOPED_TRACE(width);
        startHost(width);
        const bool wide = width > 600;
        auto* measurement = open<NewMeasurementDialog>();
        // panel() and page() are null in the narrow form. Code that uses a dialog has to check for
        // that before it touches the wide content.
        EXPECT_EQ(measurement->panel() != nullptr, wide);
        auto* narrow = measurement->findChild<NewMeasurementNarrowPanel*>();
        EXPECT_EQ(narrow != nullptr, !wide);
        if (narrow != nullptr) {
            EXPECT_EQ(narrow->findChild<QLabel*>()->text(), QString("This function is not available yet."));
        }
        navigateBack(navigator->topWidget());
        auto* list = open<DeviceListDialog>();
        EXPECT_EQ(list->page() != nullptr, wide);
        EXPECT_EQ(list->findChild<NarrowDeviceListNotice*>() != nullptr, !wide);
        navigateBack(navigator->topWidget());
        settle();
    }
    // Narrowing the window while the list is open shows the notice; widening shows the list again.
    auto* list = open<DeviceListDialog>();
    // The last pass of the loop left the host 601 wide, just enough for the list.
    ASSERT_NE(list->page(), nullptr);
    host->resize(600, 760);
    settle();
    // page() is asked again after each resize and never kept, because the page comes and goes with
    // the width.
    EXPECT_EQ(list->page(), nullptr);
    host->resize(900, 760);
    settle();
    EXPECT_NE(list->page(), nullptr);
}

TEST_F(DeviceDialogsTest, SearchFillsTheTabsAndConnectClosesTheDialog) {
    RouteResult result;
    DeviceListPage* page = open<DeviceListDialog>(&result)->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bluetoothSwitch(), nullptr) << "the edition shows no Bluetooth button";
    EXPECT_EQ(page->tabBar()->tabText(0), QString("Visible devices"));
    EXPECT_EQ(page->tabBar()->tabText(1), QString("Last used devices"));
    EXPECT_EQ(page->tabMessage(0), QString("No Available Devices."));
    EXPECT_EQ(page->tabMessage(1), QString("No connected devices."));
    EXPECT_FALSE(page->connectButton()->isVisibleTo(page)) << "nothing found yet";
    EXPECT_EQ(page->searchButton()->styleSheet(), outlinedAccentButtonStyle(page));

    // The find call stays unanswered until complete below, which is what makes the progress and
    // the disabled search button observable.
    page->searchButton()->click();
    EXPECT_TRUE(page->tabShowsProgress(0));
    EXPECT_FALSE(page->searchButton()->isEnabled());
    fake->find.calls.back().result->complete({kado, riva});
    settle();
    EXPECT_TRUE(page->searchButton()->isEnabled());
    const auto found = page->items(0);
    EXPECT_EQ(names(found), (QStringList{"Norvell-Kado 2", "Norvell-Riva 5"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0]->isSelected()) << "the first found instrument is preselected";
    EXPECT_FALSE(found[1]->isSelected());
    EXPECT_EQ(found[0]->selectButton()->toolTip(), QString("Remove selection"));
    EXPECT_EQ(found[1]->selectButton()->toolTip(), QString("Select device"));
    EXPECT_FALSE(found[0]->tile()->isExpanded());
    found[0]->tile()->chevron()->click();
    EXPECT_TRUE(found[0]->tile()->isExpanded());
    shoot("device-list-dialog-found");
    EXPECT_TRUE(page->connectButton()->isVisibleTo(page));
    EXPECT_TRUE(page->connectButton()->isEnabled());
    EXPECT_EQ(page->connectButton()->styleSheet(), outlinedAccentButtonStyle(page));

    // Deselecting the only choice disables connect; selecting both enables it again.
    found[0]->selectButton()->click();
    settle();
    EXPECT_FALSE(page->connectButton()->isEnabled());
    EXPECT_EQ(page->connectButton()->styleSheet(), outlinedButtonStyle(page));
    // The items are fetched again after the change of selection. Both are unselected at this
    // point, so clicking both selects both, in the order of the clicks.
    page->items(0)[0]->selectButton()->click();
    page->items(0)[1]->selectButton()->click();
    settle();
    EXPECT_EQ(manager->state().selectedDevices, (DeviceList{kado, riva}));

    page->connectButton()->click();
    settle();
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(manager->state().devices, (DeviceList{kado, riva}));
    EXPECT_EQ(manager->state().lastUsedDevices.size(), 2u);
    // Read back from the preferences and not from the manager: connecting through the dialog must
    // also write the list, so that it survives a restart.
    EXPECT_EQ(test::runTask(preferences.readLastUsedDevices())->size(), 2u) << "the last-used list is stored";

    // Opened again: the last-used tab lists them; with instruments connected the search button is filled.
    page = open<DeviceListDialog>()->page();
    EXPECT_EQ(names(page->items(1)), (QStringList{"Norvell-Kado 2", "Norvell-Riva 5"}));
    EXPECT_EQ(page->searchButton()->styleSheet(), filledButtonStyle(page));
    page->cancelButton()->click();
    settle();
    // The first dialog was closed by connect and the second by cancel, so the empty base page is
    // all that is left.
    EXPECT_EQ(navigator->routes().size(), 1u);
}

// Choosing an instrument sets the items in place: another instrument's open information stays open.
TEST_F(DeviceDialogsTest, ChoosingAnInstrumentLeavesAnotherOnesInformationOpen) {
    DeviceListPage* page = open<DeviceListDialog>()->page();
    manager->add(DevicesSearchRequested{});
    fake->find.calls.back().result->complete(DeviceList{kado, riva});
    settle();
    auto items = page->items(0);
    ASSERT_EQ(items.size(), 2u);
    items[0]->tile()->setExpanded(true);
    items[1]->selectButton()->click();
    settle();
    // Compares the item pointers, so equal texts on newly built items would not be enough.
    EXPECT_EQ(page->items(0), items) << "the same items";
    EXPECT_TRUE(items[0]->tile()->isExpanded());
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_EQ(manager->state().selectedDevices, (DeviceList{kado, riva}));
}

TEST_F(DeviceDialogsTest, RemovingForgetsALastUsedItemAndDisconnectsAVisibleOne) {
    connectInstruments({kado, riva});
    // connectInstruments sends no save request, so the last-used list has to be filled separately
    // for its tab to have items.
    manager->add(LastUsedDevicesSaveRequested{});
    settle();
    DeviceListPage* page = open<DeviceListDialog>()->page();

    // The same menu entry acts differently in each tab. In the last-used tab it forgets Riva
    // without a call to the service, and Riva stays connected; in the visible tab below it asks
    // the service to remove Kado.
    removeThrough(page->items(1)[1]);
    EXPECT_EQ(manager->state().lastUsedDevices, DeviceList{kado});
    EXPECT_TRUE(fake->removing.calls.empty());
    EXPECT_EQ(manager->state().devices, (DeviceList{kado, riva}));
    EXPECT_EQ(names(page->items(1)), QStringList{"Norvell-Kado 2"});

    removeThrough(page->items(0)[0]);
    ASSERT_EQ(fake->removing.count(), 1u);
    EXPECT_EQ(fake->removing.at(0).argument, kado);
    EXPECT_EQ(manager->state().devices, DeviceList{riva});
    EXPECT_EQ(names(page->items(0)), QStringList{"Norvell-Riva 5"});
}

TEST_F(DeviceDialogsTest, ThePlainItemShowsNameAndMenuAndItsRemoveDisconnects) {
    connectInstruments({kado});
    // With all three flags false the item has neither a select button nor a tile. It is given no
    // manager; its parent puts it under the host, whose scope provides one.
    auto* item = new DeviceListItem(kado, false, false, false, navigator->topWidget());
    item->show();
    EXPECT_EQ(item->selectButton(), nullptr);
    EXPECT_EQ(item->tile(), nullptr);
    EXPECT_EQ(item->nameLabel()->text(), QString("Norvell-Kado 2"));
    removeThrough(item);
    ASSERT_EQ(fake->removing.count(), 1u);
    EXPECT_TRUE(manager->state().devices.empty());
}

// Several conditions can hold at once, and the rows fix which one wins: a running search hides a
// busy port, and a busy port hides the loading of the last-used devices. An error with no message
// of its own leaves the list visible.
TEST_F(DeviceDialogsTest, FirstTabShowsTheRuleThatMatchesFirst) {
    const DeviceError busy{"Failed to open port /dev/ttyUSB0: Device or resource busy, errno = 16",
                           SerialPortFailure::busy};
    // This error carries no failure kind, so the missing ports are recognised without one; a busy
    // port, in contrast, is recognised by its kind.
    const DeviceError noPorts{"Bad state: No devices are connected to any ports.", std::nullopt};
    const DeviceError other{"Exception: timeout", std::nullopt};
    const DeviceError errnoFiveText{"Access denied, errno = 5", SerialPortFailure::permissionDenied};
    struct Case {
        const char* name;
        DeviceState state;
        QString message; // empty: progress or a list
        bool progress;
        int items;
    };
    DeviceState loading;
    loading.loadingLastUsed = true;
    DeviceState searching = loading;
    searching.showProgress = true;
    searching.error = busy;
    DeviceState blocked;
    blocked.error = busy;
    blocked.loadingLastUsed = true;
    DeviceState none;
    none.error = noPorts;
    DeviceState failed;
    failed.error = other;
    failed.foundDevices = {kado};
    DeviceState denied;
    denied.error = errnoFiveText;
    const Case cases[] = {
        {"progress first", searching, "", true, 0},
        {"no serial port", none, "No connected devices.", false, 0},
        {"port busy", blocked, "The device is blocked by another application.", false, 0},
        {"only the busy kind counts, not the number", denied, "No Available Devices.", false, 0},
        {"loading last used", loading, "", true, 0},
        {"another error shows the list", failed, "", false, 1},
    };
    // One page goes through all rows, so each state must also clear away what the row before it
    // showed. The checks come right after show, without settling, as the page follows the state at
    // once.
    DeviceListPage* page = open<DeviceListDialog>()->page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->show(c.state);
        EXPECT_EQ(page->tabMessage(0), c.message);
        EXPECT_EQ(page->tabShowsProgress(0), c.progress);
        EXPECT_EQ(page->items(0).size(), static_cast<std::size_t>(c.items));
    }
    manager->show(blocked);
    shoot("device-list-dialog-busy");
    manager->show(loading);
    auto* text = page->tabContent(0)->findChild<QLabel*>("progressText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString("Loading last used devices..."));
    EXPECT_TRUE(page->tabShowsProgress(1)) << "both tabs show the loading";
    EXPECT_FALSE(page->searchButton()->isEnabled());
    EXPECT_EQ(page->searchButton()->styleSheet(), outlinedButtonStyle(page));
}

TEST_F(DeviceDialogsTest, ALastUsedInstrumentNotFoundCannotBeSelectedOrOpened) {
    DeviceState state;
    // resetDeviceFlags turns Kado into a remembered device that no search has found, while Riva
    // keeps its availability. The two items differ in nothing else that matters here.
    state.lastUsedDevices = {resetDeviceFlags(kado), riva};
    manager->show(state);
    DeviceListPage* page = open<DeviceListDialog>()->page();
    const auto items = page->items(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0]->selectButton()->isEnabled());
    EXPECT_FALSE(items[0]->tile()->isExpandable());
    // Opening by code must be ignored as well, not just a click on the chevron.
    items[0]->tile()->setExpanded(true);
    EXPECT_FALSE(items[0]->tile()->isExpanded());
    EXPECT_TRUE(items[1]->selectButton()->isEnabled());
    EXPECT_TRUE(items[1]->tile()->isExpandable());
}

TEST_F(DeviceDialogsTest, BluetoothModeConnectsTheFirstSelectedThenAllThenRemembersThem) {
    configure(SupportedCompany::halden, false);
    // The configured values are copied before the reset, so the new configuration differs from
    // them in the Bluetooth button alone.
    CompanyConfig config = companyConfig();
    config.visibleBluetoothButton = true;
    resetCompanyConfigForTests();
    setCompanyConfig(config);
    auto ble = std::make_shared<FakeConnectionService>();
    ble->connecting.autoAnswer = [](const DeviceModel&) { return true; };
    // The factory hands out the same object each time, so the test can answer the calls of the
    // very service the manager uses.
    registerBluetoothServiceFactory([ble] { return ble; });
    // Both devices have the same name and version and differ in the serial number, so a mix-up of
    // the two would show in the checks below.
    const DeviceModel first =
        BluetoothDeviceModel(nullptr, "Gora 3", "1.0.0", "G1", "protocol", false, 1, true);
    const DeviceModel second =
        BluetoothDeviceModel(nullptr, "Gora 3", "1.0.0", "G2", "protocol", false, 1, true);

    RouteResult result;
    DeviceListPage* page = open<DeviceListDialog>(&result)->page();
    ASSERT_NE(page->bluetoothSwitch(), nullptr);
    EXPECT_FALSE(page->bluetoothSwitch()->isChecked());
    page->bluetoothSwitch()->click();
    settle();
    EXPECT_TRUE(manager->state().bluetoothMode);
    EXPECT_TRUE(page->bluetoothSwitch()->isChecked());
    EXPECT_EQ(holder.activeService(), ble);

    page->searchButton()->click();
    ble->find.calls.back().result->complete({first, second});
    settle();
    // The search has already selected the first device; this adds the second, so connect has two
    // to deal with.
    page->items(0)[1]->selectButton()->click();
    settle();
    // When the connected list appears, the Bluetooth connection must have been asked for already; the
    // remembered list follows it.
    std::vector<std::string> order;
    // Records the order of events while they happen, since the final state alone could not show
    // it. The first entry stores how many connect calls had been made when devices first appeared,
    // so a list shown too early would read 0 and not 1.
    QObject::connect(manager.get(), &StateControllerBase::stateChanged, [&] {
        if (!manager->state().devices.empty() && order.empty()) {
            order.push_back("devices after " + std::to_string(ble->connecting.count()) + " connect");
        }
        if (manager->state().lastUsedDevices.size() == 2) {
            order.push_back("remembered");
        }
    });
    page->connectButton()->click();
    settle();
    ASSERT_TRUE(result.isCompleted());
    // Two devices are selected, but the service is asked to connect just the first; both then
    // appear as connected.
    ASSERT_EQ(ble->connecting.count(), 1u);
    EXPECT_EQ(ble->connecting.at(0).argument, first);
    EXPECT_EQ(manager->state().devices, (DeviceList{first, second}));
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "devices after 1 connect");
    // "remembered" may be recorded more than once, as later changes find the same two devices, so
    // the last entry is checked and not the size of the list.
    EXPECT_EQ(order.back(), "remembered");

    // Back to serial mode: the lists are reset.
    page = open<DeviceListDialog>()->page();
    page->bluetoothSwitch()->click();
    settle();
    EXPECT_FALSE(manager->state().bluetoothMode);
    EXPECT_EQ(page->tabMessage(0), QString("No Available Devices."));
}

// The real serial search over simulated instruments on in-process ports.
TEST_F(DeviceDialogsTest, SearchOverSimulatedPortsListsTheInstrumentsOrTheBlockedMessage) {
    // Time moves only when the test advances it, so timeouts in the serial search pass without
    // real waiting.
    test::VirtualTime time;
    auto ports = test::FakeSerialPorts::install();
    ports->addPort("/dev/ttyUSB0").simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
    ports->addPort("/dev/ttyUSB1").simulator =
        std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5", 8));
    ports->addPort("/dev/ttyUSB2").simulator =
        std::make_shared<test::ForceGaugeSimulator>(test::searchIdentity("Norvell-Brio Q", 9));
    // SetUp names no Brio model, so it is added for the third simulated instrument to be listed.
    supportedModelNames().add("Norvell-Brio Q");
    // Replaces the fake with the real serial service; from here the answers come from the
    // simulators on the ports.
    holder.switchTo(std::make_shared<SerialConnectionService>());
    const auto search = [&](DeviceListPage* page) {
        page->searchButton()->click();
        // Each step lets pending events run and then moves the time by 1 ms. The search ends the
        // loop by clearing showProgress; the bound of 100000 steps, or 100 seconds of simulated
        // time, keeps a search that never ends from hanging the test.
        for (int step = 0; step < 100000 && manager->state().showProgress; ++step) {
            QCoreApplication::processEvents();
            time.advance(Millis(1));
        }
        settle();
    };

    DeviceListPage* page = open<DeviceListDialog>()->page();
    search(page);
    const auto items = page->items(0);
    EXPECT_EQ(names(items), (QStringList{"Norvell-Kado 2", "Norvell-Riva 5", "Norvell-Brio Q"}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0]->isSelected());
    EXPECT_FALSE(items[1]->isSelected());

    const SerialPortError busy("Device or resource busy", 16, SerialPortFailure::busy);
    for (const char* port : {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}) {
        // The ports stay listed and keep their simulators, but opening them now fails, so the next
        // search finds ports and no instruments.
        ports->port(port).openError = busy;
    }
    search(page);
    EXPECT_EQ(page->tabMessage(0), QString("The device is blocked by another application."));

    // With no ports listed at all the search reports a different error than with blocked ones, and
    // the message on the same page must change with it.
    ports->listing.clear();
    search(page);
    EXPECT_EQ(page->tabMessage(0), QString("No connected devices."));
}

} // namespace
} // namespace hc
