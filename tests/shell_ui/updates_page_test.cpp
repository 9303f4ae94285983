// The updates tab offscreen over the root component: the firmware rows in each state, a flash from the
// imported archive to the success row on a simulated DFU bootloader, and the application update list.
// With HC_SCREENSHOT_DIR set, the page is saved before, during and after the flash.
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScroller>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <thread>

#include "app/account/auth_status_controller.h"
#include "app/base/close_steps.h"
#include "app/base/launch.h"
#include "app/cloud/cloud_services.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/shell/flash_close_guard.h"
#include "app/shell/home_page.h"
#include "app/shell/root_app.h"
#include "app/shell/settings_pages.h"
#include "app/shell/side_menu.h"
#include "app/shell/updates_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/window_setup.h"
#include "app/updates/app_update.h"
#include "app/updates/release_download.h"
#include "app/updates/update_controllers.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/support/stand_in_files.h"
#include "tests/support/stand_in_server.h"

namespace hc {
namespace {

constexpr std::uint32_t kFlash = 0x08000000;

class ScriptedArchiveSelector : public FileSelector {
public:
    std::optional<std::filesystem::path> archive;
    std::vector<FileDialogOptions> asked;
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions options) override {
        asked.push_back(options);
        co_return archive;
    }
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions) override {
        co_return std::nullopt;
    }
};

CloudFields releaseFields(std::int64_t build, const std::string& version,
                          const std::string& mirror = "http://127.0.0.1:9/none",
                          const std::string& hash = "00") {
    return {{"build", CloudValue(build)},       {"timestamp", CloudValue(CloudTimestamp{})},
            {"version", CloudValue(version)},   {"name", CloudValue("Calder " + version)},
            {"hash", CloudValue(hash)},         {"mirror", CloudValue(CloudValue::Array{CloudValue(mirror)})},
            {"changelog", CloudValue("Fixes")}, {"priority", CloudValue("HIGH")},
            {"forceUpdate", CloudValue(false)}, {"manifestVersion", CloudValue(1)}};
}

class UpdatesPageTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellRiva5Plus, Device::norvellKado2};
        setUsbBackendFactory([backend = m_backend] { return backend; });
        setReleaseFolderForTests(m_files.path() / "releases");
        PluginRegistry::instance().add(m_selector);
        SharedDeviceSet::instance().setDevices({SerialDeviceModel("/dev/ttyACM0", "Norvell-Riva 5+", "1.0.4",
                                                                  "2071335B", "serial", false, 1, true)});
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
    }
    void TearDown() override {
        root.reset();
        AppUpdater::resetForTests();
        SharedDeviceSet::instance().setDevices({});
        setUsbBackendFactory({});
        setReleaseFolderForTests(std::nullopt);
        setWorkerThreadStarterForTests({});
        firmwareUpdateModels() = m_models;
        ShellUiTest::TearDown();
    }

    UpdatesPage* openUpdates() {
        auto* settings = new SettingsPage(2);
        showAppDialog(root->navigator().topWidget(), settings);
        settle();
        return qobject_cast<UpdatesPage*>(settings->tabs()->page());
    }
    FirmwareUpdateController& firmware() { return provided<FirmwareUpdateController>(root.get()); }
    UpdateProgressController& items() { return provided<UpdateProgressController>(root.get()); }

    void search(UpdatesPage* page) {
        button(page, "searchUpdatesButton")->click();
        ASSERT_TRUE(spin([&] {
            return firmware().state().status == ProcessStatus::initial &&
                   items().state().status != ProcessStatus::loading;
        }));
    }
    bool spin(const std::function<bool()>& done) {
        const bool reached = test::spinUntil(done, Millis(20000), [this] {
            QThread::msleep(1);
            time.advance(Millis(1));
        });
        settle();
        return reached;
    }
    template <class T = QPushButton> T* find(QWidget* page, const char* name) {
        const auto all = page->findChildren<T*>(QString::fromLatin1(name));
        for (auto* widget : all) {
            if (widget->isVisibleTo(page)) {
                return widget;
            }
        }
        return nullptr;
    }
    QPushButton* button(QWidget* page, const char* name) { return find<QPushButton>(page, name); }
    QString text(QWidget* page, const char* name) {
        auto* label = find<QLabel>(page, name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    void shoot(const QString& name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            settle();
            root->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }

    struct Asked {
        bool done = false;
        bool allowed = false;
    };
    static QCoro::Task<> askToClose(Asked& asked) {
        auto asking = WindowCloseSteps::instance().closeAllowed();
        asked.allowed = co_await std::move(asking);
        asked.done = true;
    }
    CloseDuringFlashDialog* closeQuestion() const {
        return qobject_cast<CloseDuringFlashDialog*>(root->navigator().topWidget());
    }

    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    std::vector<Device> m_models;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    std::shared_ptr<ScriptedArchiveSelector> m_selector = std::make_shared<ScriptedArchiveSelector>();
    test::TempDir m_files;
    test::StandInServer server;
    test::StandInFiles files{server};
};

TEST_F(UpdatesPageTest, AnImportedArchiveIsFlashedToTheSuccessRowWhichCanBeClosed) {
    auto boot = m_backend->attach();
    const Bytes data = test::pattern(4 * 2048, 2);
    m_selector->archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(*m_selector->archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kFlash, data}}}}));
    // The worker starts when the test lets it, so the running flash can be looked at.
    std::function<void()> worker;
    setWorkerThreadStarterForTests([&worker](std::function<void()> body) { worker = std::move(body); });

    auto* page = openUpdates();
    ASSERT_NE(page, nullptr);
    search(page);
    ASSERT_EQ(firmware().state().entries.size(), 1u);
    EXPECT_EQ(text(page, "releaseCell"), l10n().noFileSelected());
    EXPECT_FALSE(button(page, "updateButton")->isEnabled());
    shoot("updates-before");

    find<QToolButton>(page, "importButton")->click();
    ASSERT_TRUE(spin([&] { return !firmware().state().entries.at(0).filePath.empty(); }));
    ASSERT_EQ(m_selector->asked.size(), 1u);
    EXPECT_EQ(m_selector->asked[0].filters.at(0).extensions, std::vector<std::string>{"zip"});
    EXPECT_EQ(text(page, "releaseCell").endsWith("riva.zip"), true);
    ASSERT_TRUE(button(page, "updateButton")->isEnabled());

    button(page, "updateButton")->click();
    ASSERT_TRUE(spin([&] { return static_cast<bool>(worker); }));
    EXPECT_TRUE(firmware().state().busy);
    EXPECT_NE(find<QProgressBar>(page, "flashProgress"), nullptr);
    EXPECT_FALSE(button(page, "searchUpdatesButton")->isEnabled());
    EXPECT_EQ(button(page, "updateButton"), nullptr) << "the running row shows its progress instead";
    EXPECT_EQ(find<QToolButton>(page, "removeFileButton"), nullptr);
    shoot("updates-during");

    // Closing the window now would cut the flash off: the close asks first, and only "Close" closes.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "cancel");
        Asked asked;
        auto asking = askToClose(asked);
        ASSERT_TRUE(spin([&] { return closeQuestion() != nullptr; }));
        auto* question = closeQuestion();
        const auto labels = question->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](const QLabel* label) { return label->text() == l10n().updateActive(); }));
        EXPECT_EQ(question->confirmButton()->text(), l10n().close());
        (close ? question->confirmButton() : question->refuseButton())->click();
        ASSERT_TRUE(spin([&] { return asked.done; }));
        EXPECT_EQ(asked.allowed, close);
    }

    std::thread(worker).detach();
    ASSERT_TRUE(spin([&] { return !firmware().state().busy; }));
    {
        Asked asked;
        auto asking = askToClose(asked);
        EXPECT_TRUE(asked.done && asked.allowed) << "no flash runs: nothing to ask";
        EXPECT_EQ(closeQuestion(), nullptr);
    }
    EXPECT_EQ(boot->flash(kFlash, data.size()), data);
    EXPECT_EQ(text(page, "flashSuccess"), l10n().updateSuccessful());
    EXPECT_NE(find<QLabel>(page, "successBadge"), nullptr);
    EXPECT_TRUE(button(page, "searchUpdatesButton")->isEnabled());
    EXPECT_EQ(find<QLabel>(page, "signInLabel"), nullptr) << "no download cell after a flash";
    shoot("updates-after");

    button(page, "closeButton")->click();
    settle();
    EXPECT_TRUE(firmware().state().entries.empty());
    EXPECT_EQ(page->findChildren<QWidget*>("firmwareRow").size(), 0);
}

TEST_F(UpdatesPageTest, RowsShowTheirStates) {
    // A release newer than the installed one, for the download cell and the application list.
    auto put = [this](const std::string& path, CloudFields fields) {
        test::runTask(store->setDocument(path, std::move(fields), false));
    };
    put("firmware_update/riva5_plus",
        {{"latestVersion_customer_release", CloudValue("firmware_update/riva5_plus/customer_release/r2")}});
    put("firmware_update/riva5_plus/customer_release/r2", releaseFields(2, "1.1.0"));
    put("update/halden", {{"latestVersion_linux", CloudValue("update/halden/linux/next")}});
    put("update/halden/linux/next", releaseFields(kInstalledBuild + 1, "5.1"));

    auto* page = openUpdates();
    search(page);
    ASSERT_TRUE(firmware().state().entries.at(0).updateAvailable);
    // Signed out: the sign-in label in place of the download button.
    EXPECT_EQ(text(page, "signInLabel"), l10n().loginRequiredForFirmwareDownload());
    EXPECT_EQ(button(page, "downloadButton"), nullptr);
    EXPECT_EQ(text(page, "releaseCell"), l10n().version() + " 1.1.0");
    EXPECT_EQ(text(page, "releaseName"), "Calder 5.1");
    EXPECT_EQ(text(page, "releaseVersion"), l10n().version() + " 5.1");
    EXPECT_NE(button(page, "startUpdateButton"), nullptr);
    shoot("updates-release-offered");

    // A failed flash with the archive still attached: its error text and an update button for a retry.
    const auto entry = firmware().state().entries.at(0);
    firmware().add(FirmwareFileSelected{"/tmp/riva.zip", entry});
    firmware().add(FirmwareUpdateProgress{0, ProcessStatus::failure, 0.0});
    firmware().add(FirmwareErrorSet{0, FirmwareError::wrongFile});
    settle();
    EXPECT_EQ(text(page, "flashError"), l10n().incompatibleFile());
    EXPECT_TRUE(button(page, "updateButton")->isEnabled());
    EXPECT_NE(find<QToolButton>(page, "removeFileButton"), nullptr);

    // A downloaded release is labelled, not offered again (the download here fails first).
    firmware().add(DownloadFirmware{page, firmware().state().entries.at(0)});
    ASSERT_TRUE(
        spin([&] { return firmware().state().entries.at(0).downloadStatus == ProcessStatus::failure; }));
    EXPECT_EQ(button(page, "downloadButton")->text(), l10n().downloadFailedTryAgain());
    EXPECT_TRUE(button(page, "downloadButton")->isEnabled());

    // From a mirror that has the archive: labelled as downloaded and attached.
    const QByteArray archive("the release's archive");
    files.put("riva.zip", archive);
    put("firmware_update/riva5_plus/customer_release/r2",
        releaseFields(2, "1.1.0", files.url("riva.zip"), test::sha256Hex(archive)));
    search(page);
    firmware().add(DownloadFirmware{page, firmware().state().entries.at(0)});
    ASSERT_TRUE(
        spin([&] { return firmware().state().entries.at(0).downloadStatus == ProcessStatus::success; }));
    EXPECT_EQ(text(page, "downloadedLabel"), l10n().downloadSuccessful());
    EXPECT_EQ(button(page, "downloadButton"), nullptr);
    EXPECT_NE(find<QToolButton>(page, "removeFileButton"), nullptr);
    EXPECT_TRUE(button(page, "updateButton")->isEnabled());

    // Without a newer application release, the list shows its empty text.
    put("update/halden/linux/next", releaseFields(kInstalledBuild, "5.0"));
    search(page);
    EXPECT_EQ(text(page, "listStatus"), l10n().noUpdatesAvailable());
    EXPECT_EQ(page->findChildren<QWidget*>("updateItemRow").size(), 0);
}

TEST_F(UpdatesPageTest, AFailedSearchForApplicationUpdatesSaysSo) {
    logToFile();
    // Before any search, a start-up check that failed is no "nothing newer".
    AppUpdater::instance().noteLookup(false);
    {
        auto* first = openUpdates()->findChild<UpdateItemList*>();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(text(first, "listStatus").toStdString(), l10n().updateSearchError().toStdString());
        navigateBack(first);
        settle();
    }
    store->failCalls("unavailable");
    auto* page = openUpdates();
    search(page);
    auto* list = page->findChild<UpdateItemList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(text(list, "listStatus").toStdString(), l10n().updateSearchError().toStdString());
    EXPECT_NE(logText().find("ERROR: Loading the application updates failed: "), std::string::npos);
    // It stays so until the next search, which may find that nothing is newer.
    settle();
    EXPECT_EQ(text(list, "listStatus").toStdString(), l10n().updateSearchError().toStdString());
    store->clearFailures();
    test::runTask(store->setDocument(
        "update/halden", {{"latestVersion_linux", CloudValue("update/halden/linux/now")}}, false));
    test::runTask(
        store->setDocument("update/halden/linux/now", releaseFields(kInstalledBuild, "5.0"), false));
    search(page);
    EXPECT_EQ(text(list, "listStatus").toStdString(), l10n().noUpdatesAvailable().toStdString());
}

// A flash's progress steps set the running row in place: every widget of the list stays the same object,
// and a click on another row whose press and release straddle a step lands.
TEST_F(UpdatesPageTest, AFlashsProgressStepsKeepTheRowsWidgetsAndAClickAcrossOneLands) {
    SharedDeviceSet::instance().setDevices(
        {SerialDeviceModel("/dev/ttyACM0", "Norvell-Riva 5+", "1.0.4", "2071335B", "serial", false, 1, true),
         SerialDeviceModel("/dev/ttyACM1", "Norvell-Kado 2", "1.0.1", "30A1", "serial", false, 1, true)});
    m_backend->attach();
    const auto archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kFlash, test::pattern(64)}}}}));
    std::function<void()> worker;
    setWorkerThreadStarterForTests([&worker](std::function<void()> body) { worker = std::move(body); });
    auto* page = openUpdates();
    search(page);
    ASSERT_EQ(firmware().state().entries.size(), 2u);
    firmware().add(FirmwareFileSelected{archive.string(), firmware().state().entries.at(0)});
    settle();
    button(page, "updateButton")->click();
    ASSERT_TRUE(spin([&] { return static_cast<bool>(worker); }));
    firmware().add(FirmwareUpdateProgress{0, ProcessStatus::loading, 0.1});
    settle();

    auto* list = page->findChild<FirmwareUpdateList*>();
    ASSERT_NE(list, nullptr);
    const auto before = list->findChildren<QWidget*>();
    auto* import = find<QToolButton>(page, "importButton"); // the other instrument's row
    ASSERT_NE(import, nullptr);
    m_selector->archive.reset();
    // The dialog's drag scrolling holds a press back and replays it where the offscreen platform's
    // global position points: none here. The press goes to the button itself.
    for (QWidget* up = import->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            QScroller::ungrabGesture(area->viewport());
        }
    }
    QPointer<QToolButton> pressed(import);
    QTest::mousePress(import, Qt::LeftButton, {}, import->rect().center());
    firmware().add(FirmwareUpdateProgress{0, ProcessStatus::loading, 0.5});
    settle();
    ASSERT_FALSE(pressed.isNull()) << "a progress step replaced the button under the press";
    QTest::mouseRelease(import, Qt::LeftButton, {}, import->rect().center());
    ASSERT_TRUE(spin([&] { return m_selector->asked.size() == 1; })) << "the click was lost";
    EXPECT_EQ(list->findChildren<QWidget*>(), before);
    EXPECT_EQ(find<QProgressBar>(page, "flashProgress")->value(), 50);
    EXPECT_EQ(text(page, "progressText"), "50 %");

    // A change of shape (the flash ends) builds the rows anew.
    worker();
    ASSERT_TRUE(spin([&] { return !firmware().state().busy; }));
    EXPECT_EQ(text(page, "flashSuccess"), l10n().updateSuccessful());
}

// The application's own update ends the program: never while a flash runs.
TEST_F(UpdatesPageTest, NoSelfUpdateEndsTheProgramUnderAFlash) {
    logToFile();
    const QByteArray setup("#!/bin/sh\n");
    files.put("setup", setup);
    test::runTask(store->setDocument(
        "update/halden", {{"latestVersion_linux", CloudValue("update/halden/linux/next")}}, false));
    test::runTask(store->setDocument(
        "update/halden/linux/next",
        releaseFields(kInstalledBuild + 1, "5.1", files.url("setup"), test::sha256Hex(setup)), false));
    AppUpdater::resetForTests();
    std::vector<QStringList> started;
    int ends = 0;
    AppUpdater::instance().setProcessStarter(
        [&started](const std::filesystem::path&, const QStringList& arguments) {
            started.push_back(arguments);
            return true;
        });
    AppUpdater::instance().setApplicationEnd([&ends] { ++ends; });

    auto boot = m_backend->attach();
    const Bytes data = test::pattern(3 * 2048, 4);
    m_selector->archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(*m_selector->archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kFlash, data}}}}));
    std::function<void()> worker;
    setWorkerThreadStarterForTests([&worker](std::function<void()> body) { worker = std::move(body); });
    auto* page = openUpdates();
    search(page);
    ASSERT_EQ(items().state().items.size(), 1u);
    find<QToolButton>(page, "importButton")->click();
    ASSERT_TRUE(test::spinUntil(
        [&] { return button(page, "updateButton") && button(page, "updateButton")->isEnabled(); }));
    button(page, "updateButton")->click();
    ASSERT_TRUE(test::spinUntil([&] { return static_cast<bool>(worker); }));
    settle();

    // The software row cannot start, not even by its event.
    ASSERT_NE(button(page, "startUpdateButton"), nullptr);
    EXPECT_FALSE(button(page, "startUpdateButton")->isEnabled());
    items().add(StartUpdateItem{items().state().items.at(0)});
    // A release found forced waits for the flash.
    AppUpdater::instance().runUpdate(*items().state().items.at(0).release);
    settle();
    EXPECT_EQ(items().state().items.at(0).updateStatus, ProcessStatus::initial);
    EXPECT_NE(logText().find("The application update waits for the firmware update to end"),
              std::string::npos);

    // A close the program asks for itself asks like the window's, and says what closing would do.
    bool closeDone = false;
    bool closed = false;
    launch(
        [](bool& done, bool& result) -> QCoro::Task<> {
            auto closing = closeWindowWhenAllowed();
            result = co_await std::move(closing);
            done = true;
        }(closeDone, closed),
        "Close during the flash");
    ASSERT_TRUE(test::spinUntil([&] { return closeQuestion() != nullptr; }));
    const auto labels = closeQuestion()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
        return label->text() == l10n().closeDuringFirmwareUpdate();
    }));
    shoot("updates-close-question");
    EXPECT_EQ(files.downloads("setup"), 0);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(ends, 0);

    // The flash ends with the instrument flashed; the question goes (the window stays), and only then
    // does the forced update install and end the program.
    std::thread(worker).detach();
    ASSERT_TRUE(test::spinUntil([&] { return ends == 1; }));
    settle();
    EXPECT_EQ(boot->flash(kFlash, data.size()), data);
    EXPECT_TRUE(boot->hasLeft());
    EXPECT_EQ(firmware().state().entries.at(0).updateStatus, ProcessStatus::success);
    EXPECT_TRUE(closeDone);
    EXPECT_FALSE(closed);
    EXPECT_EQ(closeQuestion(), nullptr);
    EXPECT_EQ(started, std::vector<QStringList>{QStringList{"/SILENT"}});
}

// The same forced update under a flash that fails: the instrument is unplugged halfway and waits, erased,
// in its bootloader. The program does not end; the question names the instrument, the failure row and
// its retry stay within reach, and only the flash that succeeds lets the update end the program.
TEST_F(UpdatesPageTest, AFailedFlashKeepsTheSelfUpdateFromEndingTheProgram) {
    logToFile();
    const QByteArray setup("#!/bin/sh\n");
    files.put("setup", setup);
    test::runTask(store->setDocument(
        "update/halden/linux/next",
        releaseFields(kInstalledBuild + 1, "5.1", files.url("setup"), test::sha256Hex(setup)), false));
    AppUpdater::resetForTests();
    int ends = 0;
    AppUpdater::instance().setProcessStarter(
        [](const std::filesystem::path&, const QStringList&) { return true; });
    AppUpdater::instance().setApplicationEnd([&ends] { ++ends; });
    const UpdateManifest release =
        UpdateManifest::fromDocument(test::runTask(getDocumentByPath("update/halden/linux/next")));

    auto boot = m_backend->attach();
    // Gone (LIBUSB_ERROR_NO_DEVICE) at the second block's address, a third of the way.
    boot->addFault({test::DfuFault::unplugged, 1, 0, 3});
    const Bytes data = test::pattern(3 * 2048, 4);
    m_selector->archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(*m_selector->archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kFlash, data}}}}));
    std::function<void()> worker;
    setWorkerThreadStarterForTests([&worker](std::function<void()> body) { worker = std::move(body); });
    auto* page = openUpdates();
    search(page);
    find<QToolButton>(page, "importButton")->click();
    ASSERT_TRUE(test::spinUntil(
        [&] { return button(page, "updateButton") && button(page, "updateButton")->isEnabled(); }));
    button(page, "updateButton")->click();
    ASSERT_TRUE(test::spinUntil([&] { return static_cast<bool>(worker); }));
    AppUpdater::instance().runUpdate(release);
    std::thread(worker).detach();

    ASSERT_TRUE(test::spinUntil([&] { return closeQuestion() != nullptr; }));
    EXPECT_EQ(firmware().state().entries.at(0).error, FirmwareError::writingFailed);
    const auto labels = closeQuestion()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) {
        return label->text().startsWith(l10n().closeWithInstrumentsWithoutFirmware()) &&
               label->text().contains("Norvell-Riva 5+");
    }));
    shoot("updates-close-question-erased");
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(logText().find("Setup program started"), std::string::npos);

    // Kept: the failure row and its retry are there; the instrument is plugged in again and flashed.
    closeQuestion()->refuseButton()->click();
    settle();
    EXPECT_EQ(closeQuestion(), nullptr);
    EXPECT_EQ(text(page, "flashError"), l10n().writingFirmwareFailed());
    ASSERT_TRUE(button(page, "updateButton")->isEnabled());
    EXPECT_EQ(ends, 0);
    boot->clearFaults();
    boot->plugIn();
    setWorkerThreadStarterForTests({});
    button(page, "updateButton")->click();
    ASSERT_TRUE(test::spinUntil([&] { return ends == 1; }));
    EXPECT_EQ(firmware().state().entries.at(0).updateStatus, ProcessStatus::success);
    EXPECT_EQ(boot->flash(kFlash, data.size()), data);
    EXPECT_TRUE(boot->hasLeft());
}

// A run without cloud services (the halden program without cloud options): opening Data and searching
// for updates read nothing from the cloud and log no error; the start-up's one line says why.
TEST_F(UpdatesPageTest, ARunWithoutCloudReadsNothingThereAndLogsNoError) {
    test::TempDir configuration;
    test::runTask(initCloudServices(*createCloudCorePlugin(), configuration.path()));
    struct Reconfigure {
        test::TempDir& folder;
        ~Reconfigure() {
            test::writeFile(folder.path() / kCloudOptionsFileName, R"({"apiKey": "key"})");
            test::runTask(initCloudServices(*createCloudCorePlugin(), folder.path()));
        }
    } reconfigure{configuration};
    logToFile();
    store->calls.clear();

    SplitPanelLayout* frame = root->navigator().topWidget()->findChild<SplitPanelLayout*>();
    ASSERT_NE(frame, nullptr);
    auto* menu = qobject_cast<SideMenu*>(frame->sideMenu());
    ASSERT_NE(menu, nullptr);
    auto* data = menu->item(l10n().data());
    ASSERT_NE(data, nullptr);
    const QStringList before = root->navigator().routeNames();
    data->button()->click();
    ASSERT_TRUE(
        test::advanceUntil([&] { return root->navigator().routeNames() != before; }, time, Millis(1000)));
    test::passVirtualTime(time, Millis(3000));
    auto* page = openUpdates();
    search(page);
    settle();

    // (This bench has no local database and no driver for its instrument: those lines are not the point.)
    const std::string log = logText();
    const std::string unavailable =
        "INFO: Cloud services are unavailable in this run: no application update checks and no cloud reads";
    ASSERT_NE(log.find(unavailable), std::string::npos) << log;
    EXPECT_EQ(log.find(unavailable, log.find(unavailable) + 1), std::string::npos) << "said twice";
    for (const char* line : {"from cloud", "Loading the application updates failed", "firmware version info",
                             "not-configured"}) {
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_TRUE(store->calls.empty());
    // No search can find a release in this edition: the list says so rather than that nothing is newer,
    // or that the user should try again.
    auto* list = page->findChild<UpdateItemList*>();
    EXPECT_EQ(text(list, "listStatus").toStdString(), l10n().updatesNotInThisEdition().toStdString());
}

} // namespace
} // namespace hc
