#pragma once
// The application's self-update: the release of the running build against the latest release; a newer
// one is installed at once when the running build's release is forced, else after the user agreed.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <functional>

#include "app/base/scheduler.h"
#include "app/base/task_scope.h"
#include "app/updates/update_manifest.h"

namespace hc {

class UpdateDialog;

// The argument that keeps the updater from asking the cloud (automated runs of the application).
inline constexpr const char* kTestUpdateArgument = "--test-update";
// The setup program's only argument.
inline constexpr const char* kSilentSetupArgument = "/SILENT";

class AppUpdater {
public:
    // Starts a program by path with its arguments, without a shell, detached; false when it did not start.
    using ProcessStarter = std::function<bool(const std::filesystem::path&, const QStringList&)>;

    static AppUpdater& instance();
    // A fresh singleton that reads the arguments again (tests).
    static void resetForTests();

    // An update has started and has not failed (a successful one ends the application).
    bool busy() const { return m_busy; }
    // An install started by runUpdate has not ended yet.
    bool installing() const { return m_installing; }
    bool testMode() const { return m_testMode; }
    // The last look-up of the latest release (the update check or a search of the updates page) failed.
    bool lastLookupFailed() const { return m_lastLookupFailed; }
    void noteLookup(bool succeeded) { m_lastLookupFailed = !succeeded; }

    QCoro::Task<> checkForUpdate();
    void runUpdate(UpdateManifest latest);
    QCoro::Task<> installUpdate(UpdateManifest latest);
    // True for "Yes"; false for "No", for any other close, and for a dialog a later one replaced.
    QCoro::Task<bool> showUpdateDialog();
    void deleteLeftoverSetup();

    // Who follows the update that runUpdate starts: the setup download's received part, then its end
    // (no failure: the setup program started). A later follower replaces the earlier one.
    struct Follower {
        std::function<void(double)> progress;
        std::function<void(std::exception_ptr)> ended;
    };
    void setFollower(Follower follower) { m_follower = std::move(follower); }

    // The way the setup program is started and the application ended afterwards (by default: detached
    // and the window's close through its close guards, which ends the run with code 0).
    void setProcessStarter(ProcessStarter starter) { m_starter = std::move(starter); }
    void setApplicationEnd(std::function<void()> end) { m_end = std::move(end); }

private:
    AppUpdater();
    QCoro::Task<> followedInstall(UpdateManifest latest);
    // Resumes once no firmware flash runs and no instrument waits without firmware, or once the user
    // chose (through the window's close question) to leave such an instrument as it is.
    QCoro::Task<> waitForFlash();

    bool m_busy = false;
    bool m_installing = false;
    bool m_testMode = false;
    bool m_lastLookupFailed = false;
    QPointer<UpdateDialog> m_dialog;
    ProcessStarter m_starter;
    std::function<void()> m_end;
    Follower m_follower;
};

// Runs the check of the updater; failures reach the caller.
QCoro::Task<> runAppUpdateCheck();
// The check as the root component and the home page schedule it, a while after they start, as a task
// of the root's scope: it does not run once the scope is gone.
inline constexpr Millis kAppUpdateCheckDelay{2000};
void scheduleAppUpdateCheck(TaskScope& scope);
// How many checks started in this run.
int appUpdateCheckRuns();

} // namespace hc
