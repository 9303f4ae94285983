// The device-settings dialog as the user meets it: opened from the side menu with simulated instruments
// on in-process serial ports, its general page and editors, a change that survives reopening, the
// clock pickers, the storage, reset and firmware rows, the narrow notice, the family pages, and the
// confirmation dialogs. With HC_SCREENSHOT_DIR set, the dialog is saved for a thermometer, a flow meter
// and a force gauge.
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QComboBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <string>

#include "app/device_settings/cable_page.h"
#include "app/device_settings/confirmation_dialogs.h"
#include "app/device_settings/custom_cable_dialog.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/device_settings_controllers.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_heat_units_page.h"
#include "app/device_settings/flow_meter_pages.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/moisture_pages.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/thermometer_pages.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/startup_assets.h"
#include "app/shell/home_page.h"
#include "app/shell/settings_pages.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/date_time_pickers.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

// These byte pairs are the keys under which a simulated instrument files its settings and faults.
// A value is looked up by its read code even after a write, so comparing setting() with the
// expected bytes shows that a choice in the dialog really reached the instrument.
const Bytes kScreensaverTimerRead = {0x01, 0x14};
const Bytes kDisplayBrightnessRead = {0x01, 0x10};
const Bytes kClockRead = {0x01, 0x0A};
// Used as a fault key, so that one deletion can be made to fail.
const Bytes kDeleteAllRecords = {0x02, 0x04};

// Records the text of every error snack bar shown while it exists.
class SnackBarWatch : public QObject {
public:
    // A filter on the application object sees the events of widgets throughout the program, so the
    // bar is caught whichever widget is its parent. The watch has to exist before the action that
    // may raise a bar.
    SnackBarWatch() { qApp->installEventFilter(this); }
    ~SnackBarWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* bar = qobject_cast<ErrorSnackBar*>(watched)) {
                // The text is copied at the moment of showing, so it can still be compared after
                // the bar has timed out and gone.
                shown = bar->text();
            }
        }
        // Returning false passes the event on to its receiver; true would swallow it and the bar
        // would not show properly.
        return false;
    }
    // Empty until a bar has been shown, which is what the waits test for. A later bar overwrites
    // the text of an earlier one.
    QString shown;
};

// Runs the real root window against simulated instruments in virtual time. A test calls start(),
// then openFromSideMenu(), then acts through click(), choose() and showTab(), which each let the
// window settle before the next check. The lookups search the top route and skip hidden widgets,
// so they answer for what the user would see, and a null result means the thing is not on screen.
class DeviceSettingsDialogTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        // The configurations outlive a single test, so they are emptied before loading and again
        // in TearDown. Otherwise entries of one test would still be there in the next.
        deviceConfigurations().clear();
        loadDeviceConfigurations();
    }
    void TearDown() override {
        // The widgets go first, while the service and the configurations they were built on still
        // exist. After that the holder is switched away from this test's service.
        root.reset();
        ConnectionServiceHolder::instance().switchToSerial();
        deviceConfigurations().clear();
        ShellUiTest::TearDown();
    }

    // The root with the home page at the given size, the serial ports of the test, and the instruments
    // plugged in found by a search of the active service.
    void start(std::vector<std::pair<std::string, std::shared_ptr<test::InstrumentSimulator>>> instruments,
               QSize size = {1366, 768}) {
        root = std::make_unique<RootApp>();
        root->resize(size);
        root->show();
        // The home page takes the place of the first page, which makes it the front route.
        // deviceEntry() relies on that.
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        ports = test::FakeSerialPorts::install();
        ModelNameSet names;
        for (const auto& [name, simulator] : instruments) {
            // The path is made from the model name, so a test can find the port again, as in
            // "/dev/ttyNorvell-Yuna 1". Two instruments of one model would get the same path here;
            // the test that needs them adds its own ports.
            ports->addPort("/dev/tty" + name).simulator = simulator;
        }
        // The test's service has to be the active one before the search, so that the user
        // interface looks at the same service that finds the instruments.
        ConnectionServiceHolder::instance().switchTo(service);
        for (const auto& [name, simulator] : instruments) {
            names.add(name);
        }
        // With an empty list no search runs, and the dialog opens with nothing connected.
        if (!instruments.empty()) {
            test::runTask(service->findDevices(names), time);
        }
        pump();
    }
    // Lets the event loop and virtual time run until the condition holds.
    bool waitFor(const std::function<bool()>& done) {
        // The callback moves virtual time on by 1 ms at a time, so timers and serial waits
        // progress while the event loop runs. The result is taken before the extra pump, so a
        // condition that the additional time undoes still counts as met.
        const bool met = test::spinUntil(done, Millis(20000), [&] { time.advance(Millis(1)); });
        pump();
        return met;
    }
    // Passes a fixed span of virtual time and then settles the window. It is enough for what
    // follows directly from a click; for an answer from an instrument use waitFor() with a
    // condition.
    void pump() {
        test::passVirtualTime(time, test::kSettleSpan);
        settle();
    }
    // Looked up on each call, so the expected texts follow a language changed in the middle of a
    // test.
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    DeviceSettingsController& controller() { return provided<DeviceSettingsController>(root.get()); }
    // True after a failed load as well as a successful one, so tests that need the data also
    // assert ProcessStatus::success.
    bool loaded() { return controller().state().status != ProcessStatus::loading; }

    SideMenuItem* deviceEntry() const {
        // The front route is the home page, which stays under an open dialog, so the menu entry
        // can be found whatever is on top. The entry is looked up by its label in the current
        // language.
        auto* frame = root->navigator().routes().front().widget->findChild<SplitPanelLayout*>();
        return qobject_cast<SideMenu*>(frame->sideMenu())->item(l10n().device());
    }
    // Opens the dialog and returns once its first load has ended. The assertions need a void
    // function, and a failing one leaves this helper but not the test that called it.
    void openFromSideMenu() {
        ASSERT_NE(deviceEntry(), nullptr);
        // The entry may still be expanded from an earlier opening, and another click on its expand
        // button is not wanted then. So it is clicked only when there are no sub-items yet.
        if (deviceEntry()->subItemButtons().empty()) {
            deviceEntry()->expandButton()->click();
            pump();
        }
        deviceEntry()->subItemButtons().at(0)->click();
        pump();
        ASSERT_NE(qobject_cast<DeviceSettingsScope*>(root->navigator().topWidget()), nullptr);
        ASSERT_TRUE(waitFor([&] { return loaded(); }));
    }
    // Null as soon as another page or dialog lies on top, for example a date picker. Tests use
    // this both to reach the dialog and to prove that it has closed.
    DeviceSettingsScope* dialog() const {
        return qobject_cast<DeviceSettingsScope*>(root->navigator().topWidget());
    }
    DeviceSettingEditor* editor(const std::string& attribute) const {
        for (auto* e : root->navigator().topWidget()->findChildren<DeviceSettingEditor*>()) {
            // A hidden editor is passed over, so null means that the user sees no row for this
            // attribute.
            if (e->attribute() == attribute && e->isVisible()) {
                return e;
            }
        }
        return nullptr;
    }
    template <class T> T* top() const { return qobject_cast<T*>(root->navigator().topWidget()); }
    QPushButton* button(const char* name) const {
        for (auto* b : root->navigator().topWidget()->findChildren<QPushButton*>(QString::fromLatin1(name))) {
            if (b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
    void choose(QComboBox* box, const QString& text) {
        // findText gives -1 for a missing entry. The assertion then names the text, and nothing is
        // selected or emitted.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so it is emitted by
        // hand. It goes out even when the index was already current, which lets a test choose the
        // value that is already shown.
        Q_EMIT box->activated(index);
        pump();
    }
    void click(QAbstractButton* b) {
        // A lookup that found nothing fails here instead of crashing on the null pointer. Note
        // that the calling test carries on after such a failure.
        ASSERT_NE(b, nullptr);
        b->click();
        pump();
    }
    void showTab(int index) {
        auto* pages = dialog()->findChild<DeviceSettingsPages*>();
        // The signal of a user's click is emitted directly, as the pages react to it. The index is
        // not checked against the number of tabs.
        Q_EMIT pages->tabBar()->tabBarClicked(index);
        pump();
    }
    // Different tabs use the same object name, such as channelSelector or upperField on the two
    // thermometer pages, so visibility decides which one is meant. Look a field up again after
    // changing tabs.
    template <class T> T* shown(const QString& name) const {
        for (auto* w : root->navigator().topWidget()->findChildren<T*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    AlarmOffsetSettingsController& thermometerSettings() {
        // The controller is provided at the level of the pages, not of the root. It can therefore
        // be reached only while the dialog is on top and wide enough to show them.
        return provided<AlarmOffsetSettingsController>(dialog()->findChild<DeviceSettingsPages*>());
    }
    bool thermometerLoaded() {
        const auto& state = thermometerSettings().state();
        // Alarms and temperatures load separately and may end in either order, so both have to be
        // over. A failed load counts as ended too.
        return state.alarmStatus != ProcessStatus::loading &&
               state.temperatureStatus != ProcessStatus::loading;
    }
    void saveScreenshot(const QString& name) {
        // Without the variable this does nothing, so the calls can stay in the tests. The folder
        // has to exist already, as saving a pixmap does not create one.
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            root->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/") + name +
                              QStringLiteral(".png"));
        }
    }
    std::shared_ptr<test::ThermometerSimulator> thermometer(const std::string& name = "Norvell-Kado 2") {
        // The last argument is the number of channels: instruments built with 12 here offer twelve
        // entries in the channel list.
        return std::make_shared<test::ThermometerSimulator>(test::searchIdentity(name, 1), 4);
    }

    // One clock for the whole test: the search, pump() and waitFor() all advance this object.
    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    std::shared_ptr<test::FakeSerialPorts> ports;
    // Each test gets a service of its own, so instruments found by one test are unknown to the
    // next.
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
};

TEST_F(DeviceSettingsDialogTest, AChangedScreensaverTimerIsShownAfterReopening) {
    auto kado = thermometer();
    start({{"Norvell-Kado 2", kado}});
    openFromSideMenu();
    ASSERT_EQ(controller().state().status, ProcessStatus::success);
    auto* pages = dialog()->findChild<DeviceSettingsPages*>();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->tabBar()->count(), 3);
    EXPECT_EQ(pages->tabBar()->tabText(0), l10n().general());
    EXPECT_EQ(pages->tabBar()->tabText(1), l10n().temperature());
    EXPECT_EQ(pages->tabBar()->tabText(2), l10n().alerts());

    // These rows are edited with a drop-down. The clock is checked apart from them because its row
    // has a button that opens the pickers.
    for (const char* attribute :
         {"Decimal Separator", "Date Format", "Time Format", "Language", "Display Brightness",
          "Screensaver Time", "Screensaver Brightness", "Auto Power Off Timer"}) {
        ASSERT_NE(editor(attribute), nullptr) << attribute;
        EXPECT_NE(editor(attribute)->dropdown(), nullptr) << attribute;
    }
    ASSERT_NE(editor("Set Date and Time"), nullptr);
    // The simulator starts with the clock bytes 24, 1, 1, 12, 0, 0. The year is counted from 2000,
    // which gives 01.01.2024.
    EXPECT_EQ(editor("Set Date and Time")->dateTimeButton()->text(), "01.01.2024 - 12:00:00");
    EXPECT_EQ(editor("Decimal Separator")->dropdown()->currentText(), "Dot [.]");
    EXPECT_EQ(editor("Screensaver Time")->dropdown()->currentText(), l10n().off());
    // Resetting is offered as a button row further down, so no editor may appear for it.
    EXPECT_EQ(editor("Reset Device Settings"), nullptr);
    EXPECT_NE(button("deleteStorageButton"), nullptr);
    EXPECT_NE(button("resetButton"), nullptr);
    EXPECT_NE(button("firmwareButton"), nullptr);
    saveScreenshot(QStringLiteral("device_settings_thermometer"));

    choose(editor("Screensaver Time")->dropdown(), QStringLiteral("3 Min"));
    // The entry "3 Min" is stored as the byte 2. The write runs after the choice returns, so the
    // test waits for the instrument's value before it closes the dialog.
    ASSERT_TRUE(waitFor([&] { return kado->setting(kScreensaverTimerRead) == Bytes{2}; }));
    click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    EXPECT_EQ(dialog(), nullptr);

    kado->setSetting({0x01, 0x18}, {3}); // changed on the instrument: shows that reopening reads again
    openFromSideMenu();
    ASSERT_NE(editor("Screensaver Time"), nullptr);
    EXPECT_EQ(editor("Screensaver Time")->dropdown()->currentText(), "3 Min");
    // The byte 3 set above under the timer's code reads as "15 Min". A dialog that kept its old
    // values would still show the earlier entry.
    EXPECT_EQ(editor("Auto Power Off Timer")->dropdown()->currentText(), "15 Min");

    // Choosing what is shown writes nothing.
    kado->setSetting(kScreensaverTimerRead, {3});
    choose(editor("Screensaver Time")->dropdown(), QStringLiteral("3 Min"));
    EXPECT_EQ(kado->setting(kScreensaverTimerRead), Bytes{3});
}

// A choice made with the keyboard far down the general page is set on the rows in place: the row keeps
// its drop-down and the keyboard, and the list keeps its scroll.
TEST_F(DeviceSettingsDialogTest, AKeyboardChoiceFarDownKeepsTheRowTheFocusAndTheScroll) {
    auto kado = thermometer();
    start({{"Norvell-Kado 2", kado}}, {1000, 420});
    // Keyboard focus is given only within an active window; without this wait hasFocus() would
    // stay false whatever the dialog does.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    openFromSideMenu();
    ASSERT_EQ(controller().state().status, ProcessStatus::success);
    // The guarded pointer turns null when the row is deleted, so a row that was built again cannot
    // be mistaken for the old one.
    const QPointer<DeviceSettingEditor> row = editor("Auto Power Off Timer");
    ASSERT_NE(row, nullptr);
    QComboBox* const box = row->dropdown();
    // Upwards from the row come the scroll area's content, its viewport and then the area itself.
    // Another layer of widgets around the rows would make this cast null, which the next assertion
    // reports.
    auto* scroll = qobject_cast<QScrollArea*>(row->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(row);
    pump();
    // Taken after the row has been brought into view, as the reference for the check at the end.
    // Zero would make that check meaningless, since a list thrown back to its top would pass.
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "the window is small enough for the list to scroll";
    box->setFocus();
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
    const Bytes autoPowerOff = {0x01, 0x18};
    const Bytes before = kado->setting(autoPowerOff);
    const int shownBefore = box->currentIndex();

    // On a closed drop-down the Down key moves to the next entry and counts as a user's choice, so
    // no signal is emitted by hand here.
    QTest::keyClick(box, Qt::Key_Down);
    // Any change from the old value will do, because the entry reached depends on where the list
    // stood before.
    ASSERT_TRUE(waitFor([&] { return kado->setting(autoPowerOff) != before; }));
    pump();
    // The pump before this gives a rebuild the chance to happen. Finding the same row, the same
    // drop-down, the focus and the scroll afterwards shows that the values were set in place.
    ASSERT_EQ(editor("Auto Power Off Timer"), row.data()) << "the row was built again";
    EXPECT_EQ(row->dropdown(), box);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(box->currentIndex(), shownBefore + 1);
}

// A setting the instrument does not answer shows "Not available" with no entry marked; a choice the
// instrument refuses shows the connection message and puts its value back in that row only.
TEST_F(DeviceSettingsDialogTest, UnansweredAndRefusedGeneralSettings) {
    auto kado = thermometer();
    // Faults are tied to one request code. The first two hit reads and are set before the dialog
    // opens, so its first load meets them; the third hits the write of the language, whose read
    // under 0x16 still works.
    kado->setFault({0x01, 0x10}, test::Fault::noReply);    // display brightness
    kado->setFault({0x01, 0x18}, test::Fault::noReply);    // auto power-off timer
    kado->setFault({0x01, 0x17}, test::Fault::errorFrame); // the language write
    start({{"Norvell-Kado 2", kado}});
    openFromSideMenu();
    // Two settings without an answer do not make the load as a whole fail; they show up in their
    // own rows only.
    ASSERT_EQ(controller().state().status, ProcessStatus::success);
    for (const char* attribute : {"Display Brightness", "Auto Power Off Timer"}) {
        SCOPED_TRACE(attribute);
        ASSERT_NE(editor(attribute), nullptr);
        ASSERT_NE(editor(attribute)->dropdown(), nullptr);
        // An index of -1 means no current entry, and in that state a drop-down displays its
        // placeholder text.
        EXPECT_EQ(editor(attribute)->dropdown()->currentIndex(), -1);
        EXPECT_EQ(editor(attribute)->dropdown()->placeholderText(), l10n().notAvailable());
    }
    saveScreenshot(QStringLiteral("device_settings_unanswered"));

    // Installed before the choice, so that a bar that comes and goes during the pump inside
    // choose() is still recorded.
    SnackBarWatch watch;
    ASSERT_EQ(editor("Language")->dropdown()->currentText(), "English");
    choose(editor("Language")->dropdown(), QStringLiteral("Deutsch"));
    ASSERT_TRUE(waitFor([&] { return !watch.shown.isEmpty(); })) << logText();
    EXPECT_EQ(watch.shown, l10n().errorCheckDeviceConnection());
    pump();
    EXPECT_EQ(controller().state().status, ProcessStatus::success);
    ASSERT_NE(editor("Language"), nullptr);
    ASSERT_NE(editor("Language")->dropdown(), nullptr);
    EXPECT_EQ(editor("Language")->dropdown()->currentText(), "English");
    EXPECT_EQ(editor("Decimal Separator")->dropdown()->currentText(), "Dot [.]") << "the other rows stay";
    // The byte 0 stands for English. The refused write has left the instrument as it was, in
    // agreement with the value put back in the row.
    EXPECT_EQ(kado->setting({0x01, 0x16}), Bytes{0x00});
}

TEST_F(DeviceSettingsDialogTest, NothingConnectedAndNarrowWindows) {
    start({});
    openFromSideMenu();
    auto* notice = dialog()->findChild<QLabel*>(QStringLiteral("noConnectedDevices"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "No connected devices.");
    // Without an instrument only one tab remains, and it holds the notice instead of editors.
    EXPECT_EQ(dialog()->findChild<DeviceSettingsPages*>()->tabBar()->count(), 1);
    EXPECT_TRUE(dialog()->findChildren<DeviceSettingEditor*>().isEmpty());

    // At a width of 600 the notice takes the place of the pages. They are removed rather than
    // hidden, since findChild would also return a hidden widget.
    root->resize(600, 700);
    pump();
    EXPECT_NE(dialog()->findChild<NarrowWidthNotice*>(), nullptr);
    EXPECT_EQ(dialog()->findChild<DeviceSettingsPages*>(), nullptr);
    root->resize(1366, 768);
    pump();
    EXPECT_NE(dialog()->findChild<DeviceSettingsPages*>(), nullptr) << "built anew when wide again";
    EXPECT_EQ(dialog()->findChild<NarrowWidthNotice*>(), nullptr);
}

TEST_F(DeviceSettingsDialogTest, TheClockIsSetFromTheTwoPickers) {
    auto kado = thermometer();
    start({{"Norvell-Kado 2", kado}});
    openFromSideMenu();

    // Cancelling the time picker sends nothing.
    click(editor("Set Date and Time")->dateTimeButton());
    ASSERT_NE(top<DatePickerDialog>(), nullptr);
    EXPECT_EQ(top<DatePickerDialog>()->calendar()->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(top<DatePickerDialog>()->calendar()->maximumDate(), QDate(2101, 1, 1));
    top<DatePickerDialog>()->calendar()->setSelectedDate(QDate(2024, 12, 31));
    click(top<DatePickerDialog>()->confirmButton());
    ASSERT_NE(top<TimePickerDialog>(), nullptr);
    click(top<TimePickerDialog>()->cancelButton());
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(kado->setting(kClockRead), (Bytes{24, 1, 1, 12, 0, 0}));

    click(editor("Set Date and Time")->dateTimeButton());
    top<DatePickerDialog>()->calendar()->setSelectedDate(QDate(2024, 12, 31));
    click(top<DatePickerDialog>()->confirmButton());
    // The picker gives hours and minutes to the clock and the seconds are set to zero: 23:59:41 is
    // sent as 23, 59, 0.
    top<TimePickerDialog>()->timeEdit()->setTime(QTime(23, 59, 41));
    click(top<TimePickerDialog>()->confirmButton());
    ASSERT_TRUE(waitFor([&] { return kado->setting(kClockRead) == Bytes{24, 12, 31, 23, 59, 0}; }));
    // The controller holds the time as ISO text, while the row shows it day first.
    EXPECT_EQ(controller().state().values.at("Set Date and Time"), "2024-12-31T23:59:00");
    EXPECT_EQ(editor("Set Date and Time")->dateTimeButton()->text(), "31.12.2024 - 23:59:00");
}

TEST_F(DeviceSettingsDialogTest, StorageResetAndFirmwareRows) {
    auto kado = thermometer();
    kado->setRecords({{{1}, {}, {}}, {{2}, {}, {}}});
    start({{"Norvell-Kado 2", kado}});
    // The requests are counted from the log further down, so logging starts before the dialog is
    // opened.
    logToFile();
    openFromSideMenu();

    // Refusal sends nothing.
    click(button("deleteStorageButton"));
    auto* storage = top<DeleteDeviceStorageDialog>();
    ASSERT_NE(storage, nullptr);
    click(storage->refuseButton());
    EXPECT_NE(dialog(), nullptr);
    // Time for a request that should not have been sent; without it the check below could pass
    // merely because it came too early.
    pump();
    EXPECT_EQ(kado->records().size(), 2u);

    // Confirmation sends one request, then closes.
    click(button("deleteStorageButton"));
    click(top<DeleteDeviceStorageDialog>()->confirmButton());
    EXPECT_NE(dialog(), nullptr);
    ASSERT_TRUE(waitFor([&] { return kado->records().empty(); }));
    // Counts the places where the request name ends a log line. The newline in the searched text
    // leaves out lines where more text follows the name, and the search goes on one character
    // after each hit.
    const auto countDeletes = [&] {
        const std::string text = logText();
        std::size_t count = 0;
        for (auto at = text.find("deleteAllRecords\n"); at != std::string::npos;
             at = text.find("deleteAllRecords\n", at + 1)) {
            ++count;
        }
        return count;
    };
    // One request in total covers both steps: the refusal sent none and the confirmation did not
    // send it twice.
    EXPECT_EQ(countDeletes(), 1u) << logText();

    // A failed deletion is shown.
    kado->setRecords({{{1}, {}, {}}});
    // The instrument answers the deletion with an error frame, so the record put back above has to
    // survive.
    kado->setFault(kDeleteAllRecords, test::Fault::errorFrame);
    SnackBarWatch watch; // the bar lasts 4 s of virtual time, which the waits here may pass
    click(button("deleteStorageButton"));
    click(top<DeleteDeviceStorageDialog>()->confirmButton());
    ASSERT_TRUE(waitFor([&] { return !watch.shown.isEmpty(); })) << logText();
    const QString shown = watch.shown;
    EXPECT_EQ(shown, l10n().errorCheckDeviceConnection());
    EXPECT_NE(logText().find("Error deleting all records on device: "), std::string::npos);
    EXPECT_EQ(kado->records().size(), 1u);

    // Reset: the factory values read again.
    kado->setSetting(kDisplayBrightnessRead, {30});
    click(button("resetButton"));
    auto* reset = top<ResetDeviceSettingsDialog>();
    ASSERT_NE(reset, nullptr);
    click(reset->refuseButton());
    EXPECT_EQ(kado->setting(kDisplayBrightnessRead), Bytes{30});
    click(button("resetButton"));
    click(top<ResetDeviceSettingsDialog>()->confirmButton());
    // The instrument's value alone is not enough, as the dialog still has to read the settings
    // again. loaded() alone is not enough either, since it is true before the reload begins.
    ASSERT_TRUE(waitFor([&] { return kado->setting(kDisplayBrightnessRead) == Bytes{80} && loaded(); }));
    // The row is waited for separately, because it may come back on screen only after the
    // controller has finished.
    ASSERT_TRUE(waitFor([&] { return editor("Display Brightness") != nullptr; }));
    EXPECT_EQ(editor("Display Brightness")->dropdown()->currentIndex(), -1)
        << "80 % is not among the options";

    click(button("firmwareButton"));
    auto* settings = top<SettingsPage>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->initialTab(), 2);
}

TEST_F(DeviceSettingsDialogTest, AFlowMeterWithoutRowsOfItsOwnAndTwoInstrumentsOfOneModel) {
    auto riva = std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5+", 4));
    auto first = std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 9", 1), 12);
    auto second = std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 9", 2), 12);
    start({{"Norvell-Riva 5+", riva}});
    openFromSideMenu();
    ASSERT_EQ(controller().state().status, ProcessStatus::success);
    EXPECT_EQ(editor("Screensaver Time")->dropdown()->currentText(), l10n().off());
    saveScreenshot(QStringLiteral("device_settings_flow_meter"));

    // Two instruments of one model are told apart by their serial numbers.
    ports->addPort("/dev/ttyA").simulator = first;
    ports->addPort("/dev/ttyB").simulator = second;
    ModelNameSet names;
    names.add("Norvell-Riva 5+");
    names.add("Norvell-Kado 9");
    test::runTask(service->findDevices(names), time);
    click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    openFromSideMenu();
    auto* box = dialog()->findChild<DeviceDropdown*>();
    ASSERT_NE(box, nullptr);
    QStringList labels;
    for (int i = 0; i < box->count(); ++i) {
        labels << box->itemText(i);
    }
    EXPECT_TRUE(labels.contains("Norvell-Riva 5+")) << labels.join(", ").toStdString();
    // The opening bracket is part of the filter: an instrument that is the only one of its model
    // keeps its plain name, while those sharing a model get an addition in brackets.
    EXPECT_EQ(labels.filter(QStringLiteral("Norvell-Kado 9 (")).size(), 2) << labels.join(", ").toStdString();

    // Choosing an instrument reads its settings.
    const int kado = box->findText(labels.filter(QStringLiteral("Norvell-Kado 9 (")).at(0));
    // The index travels with the signal, so the current entry of the drop-down need not be changed
    // first.
    Q_EMIT box->activated(kado);
    ASSERT_TRUE(waitFor([&] { return loaded(); }));
    EXPECT_EQ(controller().state().selectedDevice->name(), "Norvell-Kado 9");
    EXPECT_NE(button("deleteStorageButton"), nullptr);
}

TEST_F(DeviceSettingsDialogTest, AFlowMetersPipeFollowsItsOuterDiameterAndItsUnitsReachTheTemperaturePage) {
    using Sim = test::FlowMeterSimulator;
    using test::floatBytes;
    using test::floatOf;
    const Bytes inner = {0x05, 0x01};
    const Bytes outer = {0x05, 0x03};
    auto riva = std::make_shared<Sim>(test::searchIdentity("Norvell-Riva 5", 3));
    // The starting values fit together: the outer diameter is the inner one plus the wall twice,
    // 100 + 2 × 5 = 110.
    riva->setSetting(inner, floatBytes(100));
    riva->setSetting(outer, floatBytes(110));
    riva->setSetting({0x05, 0x07}, floatBytes(5)); // wall, without a liner
    // In the Window mode both limits are in force, which is why the last tab is expected to show
    // an upper and a lower field.
    riva->setSetting({0x05, 0x25}, {3});           // alarm mode Window
    riva->setSetting({0x05, 0x29}, floatBytes(40));
    riva->setSetting({0x05, 0x31}, floatBytes(0.25));
    start({{"Norvell-Riva 5", riva}});
    openFromSideMenu();
    auto* pages = dialog()->findChild<DeviceSettingsPages*>();
    ASSERT_EQ(pages->tabBar()->count(), 6);
    EXPECT_EQ(pages->tabBar()->tabText(1), l10n().pipe());
    EXPECT_EQ(pages->tabBar()->tabText(4), l10n().units());
    auto& units = provided<FlowHeatUnitsController>(pages);
    // The units have a load of their own, apart from the one openFromSideMenu() waits for.
    ASSERT_TRUE(waitFor([&] { return units.state().status != ProcessStatus::loading; }));
    ASSERT_EQ(units.state().status, ProcessStatus::success);

    showTab(1);
    ASSERT_NE(dialog()->findChild<FlowMeterPipePage*>(), nullptr);
    auto* outerField = shown<QLineEdit>(QStringLiteral("outerDiameterField"));
    ASSERT_NE(outerField, nullptr);
    EXPECT_EQ(outerField->text(), "110.0");
    outerField->clear();
    // Typed key by key with a pump in between, so each intermediate value passes through the page
    // as it would for a user. The field is looked up anew for each key in case the page has
    // replaced it.
    for (const char key : std::string("130")) {
        QTest::keyClick(shown<QLineEdit>(QStringLiteral("outerDiameterField")), key);
        pump();
    }
    // The wall stays at 5, so the inner diameter follows as 130 - 2 × 5 = 120. The text appears
    // first; the wait below covers both values on the instrument.
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("innerDiameterField"))->text(), "120");
    ASSERT_TRUE(waitFor(
        [&] { return floatOf(riva->setting(outer)) == 130 && floatOf(riva->setting(inner)) == 120; }));
    saveScreenshot(QStringLiteral("device_settings_flow_pipe"));

    showTab(2);
    ASSERT_NE(dialog()->findChild<FlowMeterFluidPage*>(), nullptr);
    EXPECT_NE(shown<QLineEdit>(QStringLiteral("dampingField")), nullptr);
    saveScreenshot(QStringLiteral("device_settings_flow_fluid"));

    // Collects the full text of the labels on screen. What a label displays can be shortened or
    // wrapped, which would make a comparison depend on the width.
    const auto labelsShown = [&] {
        QStringList texts;
        for (auto* label : dialog()->findChildren<ElidedLabel*>()) {
            if (label->isVisible()) {
                texts << label->fullText();
            }
        }
        return texts;
    };
    showTab(3);
    ASSERT_NE(dialog()->findChild<FlowMeterTemperaturePage*>(), nullptr);
    EXPECT_TRUE(labelsShown().contains(l10n().ch1Offset() + QStringLiteral(" [°C]")))
        << labelsShown().join(", ").toStdString();

    showTab(4);
    ASSERT_NE(dialog()->findChild<FlowHeatUnitsPage*>(), nullptr);
    // The unit is chosen on one tab and checked on another. The label change on the temperature
    // page shows that both follow the same controller.
    choose(shown<QComboBox>(QStringLiteral("temperatureUnitList")), QStringLiteral("°F"));
    ASSERT_TRUE(waitFor([&] { return units.state().temperatureUnit == "°F"; }));
    // The instrument stores °F as the byte 1.
    EXPECT_EQ(riva->setting({0x05, 0x1F}), Bytes{0x01});
    saveScreenshot(QStringLiteral("device_settings_flow_units"));

    showTab(3);
    for (const QString& label : {l10n().manualCompensation(), l10n().ch1Offset(), l10n().ch2Offset()}) {
        EXPECT_TRUE(labelsShown().contains(label + QStringLiteral(" [°F]")))
            << labelsShown().join(", ").toStdString();
    }
    saveScreenshot(QStringLiteral("device_settings_flow_temperature"));

    showTab(5);
    ASSERT_NE(dialog()->findChild<FlowMeterAlarmPage*>(), nullptr);
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperLimitField"))->text(), "40.000");
    EXPECT_NE(shown<QLineEdit>(QStringLiteral("lowerLimitField")), nullptr);
    saveScreenshot(QStringLiteral("device_settings_flow_alarm"));
}

// The flow meter's six tabs all show in the dialog's width, the dialog keeps its size and place from tab
// to tab, and the general page's labels wrap rather than being cut, in English and in German.
TEST_F(DeviceSettingsDialogTest, AllSixFlowMeterTabsShowAndTheDialogStaysPut) {
    auto riva = std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5+", 2));
    start({{"Norvell-Riva 5+", riva}});
    auto& settings = provided<AppSettingsController>(root.get());
    settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        // The language changes in the running program. Menu entry and tab names are then looked up
        // through l10n(), so each pass compares with the texts of the language just set.
        settings.add(LanguageCodeChanged{code});
        pump();
        openFromSideMenu();
        auto* pages = dialog()->findChild<DeviceSettingsPages*>();
        ASSERT_NE(pages, nullptr);
        QTabBar* bar = pages->tabBar();
        ASSERT_EQ(bar->count(), 6);
        EXPECT_EQ(bar->tabText(5), l10n().alerts());
        for (int tab = 0; tab < bar->count(); ++tab) {
            EXPECT_GE(bar->tabRect(tab).left(), 0) << bar->tabText(tab).toStdString();
            // QRect::right() is the last column inside the rectangle, so a tab that just fits ends
            // at width - 1.
            EXPECT_LE(bar->tabRect(tab).right(), bar->width() - 1) << bar->tabText(tab).toStdString();
            EXPECT_GE(bar->tabRect(tab).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(tab)));
        }

        int labels = 0;
        for (auto* label : dialog()->findChildren<ElidedLabel*>()) {
            // More than one allowed line marks the labels that may wrap.
            if (label->isVisible() && label->maxLines() > 1) {
                ++labels;
                // Wrapping replaces spaces with line breaks. Turning them back has to give the
                // full text; a shortened label would differ.
                EXPECT_EQ(label->text().replace(QLatin1Char('\n'), QLatin1Char(' ')), label->fullText());
            }
        }
        // Guards the loop above, which would pass without checking anything if no label matched.
        EXPECT_GE(labels, 8) << "the editors' labels";
        if (QString(code) == "de") {
            saveScreenshot(QStringLiteral("device_settings_flow_meter_de"));
        }

        const QRect place = dialog()->geometry();
        // Begins with the tab after the one on show and ends with the general page, so the way
        // back is checked as well.
        for (int tab : {1, 2, 3, 4, 5, 0}) {
            showTab(tab);
            EXPECT_EQ(dialog()->geometry(), place) << bar->tabText(tab).toStdString();
        }
        // Closed at the end of each pass, so that the next language starts with a dialog opened
        // anew.
        click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    }
}

TEST_F(DeviceSettingsDialogTest, AModelWithoutStorageShowsTheResetRowOnly) {
    auto nubo = std::make_shared<test::NuboSimulator>(test::searchIdentity("Norvell-Nubo", 5));
    start({{"Norvell-Nubo", nubo}});
    openFromSideMenu();
    ASSERT_EQ(controller().state().status, ProcessStatus::success);
    // The storage row depends on the model, while the reset and firmware rows are there without
    // it.
    EXPECT_EQ(button("deleteStorageButton"), nullptr);
    EXPECT_NE(button("resetButton"), nullptr);
    EXPECT_NE(button("firmwareButton"), nullptr);
    EXPECT_EQ(editor("Screensaver Time"), nullptr) << "not configured for this model";
    EXPECT_NE(editor("Auto Power Off Timer"), nullptr);
}

TEST_F(DeviceSettingsDialogTest, TheCableConfirmationReturnsTrueFalseOrNothing) {
    start({});
    struct Case {
        const char* what;
        std::function<void(DeleteAllCustomCablesDialog*)> act;
        // An invalid QVariant stands for a dialog left without an answer. It is not equal to
        // QVariant(false), so a caller can tell leaving from refusing.
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"refusal", [&](auto* d) { click(d->refuseButton()); }, QVariant(false)},
        {"confirmation", [&](auto* d) { click(d->confirmButton()); }, QVariant(true)},
        {"dismissal", [&](auto* d) { navigateBack(d); }, QVariant()},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, because each action closes the one it is given.
        auto* cables = new DeleteAllCustomCablesDialog;
        const RouteResult result = showAppDialog(root->navigator().topWidget(), cables);
        pump();
        c.act(cables);
        pump();
        // The result is filled in when the dialog closes. Its value says nothing before that, so
        // completion is asserted first.
        ASSERT_TRUE(result.isCompleted()) << c.what;
        EXPECT_EQ(result.value(), c.expected) << c.what;
    }
}

TEST_F(DeviceSettingsDialogTest, AThermometerChannelSwitchedOffWithAnOffsetIsShownAfterReopening) {
    auto kado = std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 9", 1), 12);
    start({{"Norvell-Kado 9", kado}});
    openFromSideMenu();
    ASSERT_TRUE(waitFor([&] { return thermometerLoaded(); }));
    showTab(1);
    ASSERT_NE(dialog()->findChild<ThermometerChannelsPage*>(), nullptr);
    auto* channel = shown<QComboBox>(QStringLiteral("channelSelector"));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->count(), 12);
    // Channels are numbered from 1 in the labels but from 0 in the list, so channel 3 is index 2.
    // That is the number expected on the alarm tab below.
    choose(channel, l10n().temperatureChannel() + QStringLiteral(" 3"));
    auto* channelSwitch = shown<QAbstractButton>(QStringLiteral("channelSwitch"));
    ASSERT_NE(channelSwitch, nullptr);
    EXPECT_TRUE(channelSwitch->isChecked());
    click(channelSwitch);
    auto* offset = shown<QLineEdit>(QStringLiteral("offsetField"));
    ASSERT_NE(offset, nullptr);
    offset->clear();
    // The field takes a comma as the decimal sign and one decimal place. The second 5 and the x
    // are refused key by key, leaving "-12,5".
    QTest::keyClicks(offset, "-12,55x");
    EXPECT_EQ(offset->text(), "-12,5") << "input that breaks the pattern is not taken";
    click(shown<QPushButton>(QStringLiteral("saveButton")));
    // Waits for the flag of a finished save, after which the button changes its text.
    ASSERT_TRUE(waitFor([&] { return thermometerSettings().state().temperatureSaved; }));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(),
              l10n().saved() + QStringLiteral(" ✓"));
    saveScreenshot(QStringLiteral("device_settings_thermometer_channels"));

    showTab(2);
    ASSERT_NE(dialog()->findChild<ThermometerAlarmsPage*>(), nullptr);
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("channelSelector"))->currentIndex(), 2) << "the same channel";
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperField"))->placeholderText(),
              QStringLiteral("Upper limit in °C (max. 1820 °C)"));
    saveScreenshot(QStringLiteral("device_settings_thermometer_alarms"));

    click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    openFromSideMenu();
    ASSERT_TRUE(waitFor([&] { return thermometerLoaded(); }));
    showTab(1);
    choose(shown<QComboBox>(QStringLiteral("channelSelector")),
           l10n().temperatureChannel() + QStringLiteral(" 3"));
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("channelSwitch"))->isChecked());
    // The value now comes from the instrument and is written with a point and two decimals, no
    // longer as it was typed.
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("offsetField"))->text(), "-12.50");
    choose(shown<QComboBox>(QStringLiteral("channelSelector")),
           l10n().temperatureChannel() + QStringLiteral(" 2"));
    // Channel 2 is still on, so the save did not switch off a neighbouring channel.
    EXPECT_TRUE(shown<QAbstractButton>(QStringLiteral("channelSwitch"))->isChecked());
}

// The rows are built once: typing, a save and another channel set values on the same fields, so the
// keyboard stays in the row it was in and each channel keeps what was typed for it.
TEST_F(DeviceSettingsDialogTest, APerChannelFieldKeepsTheKeyboardInItsOwnRow) {
    auto kado = std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 9", 1), 12);
    start({{"Norvell-Kado 9", kado}});
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    openFromSideMenu();
    ASSERT_TRUE(waitFor([&] { return thermometerLoaded(); }));
    showTab(1);
    auto* channel = shown<QComboBox>(QStringLiteral("channelSelector"));
    ASSERT_NE(channel, nullptr);
    choose(channel, l10n().temperatureChannel() + QStringLiteral(" 3"));
    const QPointer<QLineEdit> offset = shown<QLineEdit>(QStringLiteral("offsetField"));
    ASSERT_NE(offset, nullptr);
    offset->setFocus();
    // With the old text selected, the first key replaces it and no clearing is needed.
    offset->selectAll();
    for (const char key : std::string("1,5")) {
        QTest::keyClick(offset, key);
        // A rebuild triggered by the key would happen during this pump. Checking after each key
        // catches it at the first one, before later keys could go to a field that is gone.
        pump();
        ASSERT_EQ(shown<QLineEdit>(QStringLiteral("offsetField")), offset.data()) << "the field was built again";
        ASSERT_TRUE(offset->hasFocus());
    }
    EXPECT_EQ(offset->text(), "1,5");
    EXPECT_EQ(offset->cursorPosition(), 3);
    // Typing changes the text held for the channel but saves nothing.
    EXPECT_FALSE(thermometerSettings().state().temperatureSaved);

    choose(channel, l10n().temperatureChannel() + QStringLiteral(" 4"));
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("channelSelector")), channel);
    EXPECT_TRUE(offset->hasFocus()) << "the same row shows channel 4";
    // The same field now shows channel 4's own value. What was typed for channel 3 is kept apart
    // from it and returns when that channel is chosen again.
    EXPECT_NE(offset->text(), "1,5");
    choose(channel, l10n().temperatureChannel() + QStringLiteral(" 3"));
    EXPECT_EQ(offset->text(), "1,5") << "channel 3 keeps what was typed for it";
    QTest::keyClick(shown<QPushButton>(QStringLiteral("saveButton")), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return thermometerSettings().state().temperatureSaved; }));
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("offsetField")), offset.data());
    // A save does not reformat the field, in contrast to reopening the dialog, where the text is
    // made from the instrument's value with two decimals.
    EXPECT_EQ(offset->text(), "1,5") << "the saved text stays as typed";

    showTab(2);
    const QPointer<QLineEdit> upper = shown<QLineEdit>(QStringLiteral("upperField"));
    const QPointer<QLineEdit> lower = shown<QLineEdit>(QStringLiteral("lowerField"));
    ASSERT_NE(lower, nullptr);
    lower->setFocus();
    lower->selectAll();
    for (const char key : std::string("-15")) {
        QTest::keyClick(lower, key);
        pump();
        ASSERT_EQ(shown<QLineEdit>(QStringLiteral("lowerField")), lower.data()) << "the field was built again";
        ASSERT_TRUE(lower->hasFocus());
    }
    // Typing in the lower field must neither replace its neighbour nor move the keyboard there,
    // although both belong to one alarm.
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperField")), upper.data());
    EXPECT_FALSE(upper->hasFocus());
    EXPECT_EQ(lower->text(), "-15");
}

TEST_F(DeviceSettingsDialogTest, ThermometerFieldChecks) {
    start({});
    // The checks take a widget as context to find the localized messages. No instrument and no
    // open dialog are needed.
    const QObject* context = root.get();
    const LimitRange celsius = limitRangeOf("°C");
    const auto& l = l10n();
    // One call of the check: text is the field under test, other the opposite limit, and upper
    // tells which of the two text is. An empty optional means that the input is accepted.
    struct Case {
        QString text;
        QString other;
        LimitRange range;
        bool upper;
        std::optional<QString> message;
    };
    // The range includes its ends: 1820 passes and 1820.1 does not. It follows the unit, as 1820
    // °C is 3308 °F and -200 °C is 73.15 K, so 73.1 K lies outside. Equal limits are refused from
    // both sides. An unfinished "-." is an error in the field itself, but as the other limit it is
    // ignored.
    const std::vector<Case> cases = {
        {"1820", "", celsius, true, std::nullopt},
        {"1820,0", "", celsius, true, std::nullopt},
        {"1820.1", "", celsius, true, l.outsideOfRange()},
        {"-200", "", celsius, false, std::nullopt},
        {"-200.1", "", celsius, false, l.outsideOfRange()},
        {"73.1", "", limitRangeOf("K"), false, l.outsideOfRange()},
        {"3308", "", limitRangeOf("°F"), true, std::nullopt},
        {"50", "50", celsius, true, l.valueMustExceedLowerLimit()},
        {"50", "50", celsius, false, l.valueMustBeBelowUpperLimit()},
        {"49,9", "50", celsius, false, std::nullopt},
        {"-", "10", celsius, true, l.pleaseEnterValue()},
        {"-.", "10", celsius, true, l.pleaseEnterValue()},
        {"", "10", celsius, false, l.pleaseEnterValue()},
        {"10", "-.", celsius, false, std::nullopt},
        {"NaN", "10", celsius, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.text + " / " + c.other).toStdString());
        EXPECT_EQ(limitFieldMessage(context, c.text, c.other, c.range, c.upper), c.message);
    }
    // The offset check is more lenient than the limit check: "-." gives no message here but asks
    // for a value above. A lone minus or comma is refused.
    EXPECT_EQ(offsetFieldMessage(context, "-."), std::nullopt) << "left to the save";
    EXPECT_EQ(offsetFieldMessage(context, "-"), l.pleaseEnterValue());
    EXPECT_EQ(offsetFieldMessage(context, ","), l.pleaseEnterValue());
    EXPECT_EQ(offsetFieldMessage(context, "-1,5"), std::nullopt);
}

TEST_F(DeviceSettingsDialogTest, AForceGaugeShowsItsLimitsInAChosenUnitAndKeepsSavedOnes) {
    using Sim = test::ForceGaugeSimulator;
    // Packs numbers the way the gauge stores them, so whole settings can be compared byte for
    // byte.
    const auto floats = [](std::vector<double> values) {
        Bytes bytes;
        test::appendFloats(bytes, values);
        return bytes;
    };
    const Bytes forceUnitRead = {Sim::kSecondGroup, 0x11};
    const Bytes alarmModeRead = {Sim::kSecondGroup, 0x17};
    const Bytes limitsRead = {Sim::kSecondGroup, 0x18};
    auto calder = std::make_shared<Sim>(test::searchIdentity("Halden Calder", 1));
    // The lower limit comes first. The gauge keeps both in newtons whatever unit is shown, so the
    // expected bytes below stay in newtons.
    calder->setSetting(limitsRead, floats({-250, 1500})); // newtons
    calder->setSetting(alarmModeRead, {3});               // window
    calder->setSetting({Sim::kSecondGroup, 0x12}, {1});   // cm²
    calder->setSetting({Sim::kSecondGroup, 0x13}, floats({12.5}));
    start({{"Halden Calder", calder}});
    // The three parts of the load show together.
    const auto shownOnceLoaded = [&](int tab, const QString& name) {
        // Waits for a named widget rather than a status, so the caller goes on as soon as the tab
        // shows its content. The name must belong to something that appears only after loading.
        showTab(tab);
        return waitFor([&] { return shown<QWidget>(name) != nullptr; });
    };
    const auto labelled = [&](const QString& text) {
        for (auto* label : dialog()->findChildren<ElidedLabel*>()) {
            if (label->isVisible() && label->fullText() == text) {
                return true;
            }
        }
        return false;
    };
    openFromSideMenu();
    auto* tabs = dialog()->findChild<DeviceSettingsPages*>()->tabBar();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(1), l10n().measuringOptions());
    EXPECT_EQ(tabs->tabText(2), l10n().units());
    EXPECT_EQ(tabs->tabText(3), l10n().alerts());

    ASSERT_TRUE(shownOnceLoaded(1, QStringLiteral("directionSelector")));
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("directionSelector"))->currentText(), l10n().tension());
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("areaField"))->text(), "12.50");
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("gravityField"))->text(), "9.8100");
    EXPECT_TRUE(labelled(l10n().zerosThresholdText() + QStringLiteral(" [N]")));
    EXPECT_TRUE(labelled(l10n().surface() + QStringLiteral(" [cm²]")));
    saveScreenshot(QStringLiteral("device_settings_force_gauge_options"));

    showTab(2);
    auto* forceUnits = shown<QComboBox>(QStringLiteral("forceUnitSelector"));
    ASSERT_NE(forceUnits, nullptr);
    ASSERT_EQ(forceUnits->count(), 2);
    EXPECT_EQ(forceUnits->currentText(), "N");
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("areaUnitSelector"))->currentText(), "cm²");
    // The unit is changed before the alarm tab is opened, so that the limits there have to be
    // converted.
    choose(forceUnits, QStringLiteral("kN"));
    ASSERT_TRUE(waitFor([&] { return calder->setting(forceUnitRead) == Bytes{5}; }));
    pump();
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("forceUnitSelector"))->currentText(), "kN");
    saveScreenshot(QStringLiteral("device_settings_force_gauge_units"));

    showTab(3);
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("alarmModeSelector"))->currentText(), "Window");
    // The text rule of a reload: two decimals and those the value needs.
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperField"))->text(), "1.50");
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("lowerField"))->text(), "-0.25");
    EXPECT_TRUE(labelled(l10n().upperLimit() + QStringLiteral(" [kN]")));
    auto* upper = shown<QLineEdit>(QStringLiteral("upperField"));
    upper->clear();
    QTest::keyClicks(upper, "2,5");
    auto* lower = shown<QLineEdit>(QStringLiteral("lowerField"));
    lower->clear();
    QTest::keyClicks(lower, "3");
    // The lower value of 3 is above the upper one of 2,5, and the message appears under the field
    // while typing, before any save.
    EXPECT_EQ(shown<QLabel>(QStringLiteral("lowerFieldMessage"))->text(),
              l10n().valueMustBeBelowUpperLimit());
    click(shown<QPushButton>(QStringLiteral("saveButton")));
    EXPECT_EQ(calder->setting(limitsRead), floats({-250, 1500})) << "a limit check that fails saves nothing";
    lower = shown<QLineEdit>(QStringLiteral("lowerField"));
    lower->clear();
    QTest::keyClicks(lower, "-0.5");
    click(shown<QPushButton>(QStringLiteral("saveButton")));
    // The entries are converted back on saving: -0.5 kN becomes -500 N and 2,5 kN becomes 2500 N.
    // Comma and point are both taken.
    ASSERT_TRUE(waitFor([&] { return calder->setting(limitsRead) == floats({-500, 2500}); }));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(),
              l10n().saved() + QStringLiteral(" ✓"));
    saveScreenshot(QStringLiteral("device_settings_force_gauge_alarm"));

    click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    openFromSideMenu();
    ASSERT_TRUE(shownOnceLoaded(3, QStringLiteral("upperField")));
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperField"))->text(), "2.50");
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("lowerField"))->text(), "-0.50");
    EXPECT_TRUE(labelled(l10n().lowerLimit() + QStringLiteral(" [kN]")));

    choose(shown<QComboBox>(QStringLiteral("alarmModeSelector")), l10n().above());
    EXPECT_NE(shown<QLineEdit>(QStringLiteral("upperField")), nullptr);
    // With Above only the upper limit matters, so the lower field goes. With Off the save button
    // goes as well, and yet the wait below finds the mode on the gauge: the mode is sent when
    // chosen, without a save.
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("lowerField")), nullptr);
    choose(shown<QComboBox>(QStringLiteral("alarmModeSelector")), l10n().off());
    EXPECT_EQ(shown<QLineEdit>(QStringLiteral("upperField")), nullptr);
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton")), nullptr);
    ASSERT_TRUE(waitFor([&] { return calder->setting(alarmModeRead) == Bytes{0}; }));

    // An alarm mode the gauge does not give leaves the alarm page with the failed-to-load message; a
    // pressure unit offers the mass units with none of them shown.
    calder->setFault(alarmModeRead, test::Fault::noReply);
    calder->setSetting(forceUnitRead, {7}); // kPa
    click(dialog()->findChild<QToolButton*>(QStringLiteral("closeButton")));
    openFromSideMenu();
    ASSERT_TRUE(shownOnceLoaded(3, QStringLiteral("failedToLoad")));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("failedToLoad"))->text(), l10n().failedToLoadData());
    // The failed alarm mode affects its own page; the units page still works.
    showTab(2);
    forceUnits = shown<QComboBox>(QStringLiteral("forceUnitSelector"));
    ASSERT_NE(forceUnits, nullptr);
    ASSERT_EQ(forceUnits->count(), 4);
    EXPECT_EQ(forceUnits->itemText(0), "kg");
    // The gauge measures in kPa, which is not among the four entries, so none of them is marked.
    EXPECT_EQ(forceUnits->currentIndex(), -1);
}

TEST_F(DeviceSettingsDialogTest, AMoistureMeterShowsTheCalibrationOfAChosenCustomMaterial) {
    using Sim = test::MoistureMeterSimulator;
    auto elva = std::make_shared<Sim>(test::searchIdentity("Norvell-Elva 2", 1));
    // The simulator's material 31 is the one that the hardwood list shows as beech further down.
    elva->setSetting(Sim::kMaterialRead, {31});
    elva->setData({0x10, 0x14}, {0x00, 0x01, 0x00});
    // The block belongs to custom material 2 and returns on the page as its registered flag, its
    // name and the cells of the calibration table.
    elva->setData({0x10, 0x16},
                  Sim::customMaterialBlock(true, 2, {'O', 'a', 'k'}, {1.234567, 3.5}, {12.346, 20.0}));
    start({{"Norvell-Elva 2", elva}});
    openFromSideMenu();
    auto* pages = dialog()->findChild<DeviceSettingsPages*>();
    ASSERT_EQ(pages->tabBar()->count(), 3);
    auto& moisture = provided<MoistureSettingsController>(pages);
    // The moisture settings load apart from the general ones, so the tabs are not opened before
    // this has succeeded.
    ASSERT_TRUE(waitFor([&] { return moisture.state().status == ProcessStatus::success; }));

    Q_EMIT pages->tabBar()->tabBarClicked(1);
    pump();
    auto* options = dialog()->findChild<MoistureMeasurementPage*>();
    ASSERT_NE(options, nullptr);
    choose(options->findChild<QComboBox*>(QStringLiteral("compensationList")), l10n().manually());
    // The field for a manual temperature is waited for, as it is to be seen once the compensation
    // is set to manual.
    ASSERT_TRUE(waitFor(
        [&] { return options->findChild<QLineEdit*>(QStringLiteral("manualTemperatureField"))->isVisible(); }));
    saveScreenshot(QStringLiteral("device_settings_moisture_options"));

    Q_EMIT pages->tabBar()->tabBarClicked(2);
    pump();
    auto* material = dialog()->findChild<MoistureMaterialPage*>();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->findChild<QComboBox*>(QStringLiteral("hardwoodList"))->currentText(), l10n().beech());
    EXPECT_EQ(material->findChild<QComboBox*>(QStringLiteral("softwoodList"))->currentIndex(), -1);
    // The table exists but stays hidden as long as no custom material is chosen, which is why
    // visibility is checked and not existence.
    EXPECT_FALSE(material->findChild<QWidget*>(QStringLiteral("calibrationTable"))->isVisible());

    // Chosen from the focused list: the same list comes back after the reload, with the keyboard on it.
    const QPointer<QComboBox> customList = material->findChild<QComboBox*>(QStringLiteral("customMaterialList"));
    customList->setFocus();
    choose(customList, l10n().customMaterial2());
    ASSERT_TRUE(
        waitFor([&] { return material->findChild<QWidget*>(QStringLiteral("calibrationTable"))->isVisible(); }));
    ASSERT_EQ(material->findChild<QComboBox*>(QStringLiteral("customMaterialList")), customList.data());
    EXPECT_TRUE(customList->hasFocus());
    EXPECT_EQ(material->findChild<QLineEdit*>(QStringLiteral("customMaterialName"))->text(), "Oak");
    EXPECT_EQ(material->findChild<QLineEdit*>(QStringLiteral("customMaterialRegistered"))->text(), "true");
    QStringList cells;
    for (auto* label :
         material->findChild<QWidget*>(QStringLiteral("calibrationTable"))->findChildren<QLabel*>()) {
        cells << label->text();
    }
    // 1.234567 is shown with six significant digits as 1.23457, and 12.346 with two decimals as
    // 12.35.
    EXPECT_TRUE(cells.contains("1.23457") && cells.contains("12.35")) << cells.join(' ').toStdString();
    EXPECT_EQ(elva->setting(Sim::kSelectedCustomRead), Bytes{2});
    saveScreenshot(QStringLiteral("device_settings_moisture_material"));
}

TEST_F(DeviceSettingsDialogTest, ACableIsAddedThroughTheDialogAndAllAreDeletedAfterConfirming) {
    auto yuna = std::make_shared<test::CableTesterSimulator>(test::searchIdentity("Norvell-Yuna 1", 1));
    start({{"Norvell-Yuna 1", yuna}});
    // The port is found by the path that start() makes from the model name, and the flag is set
    // once the search is over.
    ports->port("/dev/ttyNorvell-Yuna 1").readsUntilSilence = true;
    openFromSideMenu();
    auto* pages = dialog()->findChild<DeviceSettingsPages*>();
    ASSERT_EQ(pages->tabBar()->count(), 2);
    auto& cables = provided<CustomCableController>(pages);
    ASSERT_TRUE(waitFor([&] { return cables.state().status == ProcessStatus::success; }));
    Q_EMIT pages->tabBar()->tabBarClicked(1);
    pump();
    auto* page = dialog()->findChild<CablePage*>();
    ASSERT_NE(page, nullptr);
    // The cable page has a tab bar of its own inside the dialog's: tab 0 holds the predefined
    // cables and tab 1 the custom ones.
    Q_EMIT page->findChild<QTabBar*>(QStringLiteral("cableTabs"))->tabBarClicked(1);
    pump();

    click(page->findChild<QToolButton*>(QStringLiteral("addCableButton")));
    auto* add = top<CustomCableDialog>();
    ASSERT_NE(add, nullptr);
    add->vopField()->setText(QStringLiteral("0.66"));
    add->nameField()->setText(QStringLiteral("Patch"));
    click(add->addButton());
    // Waits until the tester itself holds the cable, so the entry in the list stands for a stored
    // one.
    ASSERT_TRUE(waitFor([&] { return yuna->customCables().size() == 1; }));
    auto* list = page->findChild<QComboBox*>(QStringLiteral("customCableList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemText(0), "Patch");
    saveScreenshot(QStringLiteral("device_settings_cables"));

    click(page->findChild<QToolButton*>(QStringLiteral("deleteAllCablesButton")));
    auto* confirm = top<DeleteAllCustomCablesDialog>();
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    // Both sides have to be empty. The tester may be cleared before the controller has taken over
    // the change, and the list on the page is checked right after.
    ASSERT_TRUE(waitFor([&] { return yuna->customCables().empty() && cables.state().customCables.empty(); }));
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("customCableList"))->count(), 0);

    // A predefined cable chosen and its information asked for.
    Q_EMIT page->findChild<QTabBar*>(QStringLiteral("cableTabs"))->tabBarClicked(0);
    pump();
    choose(shown<QComboBox>(QStringLiteral("predefinedCableList")), QStringLiteral("CAT5"));
    // The success status may still be that of the previous action, so the chosen cable is compared
    // too. It is tested for presence before its name is read, since there may be none selected
    // yet.
    ASSERT_TRUE(waitFor([&] {
        return cables.state().status == ProcessStatus::success && cables.state().selectedCable &&
               cables.state().selectedCable->Name == "CAT5";
    }));
    EXPECT_EQ(page->selectedTab(), 0) << "the tab stays across the page's loading view";
    click(shown<QToolButton>(QStringLiteral("cableInfoButton")));
    ASSERT_NE(top<CableInfoDialog>(), nullptr);
    // The information has a status separate from that of the page. The dialog is already open
    // while it loads, so the text is looked for only afterwards.
    ASSERT_TRUE(waitFor([&] { return cables.state().infoStatus == ProcessStatus::success; }));
    auto* info = top<CableInfoDialog>()->findChild<QLabel*>(QStringLiteral("cableInfoText"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->text().contains(QStringLiteral("CAT5"))) << info->text().toStdString();
    saveScreenshot(QStringLiteral("device_settings_cable_info"));
}

} // namespace
} // namespace hc
