#include "app/updates/app_update.h"

#include <QProcess>
#include <algorithm>

#include "app/base/app_arguments.h"
#include "app/base/close_steps.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_services.h"
#include "app/ui/navigation.h"
#include "app/ui/window_setup.h"
#include "app/updates/flash_activity.h"
#include "app/updates/release_download.h"
#include "app/updates/update_dialog.h"

namespace hc {
namespace {

constexpr const char* kLogLabel = "Updater";

int& runs() {
    static int count = 0;
    return count;
}

std::unique_ptr<AppUpdater>& singleton() {
    static std::unique_ptr<AppUpdater> updater;
    return updater;
}

// The setup program runs; the application ends unless a close guard keeps the window.
QCoro::Task<> closeAfterUpdate() {
    auto closing = closeWindowWhenAllowed();
    if (!co_await std::move(closing)) {
        logInfo("The window stays open after the update: closing it was refused", kLogLabel);
    }
}

bool startDetached(const std::filesystem::path& program, const QStringList& arguments) {
    return QProcess::startDetached(QString::fromStdString(program.string()), arguments);
}

} // namespace

AppUpdater::AppUpdater()
    : m_starter(startDetached), m_end([] {
          // Through the close guards like any close: whatever must be asked first is asked.
          launch(closeAfterUpdate(), "Window close after update");
      }) {
    const auto& arguments = appArguments();
    m_testMode = std::find(arguments.begin(), arguments.end(), kTestUpdateArgument) != arguments.end();
}

AppUpdater& AppUpdater::instance() {
    if (!singleton()) {
        singleton().reset(new AppUpdater);
    }
    return *singleton();
}

void AppUpdater::resetForTests() {
    singleton().reset();
}

QCoro::Task<> AppUpdater::checkForUpdate() {
    if (m_testMode) {
        co_return;
    }
    // Without a cloud there are no release documents to read: nothing to fail at every start.
    if (!cloudAvailable()) {
        co_return;
    }
    ensureUpdateSupported();
    if (m_busy) {
        co_return;
    }
    auto readingInstalled = installedAppManifest();
    const auto installed = co_await std::move(readingInstalled);
    auto readingLatest = latestAppManifest();
    const auto latest = co_await std::move(readingLatest);
    if (installed.build >= latest.build) {
        deleteLeftoverSetup();
        co_return;
    }
    if (installed.forceUpdate) {
        runUpdate(latest);
        co_return;
    }
    if (m_busy) {
        co_return;
    }
    auto asking = showUpdateDialog();
    if (co_await std::move(asking)) {
        runUpdate(latest);
    }
}

void AppUpdater::runUpdate(UpdateManifest latest) {
    if (m_busy) {
        return;
    }
    m_busy = true;
    launch(followedInstall(std::move(latest)), "Application update");
}

QCoro::Task<> AppUpdater::followedInstall(UpdateManifest latest) {
    m_installing = true;
    auto waiting = waitForFlash();
    co_await std::move(waiting);
    auto installingTask = installUpdate(std::move(latest));
    auto installing = awaitOutcome(std::move(installingTask));
    const auto installed = co_await std::move(installing);
    m_installing = false;
    // After a failure the user may try again from the list (the reason is in the log).
    if (!installed) {
        m_busy = false;
    }
    if (m_follower.ended) {
        m_follower.ended(installed.failure());
    }
    installed.rethrowFailure();
}

QCoro::Task<> AppUpdater::waitForFlash() {
    auto& activity = FlashActivity::instance();
    if (!activity.holding()) {
        co_return;
    }
    while (activity.holding()) {
        if (activity.running()) {
            logInfo("The application update waits for the firmware update to end", kLogLabel);
            auto ending = activity.idle();
            co_await std::move(ending);
            continue;
        }
        // A flash that did not end left an instrument without firmware: only a successful flash or the
        // user lets the update end the program.
        std::string names;
        for (const auto& name : activity.waiting()) {
            names += (names.empty() ? "" : ", ") + name;
        }
        logInfo("The application update waits: no working firmware on " + names, kLogLabel);
        auto asking = WindowCloseSteps::instance().closeAllowed();
        if (co_await std::move(asking)) {
            activity.leaveWaiting();
            break;
        }
        auto changing = activity.changed();
        co_await std::move(changing);
    }
    logInfo("The firmware update has ended, the application update goes on", kLogLabel);
}

QCoro::Task<> AppUpdater::installUpdate(UpdateManifest latest) {
    ensureUpdateSupported();
    auto downloading = downloadSetup(std::move(latest), [this](double received) {
        if (m_follower.progress) {
            m_follower.progress(received);
        }
    });
    const auto setup = co_await std::move(downloading);
    // A flash started while the setup downloaded must end before the application does.
    auto waiting = waitForFlash();
    co_await std::move(waiting);
    // Only a file that just passed the hash check becomes a program.
    std::filesystem::permissions(setup, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    if (!m_starter(setup, QStringList{kSilentSetupArgument})) {
        throw AppException("The setup program could not be started: " + setup.string());
    }
    logInfo("Setup program started, closing the application", kLogLabel);
    m_end();
}

QCoro::Task<bool> AppUpdater::showUpdateDialog() {
    auto* navigator = GlobalKeys::navigator();
    if (!navigator) {
        throw StateError("No navigator for the update dialog");
    }
    // One question at a time: an earlier one still open is answered "No". Only a route on top can be
    // popped without taking another with it.
    if (m_dialog && navigator->topWidget() == m_dialog.data()) {
        navigator->pop(false);
    }
    auto* dialog = new UpdateDialog;
    m_dialog = dialog;
    auto result = navigator->push(dialog, RouteKind::dialog);
    const auto answer = co_await result;
    co_return answer.isValid() && answer.toBool();
}

void AppUpdater::deleteLeftoverSetup() {
    const auto setup = setupFilePath();
    if (std::filesystem::exists(setup)) {
        std::filesystem::remove(setup);
    }
}

QCoro::Task<> runAppUpdateCheck() {
    ++runs();
    auto checkingTask = AppUpdater::instance().checkForUpdate();
    auto checking = awaitOutcome(std::move(checkingTask));
    const auto checked = co_await std::move(checking);
    AppUpdater::instance().noteLookup(static_cast<bool>(checked));
    checked.rethrowFailure();
}

namespace {

HandlerTask delayedAppUpdateCheck(TaskScope& scope) {
    auto pause = scope.delay(kAppUpdateCheckDelay);
    co_await std::move(pause);
    auto checking = runAppUpdateCheck();
    co_await std::move(checking);
}

} // namespace

void scheduleAppUpdateCheck(TaskScope& scope) {
    scope.launch(delayedAppUpdateCheck(scope), "Application update check");
}

int appUpdateCheckRuns() {
    return runs();
}

} // namespace hc
