// The update check against the stand-in's release documents and files, with the update dialog on an
// offscreen navigator and the setup program's start recorded instead of run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "app/base/app_arguments.h"
#include "app/ui/components/toast.h"
#include "app/updates/app_update.h"
#include "app/updates/update_dialog.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// Lets a test poll for a task's end from spinUntil while the event loop keeps running. The task is
// taken by value, so it lives in this coroutine's own frame. If it throws, co_await rethrows
// before the assignment and the flag stays false.
QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Runs the real updater singleton with its two outward effects recorded in started and ends. The
// singleton outlives a test, so it is reset on both sides of each one.
class AppUpdaterTest : public test::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        // A plain widget as the bottom route, so that a dialog has something to lie on. dialogs()
        // skips it because it is no UpdateDialog.
        navigator.push(new QWidget, RouteKind::instant);
        AppUpdater::resetForTests();
        useUpdater();
    }

    // Undoes SetUp in reverse, the base fixture last. Clearing the arguments keeps the test-mode
    // switch of one test out of the next, and the hooks capture this fixture, so they must not be
    // called after it is gone.
    void TearDown() override {
        AppUpdater::resetForTests();
        setAppArguments({});
        ReleaseFixture::TearDown();
    }

    void useUpdater() {
        auto& updater = AppUpdater::instance();
        updater.setProcessStarter([this](const fs::path& program, const QStringList& arguments) {
            started.emplace_back(program, arguments);
            return true;
        });
        updater.setApplicationEnd([this] { ++ends; });
    }

    // The running build's release and a latest one, its setup program served by the stand-in.
    void publish(std::int64_t latestBuild, bool forced) {
        // The forced flag is passed only here, to the record of the running build. The hash "00"
        // and the unused address show that nothing is downloaded from this record.
        putDocument("update/halden/linux/running",
                    releaseFields(kInstalledBuild, "5.0", "00", {"http://unused"}, forced));
        // The hash is taken from setup at this moment, so a test that replaces the served file
        // afterwards gets a download that does not match.
        putDocument("update/halden/linux/latest",
                    releaseFields(latestBuild, "5.1", test::sha256Hex(setup), {files.url("setup")}));
        putDocument("update/halden", {{"latestVersion_linux", text("update/halden/linux/latest")}});
        files.put("setup", setup);
    }

    std::vector<UpdateDialog*> dialogs() const {
        std::vector<UpdateDialog*> shown;
        for (const auto& route : navigator.routes()) {
            if (auto* dialog = qobject_cast<UpdateDialog*>(route.widget)) {
                shown.push_back(dialog);
            }
        }
        return shown;
    }

    // Presses the button with exactly this text and returns at once, since the click may close the
    // dialog that owns the listed buttons. FAIL leaves only this helper, so the calling test runs
    // on after a missing button.
    static void answer(UpdateDialog* dialog, const QString& button) {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    QStringList toasts() const {
        return ToastLayer::instance() ? ToastLayer::instance()->shownTexts() : QStringList();
    }

    QByteArray setup = "#!/bin/sh\nexit 0\n";
    std::vector<std::pair<fs::path, QStringList>> started;
    int ends = 0;
};

TEST_F(AppUpdaterTest, TestModeAsksNothing) {
    setAppArguments({"--lang", "de", kTestUpdateArgument});
    AppUpdater::resetForTests();
    useUpdater();
    // A newer, forced release would be installed by a check that ran, so silence here shows that
    // test mode stopped it.
    publish(kInstalledBuild + 1, true);
    // Counted after publishing, so that only requests made by the check itself can change the
    // number.
    const auto before = server.requests().size();
    test::runTask(runAppUpdateCheck());
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(AppUpdaterTest, TheSameBuildDeletesALeftoverSetupAndAsksNothing) {
    publish(kInstalledBuild, false);
    test::writeFile(setupFilePath(), "left over");
    test::runTask(AppUpdater::instance().checkForUpdate());
    EXPECT_FALSE(fs::exists(setupFilePath()));
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(AppUpdater::instance().busy());
}

TEST_F(AppUpdaterTest, AMissingReleaseOfTheRunningBuildEndsTheCheckWithAnError) {
    // Nothing was published, so the lookup of the running build's release fails and the exception
    // comes out through the task.
    EXPECT_THROW(test::runTask(AppUpdater::instance().checkForUpdate()), AppException);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(AppUpdaterTest, AForcedReleaseInstallsWithoutAskingAndStartsTheCheckedSetupSilently) {
    publish(kInstalledBuild + 1, true);
    test::runTask(AppUpdater::instance().checkForUpdate());
    EXPECT_TRUE(dialogs().empty());
    // The check's task does not wait for the installation, so its end is awaited separately
    // through the recorded application end.
    ASSERT_TRUE(test::spinUntil([&] { return ends == 1; }));
    QApplication::processEvents();
    // The progress shows only when a chunk arrives after the toast was first drawn: a toast not drawn yet
    // keeps its text.
    const QStringList progressShown{"Downloading update: 100.00%"};
    EXPECT_TRUE(toasts() == QStringList{"Downloading update"} || toasts() == progressShown)
        << toasts().join(", ").toStdString();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, setupFilePath());
    EXPECT_EQ(started[0].second, QStringList{"/SILENT"});
    // A file written by a download is not executable by itself on Linux; without the owner's bit
    // the setup could not be started.
    EXPECT_NE(fs::status(setupFilePath()).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(AppUpdater::instance().busy());
}

TEST_F(AppUpdaterTest, ASetupThatFailsItsCheckIsNeverStarted) {
    publish(kInstalledBuild + 1, true);
    // Replaced after publish(), so the release still carries the hash of the harmless script.
    files.put("setup", "#!/bin/sh\nrm -rf \"$HOME\"\n");
    test::runTask(AppUpdater::instance().checkForUpdate());
    // The check itself ends without an exception; the mismatch shows only in the log, which is
    // therefore what the test waits for.
    ASSERT_TRUE(test::spinUntil(
        [&] { return logText().find("Downloaded setup hash does not match") != std::string::npos; }));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(fs::exists(setupFilePath()));
}

TEST_F(AppUpdaterTest, TheDialogAsksOnceAndOnlyYesUpdates) {
    publish(kInstalledBuild + 1, false);
    // Both checks are started before the event loop runs again, so they overlap.
    auto first = AppUpdater::instance().checkForUpdate();
    auto second = AppUpdater::instance().checkForUpdate();
    bool firstDone = false;
    bool secondDone = false;
    auto waitFirst = flagWhenDone(std::move(first), &firstDone);
    auto waitSecond = flagWhenDone(std::move(second), &secondDone);
    // The question asked second replaces the other, which counts as "No". Which check asks first depends
    // on which manifest download ends first.
    ASSERT_TRUE(test::spinUntil([&] { return firstDone || secondDone; }));
    EXPECT_NE(firstDone, secondDone);
    ASSERT_EQ(dialogs().size(), 1u);
    const auto* label = dialogs().front()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "An update is available, would you like to update now?");
    // An open question does not count as a running update; busy() is for the installation that
    // follows "Yes".
    EXPECT_FALSE(AppUpdater::instance().busy());
    // Kept beside the test program for a look at the dialog.
    EXPECT_TRUE(navigator.grab().save(QCoreApplication::applicationDirPath() + "/update_dialog.png"));

    answer(dialogs().front(), "No");
    ASSERT_TRUE(test::spinUntil([&] { return firstDone && secondDone; }));
    QApplication::processEvents();
    // processEvents leaves deferred deletions pending when no event loop is running, so they are
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(AppUpdater::instance().busy());
    EXPECT_TRUE(started.empty());

    // An earlier "No" is not remembered: a new check asks again.
    auto third = AppUpdater::instance().checkForUpdate();
    bool thirdDone = false;
    auto waitThird = flagWhenDone(std::move(third), &thirdDone);
    ASSERT_TRUE(test::spinUntil([&] { return dialogs().size() == 1; }));
    answer(dialogs().front(), "Yes");
    ASSERT_TRUE(test::spinUntil([&] { return thirdDone && ends == 1; }));
    EXPECT_EQ(started.size(), 1u);
}

} // namespace
} // namespace hc
