/*
 * Drives the startup sequence and the known-folder lookups of the application. RecordingStartup
 * overrides the step hooks of Startup with stubs that note their name in one shared list, so a run
 * leaves a trace whose order and last entry can be compared. The fixture hands it a temporary
 * folder as the downloads folder and a fixed log clock, which makes the log file's text
 * predictable. The folder tests work on the real directories under HOME and XDG_CONFIG_HOME, and
 * they put back the names they change.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/shell/startup.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Records the order of the steps and can fail one of them.
class RecordingStartup : public Startup {
public:
    // Names are appended as the hooks are entered, so the last entry is the step that was running
    // when a startup ended.
    std::vector<std::string> steps;
    // Compared with the whole step name. The hooks for the toolkit, the downloads folder and the
    // root app do not go through step(), so naming one of them here fails nothing.
    std::string failAt;
    std::optional<std::filesystem::path> downloads;

protected:
    // The name is recorded before the check, so a failing step still appears in the list. The body
    // has no suspension point of its own, which is why a reference to a temporary string is enough
    // here; with a co_await before the last use, the name would have to be taken by value.
    QCoro::Task<> step(const std::string& name) {
        steps.push_back(name);
        if (name == failAt) {
            throw AppException(name + " failed");
        }
        co_return;
    }
    void initialiseToolkit() override { steps.push_back("toolkit"); }
    QCoro::Task<> loadCompanyConfig() override { return step("companyConfig"); }
    QCoro::Task<> setUpWindow() override { return step("window"); }
    QCoro::Task<> initCloudServices() override { return step("cloud"); }
    QCoro::Task<std::optional<std::filesystem::path>> downloadsDirectory() override {
        steps.push_back("downloads");
        co_return downloads;
    }
    QCoro::Task<> loadDeviceConfigurations() override { return step("deviceConfigurations"); }
    QCoro::Task<> loadSupportedDevices() override { return step("supportedDevices"); }
    QCoro::Task<> loadFirmwareUpdateDevices() override { return step("firmwareUpdateDevices"); }
    QCoro::Task<> loadDisabledFeatures() override { return step("disabledFeatures"); }
    QCoro::Task<> openLocalDatabase() override { return step("database"); }
    void runRootApp() override { steps.push_back("root"); }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        // A fixed clock makes the stamps exact: the log writes day, month and two-digit year, then
        // 14:05:09.
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        startup.downloads = dir.path();
    }
    void TearDown() override { resetLogForTests(); }

    test::TempDir dir;
    RecordingStartup startup;
};

TEST_F(StartupTest, StepsRunInOrderAndTheLogRecordsTheMode) {
    test::runTask(startup.run({"--test-update", "x"}));
    EXPECT_EQ(startup.steps,
              (std::vector<std::string>{"toolkit", "companyConfig", "window", "cloud", "downloads",
                                        "deviceConfigurations", "supportedDevices", "firmwareUpdateDevices",
                                        "disabledFeatures", "database", "root"}));
    // The arguments given to run() can be read back afterwards, unchanged and in the same order.
    EXPECT_EQ(appArguments(), (std::vector<std::string>{"--test-update", "x"}));
    EXPECT_EQ(test::readFile(dir.path() / "norvell_logs.txt"),
              "[07-03-25 14:05:09] INFO: Log file successfully created.\n"
              "[07-03-25 14:05:09] INFO: Application mode: Release\n");
}

TEST_F(StartupTest, AnUnguardedStepFailureEndsTheStartup) {
    // A new RecordingStartup for each name keeps the lists apart. The names leave out
    // companyConfig, deviceConfigurations and supportedDevices, so nothing is stated here about a
    // failure in those three.
    for (const std::string failing :
         {"window", "cloud", "firmwareUpdateDevices", "disabledFeatures", "database"}) {
        RecordingStartup s;
        s.failAt = failing;
        s.downloads = dir.path();
        EXPECT_THROW(test::runTask(s.run({})), AppException) << failing;
        EXPECT_EQ(s.steps.back(), failing);
        EXPECT_EQ(std::count(s.steps.begin(), s.steps.end(), "root"), 0);
    }
}

TEST_F(StartupTest, NoDownloadsFolderStillCompletesWithoutALog) {
    startup.downloads = std::nullopt;
    test::runTask(startup.run({}));
    // A missing downloads folder costs the log file and nothing more: the sequence still reaches
    // its last step.
    EXPECT_EQ(startup.steps.back(), "root");
    EXPECT_FALSE(logFilePath().has_value());
}

TEST(KnownFoldersTest, TheDocumentsFolderIsCreatedWhenMissing) {
    const auto home = std::filesystem::path(qgetenv("HOME").toStdString());
    // HOME must already hold a Documents folder, since rename throws when its source is missing.
    // Moving it aside keeps its content while the lookup is made to create a new one.
    std::filesystem::rename(home / "Documents", home / "Documents.away");
    EXPECT_EQ(StandardKnownFolders().documents(), home / "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Documents"));
    // remove deletes a directory only when it is empty, so the folder just created has to be
    // untouched at this point. After that the earlier one gets its name back.
    std::filesystem::remove(home / "Documents");
    std::filesystem::rename(home / "Documents.away", home / "Documents");
}

// The toolkit step names the application, so the configuration folder is the same whatever the
// executable is called (this one is a test program).
TEST(StartupIdentity, TheConfigurationFolderDoesNotFollowTheExecutableName) {
    // The using-declaration makes the protected step callable from the test, without running the
    // rest of the startup.
    class ToolkitOnly : public Startup {
    public:
        using Startup::initialiseToolkit;
    };
    // Both names are process-wide in Qt, so they are saved here and restored at the end for the
    // tests that follow.
    const auto name = QCoreApplication::applicationName();
    const auto organisation = QCoreApplication::organizationName();
    // An organisation name is set on purpose: if it found its way into the path, the folder would
    // no longer sit directly under XDG_CONFIG_HOME.
    QCoreApplication::setOrganizationName("Someone");
    ToolkitOnly().initialiseToolkit();
    EXPECT_EQ(StandardKnownFolders().configuration(),
              std::filesystem::path(qgetenv("XDG_CONFIG_HOME").toStdString()) / "halden-calder");
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organisation);
}

TEST(KnownFoldersTest, MissingFolderCountsAsNone) {
    const auto home = std::filesystem::path(qgetenv("HOME").toStdString());
    StandardKnownFolders folders;
    EXPECT_EQ(folders.downloads(), home / "Downloads");
    // The same object is asked before and after the move, so an answer remembered from the first
    // call would show up as a failure.
    std::filesystem::rename(home / "Downloads", home / "Downloads.away");
    EXPECT_EQ(folders.downloads(), std::nullopt);
    std::filesystem::rename(home / "Downloads.away", home / "Downloads");
}

} // namespace
} // namespace hc
