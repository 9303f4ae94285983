#include "app/shell/flash_close_guard.h"

#include "app/base/errors.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/navigation.h"

namespace hc {

CloseDuringFlashDialog::CloseDuringFlashDialog(QWidget* parent)
    : ConfirmationDialog([](const QObject* c) { return localizationsOf(c).updateActive(); },
                         [](const QObject*) { return QString(); },
                         [](const QObject* c) { return localizationsOf(c).close(); },
                         [this] { navigateBack(this, false); }, [this] { navigateBack(this, true); },
                         parent) {}

QCoro::Task<bool> confirmCloseDuringFlash(bool flashRunning) {
    if (!flashRunning) {
        co_return true;
    }
    auto* navigator = GlobalKeys::navigator();
    if (navigator == nullptr) {
        throw StateError("No navigator to ask before closing during a firmware flash");
    }
    auto result = navigator->push(new CloseDuringFlashDialog, RouteKind::dialog);
    const auto answer = co_await result;
    co_return answer.isValid() && answer.toBool();
}

} // namespace hc
