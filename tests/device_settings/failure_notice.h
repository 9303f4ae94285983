#pragma once
// The device-settings failure message as the user sees it: the error snack bar over the page the
// navigator shows.
#include <QString>
#include <QWidget>
#include <optional>

#include "app/ui/components/error_snack_bar.h"

namespace hc::test {

// The text of the snack bar shown under `top`, none without one. The bar is taken away, so the next call
// sees only a message shown after this one.
inline std::optional<QString> takeFailureNotice(QWidget* top) {
    std::optional<QString> text;
    for (auto* bar : top->findChildren<ErrorSnackBar*>()) {
        if (!bar->isHidden()) {
            text = bar->text();
        }
        bar->hide();
        bar->deleteLater();
    }
    return text;
}

} // namespace hc::test
