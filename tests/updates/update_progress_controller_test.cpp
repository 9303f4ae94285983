// The application update list against the cloud stand-in's release documents and file serving: the
// newer release as the one item, its installation followed through the setup download, and the
// updater's one install per run.
#include <gtest/gtest.h>

#include "app/updates/app_update.h"
#include "app/updates/update_controllers.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// Records each state the controller announces and each program the updater wants to start, so
// tests can check the whole course of an update and not just its end.
class UpdateProgressControllerTest : public test::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        // The updater is one instance for the whole process; without a reset, an install from an
        // earlier test would count against this one.
        AppUpdater::resetForTests();
        auto& updater = AppUpdater::instance();
        // Reports success without starting anything; the path is kept for the test to compare.
        updater.setProcessStarter([this](const fs::path& program, const QStringList&) {
            started.push_back(program);
            return true;
        });
        // A successful install would otherwise be free to end the test process.
        updater.setApplicationEnd([] {});
        QObject::connect(&controller, &StateControllerBase::stateChanged, &controller,
                         [this] { states.push_back(controller.state()); });
    }
    void TearDown() override {
        // Drops the process starter, which captures this fixture, before the fixture goes away.
        AppUpdater::resetForTests();
        ReleaseFixture::TearDown();
    }

    // Stores the release first, then the document whose latestVersion_linux refers to it. The hash
    // is what the downloaded setup is checked against, so "00" will do where nothing is installed.
    void publish(std::int64_t build, const std::string& hash) {
        putDocument("update/halden/linux/next", releaseFields(build, "5.1", hash, {files.url("setup")}));
        putDocument("update/halden", {{"latestVersion_linux", text("update/halden/linux/next")}});
    }
    void load() {
        // Old states must go first, or the wait below could end on the result of an earlier load.
        states.clear();
        controller.add(LoadUpdateItems{});
        ASSERT_TRUE(test::spinUntil(
            [&] { return !states.empty() && states.back().status != ProcessStatus::loading; }));
    }
    // Needs a load() that found a release: at(0) throws on an empty list.
    void startAndWait() {
        controller.add(StartUpdateItem{controller.state().items.at(0)});
        ASSERT_TRUE(test::spinUntil(
            [&] { return controller.state().items.at(0).updateStatus != ProcessStatus::loading; }));
    }
    // Joins neighbouring repeats, so loading, loading, failure reads as loading, failure. A status
    // that returns later is listed again.
    std::vector<ProcessStatus> statuses() const {
        std::vector<ProcessStatus> seen;
        for (const auto& s : states) {
            if (seen.empty() || seen.back() != s.status) {
                seen.push_back(s.status);
            }
        }
        return seen;
    }

    QByteArray setup = QByteArray(300000, 'x');
    UpdateProgressController controller;
    std::vector<UpdateListState> states;
    std::vector<fs::path> started;
};

TEST_F(UpdateProgressControllerTest, OnlyAReleaseNewerThanTheRunningBuildIsListed) {
    // A failed search stays failed: back at initial without items the list would read "No updates".
    load();
    // Nothing has been published yet, so the search itself fails.
    EXPECT_EQ(statuses(), (std::vector{ProcessStatus::loading, ProcessStatus::failure}));

    // The same build number is not newer: the search succeeds and the list stays empty.
    publish(kInstalledBuild, "00");
    load();
    EXPECT_EQ(statuses(),
              (std::vector{ProcessStatus::loading, ProcessStatus::success, ProcessStatus::initial}));
    EXPECT_TRUE(controller.state().items.empty());

    // One build higher is the smallest step that counts as newer.
    publish(kInstalledBuild + 1, "00");
    load();
    ASSERT_EQ(controller.state().items.size(), 1u);
    const auto& item = controller.state().items[0];
    EXPECT_EQ(item.updateStatus, ProcessStatus::initial);
    ASSERT_TRUE(item.release.has_value());
    EXPECT_EQ(item.release->version, "5.1");
    EXPECT_EQ(item.release->name, "Release 5.1");
}

TEST_F(UpdateProgressControllerTest, TheItemFollowsTheSetupDownloadToTheStartedSetup) {
    files.put("setup", setup);
    // The hash is taken from the very bytes being served, so the check passes and the setup is
    // started.
    publish(kInstalledBuild + 1, test::sha256Hex(setup));
    load();
    // Leaves only the states of the installation, so the first progress below is its beginning.
    states.clear();
    startAndWait();
    EXPECT_EQ(controller.state().items[0].updateStatus, ProcessStatus::success);
    EXPECT_EQ(controller.state().items[0].progress, 1.0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], setupFilePath());
    std::vector<double> progress;
    for (const auto& s : states) {
        progress.push_back(s.items[0].progress);
    }
    // The start, at least one step between and the end; this also keeps the size() - 2 below in
    // range.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Without this check a jump such as 0, 0, 1 would pass as a sorted course.
    EXPECT_GT(progress[progress.size() - 2], 0.0) << "at least one fraction of the download";
}

TEST_F(UpdateProgressControllerTest, AFailedInstallFailsTheItemAndARetryTriesAgain) {
    files.put("setup", setup);
    // "0000" cannot equal a SHA-256 in hex, so the download completes and the installation fails
    // at the check.
    publish(kInstalledBuild + 1, "0000");
    load();
    startAndWait();
    EXPECT_EQ(controller.state().items[0].updateStatus, ProcessStatus::failure);
    EXPECT_TRUE(started.empty());
    // The updater must be free again after a failure, or the retry below could not begin.
    EXPECT_FALSE(AppUpdater::instance().busy());
    const int downloads = files.downloads("setup");

    // "Update failed. Please try again." can be followed: the retry downloads again.
    startAndWait();
    EXPECT_EQ(controller.state().items[0].updateStatus, ProcessStatus::failure);
    // The status is failure both times, so the additional download is what proves that the retry
    // ran.
    EXPECT_EQ(files.downloads("setup"), downloads + 1);
    EXPECT_NE(logText().find("Downloaded setup hash does not match"), std::string::npos);
}

} // namespace
} // namespace hc
