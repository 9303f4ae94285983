/*
 * Turns a request to close the window into a yes or no while a firmware flash has something at
 * stake. confirmCloseDuringFlash reads the shared FlashActivity, pushes the dialog and suspends
 * until it is answered. Beside it, dismissWhenMoot watches the same activity and takes the dialog
 * away once its subject is gone. The buttons and the watcher both end the dialog through
 * navigateBack, so the outcome arrives at one place.
 */
#include "app/shell/flash_close_guard.h"

#include <QPointer>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/navigation.h"
#include "app/updates/flash_activity.h"

namespace hc {
namespace {

ConfirmationDialog::Text closeQuestion(std::vector<std::string> waiting) {
    if (waiting.empty()) {
        return [](const QObject* c) { return localizationsOf(c).closeDuringFirmwareUpdate(); };
    }
    QString names;
    // Each name brings its own line break, and one more is put before the list. "A" and "B"
    // therefore appear on two lines below an empty one.
    for (const auto& name : waiting) {
        names += QStringLiteral("\n") + QString::fromStdString(name);
    }
    return [names](const QObject* c) {
        return localizationsOf(c).closeWithInstrumentsWithoutFirmware() + QStringLiteral("\n") + names;
    };
}

} // namespace

CloseDuringFlashDialog::CloseDuringFlashDialog(std::vector<std::string> waitingInstruments, QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).updateActive(); },
                         closeQuestion(std::move(waitingInstruments)),
                         [](const QObject* c) { return localizationsOf(c).close(); },
                         [this] { navigateBack(this, false); }, [this] { navigateBack(this, true); },
                         parent) {}

namespace {

// A question about a flash that has ended, or about instruments that no longer wait, is moot: it goes
// away, and the window stays.
QCoro::Task<> dismissWhenMoot(QPointer<CloseDuringFlashDialog> dialog, bool aboutRunningFlash) {
    auto& activity = FlashActivity::instance();
    if (aboutRunningFlash) {
        auto ending = activity.idle();
        co_await std::move(ending);
    } else {
        // A change can leave other instruments waiting, so the list is read again after each one.
        // The QPointer ends the loop at the next change if the dialog has been destroyed
        // meanwhile.
        while (dialog && !activity.waiting().empty()) {
            auto changing = activity.changed();
            co_await std::move(changing);
        }
    }
    if (dialog) {
        navigateBack(dialog.data(), false);
    }
}

} // namespace

QCoro::Task<bool> confirmCloseDuringFlash() {
    auto& activity = FlashActivity::instance();
    if (!activity.holding()) {
        co_return true;
    }
    auto* navigator = GlobalKeys::navigator();
    if (navigator == nullptr) {
        throw StateError("No navigator to ask before closing during a firmware flash");
    }
    // Read once, so that the question's wording and the condition that withdraws it stay on the
    // same case.
    const bool running = activity.running();
    auto* dialog = new CloseDuringFlashDialog(running ? std::vector<std::string>{} : activity.waiting());
    auto result = navigator->push(dialog, RouteKind::dialog);
    launch(dismissWhenMoot(QPointer<CloseDuringFlashDialog>(dialog), running),
           "Close question after the flash");
    const auto answer = co_await result;
    // An answer without a value, as from a dismissed dialog, counts as false.
    const bool close = answer.isValid() && answer.toBool();
    if (close) {
        activity.leaveWaiting();
    }
    co_return close;
}

} // namespace hc
