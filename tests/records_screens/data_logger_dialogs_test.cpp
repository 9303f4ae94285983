// The two data-logger dialogs offscreen on a navigator: the number fields' filters and validation, the
// buttons per logger status, the mode drop-downs, the date and time pickers, the limit and duration
// fields, the rate tables by firmware, and, over simulated instruments on the real transport, a start at
// a chosen time with the logger running and a force gauge's limit saved and read back. With
// HC_SCREENSHOT_DIR set, both dialogs are saved as pictures.
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <gmock/gmock.h>

#include "app/base/launch.h"
#include "app/base/semantic_version.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/records_screens/data_logger_conditions_dialog.h"
#include "app/records_screens/data_logger_dialog_parts.h"
#include "app/records_screens/data_logger_sampling_dialog.h"
#include "app/ui/components/date_time_pickers.h"
#include "app/ui/components/error_snack_bar.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_driver.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using testing::HasSubstr;

// The fake driver and the simulators are all attached at this one port, so a test works with one
// instrument at a time.
const std::string kDialogPort = "/dev/ttyACM6";

// The page the dialogs open over. Finding it on top of the navigator again is how the tests
// recognise that a dialog has closed. Q_OBJECT in a source file needs the moc include at the end
// of the file.
class DialogBasePage : public Page {
    Q_OBJECT
};

// Offers two kinds of instrument. attachFake uses scripted answers and records the calls made;
// attach runs a real driver against a simulator behind the fake serial port. Either must come
// before openDialog, because the dialog reads its settings while opening. Virtual time moves on
// only through the helpers, so a test must spin or drain before it judges the outcome of a write.
class DataLoggerDialogsTest : public test::ShellUiTest {
protected:
    // The language is set before any page or dialog is built, so that their texts match those from
    // l10n(). The port exists before a test attaches an instrument to it.
    void SetUp() override {
        ShellUiTest::SetUp();
        logToFile();
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale("en"));
        ports = test::FakeSerialPorts::install();
        ports->addPort(kDialogPort);
        navigator.resize(900, 800);
        navigator.show();
        page = new DialogBasePage;
        navigator.push(page, RouteKind::instant);
        settle();
    }
    void TearDown() override {
        // Pops until the navigator has nothing more to give up, so the dialogs go while the
        // localization and the service still exist.
        while (navigator.pop()) {
        }
        settle();
        // Undone in the reverse order of SetUp: the localization was made after the base class was
        // set up and goes before it is torn down.
        localization.reset();
        ShellUiTest::TearDown();
    }

    // Name and firmware are only what the device model claims; the fake is not asked for them.
    // Scripted answers may still be set after this call, as long as that happens before the dialog
    // opens.
    SerialDeviceModel attachFake(const std::string& name = "Norvell-Riva 5",
                                 const std::string& firmware = "1.2.3") {
        service->setPortDriver(kDialogPort, fake);
        return SerialDeviceModel(kDialogPort, name, firmware, "S2", "protocol", false, 1, true);
    }
    // The simulator must sit behind the port before the driver is created and asked for its device
    // info. That answer is dropped: the returned model carries the name and firmware passed in, so
    // these should agree with the simulator's identity.
    SerialDeviceModel attach(std::shared_ptr<test::InstrumentSimulator> simulator, const std::string& name,
                             const std::string& firmware) {
        ports->port(kDialogPort).simulator = std::move(simulator);
        auto driver = createDriver(kDialogPort, name);
        test::runTask(driver->getDeviceInfo(), time);
        service->setPortDriver(kDialogPort, driver);
        return SerialDeviceModel(kDialogPort, name, firmware, "S1", "protocol", false, 1, true);
    }
    // Waits for a condition, moving virtual time on by 1 ms at a step. The result is false if the
    // limit passes first, so callers assert it; the last settle lets the widgets catch up with the
    // new state.
    bool spin(const std::function<bool()>& done) {
        const bool reached = test::spinUntil(done, Millis(20000), [this] { time.advance(Millis(1)); });
        settle();
        return reached;
    }
    // For checks that something did not happen, where there is no condition to wait for: a fixed
    // span of virtual time passes, and a write that was on its way has had its chance.
    void drain() {
        test::passVirtualTime(time, test::kSettleSpan);
        settle();
    }
    // Opens the dialog through its own open function and picks it up as the navigator's top
    // widget. It returns once loading has ended, whether well or badly, so tests that need loaded
    // settings check for success themselves.
    template <class D> D* openDialog(const DeviceModel& device) {
        D::open(page, holder, device);
        settle();
        auto* dialog = qobject_cast<D*>(navigator.topWidget());
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(spin([&] { return dialog->controller().state().status != ProcessStatus::loading; }));
        return dialog;
    }
    // Returns the first match that is not hidden inside the given parent, otherwise null. The
    // tests use null as proof that something is not shown. Asking for visibility relative to the
    // parent leaves the state of the parent itself out of it.
    template <class T = QWidget> T* find(QWidget* in, const char* name) {
        for (auto* widget : in->findChildren<T*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(in)) {
                return widget;
            }
        }
        return nullptr;
    }
    // Types into the field as a user would, after selecting what it holds.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        // Typing an empty text would send no key at all, so the selected content is removed with
        // Backspace.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            // The keys arrive one by one, so the field judges each text on the way: typing 13
            // first offers 1, then 13.
            QTest::keyClicks(edit, text);
        }
    }
    static QStringList items(QComboBox* box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        return texts;
    }
    // Chooses an entry by its text, as a user would. An entry that is not offered fails here, but
    // the assertion leaves only this helper and the calling test goes on.
    static void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr) << text.toStdString();
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only when the user chooses, not when code sets the index, so the
        // signal is sent by hand.
        Q_EMIT box->activated(index);
        settle();
    }
    // Collects the first argument of the recorded calls, in the order callsOf lists them. It must
    // hold an int: any_cast throws on any other type.
    std::vector<int> writtenInts(const std::string& operation) const {
        std::vector<int> values;
        for (const auto& call : fake->callsOf(operation)) {
            values.push_back(std::any_cast<int>(call.args.at(0)));
        }
        return values;
    }
    // Chooses a date and a time in the pickers the press opened; none cancels that picker.
    void pick(std::optional<QDate> date, std::optional<QTime> timeOfDay) {
        // The press that opens the picker must have settled before this call, since the picker is
        // taken from the top of the navigator.
        auto* datePicker = qobject_cast<DatePickerDialog*>(navigator.topWidget());
        ASSERT_NE(datePicker, nullptr);
        // After a cancelled date no time picker follows, so the time argument is not looked at.
        if (!date) {
            datePicker->cancelButton()->click();
            settle();
            return;
        }
        datePicker->calendar()->setSelectedDate(*date);
        datePicker->confirmButton()->click();
        settle();
        // Confirming the date puts the time picker on top, and it has to be fetched anew from
        // there.
        auto* timePicker = qobject_cast<TimePickerDialog*>(navigator.topWidget());
        ASSERT_NE(timePicker, nullptr);
        if (!timeOfDay) {
            timePicker->cancelButton()->click();
        } else {
            timePicker->timeEdit()->setTime(*timeOfDay);
            timePicker->confirmButton()->click();
        }
        settle();
    }
    // Does nothing unless the folder is set. The picture is of the whole navigator, so the dialog
    // is seen over its page.
    void shoot(const QString& name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            settle();
            navigator.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
    // Expected texts come from here instead of being spelled out in the tests. Usable only between
    // SetUp and TearDown, which creates and drops the localization.
    const AppLocalizations& l10n() const { return localization->localizations(); }
    // The texts of the error bars shown now.
    QStringList errorBars() const {
        QStringList texts;
        for (auto* bar : navigator.findChildren<ErrorSnackBar*>()) {
            // A hidden bar remains a child of the navigator, so without this check an earlier
            // message would count as a new one.
            if (bar->isVisible()) {
                texts << bar->text();
            }
        }
        return texts;
    }

    std::unique_ptr<LocalizationScope> localization;
    // Shared by spin, drain and runTask, so the tasks and waits of one test run on the same clock.
    test::VirtualTime time;
    std::shared_ptr<test::FakeSerialPorts> ports;
    // Must stay above holder: members are initialised in the order of declaration, and holder is
    // built from this pointer.
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    // Exists in every test of this class but plays a part only after attachFake has put it on the
    // port.
    std::shared_ptr<test::FakeDriver> fake = std::make_shared<test::FakeDriver>();
    ConnectionServiceHolder holder{service};
    Navigator navigator;
    DialogBasePage* page = nullptr;
};

TEST(DataLoggerDialogParts, CompleteNumberTexts) {
    // A sign or a separator without a digit is not yet a number. One digit on either side is
    // enough, so 1. and ,5 pass, and comma and point count alike.
    for (const char* text : {"", "-", ".", ",", "-,", "-."}) {
        EXPECT_FALSE(isCompleteNumberText(QString::fromLatin1(text))) << text;
    }
    for (const char* text : {"0", "-1", "1.", ",5", "-0.5", "12,5"}) {
        EXPECT_TRUE(isCompleteNumberText(QString::fromLatin1(text))) << text;
    }
}

TEST(DataLoggerDialogParts, SamplingRateTablesByFirmware) {
    // The rates offered are the same for all firmwares; only the codes that stand for them differ.
    // Code 5 means 50 Hz in the table for 1.9.9 but 100 Hz in the one from 1.9.10 on, so the wrong
    // table would set another rate without an error.
    const std::vector<int> rates = {5, 10, 20, 50, 60, 100, 400, 1200, 2400, 4800, 7200};
    // The versions are chosen around the change. 1.9.10 is newer than 1.9.9 although it sorts
    // before it as text, and 0.12.40 is older although its middle number is larger.
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"1.9.9", {1, 2, 4, 5, 6, 7, 8, 9, 16, 17, 18}},
        {"0.12.40", {1, 2, 4, 5, 6, 7, 8, 9, 16, 17, 18}},
        {"1.9.10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1.10.0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"2.0.0", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& [firmware, codes] : cases) {
        std::vector<int> offered;
        std::vector<int> numbered;
        for (const auto& entry : samplingRateTable(firmware)) {
            offered.push_back(entry.rate);
            numbered.push_back(entry.code);
        }
        EXPECT_EQ(offered, rates) << firmware;
        EXPECT_EQ(numbered, codes) << firmware;
    }
    // A version of two parts is refused instead of being filled up with a zero.
    EXPECT_THROW(samplingRateTable("1.9"), FormatException);
}

TEST_F(DataLoggerDialogsTest, NumberFieldsAdmitOnlyTheirUnitsNumbersAndSendCompleteTexts) {
    const auto device = attachFake();
    fake->answers["getSamplingInterval"] = 7200; // 2 h
    fake->answers["getTimeInterval"] = 120;      // 2 min
    // The time interval belongs to the duration mode, so this answer brings up the stop row whose
    // field is tested below.
    fake->answers["getStopMode"] = DataLoggerMode::duration;
    fake->answers["getDataLoggerStatus"] = DataLoggerStatus::ready;
    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success);

    auto* samplingRow = find(dialog, "samplingIntervalRow");
    auto* stopRow = find(dialog, "stopDetails");
    ASSERT_NE(samplingRow, nullptr);
    ASSERT_NE(stopRow, nullptr);
    auto* hours = samplingRow->findChild<QLineEdit*>();
    auto* minutes = stopRow->findChild<QLineEdit*>();
    ASSERT_NE(hours, nullptr);
    ASSERT_NE(minutes, nullptr);
    // The instrument's value is in seconds and the row shows it in a fitting unit: 7200 becomes 2
    // with h.
    EXPECT_EQ(hours->text(), "2");
    EXPECT_EQ(samplingRow->findChild<QComboBox*>()->currentText(), "h");

    // The 1 is admitted, then 13 is refused and the field keeps what it had.
    retype(hours, "13");
    EXPECT_EQ(hours->text(), "1") << "13 is no hour";
    retype(hours, "12");
    EXPECT_EQ(hours->text(), "12");
    drain();
    // Values are written in seconds: 1 h is 3600 and 12 h is 43200. The refused 3 of 13 adds no
    // write, which leaves three.
    EXPECT_EQ(writtenInts("setSamplingInterval"), (std::vector<int>{3600, 3600, 43200}))
        << "each admitted text is written: 1, then 1 and 12";

    retype(minutes, "60");
    EXPECT_EQ(minutes->text(), "6");
    retype(minutes, "59");
    EXPECT_EQ(minutes->text(), "59");
    retype(minutes, "0");
    drain();
    // The four writes are 6, then 5 and 59, then 0, each times 60. The refused 60 adds none, and
    // zero is admitted and sent like any other number.
    EXPECT_EQ(writtenInts("setTimeInterval"), (std::vector<int>{360, 300, 3540, 0}));

    // Emptied: the invalid-number text and nothing sent; then 5 sends one edit.
    retype(minutes, "");
    drain();
    EXPECT_EQ(minutes->text(), "");
    EXPECT_NE(find<QLabel>(stopRow, "invalidNumberText"), nullptr);
    EXPECT_EQ(find<QLabel>(stopRow, "invalidNumberText")->text(), l10n().enterValidValue());
    // Still the four writes from before, so emptying the field sent nothing.
    EXPECT_EQ(fake->callsOf("setTimeInterval").size(), 4u);
    QTest::keyClicks(minutes, "5");
    drain();
    EXPECT_EQ(writtenInts("setTimeInterval").back(), 300);
    EXPECT_EQ(find<QLabel>(stopRow, "invalidNumberText"), nullptr);

    // In seconds 60 is not admitted either; a unit change rebuilds the row in the new unit.
    choose(stopRow->findChild<QComboBox*>(), "s");
    drain();
    // The unit change has replaced the row, so the old row and field pointers must not be used any
    // more and both are looked up again.
    stopRow = find(dialog, "stopDetails");
    minutes = stopRow->findChild<QLineEdit*>();
    EXPECT_EQ(dialog->controller().state().timeIntervalUnit, "s");
    // Changing the unit keeps the number and changes its meaning, so 5 minutes become 5 seconds.
    EXPECT_EQ(minutes->text(), "5");
    retype(minutes, "60");
    EXPECT_EQ(minutes->text(), "6");
}

TEST_F(DataLoggerDialogsTest, ButtonsFollowTheLoggerStatusAndTheModeDropdownsOfferTheirModes) {
    const auto device = attachFake();
    // The expected presence of the start and stop buttons for a status. No status shows both, and
    // the error statuses show neither.
    struct Case {
        DataLoggerStatus status;
        bool start;
        bool stop;
    };
    const std::vector<Case> cases = {
        {DataLoggerStatus::running, false, true},         {DataLoggerStatus::ready, true, false},
        {DataLoggerStatus::triggered, true, false},       {DataLoggerStatus::stopped, true, false},
        {DataLoggerStatus::sdCardError, false, false},    {DataLoggerStatus::stopTimeError, false, false},
        {DataLoggerStatus::startTimeError, false, false}, {DataLoggerStatus::invalidValue, false, false}};
    fake->answers["getStartMode"] = DataLoggerMode::limit; // reported, never offered
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.status));
        // The status is read while the dialog opens, so it has to be set before openDialog in each
        // round.
        fake->answers["getDataLoggerStatus"] = c.status;
        auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
        EXPECT_EQ(find<QPushButton>(dialog, "startLoggerButton") != nullptr, c.start);
        EXPECT_EQ(find<QPushButton>(dialog, "stopLoggerButton") != nullptr, c.stop);
        // The dialog is closed before the next round, so that each round starts from the base page
        // with one dialog on top.
        navigateBack(dialog);
        settle();
    }

    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    auto* start = find<QComboBox>(dialog, "startModeDropdown");
    auto* stop = find<QComboBox>(dialog, "stopModeDropdown");
    EXPECT_EQ(items(start), (QStringList{l10n().manually(), l10n().dateAndTimeText()}));
    EXPECT_EQ(items(stop), (QStringList{l10n().manually(), l10n().dateAndTimeText(), l10n().duration()}));
    EXPECT_EQ(start->currentIndex(), -1) << "a mode the drop-down does not offer shows no selection";
    EXPECT_EQ(stop->currentText(), l10n().manually());

    // The close icon leaves the dialog through the navigator; a failed read shows only the failure text.
    qobject_cast<QAbstractButton*>(find<QWidget>(dialog, "closeButton"))->click();
    settle();
    EXPECT_EQ(navigator.topWidget(), page);
    // One failed read out of several is enough to fail the whole loading.
    fake->failing = {"getTimeInterval"};
    dialog = openDialog<DataLoggerConditionsDialog>(device);
    EXPECT_EQ(find<QLabel>(dialog, "failureText")->text(), l10n().loadingDataLoggerSettingsFailed());
    // No setting is offered after a failed load, while the close button stays so that the user can
    // leave.
    EXPECT_EQ(find<QComboBox>(dialog, "startModeDropdown"), nullptr);
    EXPECT_NE(find<QWidget>(dialog, "closeButton"), nullptr);
}

TEST_F(DataLoggerDialogsTest, DateAndTimeAreChosenInThePickersAndACancelSendsNothing) {
    const auto device = attachFake();
    fake->answers["getStartMode"] = DataLoggerMode::dateAndTime;
    fake->answers["getStartTime"] = DateTime(2020, 2, 3, 9, 10, 11); // before today
    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    auto* button = find<QPushButton>(dialog, "dateTimeButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "03.02.2020 - 09:10:11");

    button->click();
    settle();
    auto* datePicker = qobject_cast<DatePickerDialog*>(navigator.topWidget());
    ASSERT_NE(datePicker, nullptr);
    // The logger's date lies in 2020, before the earliest day on offer, so the picker moves to
    // today.
    EXPECT_EQ(datePicker->calendar()->selectedDate(), QDate::currentDate()) << "a past date starts at today";
    EXPECT_EQ(datePicker->calendar()->minimumDate(), QDate::currentDate());
    EXPECT_EQ(datePicker->calendar()->maximumDate(), QDate(2101, 1, 1));
    // A day in next year's December lies after today whenever the test runs.
    const QDate christmas(QDate::currentDate().year() + 1, 12, 24);
    datePicker->calendar()->setSelectedDate(christmas);
    datePicker->confirmButton()->click();
    settle();
    auto* timePicker = qobject_cast<TimePickerDialog*>(navigator.topWidget());
    ASSERT_NE(timePicker, nullptr);
    // Only the date moved to today; hour and minute still come from the logger's 09:10:11.
    EXPECT_EQ(timePicker->timeEdit()->time(), QTime(9, 10));
    timePicker->cancelButton()->click();
    drain();
    EXPECT_TRUE(fake->callsOf("setStartTime").empty()) << "a cancelled time picker sends nothing";
    // Cancelling the time leads straight back to the dialog, not to the date picker.
    EXPECT_EQ(navigator.topWidget(), dialog);

    find<QPushButton>(dialog, "dateTimeButton")->click();
    settle();
    pick(std::nullopt, std::nullopt);
    drain();
    EXPECT_TRUE(fake->callsOf("setStartTime").empty()) << "nor does a cancelled date picker";

    find<QPushButton>(dialog, "dateTimeButton")->click();
    settle();
    pick(christmas, QTime(17, 45));
    drain();
    // The seconds are zero, not the 11 of the earlier start time, because the choice is made in
    // hours and minutes.
    const DateTime expected(christmas.year(), 12, 24, 17, 45, 0);
    // Date and time go out together in one write, after both pickers are confirmed.
    ASSERT_EQ(fake->callsOf("setStartTime").size(), 1u);
    EXPECT_EQ(std::any_cast<DateTime>(fake->callsOf("setStartTime")[0].args[0]), expected);
    EXPECT_EQ(find<QPushButton>(dialog, "dateTimeButton")->text(),
              QString("24.12.%1 - 17:45:00").arg(christmas.year()));
}

// The navigator keeps the locale it was created with; the language's default may put another weekday
// first. Whatever the weekday order, today is offered, shown chosen and taken; yesterday is not.
TEST_F(DataLoggerDialogsTest, TheDatePickerOffersTodayAndNothingBefore) {
    // Gives the navigator a locale whose week starts on another day than in the default one:
    // Sunday for the United States, Monday for Germany.
    const bool mondayFirst = QLocale().firstDayOfWeek() == Qt::Monday;
    navigator.setLocale(mondayFirst ? QLocale(QLocale::English, QLocale::UnitedStates)
                                    : QLocale(QLocale::German, QLocale::Germany));
    // If both locales started the week on the same day, the test could not show a shifted column.
    ASSERT_NE(navigator.locale().firstDayOfWeek(), QLocale().firstDayOfWeek());
    // A fixed today makes the test independent of the day it runs. Yesterday lies in the same
    // month, so both cells are on the page that is shown.
    const QDate today(2026, 12, 18);
    const QDate yesterday = today.addDays(-1);

    struct Case {
        DateTime initial;
        QDate shown;
    };
    // A past day moves to today, today at an earlier hour remains today, and a later day is kept.
    const std::vector<Case> cases = {{DateTime(2026, 12, 1, 8, 0, 0), today},
                                     {DateTime(2026, 12, 18, 6, 0, 0), today},
                                     {DateTime(2026, 12, 24, 8, 0, 0), QDate(2026, 12, 24)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initial.toString());
        // The outer optional tells whether the task has finished; the inner one is the result of
        // chooseDateTime.
        std::optional<std::optional<DateTime>> chosen;
        // The lambda is a coroutine and captures nothing. Captures would live in the lambda
        // object, which a suspended coroutine does not keep alive, while parameters are held by
        // the coroutine itself. The result goes out through a pointer, so chosen has to outlive
        // the task.
        auto choosing = [](QPointer<QWidget> context, DateTime initial, QDate today,
                           std::optional<std::optional<DateTime>>* out) -> QCoro::Task<> {
            auto picking = chooseDateTime(context, initial, today);
            *out = co_await std::move(picking);
        };
        // The task waits for the pickers while the test goes on and operates them, so it is
        // launched and not awaited.
        launch(choosing(page, c.initial, today, &chosen), "Choosing in the test");
        settle();
        auto* picker = qobject_cast<DatePickerDialog*>(navigator.topWidget());
        ASSERT_NE(picker, nullptr);
        QCalendarWidget* calendar = picker->calendar();
        // The name is the one Qt gives the table inside its calendar widget. The assertion below
        // stops the test if it cannot be found.
        auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(view, nullptr);
        // The cell of a day of the shown month (the leading and trailing days of the others are skipped).
        const auto cellOf = [view](QDate day) {
            const QAbstractItemModel* model = view->model();
            int month = 0; // 0 before the month's first day, 1 in it
            // Row 0 and column 0 of Qt's calendar table hold the weekday names and the week
            // numbers. A week number 1 would otherwise be taken for the first of a month.
            for (int row = 1; row < model->rowCount(); ++row) {
                for (int column = 1; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    const int number = model->data(index).toInt();
                    // For December 2026 the table begins with the last days of November, where
                    // month is 0. The first 1 makes it 1, so 18 is found there, and the 1 of
                    // January makes it 2, so the trailing days no longer match.
                    if (number == 1) {
                        ++month;
                    }
                    if (month == 1 && number == day.day()) {
                        return index;
                    }
                }
            }
            return QModelIndex();
        };
        const auto highlighted = [view] {
            const QModelIndexList selected = view->selectionModel()->selectedIndexes();
            // Anything but exactly one selected cell gives -1, which equals no day.
            return selected.size() == 1 ? view->model()->data(selected.front()).toInt() : -1;
        };
        const auto clickOn = [&](QDate day) {
            // Mouse events of an item view go to its viewport, and visualRect is measured in the
            // viewport's coordinates.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cellOf(day)).center());
            settle();
        };

        EXPECT_EQ(calendar->minimumDate(), today);
        EXPECT_EQ(calendar->selectedDate(), c.shown);
        // The date the calendar reports and the cell it marks are checked apart, since with a
        // wrong first weekday the date could be right while a neighbouring cell is marked.
        EXPECT_EQ(highlighted(), c.shown.day()) << "the chosen day is the one highlighted";
        ASSERT_TRUE(cellOf(yesterday).isValid());
        // The disabled flag is checked here and the effect of a real click right after it.
        EXPECT_FALSE(view->model()->flags(cellOf(yesterday)) & Qt::ItemIsEnabled);
        clickOn(yesterday);
        EXPECT_EQ(calendar->selectedDate(), c.shown) << "yesterday cannot be chosen";
        // In the third case this moves the choice back from the 24th; in the first two today was
        // already chosen.
        clickOn(today);
        EXPECT_EQ(calendar->selectedDate(), today);
        EXPECT_EQ(highlighted(), today.day());

        picker->confirmButton()->click();
        settle();
        auto* timePicker = qobject_cast<TimePickerDialog*>(navigator.topWidget());
        ASSERT_NE(timePicker, nullptr);
        timePicker->timeEdit()->setTime(QTime(17, 0));
        timePicker->confirmButton()->click();
        settle();
        // Filled only once the task has resumed after the second picker, so this also shows that
        // it ran to its end.
        ASSERT_TRUE(chosen.has_value());
        // Each round ends with the same result whatever its initial time, because today is clicked
        // and 17:00 is set.
        EXPECT_EQ(*chosen, std::optional<DateTime>(DateTime(2026, 12, 18, 17, 0, 0)));
        EXPECT_EQ(navigator.topWidget(), page);
    }
}

TEST_F(DataLoggerDialogsTest, SamplingFieldsRatesAndTheSave) {
    // Firmware 1.9.9 takes the older code table, which still offers eleven rates.
    const auto device = attachFake("Norvell-Brio Q", "1.9.9");
    fake->answers["getWeightUnit"] = std::string("kN");
    fake->answers["getDataLoggingSamplingRate"] = 400;
    // A condition's data is either a number, as here, or a text, as in the duration below. A
    // number read from the gauge and a text typed by the user are shown differently.
    fake->answers["getDataLoggingStartCondition"] =
        LoggingCondition{DataLoggerMode::limit, 2.0, std::string("kN")};
    fake->answers["getDataLoggingStopCondition"] =
        LoggingCondition{DataLoggerMode::duration, std::string("9"), std::nullopt};
    auto* dialog = openDialog<DataLoggerSamplingDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success);

    auto* rate = find<QComboBox>(dialog, "rateDropdown");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->count(), 11);
    EXPECT_EQ(rate->currentText(), "400 Hz");
    EXPECT_EQ(items(find<QComboBox>(dialog, "startModeDropdown")),
              (QStringList{l10n().manually(), l10n().dateAndTimeText(), l10n().limit()}));
    EXPECT_EQ(items(find<QComboBox>(dialog, "stopModeDropdown")),
              (QStringList{l10n().manually(), l10n().dateAndTimeText(), l10n().limit()}))
        << "a duration would be written as manual";

    auto* limit = find(dialog, "limitField")->findChild<QLineEdit*>();
    EXPECT_EQ(limit->text(), "2.00") << "a number read shows two decimals";
    EXPECT_EQ(find<QLabel>(dialog, "limitUnit")->text(), "kN");
    // Six digits are the most the field takes before the separator; the seventh is refused.
    retype(limit, "1234567");
    EXPECT_EQ(limit->text(), "123456");
    // Three decimals are the most, so the 5 at the end is refused.
    retype(limit, "1,2345");
    EXPECT_EQ(limit->text(), "1,234");
    retype(limit, "12,5");
    // The state holds the text with a decimal point while the field keeps the comma the user
    // typed.
    EXPECT_EQ(dialog->controller().state().startCondition->additionalData,
              LoggingCondition::Data(std::string("12.5")));
    EXPECT_EQ(limit->text(), "12,5") << "typing rebuilds nothing";

    // The duration the gauge reports is shown as not supported.
    EXPECT_EQ(find<QComboBox>(dialog, "stopModeDropdown")->currentIndex(), -1);
    EXPECT_EQ(find<QLabel>(dialog, "conditionNotSupported")->text(), l10n().notSupported());
    EXPECT_EQ(find(dialog, "durationField"), nullptr);

    // A limit of "-" keeps the save from writing anything.
    retype(limit, "-");
    find<QPushButton>(dialog, "saveButton")->click();
    drain();
    EXPECT_TRUE(fake->callsOf("setDataLoggingStartCondition").empty());
    EXPECT_TRUE(fake->callsOf("setDataLoggingStopCondition").empty());
    EXPECT_NE(find<QLabel>(dialog, "invalidNumberText"), nullptr);
    EXPECT_EQ(navigator.topWidget(), dialog);

    // 100 Hz is written at once.
    EXPECT_EQ(find<QComboBox>(dialog, "rateDropdown"), rate) << "nothing typed rebuilt the rows";
    choose(find<QComboBox>(dialog, "rateDropdown"), "100 Hz");
    drain();
    // The driver is given the rate in Hz, not the code from the table.
    EXPECT_EQ(writtenInts("setDataLoggingSamplingRate"), std::vector<int>{100});

    // Choosing limit as start mode shows 0.0; the reported duration still keeps the save from writing.
    choose(find<QComboBox>(dialog, "startModeDropdown"), l10n().manually());
    choose(find<QComboBox>(dialog, "startModeDropdown"), l10n().limit());
    settle();
    EXPECT_EQ(find(dialog, "limitField")->findChild<QLineEdit*>()->text(), "0.0");
    find<QPushButton>(dialog, "saveButton")->click();
    drain();
    EXPECT_TRUE(fake->callsOf("setDataLoggingStartCondition").empty());
    EXPECT_EQ(navigator.topWidget(), dialog);
    // Replaces the reported duration, the last thing that kept the save from writing.
    choose(find<QComboBox>(dialog, "stopModeDropdown"), l10n().manually());
    settle();
    EXPECT_EQ(find(dialog, "conditionNotSupported"), nullptr);

    find<QPushButton>(dialog, "saveButton")->click();
    drain();
    // One write each: the two attempts before left nothing behind that was sent later.
    EXPECT_EQ(fake->callsOf("setDataLoggingStartCondition").size(), 1u);
    EXPECT_EQ(fake->callsOf("setDataLoggingStopCondition").size(), 1u);
    EXPECT_EQ(navigator.topWidget(), page) << "a completed save closes the dialog";

    // A failed save shows its failure text and leaves the dialog closable.
    fake->failing = {"setDataLoggingStopCondition"};
    dialog = openDialog<DataLoggerSamplingDialog>(device);
    // The fake still reports a duration when the dialog opens again, and without another stop mode
    // the save would not get as far as writing.
    choose(find<QComboBox>(dialog, "stopModeDropdown"), l10n().manually());
    find<QPushButton>(dialog, "saveButton")->click();
    drain();
    EXPECT_EQ(navigator.topWidget(), dialog);
    EXPECT_EQ(find<QLabel>(dialog, "failureText")->text(), l10n().savingDataFailed());
    EXPECT_THAT(logText(), HasSubstr("Failed to save data logger conditions: "));
    qobject_cast<QAbstractButton*>(find<QWidget>(dialog, "closeButton"))->click();
    settle();
    EXPECT_EQ(navigator.topWidget(), page);
}

TEST_F(DataLoggerDialogsTest, AFirmwareThatIsNoVersionShowsTheRateAsNotAvailable) {
    // samplingRateTable throws for a text that is no version; the dialog answers such a firmware
    // with a label in place of the drop-down.
    const auto device = attachFake("Halden Calder", "v2");
    auto* dialog = openDialog<DataLoggerSamplingDialog>(device);
    EXPECT_EQ(find<QComboBox>(dialog, "rateDropdown"), nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "rateNotAvailable")->text(), l10n().notAvailable());
}

// Every change is written at once; one the instrument refuses leaves the dialog as it was.
TEST_F(DataLoggerDialogsTest, ARefusedStartModeLeavesTheDialogAsItWas) {
    auto simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
    const auto device = attach(simulator, "Norvell-Kado 2", "2.10.3");
    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success) << logText();
    ASSERT_EQ(dialog->controller().state().startMode, DataLoggerMode::manual);

    // From here on the simulator answers this command, the write of the start mode, with an error
    // frame.
    simulator->setFault({0x05, 0x09}, test::Fault::errorFrame);
    choose(find<QComboBox>(dialog, "startModeDropdown"), l10n().dateAndTimeText());
    // The dialog ends up looking as it did before, so there is no change on screen to wait for;
    // the log entry marks the end of the attempt.
    ASSERT_TRUE(spin([&] { return logText().find("Failed to set start mode: ") != std::string::npos; }));
    settle();
    EXPECT_EQ(dialog->controller().state().startMode, DataLoggerMode::manual);
    EXPECT_EQ(find<QComboBox>(dialog, "startModeDropdown")->currentText(), l10n().manually());
    EXPECT_EQ(find<QPushButton>(dialog, "dateTimeButton"), nullptr);
    EXPECT_EQ(errorBars(), QStringList{l10n().errorCheckDeviceConnection()});
    // Asks the instrument itself, since the dialog could show manual while the write had gone
    // through.
    EXPECT_EQ(test::runTask(service->getStartMode(device), time), DataLoggerMode::manual);
}

// The thermometer refuses a sampling interval: the field goes back to what the instrument holds and the
// connection message says so; the same for a refused unit. Once it takes the interval, the field keeps it.
TEST_F(DataLoggerDialogsTest, ARefusedIntervalGoesBackToWhatTheInstrumentHolds) {
    auto simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
    const auto device = attach(simulator, "Norvell-Kado 2", "2.10.3");
    // 300 seconds are what the dialog shows as 5 min.
    test::runTask(service->setSamplingInterval(device, 300), time);
    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success) << logText();
    // Row, field and unit are looked up anew on each use, because the dialog may replace them, and
    // the row may be absent for a moment.
    const auto row = [&] { return find(dialog, "samplingIntervalRow"); };
    const auto field = [&] { return row() ? row()->findChild<QLineEdit*>() : nullptr; };
    const auto unit = [&] { return row() ? row()->findChild<QComboBox*>() : nullptr; };
    ASSERT_NE(field(), nullptr);
    ASSERT_EQ(field()->text(), "5");
    ASSERT_EQ(unit()->currentText(), "min");
    // Reads the interval from the simulator through the service, past whatever the dialog shows.
    const auto held = [&] { return test::runTask(service->getSamplingInterval(device), time); };

    simulator->setFault({0x05, 0x05}, test::Fault::errorFrame);
    // Kept so that the same field can be recognised after the refusal.
    QLineEdit* typed = field();
    typed->setFocus();
    retype(field(), "7");
    // The field shows 7 right after typing, so seeing 5 again means that the refusal has come back
    // and was handled.
    ASSERT_TRUE(spin([&] { return field() != nullptr && field()->text() == "5"; })) << logText();
    // The field is set back, not built anew: the keyboard stays in it.
    EXPECT_EQ(field(), typed);
    // The window remembers its focus widget even while it is not the active window, which suits an
    // offscreen run.
    EXPECT_EQ(dialog->window()->focusWidget(), typed);
    EXPECT_EQ(unit()->currentText(), "min");
    EXPECT_EQ(errorBars(), QStringList{l10n().errorCheckDeviceConnection()});
    shoot("data-logger-interval-refused");
    EXPECT_THAT(logText(), HasSubstr("Failed to set sampling interval: "));
    // The refused write leaves no lasting status behind; the user learns of it from the error bar.
    EXPECT_EQ(dialog->controller().state().writeStatus, ProcessStatus::initial);

    // The old message is hidden so that the next wait can only be ended by a new one.
    for (auto* bar : navigator.findChildren<ErrorSnackBar*>()) {
        bar->hide();
    }
    // The unit change keeps the 5 and writes the interval again, now as hours. It meets the same
    // refusal, and number and unit both stay.
    choose(unit(), "h");
    ASSERT_TRUE(spin([&] { return !errorBars().isEmpty(); })) << logText();
    EXPECT_EQ(errorBars(), QStringList{l10n().errorCheckDeviceConnection()});
    EXPECT_EQ(unit()->currentText(), "min");
    EXPECT_EQ(field()->text(), "5");
    simulator->setFault({0x05, 0x05}, test::Fault::none);
    // Neither the refused 7 minutes nor the refused 5 hours reached the instrument.
    EXPECT_EQ(held(), 300);

    // Cleared again, so that an empty list at the end proves that the accepted write raised no
    // message.
    for (auto* bar : navigator.findChildren<ErrorSnackBar*>()) {
        bar->hide();
    }
    retype(field(), "7");
    drain();
    // 7 minutes are 420 seconds.
    EXPECT_EQ(held(), 420);
    EXPECT_EQ(field()->text(), "7");
    EXPECT_TRUE(errorBars().isEmpty());
}

TEST_F(DataLoggerDialogsTest, AThermometerLoggerIsSetToStartAtATimeAndStarted) {
    auto simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
    const auto device = attach(simulator, "Norvell-Kado 2", "2.10.3");
    test::runTask(service->setSamplingInterval(device, 90), time);
    auto* dialog = openDialog<DataLoggerConditionsDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success) << logText();

    choose(find<QComboBox>(dialog, "startModeDropdown"), l10n().dateAndTimeText());
    // The button for the start time appears only after the instrument has taken the new mode, so
    // it has to be waited for.
    ASSERT_TRUE(spin([&] { return find<QPushButton>(dialog, "dateTimeButton") != nullptr; })) << logText();
    find<QPushButton>(dialog, "dateTimeButton")->click();
    settle();
    // A few days ahead of the real date, since the picker does not offer past days.
    const QDate day = QDate::currentDate().addDays(3);
    shoot("data-logger-date-picker");
    pick(day, QTime(6, 30));
    const DateTime when(day.year(), day.month(), day.day(), 6, 30, 0);
    // The logger is started only after the chosen time has arrived in the state, so the start does
    // not overtake that write.
    ASSERT_TRUE(spin([&] { return dialog->controller().state().startTime == when; })) << logText();
    shoot("data-logger-conditions");

    find<QPushButton>(dialog, "startLoggerButton")->click();
    // The stop button takes the place of the start button once the dialog knows that the logger is
    // running.
    ASSERT_TRUE(spin([&] { return find<QPushButton>(dialog, "stopLoggerButton") != nullptr; })) << logText();
    EXPECT_EQ(dialog->controller().state().loggerStatus, DataLoggerStatus::running);
    EXPECT_EQ(find<QPushButton>(dialog, "startLoggerButton"), nullptr);
    // The dialog's state was checked above; these checks ask the simulator directly and then read
    // its settings through the service.
    EXPECT_EQ(simulator->loggerStatus(), test::FamilySimulator::kLoggerRunning);
    EXPECT_EQ(test::runTask(service->getStartTime(device), time), when);
    EXPECT_EQ(test::runTask(service->getStartMode(device), time), DataLoggerMode::dateAndTime);
    shoot("data-logger-conditions-running");
}

TEST_F(DataLoggerDialogsTest, AForceGaugeLimitIsSavedAndReadBack) {
    // The identity says firmware 2.1.0, the same version that is handed to attach below.
    auto simulator = std::make_shared<test::ForceGaugeSimulator>(
        test::SimulatedIdentity{{2, 1, 0}, Bytes(10, 3), "Norvell-Brio Q"});
    const auto device = attach(simulator, "Norvell-Brio Q", "2.1.0");
    auto* dialog = openDialog<DataLoggerSamplingDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success) << logText();

    choose(find<QComboBox>(dialog, "startModeDropdown"), l10n().limit());
    settle();
    // Typed with a comma; what the gauge has stored is seen only when the dialog opens again.
    retype(find(dialog, "limitField")->findChild<QLineEdit*>(), "12,5");
    choose(find<QComboBox>(dialog, "stopModeDropdown"), l10n().manually());
    settle();
    shoot("data-logger-sampling");
    find<QPushButton>(dialog, "saveButton")->click();
    // The dialog closes after a completed save, so the return of the page tells that both
    // conditions were written.
    ASSERT_TRUE(spin([&] { return navigator.topWidget() == page; })) << logText();

    dialog = openDialog<DataLoggerSamplingDialog>(device);
    // A reference into the open dialog's state, so it is used only while that dialog is on screen.
    const auto& start = dialog->controller().state().startCondition;
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->mode, DataLoggerMode::limit);
    // The limit comes back from the gauge as a number and is shown with two decimals, so the 12,5
    // that was typed now reads 12.50.
    EXPECT_EQ(find(dialog, "limitField")->findChild<QLineEdit*>()->text(), "12.50");
    EXPECT_EQ(find<QComboBox>(dialog, "startModeDropdown")->currentText(), l10n().limit());
}

// A first-generation gauge reports a stop after 30 s, a condition no gauge can be given (one written
// becomes manual): the dialog shows it as not supported and writes nothing until another stop is chosen.
// A rate the gauge refuses goes back, with the connection message.
TEST_F(DataLoggerDialogsTest, AForceGaugeIsNeverToldADurationItCannotHold) {
    auto simulator = std::make_shared<test::ForceGaugeSimulator>(
        test::SimulatedIdentity{{1, 4, 0}, Bytes(10, 3), "Norvell-Brio Q"});
    // The command that reads the stop condition also names the simulator's stored setting, so the
    // test can plant a value there and look at it later.
    const Bytes stopRead = {test::ForceGaugeSimulator::kFirstGroup, 0x1B};
    Bytes thirtySeconds = {0x03, 30, 0, 0, 0, 0x00};
    // Filled with zeros to the full size of a condition.
    thirtySeconds.resize(test::ForceGaugeSimulator::kConditionSize, 0x00);
    simulator->setSetting(stopRead, thirtySeconds);
    const auto device = attach(simulator, "Norvell-Brio Q", "1.4.0");
    auto* dialog = openDialog<DataLoggerSamplingDialog>(device);
    ASSERT_EQ(dialog->controller().state().status, ProcessStatus::success) << logText();
    ASSERT_EQ(dialog->controller().state().stopCondition->mode, DataLoggerMode::duration);
    auto* stop = find<QComboBox>(dialog, "stopModeDropdown");
    EXPECT_FALSE(items(stop).contains(l10n().duration()));
    // The reported mode is missing from the list, so nothing is selected, and the label below
    // tells why.
    EXPECT_EQ(stop->currentIndex(), -1);
    ASSERT_NE(find<QLabel>(dialog, "conditionNotSupported"), nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "conditionNotSupported")->text(), l10n().notSupported());
    shoot("data-logger-sampling-duration-reported");

    // Counts the requests that write the start or the stop condition. The requests are those the
    // simulator received, so a write sent without the dialog showing it would count too.
    const auto conditionWrites = [&] {
        std::size_t writes = 0;
        for (const auto& request : simulator->requests()) {
            if (request.code == Bytes{test::ForceGaugeSimulator::kFirstGroup, 0x0A} ||
                request.code == Bytes{test::ForceGaugeSimulator::kFirstGroup, 0x0B}) {
                ++writes;
            }
        }
        return writes;
    };
    find<QPushButton>(dialog, "saveButton")->click();
    drain();
    EXPECT_EQ(conditionWrites(), 0u);
    EXPECT_EQ(navigator.topWidget(), dialog);
    // The planted bytes are still there unchanged, so the gauge keeps its duration.
    EXPECT_EQ(simulator->setting(stopRead), thirtySeconds);
    // Nor does the controller write one when asked.
    EXPECT_FALSE(test::runTask(dialog->controller().saveLoggingConditions(), time));
    EXPECT_EQ(conditionWrites(), 0u);
    // The controller refuses by itself, before anything is sent, so the rule holds even without
    // the dialog's own check on the button.
    EXPECT_THAT(logText(), HasSubstr("Failed to save data logger conditions: Bad state: A force gauge takes "
                                     "no duration condition"));
    // Closed without saving, so the next part begins with settings freshly read from the gauge.
    navigateBack(dialog);
    settle();

    dialog = openDialog<DataLoggerSamplingDialog>(device);
    // Now the write of the sampling rate is refused.
    simulator->setFault({test::ForceGaugeSimulator::kFirstGroup, 0x09}, test::Fault::errorFrame);
    choose(find<QComboBox>(dialog, "rateDropdown"), "100 Hz");
    ASSERT_TRUE(spin([&] { return !errorBars().isEmpty(); })) << logText();
    EXPECT_EQ(errorBars(), QStringList{l10n().errorCheckDeviceConnection()});
    // The drop-down returns to the rate the gauge still holds.
    EXPECT_EQ(find<QComboBox>(dialog, "rateDropdown")->currentText(), "5 Hz");
    simulator->setFault({test::ForceGaugeSimulator::kFirstGroup, 0x09}, test::Fault::none);

    // Removes the reported duration from the dialog only. The count of two writes further down
    // shows that the choice itself sent nothing.
    choose(find<QComboBox>(dialog, "stopModeDropdown"), l10n().manually());
    EXPECT_EQ(find(dialog, "conditionNotSupported"), nullptr);
    find<QPushButton>(dialog, "saveButton")->click();
    ASSERT_TRUE(spin([&] { return navigator.topWidget() == page; })) << logText();
    // One write for the start condition and one for the stop condition, the first ones in this
    // test.
    EXPECT_EQ(conditionWrites(), 2u);
    EXPECT_EQ(simulator->setting(stopRead).front(), 0x00) << "manual";
    // Opened once more to show that the manual stop is read back and is now a mode the drop-down
    // can select.
    dialog = openDialog<DataLoggerSamplingDialog>(device);
    EXPECT_EQ(find<QComboBox>(dialog, "stopModeDropdown")->currentText(), l10n().manually());
}

} // namespace
} // namespace hc

#include "data_logger_dialogs_test.moc"
