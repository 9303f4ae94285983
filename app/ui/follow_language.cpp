/*
 * Applies texts at once and again at each languageChanged signal; where no scope is found for the
 * context, the first run is the only one.
 */
#include "app/ui/follow_language.h"

#include <QVariant>

#include "app/l10n/localization_scope.h"

namespace hc {

void followLanguage(QObject* context, std::function<void()> apply) {
    apply();
    if (auto* scope = LocalizationScope::of(context)) {
        // The context is the receiver, so Qt ends the connection with it and a widget captured in
        // `apply` is not used after its destruction.
        QObject::connect(scope, &LocalizationScope::languageChanged, context, std::move(apply));
    }
}

void showCatalogTextOn(QObject* widget, CatalogText text) {
    followLanguage(widget, [widget, text] { widget->setProperty("text", (localizationsOf(widget).*text)()); });
}

} // namespace hc
