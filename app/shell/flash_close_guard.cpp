#include "app/shell/flash_close_guard.h"

#include <QPointer>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/navigation.h"
#include "app/updates/flash_activity.h"

namespace hc {

CloseDuringFlashDialog::CloseDuringFlashDialog(QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).updateActive(); },
                         [](const QObject* c) { return localizationsOf(c).closeDuringFirmwareUpdate(); },
                         [](const QObject* c) { return localizationsOf(c).close(); },
                         [this] { navigateBack(this, false); }, [this] { navigateBack(this, true); },
                         parent) {}

namespace {

// A question about a flash that has ended is moot: it goes away, and the window stays.
QCoro::Task<> dismissWhenFlashEnds(QPointer<CloseDuringFlashDialog> dialog) {
    auto ending = FlashActivity::instance().idle();
    co_await std::move(ending);
    if (dialog) {
        navigateBack(dialog.data(), false);
    }
}

} // namespace

QCoro::Task<bool> confirmCloseDuringFlash() {
    if (!FlashActivity::instance().running()) {
        co_return true;
    }
    auto* navigator = GlobalKeys::navigator();
    if (navigator == nullptr) {
        throw StateError("No navigator to ask before closing during a firmware flash");
    }
    auto* dialog = new CloseDuringFlashDialog;
    auto result = navigator->push(dialog, RouteKind::dialog);
    launch(dismissWhenFlashEnds(QPointer<CloseDuringFlashDialog>(dialog)), "Close question after the flash");
    const auto answer = co_await result;
    co_return answer.isValid() && answer.toBool();
}

} // namespace hc
