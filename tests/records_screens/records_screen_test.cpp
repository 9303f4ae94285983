// The records screens offscreen in a root component: the export page's form rules, the records menu per
// tab, edition and sign-in state, the width switches, the open record's table limit and layouts per
// model, the export buttons, and a whole run against a simulated data logger on the fake serial ports
// with a real SQLite database (store, open, export as CSV and PDF, read back with poppler, delete on the
// instrument and from the store). With HC_SCREENSHOT_DIR set, each screen state and the export page are saved
// as pictures.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>
#include <set>

#include "app/base/known_folders.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_chart.h"
#include "app/protocol/startup_assets.h"
#include "app/records/local_database.h"
#include "app/records_screens/data_logger_conditions_dialog.h"
#include "app/records_screens/export_page.h"
#include "app/records_screens/open_record_panel.h"
#include "app/records_screens/record_lists.h"
#include "app/records_screens/records_screen.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/split_panel_layout.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using testing::HasSubstr;

const std::string kPort = "/dev/ttyACM9";
const std::string kLogger = "Norvell-Moro 6";
const std::string kThermometerPort = "/dev/ttyACM8";
// Expected texts depend on this moment: the export page of the live measurement is checked for
// "05.03.2024 - 14:30:00". A different start needs that text changed too.
const DateTime kStart(2024, 3, 5, 14, 30, 0);

// `count` records of a four-channel thermometer an hour apart, of `points` points each.
std::vector<test::GeneratedRecord> hourlyRecords(int count, int points) {
    std::vector<test::GeneratedRecord> records;
    for (int i = 0; i < count; ++i) {
        // An hour is 3,600,000,000 µs, which already exceeds a 32-bit int at i = 1, hence the LL
        // suffix. Record 0 starts at 14:30 and record 1 at 15:30; a list of 30 runs on to 19:30
        // the next day. The strings are the four channels' units followed by their four names.
        records.push_back(test::generateGroupRecord({kStart.addMicroseconds(i * 3'600'000'000LL),
                                                     4,
                                                     points,
                                                     {"°C", "°C", "°C", "°C", "T1", "T2", "T3", "T4"}}));
    }
    return records;
}

// The save dialog's answers in turn (none cancels), and what it was asked.
class ScriptedSaveSelector : public FileSelector {
public:
    std::vector<std::optional<std::filesystem::path>> answers;
    std::vector<FileDialogOptions> asked;
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions options) override {
        // The options are noted before the answer is looked up, so a cancelled dialog can be
        // checked for its proposed name as well. Answers are used up from the front. Both an empty
        // list and an entry without a path come out as a cancelled dialog.
        asked.push_back(options);
        std::optional<std::filesystem::path> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        co_return answer;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions) override {
        co_return std::nullopt;
    }
};

// The process-wide database is opened once, in a folder that outlives every test of this program.
const std::filesystem::path& databaseFolder() {
    // Created on the first call and removed when the program ends, which is later than the end of
    // any single test.
    static test::TempDir folder;
    return folder.path();
}

// The value equals the index and the points are one second apart: point 3 has the value 3.0 at
// 14:30:03. A count of 0 gives a channel without data, which the no-data checks use.
std::vector<RecordDataPoint> points(std::size_t count) {
    std::vector<RecordDataPoint> list;
    for (std::size_t i = 0; i < count; ++i) {
        RecordDataPoint point;
        point.dateTime = kStart.addMicroseconds(static_cast<std::int64_t>(i) * 1'000'000);
        point.value = static_cast<double>(i);
        point.index = static_cast<std::int64_t>(i);
        list.push_back(point);
    }
    return list;
}

ChannelModel channel(int number, std::size_t count, ChannelType type = ChannelType::temperature,
                     std::string unit = "°C") {
    // Equal arguments give equal channels, so tests can build the expected selection anew with
    // channel(3, 3) instead of keeping the objects they handed in.
    return ChannelModel::plain(std::move(unit), number, points(count),
                               ChannelDescriptor{type, std::to_string(number)});
}

RecordModel recordOf(const std::string& model, std::vector<ChannelModel> channels, int index = 0,
                     bool selected = false) {
    auto header = std::make_shared<Record>();
    header->start = kStart;
    header->recordIndex = index;
    DeviceModel device(model, "1.0.0", "S7", "protocol", false, 1, true);
    RecordModel record = recordModelFromDeviceRecord(header, device);
    // The records made here share their start and serial number, so the index is added to the
    // identifier to tell two records of one model apart. A test that needs several distinct
    // records has to pass different indexes.
    record.uuid += std::to_string(index);
    record.channels = std::move(channels);
    record.selected = selected;
    return record;
}

class BasePage : public Page {
    Q_OBJECT
};


class RecordsScreenTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        logToFile();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        // The registry and the test share this selector: the application asks it for a path, while
        // the test fills in the answers and reads what was asked.
        PluginRegistry::instance().add(selector);
        // The known folders are replaced before the database is opened, so that its file lands in
        // the temporary folder and not among the user's data.
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(databaseFolder()));
        test::runTask(LocalDatabase::instance().open("halden"));
        ports = test::FakeSerialPorts::install();
        ConnectionServiceHolder::instance().switchTo(service);
    }
    void TearDown() override {
        // The root window is destroyed while the fake ports, the service and the test folders are
        // still installed, because its controllers work with them. The shared lists and singletons
        // are put back afterwards, so that nothing set here reaches the next test.
        root.reset();
        settle();
        SharedDeviceSet::instance().setDevices({});
        ConnectionServiceHolder::instance().switchToSerial();
        dataLoggingUnsupportedModels().clear();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        ShellUiTest::TearDown();
    }

    void start(QSize size = {1366, 768}) {
        // The new window would be built before the old one is destroyed, so a test that calls
        // start() again has to reset root and settle first, as the width test does at the end of
        // each round.
        root = std::make_unique<RootApp>();
        root->resize(size);
        root->show();
        page = new BasePage;
        replaceStackWithPage(root->navigator().topWidget(), page);
        pump();
    }
    void setCloudEdition(bool cloud) {
        // The current configuration is copied before the reset, so that just the cloud switch
        // differs when it is set again.
        CompanyConfig config = companyConfig();
        config.enableExportToCloud = cloud;
        resetCompanyConfigForTests();
        setCompanyConfig(config);
    }
    // A data logger with records on the fake port, connected.
    std::shared_ptr<test::DataLoggerSimulator>
    attachLogger(const std::vector<test::GeneratedRecord>& records) {
        // Goes through the same steps as a real connection: the simulator sits on the port, the
        // driver reads the device information from it, the service gets the driver for that port,
        // and the shared set names the device. The port path has to be the same in each of these
        // steps.
        auto simulator = std::make_shared<test::DataLoggerSimulator>("S1", Bytes{3, 0, 1, 0}, 1);
        auto& port = ports->addPort(kPort);
        port.simulator = simulator;
        port.readsUntilSilence = true;
        simulator->setRecords(test::storedOf(records));
        auto driver = createDriver(kPort, kLogger);
        test::runTask(driver->getDeviceInfo(), time);
        service->setPortDriver(kPort, driver);
        SharedDeviceSet::instance().setDevices(
            {SerialDeviceModel(kPort, kLogger, "3.0.1", "S1", "protocol", false, 4, true)});
        return simulator;
    }
    // A four-channel thermometer with the given records on its own fake port, connected.
    std::pair<std::shared_ptr<test::ThermometerSimulator>, SerialDeviceModel>
    attachThermometer(const std::vector<test::GeneratedRecord>& records = {}) {
        const std::string port = kThermometerPort;
        auto simulator =
            std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 5), 4);
        simulator->setRecords(test::storedOf(records));
        ports->addPort(port).simulator = simulator;
        auto driver = createDriver(port, "Norvell-Kado 2");
        test::runTask(driver->getDeviceInfo(), time);
        service->setPortDriver(port, driver);
        const SerialDeviceModel device(port, "Norvell-Kado 2", "2.10.3", "S5", "protocol", false, 4, true);
        // This sets the whole list of connected devices, so after attachLogger() the thermometer
        // is the only one left. A test that wants both has to set the list again with the two
        // models.
        SharedDeviceSet::instance().setDevices({device});
        return {simulator, device};
    }
    DataPage* openDataPage() {
        auto* data = new DataPage;
        switchToPage(root->navigator().topWidget(), data);
        pump();
        return data;
    }
    bool waitFor(const std::function<bool()>& done) {
        // Polls the condition while virtual time advances 1 ms per turn, then lets another settle
        // span pass. Short-lived things such as a snack bar may be gone after that, so a test that
        // looks at one uses advanceUntil() instead.
        const bool met = test::spinUntil(done, Millis(20000), [&] { time.advance(Millis(1)); });
        pump();
        return met;
    }
    void pump() {
        test::passVirtualTime(time, test::kSettleSpan);
        settle();
    }
    RecordsController& controller() { return provided<RecordsController>(root.get()); }
    void setLanguage(const char* code) {
        auto& settings = provided<AppSettingsController>(root.get());
        settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
        settings.add(LanguageCodeChanged{code});
        pump();
    }
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    // Gives null when the topmost widget is of another type, so the same call serves to reach a
    // dialog and to check that it has been closed.
    template <class T> T* top() const { return qobject_cast<T*>(root->navigator().topWidget()); }
    // Null in two cases: no export page is on top, or the page is too narrow and shows its notice
    // instead of the dialog.
    ExportDialog* exportDialog() const {
        auto* page = top<ExportPage>();
        return page ? page->dialog() : nullptr;
    }
    void shoot(const QString& name) {
        // Without the environment variable this does nothing, so the calls can stay in the tests;
        // the folder has to exist, as it is not created here.
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            settle();
            root->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/") + name +
                              QStringLiteral(".png"));
        }
    }
    static void click(QAbstractButton* button) {
        // QAbstractButton::click() does nothing on a disabled button. The assertions turn that
        // into a failure at this point instead of a timeout in some later wait.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
    void clickRow(QWidget* row) {
        // The row is handled as a plain widget without a click() of its own, so it gets a real
        // mouse press and release at its centre.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        pump();
    }
    // The export page over the given channels, its save dialog answering with `path`.
    ExportDialog* openExport(std::vector<ChannelModel> channels) {
        ExportPageInput input{"Norvell-Kado 2", "S7", "Record 1", kStart, std::move(channels)};
        // The result is kept in the fixture, so a test can see whether the page has closed and
        // with what value after the dialog itself is gone.
        result = ExportPage::open(page, input);
        pump();
        return exportDialog();
    }
    void choosePath(ExportDialog* dialog, std::optional<std::filesystem::path> path) {
        // The answer has to be queued before the click, because the selector takes it at the
        // moment the dialog asks for a path.
        selector->answers.push_back(std::move(path));
        dialog->locationRow()->click();
        pump();
    }

    test::VirtualTime time;
    // Declared ahead of the ports and the service, this would be destroyed after them, since
    // members go in reverse order. TearDown() therefore resets it explicitly.
    std::unique_ptr<RootApp> root;
    BasePage* page = nullptr;
    std::shared_ptr<ScriptedSaveSelector> selector = std::make_shared<ScriptedSaveSelector>();
    std::shared_ptr<test::FakeSerialPorts> ports;
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    RouteResult result;
    test::TempDir exports;
};

TEST_F(RecordsScreenTest, ExportFormEnablesOnPathChannelsFormatsAndSections) {
    start();
    ExportDialog* dialog = openExport({channel(1, 3), channel(2, 3), channel(3, 3)});
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->exportEnabled());
    choosePath(dialog, exports.path() / "first");
    // The third channel is ticked first, so that the later check can tell the order of ticking
    // from the order of the source.
    dialog->channelBoxes()[2]->click();
    dialog->formatBox(ExportFormat::csv)->click();
    EXPECT_TRUE(dialog->exportEnabled());
    EXPECT_TRUE(dialog->exportButton()->isEnabled());
    // PDF without a section holds the button; unticking PDF frees it, and the sections keep their ticks.
    dialog->formatBox(ExportFormat::pdf)->click();
    // isVisibleTo() asks whether the area would show if the dialog did, so the check depends on
    // the form's own rule and not on the window around it.
    EXPECT_TRUE(dialog->sectionsArea()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->exportButton()->isEnabled());
    dialog->sectionBox(PdfContent::table)->click();
    EXPECT_TRUE(dialog->exportButton()->isEnabled());
    dialog->formatBox(ExportFormat::pdf)->click();
    EXPECT_FALSE(dialog->sectionsArea()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->pdfContents(), std::vector<PdfContent>{PdfContent::table});
    // A cancelled save dialog keeps the path chosen before; the proposal is built from the name.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Pump"));
    choosePath(dialog, std::nullopt);
    EXPECT_EQ(dialog->targetPath(), (exports.path() / "first").string());
    // The name typed just above is part of the proposal even though this dialog was cancelled,
    // which is why the last request is looked at.
    EXPECT_THAT(selector->asked.back().suggestedName, testing::StartsWith("Pump - "));
    // Channels ticked 3 then 1 keep that order; the all box completes in source order and clears.
    dialog->channelBoxes()[0]->click();
    EXPECT_EQ(dialog->selectedChannels(), (std::vector<ChannelModel>{channel(3, 3), channel(1, 3)}));
    EXPECT_FALSE(dialog->allChannelsBox()->isChecked());
    // With one channel still unticked a click completes the selection, replacing the order 3, 1 by
    // 1, 2, 3. With every channel ticked the next click clears it, and the export button is held
    // again.
    dialog->allChannelsBox()->click();
    EXPECT_EQ(dialog->selectedChannels(),
              (std::vector<ChannelModel>{channel(1, 3), channel(2, 3), channel(3, 3)}));
    EXPECT_TRUE(dialog->allChannelsBox()->isChecked());
    dialog->allChannelsBox()->click();
    EXPECT_TRUE(dialog->selectedChannels().empty());
    EXPECT_FALSE(dialog->exportButton()->isEnabled());
}

TEST_F(RecordsScreenTest, ExportWithoutNameStaysOpenThenReturnsTheRequest) {
    start();
    ExportDialog* dialog = openExport({channel(1, 3), channel(2, 3, ChannelType::humidity, "%")});
    choosePath(dialog, exports.path() / "out");
    // Channel 2 is ticked before channel 1, and the request is expected to keep that order: its
    // column titles start with "Humidity 2 [%]" and then name "Temperature 1 [°C]".
    dialog->channelBoxes()[1]->click();
    dialog->channelBoxes()[0]->click();
    dialog->formatBox(ExportFormat::csv)->click();
    dialog->formatBox(ExportFormat::pdf)->click();
    dialog->sectionBox(PdfContent::statistics)->click();
    dialog->sectionBox(PdfContent::chart)->click();
    ASSERT_TRUE(dialog->exportButton()->isEnabled());
    // A missing name does not disable the button. The click shows the error and leaves the page
    // open, and the route result stays incomplete until a name has been typed and the button is
    // pressed again.
    dialog->exportButton()->click();
    pump();
    EXPECT_EQ(exportDialog(), dialog);
    EXPECT_TRUE(dialog->nameError()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->nameError()->text(), l10n().pleaseEnterName());
    EXPECT_FALSE(result.isCompleted());

    QTest::keyClicks(dialog->nameField(), QStringLiteral("Boiler"));
    EXPECT_FALSE(dialog->nameError()->isVisibleTo(dialog));
    QTest::keyClicks(dialog->descriptionField(), QStringLiteral("weekly"));
    dialog->exportButton()->click();
    pump();
    ASSERT_TRUE(result.isCompleted());
    ASSERT_TRUE(result.value().canConvert<ExportRequest>());
    const auto request = result.value().value<ExportRequest>();
    EXPECT_EQ(request.formats, (std::vector<ExportFormat>{ExportFormat::csv, ExportFormat::pdf}));
    EXPECT_EQ(request.pdfContents, (std::vector<PdfContent>{PdfContent::statistics, PdfContent::chart}));
    EXPECT_EQ(request.name, "Boiler");
    EXPECT_EQ(request.description, "weekly");
    EXPECT_EQ(request.deviceTitle, "Norvell-Kado 2");
    EXPECT_EQ(request.serialNumber, "S7");
    EXPECT_EQ(request.targetPath, (exports.path() / "out").string());
    EXPECT_EQ(request.columnTitles, (std::vector<std::string>{"Humidity 2 [%]", "Temperature 1 [°C]"}));
    EXPECT_EQ(top<ExportPage>(), nullptr);

    // The close icon and the cancel button close with nothing.
    for (int way = 0; way < 2; ++way) {
        dialog = openExport({channel(1, 3)});
        if (way == 0) {
            dialog->closeButton()->click();
        } else {
            dialog->cancelButton()->click();
        }
        pump();
        EXPECT_TRUE(result.isCompleted());
        EXPECT_FALSE(result.value().isValid());
    }
}

TEST_F(RecordsScreenTest, WidthSwitchesOfTheExportPageAndTheDataPage) {
    // The two widths lie on either side of the switch: at 600 pixels both pages show their narrow
    // notice, at 601 the full content. If the limit moves, both numbers have to move with it.
    for (const int width : {600, 601}) {
        SCOPED_TRACE(width);
        start(QSize(width, 700));
        openExport({channel(1, 2)});
        auto* exportPage = top<ExportPage>();
        ASSERT_NE(exportPage, nullptr);
        EXPECT_EQ(exportPage->dialog() != nullptr, width == 601);
        EXPECT_EQ(exportPage->findChild<ExportNarrowView*>() != nullptr, width == 600);
        if (width == 600) {
            shoot(QStringLiteral("export-page-narrow"));
        }
        // The export page is taken off the stack before the data page is opened, so that the data
        // page is switched to from the base page.
        root->navigator().pop();
        pump();
        DataPage* data = openDataPage();
        EXPECT_EQ(data->screen() != nullptr, width == 601);
        auto* narrow = data->findChild<RecordsNarrowView*>();
        EXPECT_EQ(narrow != nullptr, width == 600);
        if (narrow) {
            EXPECT_EQ(narrow->findChild<QLabel*>()->text(), l10n().widerWindowNeeded());
            shoot(QStringLiteral("data-page-narrow"));
        }
        // The next round calls start() again, and the old window must be gone before a new one is
        // built.
        root.reset();
        settle();
    }
}

TEST_F(RecordsScreenTest, RecordsMenuPerTabEditionAndSignIn) {
    start();
    struct Entry {
        QString text;
        bool enabled = true;
        bool operator==(const Entry&) const = default;
    };
    const auto kado = SerialDeviceModel(kPort, "Norvell-Kado 2", "1", "S", "p", false, 4, true);
    RecordsState nothing;
    RecordsState stored;
    // The states build on each other. This one has a single selected record and no group chosen;
    // the copy below chooses the group and adds an unselected record, so it is partly selected and
    // its menu offers to select the rest.
    stored.records["Norvell-Kado 2"] = {recordOf("Norvell-Kado 2", {}, 0, true)};
    RecordsState storedGroup = stored;
    storedGroup.currentGroup = "Norvell-Kado 2";
    storedGroup.records["Norvell-Kado 2"].push_back(recordOf("Norvell-Kado 2", {}, 1));
    const auto withDevice = [&](const std::string& name) {
        RecordsState state;
        DeviceModel device(name, "1", "S", "p", false, 4, true);
        state.devices = {device};
        state.selectedDevice = device;
        // The device's one record is selected, which is why the instrument tab's cases expect the
        // entry for deselecting first.
        state.deviceRecords = {recordOf(name, {}, 0, true)};
        return state;
    };
    const auto& t = l10n();
    struct Case {
        const char* name;
        bool cloudEdition;
        bool signedIn;
        int tab;
        RecordsState state;
        std::vector<Entry> entries;
        // What the settings entry reports when it is run: true for the sampling dialog, false for
        // the conditions dialog, and empty when the menu has no such entry to run.
        std::optional<bool> sampling;
    };
    // In the cloud edition a second "delete all" entry follows on the stored tab. It is present
    // without a sign-in as well, but then disabled; the other edition leaves it out.
    const std::vector<Case> cases = {
        {"nothing connected, instrument tab", false, false, 0, nothing, {}, {}},
        {"nothing stored, stored tab", true, true, 1, nothing, {}, {}},
        {"no group chosen counts as all selected",
         false,
         false,
         1,
         stored,
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.deleteAll()}},
         {}},
        {"group partly selected, cloud edition signed out",
         true,
         false,
         1,
         storedGroup,
         {{t.selectAll()}, {t.deleteSelected()}, {t.deleteAll()}, {t.deleteAll(), false}},
         {}},
        {"cloud edition signed in",
         true,
         true,
         1,
         storedGroup,
         {{t.selectAll()}, {t.deleteSelected()}, {t.deleteAll()}, {t.deleteAll(), true}},
         {}},
        {"thermometer: conditions dialog",
         true,
         true,
         0,
         withDevice("Norvell-Kado 2"),
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.dataLoggerSettings()}},
         false},
        {"flow meter: conditions dialog",
         false,
         false,
         0,
         withDevice("Norvell-Riva 5+"),
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.dataLoggerSettings()}},
         false},
        {"force gauge: sampling dialog",
         false,
         false,
         0,
         withDevice("Norvell-Brio Q"),
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.dataLoggerSettings()}},
         true},
        {"edition's force gauge: sampling dialog",
         false,
         false,
         0,
         withDevice("Halden Calder"),
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.dataLoggerSettings()}},
         true},
        {"data logger: no settings entry",
         false,
         false,
         0,
         withDevice(kLogger),
         {{t.deselectAllRecords()}, {t.deleteSelected()}},
         {}},
        {"moisture meter on the stored tab keeps the settings entry",
         false,
         false,
         1,
         [&] {
             RecordsState s = withDevice("Norvell-Elva 2");
             s.records = stored.records;
             return s;
         }(),
         {{t.deselectAllRecords()}, {t.deleteSelected()}, {t.deleteAll()}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCloudEdition(c.cloudEdition);
        std::optional<bool> opened;
        const auto menu = buildRecordsMenu(c.tab, c.state, c.signedIn, controller(),
                                           [&](bool sampling) { opened = sampling; });
        std::vector<Entry> entries;
        for (const auto& entry : menu) {
            entries.push_back({entry.text, entry.enabled});
        }
        EXPECT_EQ(entries, c.entries);
        // The settings entry is expected last and is run only if it is there. The emptiness check
        // comes first, because back() is not allowed on an empty menu.
        if (!menu.empty() && menu.back().text == t.dataLoggerSettings()) {
            menu.back().action();
        }
        EXPECT_EQ(opened, c.sampling);
    }
    EXPECT_TRUE(usesLoggerConditionsDialog(kado));
    EXPECT_FALSE(usesLoggerConditionsDialog(DeviceModel(kLogger, "1", "S", "p", false, 4, true)));
}

TEST_F(RecordsScreenTest, OpenRecordTableLimitModelsAndChannelChooser) {
    start();
    struct Case {
        std::string model;
        std::vector<ChannelModel> channels;
        bool chart;
        bool table;
        // The number of channel tiles. Zero means that the record has no channel chooser and its
        // table shows all channels at once; with tiles the table shows the one chosen.
        std::size_t tiles;
    };
    // The first two cases sit on the table's limit: 15,000 points still give a table, 15,001 in
    // one channel give the notice, although the other channel has just 3. The moisture meter has a
    // table but no chart, and the data logger gets a tile for each of its three channels.
    const std::vector<Case> cases = {
        {"Norvell-Kado 2", {channel(1, 15000), channel(2, 15000)}, true, true, 0},
        {"Norvell-Kado 2", {channel(1, 15001), channel(2, 3)}, true, false, 0},
        {"Norvell-Elva 2", {channel(1, 1, ChannelType::moistureContent, "%")}, false, true, 0},
        {kLogger,
         {channel(1, 5), channel(2, 5, ChannelType::humidity, "%"),
          channel(3, 7, ChannelType::accelerationX, "g")},
         true,
         true,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " " + std::to_string(c.channels.front().points().size()));
        controller().add(StoredRecordOpened{recordOf(c.model, c.channels)});
        // A copy of the state is given to the panel, so the later click on a tile is checked in
        // the controller and not in this variable.
        RecordsState state = controller().state();
        auto* panel = new OpenRecordPanel(state, controller(), page);
        panel->resize(700, 700);
        panel->show();
        pump();
        EXPECT_EQ(panel->chart() != nullptr, c.chart);
        EXPECT_EQ(panel->table() != nullptr, c.table);
        if (!c.table) {
            ASSERT_NE(panel->tableNotice(), nullptr);
            EXPECT_EQ(panel->tableNotice()->text(), l10n().tableTooLargeInfo());
        }
        ASSERT_EQ(panel->channelTiles().size(), c.tiles);
        EXPECT_EQ(panel->lowerTabs()->count(), 2);
        if (c.tiles > 0) {
            // The first channel is chosen from the start, so the table begins with one channel out
            // of three.
            EXPECT_TRUE(panel->channelTiles()[0]->isChecked());
            EXPECT_EQ(panel->table()->model()->channelCount(), 1u);
            panel->channelTiles()[2]->click();
            pump();
            EXPECT_EQ(controller().state().selectedChannel, c.channels[2]);
            // The chart keeps every channel.
            EXPECT_EQ(panel->chart()->chart()->scene().lines.size(), 3u);
        } else if (c.table) {
            EXPECT_EQ(panel->table()->model()->channelCount(), c.channels.size());
        }
        // The page is the panel's parent and would keep it, still shown, until the end of the
        // test. Deleting it here leaves each case a page of its own.
        delete panel;
    }
}

TEST_F(RecordsScreenTest, ExportButtonsNeedOneSelectedRecordWithData) {
    start();
    const RecordModel full = recordOf("Norvell-Kado 2", {channel(1, 4)}, 0, true);
    const RecordModel other = recordOf("Norvell-Kado 2", {channel(1, 4)}, 1, true);
    RecordsState state;
    // The rule is exactly one selected record, not exactly one record: two in the list with one
    // selected enable the button, two selected do not.
    const std::vector<std::pair<std::vector<RecordModel>, bool>> cases = {
        {{}, false},
        {{full.copyWith(false)}, false},
        {{full}, true},
        {{full, other}, false},
        {{full, other.copyWith(false)}, true},
    };
    for (const auto& [records, enabled] : cases) {
        // The action lives on the stack although the page is its parent. It is destroyed first and
        // takes itself off the page, so it is not deleted a second time.
        RecordsExportAction action(state, records, controller(), page);
        EXPECT_EQ(action.isEnabled(), enabled) << records.size();
    }
    // The selection would allow an export, so the button is held by the running export alone.
    state.exportStatus = ProcessStatus::loading;
    RecordsExportAction busy(state, {full}, controller(), page);
    EXPECT_FALSE(busy.isEnabled());
    EXPECT_EQ(busy.text(), l10n().dataAreExported());
    EXPECT_NE(busy.findChild<LoadingIndicator*>(), nullptr);

    // Channels without points: the no-data dialog instead of the export page, from both buttons.
    const RecordModel empty = recordOf("Norvell-Kado 2", {channel(1, 0), channel(2, 0)}, 0, true);
    auto* action = new RecordsExportAction(RecordsState{}, {empty}, controller(), page);
    action->click();
    pump();
    ASSERT_NE(top<InfoDialog>(), nullptr);
    EXPECT_EQ(top<InfoDialog>()->findChild<QLabel*>()->text(), l10n().noDataAvailable());
    // The first notice is closed before the second button is tried; otherwise the final check
    // would find the old dialog and prove nothing.
    root->navigator().pop();
    pump();
    controller().add(StoredRecordOpened{empty});
    auto* panel = new OpenRecordPanel(controller().state(), controller(), page);
    ASSERT_TRUE(panel->exportButton()->isEnabled());
    panel->exportButton()->click();
    pump();
    EXPECT_NE(top<InfoDialog>(), nullptr);
    EXPECT_EQ(top<ExportPage>(), nullptr);
}

TEST_F(RecordsScreenTest, InstrumentTabStatesAndTheDeletionSnackBar) {
    start();
    // A list for the whole process, which TearDown() clears again.
    dataLoggingUnsupportedModels() = {Device::norvellNubo};
    const auto state = [](const std::string& name, std::vector<RecordModel> records,
                          ProcessStatus storeStatus = ProcessStatus::initial) {
        RecordsState s;
        if (!name.empty()) {
            DeviceModel device(name, "1", "S", "p", false, 4, true);
            s.devices = {device};
            s.selectedDevice = device;
        }
        // The listing is set as finished, so an empty panel shows the reason given by the state
        // and not that of a listing still under way.
        s.deviceRecordsStatus = ProcessStatus::success;
        s.deviceRecords = std::move(records);
        s.storeStatus = storeStatus;
        return s;
    };
    const RecordModel one = recordOf("Norvell-Kado 2", {channel(1, 2)});
    struct Case {
        const char* name;
        RecordsState state;
        bool selector;
        bool store;
        QString notice;
        std::size_t items;
    };
    const auto& t = l10n();
    // Two cases hold a record and still expect no rows: an instrument without data logging, and a
    // store that is running. The notice takes the place of the list in both.
    const std::vector<Case> cases = {
        {"nothing connected", state("", {}), false, false, t.noConnectedDevices(), 0},
        {"no data logging", state("Norvell-Nubo", {one}), true, false, t.dataLoggingNotSupportedText(), 0},
        {"vibration meter: the narrow text instead of the selector",
         state("Norvell-Seno 7X", {one}),
         false,
         true,
         {},
         1},
        {"no records", state("Norvell-Kado 2", {}), true, true, t.noAvailableRecords(), 0},
        {"storing", state("Norvell-Kado 2", {one}, ProcessStatus::loading), true, true, t.savingRecords(), 0},
        {"listed", state("Norvell-Kado 2", {one, one}), true, true, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRecordsPanel panel(c.state, false, controller());
        EXPECT_EQ(panel.deviceSelector() != nullptr, c.selector);
        const auto* narrow = panel.findChild<QLabel*>(QStringLiteral("selectorNarrowText"));
        // The expectation hangs on the case's name, so the case that starts with "vibration" has
        // to keep that start when it is reworded.
        EXPECT_EQ(narrow != nullptr && narrow->isVisibleTo(&panel),
                  std::string(c.name).find("vibration") == 0);
        EXPECT_EQ(panel.storeButton() != nullptr, c.store);
        if (panel.storeButton()) {
            EXPECT_EQ(panel.storeButton()->isEnabled(), c.state.storeStatus != ProcessStatus::loading);
        }
        QStringList notices;
        for (auto* label : panel.findChildren<QLabel*>(QStringLiteral("recordsNotice"))) {
            if (label->isVisibleTo(&panel)) {
                notices << label->text();
            }
        }
        // A case without a notice expects an empty list, not a list with one empty text, so a
        // visible but blank notice label would fail.
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(panel.items().size(), c.items);
    }

    // A failed deletion on the instrument shows the error snack bar over the data page.
    DataPage* data = openDataPage();
    ASSERT_NE(data->screen(), nullptr);
    EXPECT_TRUE(data->findChildren<ErrorSnackBar*>().isEmpty());
    controller().add(DeleteSelectedDeviceRecords{});
    // settle() is used and not pump(), because pump() lets virtual time pass and the bar is shown
    // for a limited span of it.
    settle();
    const auto bars = root->findChildren<ErrorSnackBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.front()->text(), l10n().somethingWentWrong());
    // The status is back at its initial value once the bar is shown, so a later failed deletion is
    // a new change and can be reported again.
    EXPECT_EQ(controller().state().deleteStatus, ProcessStatus::initial);

    // A failed store (here a record whose data never arrived) shows the bar once: the state stays failed
    // through later changes, which bring no new bar.
    std::vector<QPointer<ErrorSnackBar>> earlier;
    for (auto* bar : root->findChildren<ErrorSnackBar*>()) {
        earlier.emplace_back(bar);
    }
    const auto newBars = [&] {
        std::vector<ErrorSnackBar*> fresh;
        for (auto* bar : root->findChildren<ErrorSnackBar*>()) {
            if (bar->isVisible() && std::find(earlier.begin(), earlier.end(), bar) == earlier.end()) {
                fresh.push_back(bar);
            }
        }
        return fresh;
    };
    controller().add(SaveRecordToLocalDatabase{recordOf("Norvell-Kado 2", {})});
    settle();
    ASSERT_EQ(controller().state().storeStatus, ProcessStatus::failure);
    const auto storeBars = newBars();
    ASSERT_EQ(storeBars.size(), 1u);
    EXPECT_EQ(storeBars.front()->text(), l10n().somethingWentWrong());
    // An unrelated change, made while the store status still says failure; the bars have to be the
    // same as before it.
    controller().add(RecordsPanelToggled{});
    settle();
    EXPECT_EQ(newBars(), storeBars);
}

// An open dialog keeps the keyboard: Tab and Backtab go round its controls, focus given to the page
// behind comes back, and Space there opens nothing; closing it gives the focus back.
TEST_F(RecordsScreenTest, TheKeyboardStaysInAnOpenDialog) {
    start();
    const SerialDeviceModel kado = attachThermometer().second;
    auto* data = openDataPage();
    // Qt has a focus widget only in an active window, so the focus checks below need the
    // activation to have happened.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));

    auto* frame = data->findChild<SplitPanelLayout*>();
    ASSERT_NE(frame, nullptr);
    auto* menu = qobject_cast<SideMenu*>(frame->sideMenu());
    ASSERT_NE(menu, nullptr);
    QAbstractButton* profile = menu->items().front()->button();
    profile->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), profile);

    DataLoggerConditionsDialog::open(data, ConnectionServiceHolder::instance(), kado);
    pump();
    auto* dialog = top<DataLoggerConditionsDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog first reads the instrument's settings. The Tab round starts after that, when its
    // controls are in their final state.
    ASSERT_TRUE(waitFor([&] { return dialog->controller().state().status == ProcessStatus::success; }))
        << logText();
    const auto inDialog = [dialog](const QWidget* w) {
        return w != nullptr && (w == dialog || dialog->isAncestorOf(w));
    };
    EXPECT_TRUE(inDialog(QApplication::focusWidget())) << "the dialog takes the focus when it opens";

    const auto press = [&](Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        // Keys go to the widget with the focus, or to the window when there is none, as they would
        // from a real keyboard.
        QTest::keyClick(focus != nullptr ? focus : root.get(), key);
        settle();
    };
    std::set<QWidget*> reached;
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        // Each direction is pressed 25 times, so that the focus has to pass the last control and
        // wrap round if the dialog has fewer than that. Each press is checked, since the focus
        // could leave the dialog and come back unnoticed.
        for (int i = 0; i < 25; ++i) {
            press(key);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(inDialog(focus)) << "press " << i << " moved the focus to "
                                         << (focus ? focus->metaObject()->className() : "nothing");
            reached.insert(focus);
        }
    }
    EXPECT_GE(reached.size(), 4u) << "Tab goes round the dialog's controls";

    // Focus handed to the menu behind (as a click would) comes back; Space then opens no profile.
    profile->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(inDialog(QApplication::focusWidget()));
    // Now no widget has the focus, so press() sends Tab to the root window, whose own focus order
    // would lead to the page behind.
    QApplication::focusWidget()->clearFocus();
    press(Qt::Key_Tab);
    EXPECT_TRUE(inDialog(QApplication::focusWidget())) << "the window's own Tab lands in the dialog";
    dialog->setFocus();
    press(Qt::Key_Space);
    // Two things are checked after Space: the dialog is still on top, and the stack has no profile
    // page, which the focused menu button would have opened.
    EXPECT_EQ(top<DataLoggerConditionsDialog>(), dialog);
    EXPECT_FALSE(root->navigator().routeNames().contains(QStringLiteral("ProfilePage")))
        << root->navigator().routeNames().join(QStringLiteral(", ")).toStdString();

    navigateBack(dialog);
    pump();
    EXPECT_EQ(QApplication::focusWidget(), profile) << "the focus goes back where it was";
}

// The thermometer answers the second record's download with an error: the store button stores the
// other two and the error bar says that not everything was stored.
TEST_F(RecordsScreenTest, AStoreThatLeavesOutAFailedDownloadSaysSo) {
    const std::vector<test::GeneratedRecord> records = hourlyRecords(3, 3);
    const auto thermometer = attachThermometer(records).first;
    ports->port(kThermometerPort).readsUntilSilence = true; // the refusal ends by silence
    // The handler is kept by the simulator itself, so it captures a plain pointer; a shared one
    // would hold the simulator in a circle and keep it alive.
    thermometer->on(
        {0x02, 0x02}, [sim = thermometer.get()](const test::InstrumentSimulator::Request& request) {
            const auto held = sim->records();
            // The request carries one byte with the record's index. Malformed and out-of-range
            // requests are refused like index 1, the second record, and the size is checked before
            // the byte is read.
            if (request.payload.size() != 1 || request.payload[0] >= held.size() || request.payload[0] == 1) {
                return test::InstrumentSimulator::errorReply(request, test::FamilySimulator::kGeneralError);
            }
            return test::InstrumentSimulator::twoFrameReply(request, held[request.payload[0]].data);
        });
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    // Looks the panel up on each call, so the rows belong to the panel shown at that moment. The
    // waits test the panel for null before they call it.
    const auto items = [&] { return screen->deviceRecordsPanel()->items(); };
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 3; })) << logText();

    click(screen->deviceRecordsPanel()->storeButton());
    // The bar shows for 4 s of virtual time: no more than the store needs passes before it is looked at.
    ASSERT_TRUE(test::advanceUntil([&] { return controller().state().storeStatus == ProcessStatus::failure; },
                                   time, Millis(1000)))
        << logText();
    QStringList bars;
    for (auto* bar : root->findChildren<ErrorSnackBar*>()) {
        if (bar->isVisible()) {
            bars << bar->text();
        }
    }
    EXPECT_EQ(bars, QStringList{l10n().somethingWentWrong()});
    shoot(QStringLiteral("records-store-incomplete"));
    // While the store runs the list is replaced by a notice, so the rows are waited for again
    // before their buttons are read.
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 3; }));
    EXPECT_EQ(items()[0]->databaseButton()->toolTip(), l10n().deleteFromLocalDatabase());
    EXPECT_EQ(items()[1]->databaseButton()->toolTip(), l10n().saveToLocalDatabase()) << "not stored";
    EXPECT_EQ(items()[2]->databaseButton()->toolTip(), l10n().deleteFromLocalDatabase());

    // The database outlives this test: the stored records leave it.
    controller().add(RecordGroupSelected{"Norvell-Kado 2"});
    controller().add(DeleteGroupFromLocalDatabase{});
    ASSERT_TRUE(waitFor([&] {
        const auto* group = controller().state().localRecords.find("Norvell-Kado 2");
        return group == nullptr || group->empty();
    }));
}

// Ticking a record far down a long list: the rows stay the same widgets, so the list keeps its scroll
// and the ticked dot its focus, through the tick and a store of the ticked record.
TEST_F(RecordsScreenTest, TickingARecordFarDownKeepsTheScrollAndTheFocus) {
    const std::vector<test::GeneratedRecord> records = hourlyRecords(30, 2);
    attachThermometer(records);
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    DeviceRecordsPanel* panel = screen->deviceRecordsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitFor([&] { return panel->items().size() == 30; })) << logText();
    QScrollArea* list = panel->area()->rows();
    // Index 27 is the 28th record, which is why its title is later expected as "Aufzeichnung 28"
    // and "Record 28".
    RecordListItem* row = panel->items()[27];
    list->ensureWidgetVisible(row);
    settle();
    const int scrolled = list->verticalScrollBar()->value();
    // If the list did not scroll at all, the later comparison of positions would hold without
    // proving anything, so a position above 0 is required.
    ASSERT_GT(scrolled, 0);
    // A guarded pointer turns null if the button is deleted, so a rebuilt row shows up as a failed
    // comparison and not as an access to freed memory.
    const QPointer<QToolButton> dot = row->selectionDot();
    dot->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), dot.data());

    const auto keepsPlace = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(panel->items().size(), 30u);
        EXPECT_EQ(panel->items()[27], row) << "the row is the same widget";
        EXPECT_EQ(QApplication::focusWidget(), dot.data());
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    };
    QTest::keyClick(dot, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return controller().state().deviceRecords[27].selected; }));
    keepsPlace("ticked");
    EXPECT_TRUE(row->highlighted());
    // Checks that the tick went to this row alone, and that reusing the widgets did not leave a
    // highlight on another one.
    const auto rows = panel->items();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const RecordListItem* item) { return item->highlighted(); }),
              1);

    // Its database button stores it: the tooltip changes on the same button.
    const QPointer<QToolButton> database = row->databaseButton();
    database->click();
    ASSERT_TRUE(waitFor([&] { return controller().state().deviceRecords[27].inLocalDatabase; })) << logText();
    keepsPlace("stored");
    EXPECT_EQ(row->databaseButton(), database.data());
    EXPECT_EQ(database->toolTip(), l10n().deleteFromLocalDatabase());

    QTest::keyClick(dot, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !controller().state().deviceRecords[27].selected; }));
    keepsPlace("unticked");
    EXPECT_FALSE(row->highlighted());

    // A language change sets the texts on the same rows.
    setLanguage("de");
    keepsPlace("in German");
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Aufzeichnung 28"));
    EXPECT_EQ(screen->tabBar()->tabText(1), QStringLiteral("Gespeicherte Daten"));
    EXPECT_EQ(panel->storeButton()->text(), l10n().saveData());
    setLanguage("en");
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Record 28"));

    // The database outlives this test: the stored record leaves it.
    database->click();
    ASSERT_TRUE(waitFor([&] { return !controller().state().deviceRecords[27].inLocalDatabase; }));
}

// A zoomed chart of the open record with a channel hidden in its legend and a sorted table keeps all of
// it through an export: the panel, the chart and the table are the same widgets, and the table is not
// sorted again for data that did not change.
TEST_F(RecordsScreenTest, AnExportLeavesTheOpenRecordsZoomHiddenChannelsAndSort) {
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    const RecordModel record =
        recordOf("Norvell-Kado 2", {channel(1, 60), channel(2, 60, ChannelType::humidity, "%")}, 0, true);
    controller().add(StoredRecordOpened{record});
    pump();
    const QPointer<OpenRecordPanel> panel = screen->openRecordPanel();
    ASSERT_NE(panel, nullptr);
    const QPointer<MeasurementChartTable> chart = panel->chart();
    ASSERT_NE(chart, nullptr);
    // The chart is zoomed about its middle and then moved, so that neither its zoom nor its shown
    // range has the starting value.
    chart->chart()->zoomAt(4.0, chart->chart()->width() / 2.0);
    chart->chart()->panBy(-30);
    const double zoom = chart->chart()->zoom();
    // Taken before a channel is hidden. Comparing its range with the one after the export
    // therefore also shows that hiding a channel does not move the visible part.
    const ChartScene before = chart->chart()->scene();
    ASSERT_GT(zoom, 1.0);
    chart->toggleChannel(record.channels[1].channelType);
    ASSERT_EQ(chart->chart()->scene().lines.size(), 1u);
    const QPointer<MeasuredValuesTable> table = panel->table();
    ASSERT_NE(table, nullptr);
    table->model()->headerClicked(2);
    panel->lowerTabs()->setCurrentIndex(1);
    // The spy starts after the table has been sorted by the header click, so the expected count of
    // 0 covers just the export and what follows it up to that check.
    QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);

    click(panel->exportButton());
    pump();
    ExportDialog* dialog = exportDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Zoomed"));
    choosePath(dialog, exports.path() / "zoomed");
    dialog->allChannelsBox()->click();
    dialog->formatBox(ExportFormat::csv)->click();
    click(dialog->exportButton());
    ASSERT_TRUE(waitFor([&] { return top<InfoDialog>() != nullptr; })) << logText();
    // The dialog's first label is its title and the second its message, hence index 1.
    EXPECT_EQ(top<InfoDialog>()->findChildren<QLabel*>().at(1)->text(), l10n().dataSavedSuccessfully());
    root->navigator().pop();
    pump();
    // The path was chosen without an extension; the export adds the one that belongs to the
    // format.
    EXPECT_TRUE(std::filesystem::exists(exports.path() / "zoomed.csv"));

    ASSERT_EQ(screen->openRecordPanel(), panel.data()) << "the panel is the same";
    ASSERT_EQ(panel->chart(), chart.data()) << "the chart is the same";
    EXPECT_EQ(chart->chart()->zoom(), zoom);
    const ChartScene after = chart->chart()->scene();
    EXPECT_EQ(after.shownMinimum, before.shownMinimum);
    EXPECT_EQ(after.shownMaximum, before.shownMaximum);
    EXPECT_EQ(chart->hiddenChannels(), std::vector<ChannelDescriptor>{record.channels[1].channelType});
    EXPECT_EQ(after.lines.size(), 1u);
    EXPECT_EQ(panel->table(), table.data());
    // Column 2 is the one whose header was clicked. The sort has to be still set while the model
    // has reported no reset, which together show that the rows were left alone.
    EXPECT_EQ(table->model()->sortColumn(), std::optional<int>(2));
    EXPECT_EQ(resets.count(), 0) << "the table was sorted again for unchanged data";
    EXPECT_EQ(panel->lowerTabs()->currentIndex(), 1);
    EXPECT_TRUE(panel->exportButton()->isEnabled());
    EXPECT_EQ(panel->exportButton()->text(), l10n().export_());

    // So does a language change, which sets the panel's texts in place.
    setLanguage("de");
    EXPECT_EQ(screen->openRecordPanel(), panel.data());
    EXPECT_EQ(panel->header()->titleLabel()->text(), QStringLiteral("Aufzeichnung 1"));
    EXPECT_EQ(panel->chart(), chart.data());
    EXPECT_EQ(chart->chart()->zoom(), zoom);
    EXPECT_EQ(chart->hiddenChannels().size(), 1u);
    setLanguage("en");
    EXPECT_EQ(panel->header()->titleLabel()->text(), QStringLiteral("Record 1"));
}

// A keyboard user's buttons that disable themselves while their work runs (the open record's Export, the
// instrument tab's Export and Save data): meanwhile the keyboard waits on their panel, not on the next
// control of the page, and it is back on the button once the work and its result dialog are done.
TEST_F(RecordsScreenTest, ButtonsPressedWithTheKeyboardGetTheFocusBackAfterTheirWork) {
    const std::vector<test::GeneratedRecord> records = hourlyRecords(2, 2);
    attachThermometer(records);
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    DeviceRecordsPanel* devicePanel = screen->deviceRecordsPanel();
    ASSERT_NE(devicePanel, nullptr);
    ASSERT_TRUE(waitFor([&] { return devicePanel->items().size() == 2; })) << logText();
    // Where the focus is each time the screen has followed a state with a busy button.
    std::vector<QWidget*> focusWhileBusy;
    // Qt calls directly connected slots in the order of their connection. The screen connected
    // when it was built, so this one sees the focus after the screen has handled the same change.
    QObject::connect(&controller(), &StateControllerBase::stateChanged, screen, [&] {
        const RecordsState& state = controller().state();
        if (state.exportStatus == ProcessStatus::loading || state.storeStatus == ProcessStatus::loading) {
            focusWhileBusy.push_back(QApplication::focusWidget());
        }
    });
    const auto pressSpace = [&](QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        // The button is focused as Tab would do it and pressed with Space, since a click() would
        // not give it the keyboard focus that is to be restored.
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
        pump();
    };
    // Fills in the export page the button opened and exports; the result dialog closed, the focus is back.
    const auto exportThrough = [&](QAbstractButton* button, QWidget* holder, const char* name) {
        SCOPED_TRACE(name);
        focusWhileBusy.clear();
        pressSpace(button);
        ExportDialog* dialog = exportDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->nameField(), QString::fromLatin1(name));
        choosePath(dialog, exports.path() / name);
        dialog->allChannelsBox()->click();
        dialog->formatBox(ExportFormat::csv)->click();
        click(dialog->exportButton());
        ASSERT_TRUE(waitFor([&] { return top<InfoDialog>() != nullptr; })) << logText();
        ASSERT_FALSE(focusWhileBusy.empty());
        for (QWidget* focused : focusWhileBusy) {
            EXPECT_EQ(focused, holder) << "while the export runs: " << test::widgetPath(focused);
        }
        EXPECT_EQ(top<InfoDialog>()->findChildren<QLabel*>().at(1)->text(), l10n().dataSavedSuccessfully());
        // The result dialog is closed with Escape, so the way back to the button is made with the
        // keyboard alone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        pump();
        ASSERT_EQ(top<InfoDialog>(), nullptr);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), button)
            << "after the export: " << test::widgetPath(QApplication::focusWidget());
    };

    // The click opens the record and ticks it as well. The tick is needed further down, where the
    // instrument tab's export wants exactly one selected record.
    clickRow(devicePanel->items()[1]);
    ASSERT_TRUE(waitFor([&] {
        return screen->openRecordPanel() != nullptr && screen->openRecordPanel()->chart() != nullptr;
    })) << logText();
    OpenRecordPanel* openPanel = screen->openRecordPanel();
    exportThrough(openPanel->exportButton(), openPanel, "open");
    EXPECT_TRUE(std::filesystem::exists(exports.path() / "open.csv"));
    // Closed from its own close button, the open record leaves the keyboard on the screen.
    pressSpace(openPanel->header()->closeButton());
    ASSERT_EQ(screen->openRecordPanel(), nullptr);
    // The close button goes away with its panel, so there is no button to return to and the screen
    // itself takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), screen) << test::widgetPath(QApplication::focusWidget());

    ASSERT_TRUE(controller().state().deviceRecords[1].selected);
    auto* action = devicePanel->findChild<RecordsExportAction*>();
    exportThrough(action, devicePanel, "ticked");
    EXPECT_TRUE(std::filesystem::exists(exports.path() / "ticked.csv"));

    focusWhileBusy.clear();
    pressSpace(devicePanel->storeButton());
    ASSERT_TRUE(waitFor([&] { return controller().state().deviceRecords[1].inLocalDatabase; })) << logText();
    ASSERT_FALSE(focusWhileBusy.empty());
    EXPECT_EQ(focusWhileBusy.front(), devicePanel)
        << "while the store runs: " << test::widgetPath(focusWhileBusy.front());
    EXPECT_EQ(QApplication::focusWidget(), devicePanel->storeButton())
        << "after the store: " << test::widgetPath(QApplication::focusWidget());

    // The database outlives this test: the stored records leave it.
    controller().add(RecordGroupSelected{"Norvell-Kado 2"});
    controller().add(DeleteGroupFromLocalDatabase{});
    ASSERT_TRUE(waitFor([&] {
        const auto* group = controller().state().localRecords.find("Norvell-Kado 2");
        return group == nullptr || group->empty();
    }));
}

// Another instrument chosen with the keyboard in the instrument drop-down: the drop-down made for the new
// choice has the focus, so the arrow keys go on choosing.
TEST_F(RecordsScreenTest, AnInstrumentChosenWithTheKeyboardLeavesTheFocusOnTheDropDown) {
    attachLogger({});
    const SerialDeviceModel thermometer = attachThermometer().second;
    // Both instruments are listed again, because attaching the thermometer replaced the logger in
    // the shared set.
    SharedDeviceSet::instance().setDevices(
        {SerialDeviceModel(kPort, kLogger, "3.0.1", "S1", "protocol", false, 4, true), thermometer});
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // Each instrument's listing ends before the next begins, and before the test ends.
    const auto listed = [&] { return controller().state().deviceRecordsStatus != ProcessStatus::loading; };
    ASSERT_TRUE(waitFor([&] {
        return listed() && screen->deviceRecordsPanel() != nullptr &&
               screen->deviceRecordsPanel()->deviceSelector() != nullptr;
    }));
    QComboBox* before = screen->deviceRecordsPanel()->deviceSelector();
    ASSERT_EQ(before->count(), 2);
    ASSERT_TRUE(controller().state().selectedDevice.has_value());
    const std::string first = controller().state().selectedDevice->serialNumber();
    before->setFocus(Qt::TabFocusReason);
    // At the first entry Down is pressed, otherwise Up, so the key changes the choice whichever of
    // the two instruments comes first.
    QTest::keyClick(before, before->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] {
        // Both conditions are needed: the state may name the new instrument before the panel has a
        // drop-down for it. The old drop-down is from here on just compared by address and not
        // used.
        const auto& chosen = controller().state().selectedDevice;
        return chosen && chosen->serialNumber() != first &&
               screen->deviceRecordsPanel()->deviceSelector() != before;
    })) << logText();
    QComboBox* after = screen->deviceRecordsPanel()->deviceSelector();
    EXPECT_EQ(QApplication::focusWidget(), after) << test::widgetPath(QApplication::focusWidget());
    ASSERT_TRUE(waitFor(listed));
}

// A record whose download failed says "Please try again" and is downloaded again when it is opened again,
// in the panel already shown; once another instrument is chosen, the record of the first closes.
TEST_F(RecordsScreenTest, AFailedDownloadIsTriedAgainOnOpeningAndClosesOnAnotherInstrument) {
    const std::vector<test::GeneratedRecord> records = hourlyRecords(2, 3);
    const auto [thermometer, kado] = attachThermometer(records);
    ports->port(kThermometerPort).readsUntilSilence = true; // the refusal ends by silence
    // The second record's data is refused twice: in the listing and at the first opening.
    auto refusals = std::make_shared<int>(2);
    thermometer->on(
        {0x02, 0x02}, [sim = thermometer.get(), refusals](const test::InstrumentSimulator::Request& request) {
            const auto held = sim->records();
            // The order of the conditions matters, since the counter goes down only when record 1
            // is asked for. The listing takes it from 2 to 1 and the first opening from 1 to 0,
            // both refused; at the second opening it is no longer above 0 and the data is sent.
            if (request.payload.size() != 1 || request.payload[0] >= held.size() ||
                (request.payload[0] == 1 && (*refusals)-- > 0)) {
                return test::InstrumentSimulator::errorReply(request, test::FamilySimulator::kGeneralError);
            }
            return test::InstrumentSimulator::twoFrameReply(request, held[request.payload[0]].data);
        });
    start();
    RecordsScreen* screen = openDataPage()->screen();
    ASSERT_NE(screen, nullptr);
    const auto items = [&] { return screen->deviceRecordsPanel()->items(); };
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 2; })) << logText();
    // The failed download leaves the record in the list without channels, which is how opening it
    // can tell that its data is still wanted.
    ASSERT_TRUE(controller().state().deviceRecords[1].channels.empty());

    click(items()[1]->detailsButton());
    ASSERT_TRUE(waitFor([&] {
        return screen->openRecordPanel() && controller().state().openRecordStatus == ProcessStatus::failure;
    })) << logText();
    const QPointer<OpenRecordPanel> panel = screen->openRecordPanel();
    ASSERT_NE(panel->tableNotice(), nullptr);
    EXPECT_EQ(panel->tableNotice()->text(), l10n().failedToLoadData());
    EXPECT_EQ(*refusals, 0) << "opening it tried again";

    click(items()[1]->detailsButton());
    ASSERT_TRUE(waitFor([&] { return controller().state().openRecordStatus == ProcessStatus::success; }))
        << logText();
    // The second attempt fills the panel that showed the failure; a new one would fail the
    // comparison with the guarded pointer.
    ASSERT_EQ(screen->openRecordPanel(), panel.data());
    EXPECT_NE(panel->chart(), nullptr);
    ASSERT_NE(panel->table(), nullptr);
    EXPECT_EQ(panel->table()->model()->rowCount(), 3);
    ASSERT_EQ(controller().state().openRecord->channels.size(), 4u);
    EXPECT_EQ(controller().state().deviceRecords[1].channels.size(), 4u) << "the list holds the data too";

    // Another instrument connected first: the thermometer's record closes.
    const SerialDeviceModel other(kPort, kLogger, "3.0.1", "S1", "protocol", false, 4, true);
    // The logger now comes first in the list, and the refresh follows the first instrument. The
    // thermometer is still connected, yet its record closes because it is no longer the chosen
    // one.
    SharedDeviceSet::instance().setDevices({other, kado});
    controller().add(ConnectedDevicesRefreshRequested{});
    pump();
    EXPECT_FALSE(controller().state().recordOpen);
    EXPECT_EQ(screen->openRecordPanel(), nullptr);
    // The same instrument still first keeps an open record.
    SharedDeviceSet::instance().setDevices({kado});
    controller().add(ConnectedDevicesRefreshRequested{});
    ASSERT_TRUE(waitFor([&] {
        return controller().state().deviceRecordsStatus == ProcessStatus::success && items().size() == 2;
    }));
    click(items()[0]->detailsButton());
    pump();
    controller().add(ConnectedDevicesRefreshRequested{});
    pump();
    EXPECT_TRUE(controller().state().recordOpen);
}

TEST_F(RecordsScreenTest, MeasurementExportButtonOpensTheExportPage) {
    start();
    LiveMeasurementModel model;
    model.uuid = "live-export";
    model.title = "Boiler";
    model.selectedDevice = SerialDeviceModel(kPort, "Norvell-Riva 5", "1.0.0", "S9", "p", false, 2, true);
    model.channels = {channel(1, 4), channel(2, 4, ChannelType::flowRate, "m3/h")};
    test::runTask(LocalDatabase::instance().saveDocument(model, LocalCollection::LiveMeasurements));
    auto& live = provided<LiveMeasurementController>(root.get());
    live.add(MeasurementsLoadRequested{});
    // The measurement is looked up by its identifier, as the database is shared by the tests and
    // may hold others. The place is determined anew for each use, because the list can change
    // between calls; -1 means that it is not there yet.
    const auto position = [&]() -> int {
        const auto& list = live.state().measurements;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].uuid == model.uuid) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    ASSERT_TRUE(waitFor([&] { return position() >= 0; }));
    // Read back collapsed.
    live.add(MeasurementExpansionToggled{live.state().measurements[static_cast<std::size_t>(position())]});
    pump();
    auto* card = new MeasurementCard(live.state(), position(), live, false, page);
    card->resize(1000, 600);
    card->show();
    pump();
    click(card->exportButton());
    pump();
    ExportDialog* dialog = exportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("exportItemLine"))->text(),
              QStringLiteral("Boiler - 05.03.2024 - 14:30:00"));
    ASSERT_EQ(dialog->channelBoxes().size(), 2u);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Live"));
    choosePath(dialog, exports.path() / "live");
    dialog->allChannelsBox()->click();
    dialog->formatBox(ExportFormat::csv)->click();
    click(dialog->exportButton());
    ASSERT_TRUE(waitFor([&] {
        const int at = position();
        return at >= 0 && live.state().measurements[static_cast<std::size_t>(at)].exportingMeasurement ==
                              ProcessStatus::success;
    }));
    // The file starts with the instrument, its serial number and the name typed in the dialog, not
    // with the measurement's own title "Boiler".
    EXPECT_THAT(test::readFile(exports.path() / "live.csv"),
                testing::StartsWith("Norvell-Riva 5\nSerial number; S9\nName; Live\n"));
}

TEST_F(RecordsScreenTest, DataLoggerRecordsStoredOpenedExportedAndDeleted) {
    const std::vector<test::GeneratedRecord> generated = {
        test::generateLoggerFile(kStart, 20, kLogger),
        test::generateLoggerFile(kStart.addMicroseconds(7'200'000'000), 3, kLogger),
    };
    auto simulator = attachLogger(generated);
    start();
    DataPage* data = openDataPage();
    RecordsScreen* screen = data->screen();
    ASSERT_NE(screen, nullptr);
    const auto items = [&] { return screen->deviceRecordsPanel()->items(); };
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 2; }));
    EXPECT_EQ(items()[0]->databaseButton()->toolTip(), l10n().saveToLocalDatabase());
    EXPECT_EQ(items()[0]->cloudButton(), nullptr);
    shoot(QStringLiteral("records-instrument"));

    // Store: both records reach the local database.
    click(screen->deviceRecordsPanel()->storeButton());
    // A successful status alone is not enough: the rows must be back and the second one must offer
    // to delete its stored copy, which shows that the list has followed the store.
    ASSERT_TRUE(waitFor([&] {
        return controller().state().storeStatus == ProcessStatus::success && screen->deviceRecordsPanel() &&
               items().size() == 2 &&
               items()[1]->databaseButton()->toolTip() == l10n().deleteFromLocalDatabase();
    }));
    // Stored records are grouped by the instrument's model name, so two records of one logger make
    // one group of two.
    EXPECT_EQ(controller().state().localRecords.size(), 1u);
    ASSERT_NE(controller().state().localRecords.find(kLogger), nullptr);
    EXPECT_EQ(controller().state().localRecords.find(kLogger)->size(), 2u);

    // A tap on an unselected row opens and selects it; a second tap keeps it open and unselects it.
    clickRow(items()[0]);
    ASSERT_TRUE(waitFor([&] { return screen->openRecordPanel() != nullptr; }));
    EXPECT_TRUE(controller().state().deviceRecords[0].selected);
    EXPECT_TRUE(items()[0]->highlighted());
    clickRow(items()[0]);
    EXPECT_FALSE(controller().state().deviceRecords[0].selected);
    EXPECT_TRUE(controller().state().recordOpen);
    click(items()[0]->detailsButton());
    pump();
    EXPECT_TRUE(controller().state().deviceRecords[0].selected);
    OpenRecordPanel* open = screen->openRecordPanel();
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->chart(), nullptr);
    ASSERT_NE(open->table(), nullptr);
    EXPECT_EQ(open->channelTiles().size(), controller().state().openRecord->channels.size());
    EXPECT_GT(open->table()->model()->rowCount(), 0);
    shoot(QStringLiteral("records-open-record"));
    // The second tab is chosen here and is expected to be still chosen after the export below.
    open->lowerTabs()->setCurrentIndex(1);
    shoot(QStringLiteral("records-open-record-summary"));

    // Export as CSV to a chosen folder: the success dialog and the file.
    click(open->exportButton());
    pump();
    ExportDialog* dialog = exportDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Cellar"));
    choosePath(dialog, exports.path() / "cellar");
    dialog->allChannelsBox()->click();
    dialog->formatBox(ExportFormat::csv)->click();
    shoot(QStringLiteral("export-dialog"));
    click(dialog->exportButton());
    ASSERT_TRUE(waitFor([&] { return top<InfoDialog>() != nullptr; }));
    EXPECT_EQ(top<InfoDialog>()->findChildren<QLabel*>().at(1)->text(), l10n().dataSavedSuccessfully());
    shoot(QStringLiteral("records-export-success"));
    root->navigator().pop();
    pump();
    const std::string csv = test::readFile(exports.path() / "cellar.csv");
    EXPECT_THAT(csv, testing::StartsWith(kLogger + "\nSerial number; S1\nName; Cellar\n"));
    EXPECT_THAT(csv, HasSubstr("No.; Date; Time; Temperature [°C]; Humidity [%]"));
    // The row count is taken from the generated record, so the expected lines follow the
    // generator. The fixed terms add up to 13: with 20 rows the file has 33 line ends.
    const std::size_t rows = generated[0].channels.front().data.size();
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(6 + 2 + 1 + rows + 1 + 3)) << csv;

    // Export as PDF with CSV: both files, the report naming the instrument and the export. The panel the
    // export's status built anew keeps the tab the user chose.
    open = screen->openRecordPanel();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->lowerTabs()->currentIndex(), 1);
    click(open->exportButton());
    pump();
    dialog = exportDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Report"));
    choosePath(dialog, exports.path() / "report");
    // One channel is ticked this time, and the report is checked for its title.
    dialog->channelBoxes()[0]->click();
    dialog->formatBox(ExportFormat::csv)->click();
    dialog->formatBox(ExportFormat::pdf)->click();
    dialog->sectionBox(PdfContent::chart)->click();
    dialog->sectionBox(PdfContent::table)->click();
    dialog->sectionBox(PdfContent::statistics)->click();
    click(dialog->exportButton());
    ASSERT_TRUE(waitFor([&] { return top<InfoDialog>() != nullptr; }));
    EXPECT_EQ(top<InfoDialog>()->findChildren<QLabel*>().at(1)->text(), l10n().dataSavedSuccessfully())
        << logText();
    root->navigator().pop();
    pump();
    EXPECT_TRUE(std::filesystem::exists(exports.path() / "report.csv"));
    const std::filesystem::path pdf = exports.path() / "report.pdf";
    ASSERT_THAT(test::readFile(pdf), testing::StartsWith("%PDF-"));
    QProcess text;
    // The "-" makes pdftotext write to its standard output, where the text is read from. If the
    // program is not installed it does not start, and the wait below fails the test.
    text.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const std::string report = text.readAllStandardOutput().toStdString();
    EXPECT_THAT(report, HasSubstr(kLogger));
    EXPECT_THAT(report, HasSubstr("Report"));
    // The channel is named although the button that started the export was rebuilt meanwhile.
    EXPECT_THAT(report, HasSubstr("Temperature [°C]"));

    // Delete the second record on the instrument: no question, the open record closes.
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 2; }));
    click(items()[1]->findChild<QToolButton*>(QStringLiteral("recordDeleteOnDevice")));
    ASSERT_TRUE(waitFor([&] { return screen->deviceRecordsPanel() && items().size() == 1; }));
    EXPECT_EQ(simulator->records().size(), 1u);
    EXPECT_EQ(screen->openRecordPanel(), nullptr);

    // The stored tab lists both stored records; one leaves the store through its database button.
    screen->tabBar()->tabBarClicked(1);
    pump();
    ASSERT_NE(screen->storedRecordsPanel(), nullptr);
    const auto storedItems = [&] { return screen->storedRecordsPanel()->items(); };
    ASSERT_EQ(storedItems().size(), 2u);
    shoot(QStringLiteral("records-stored"));
    click(storedItems()[0]->databaseButton());
    ASSERT_TRUE(waitFor([&] { return screen->storedRecordsPanel() && storedItems().size() == 1; }));
    // One stored record is left in the group, while the instrument's own list is not touched by
    // this button.
    EXPECT_EQ(controller().state().localRecords.find(kLogger)->size(), 1u);
    // The details button of a stored record opens it and leaves its selection as it was.
    click(storedItems()[0]->detailsButton());
    pump();
    EXPECT_TRUE(controller().state().recordOpen);
    EXPECT_FALSE(controller().state().records.find(kLogger)->front().selected);
    shoot(QStringLiteral("records-stored-open"));

    // The open group drop-down draws its current entry's text (not an empty row).
    QComboBox* groups = screen->storedRecordsPanel()->groupSelector();
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->currentText(), QString::fromStdString(kLogger));
    groups->showPopup();
    settle();
    QAbstractItemView* view = groups->view();
    ASSERT_TRUE(view->isVisible());
    // The popup's view gives the rectangle of the current entry, so only that row is drawn into
    // the picture and the text of others cannot make up for it.
    const QRect entry = view->visualRect(view->model()->index(groups->currentIndex(), 0));
    ASSERT_FALSE(entry.isEmpty());
    const QImage drawn = view->viewport()->grab(entry).toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            colours.insert(drawn.pixel(x, y));
        }
    }
    // A row without text consists of a few flat colours. Drawn letters have smoothed edges with
    // many shades between text and background, so more than four colours mean that the text is
    // there.
    EXPECT_GT(colours.size(), 4u) << "the entry's text is drawn";
    groups->hidePopup();
}

} // namespace
} // namespace hc

#include "records_screen_test.moc"
