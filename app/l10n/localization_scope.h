#pragma once
// The application's current catalog for every object below its owner: it resolves the wanted locale
// against the declared ones, loads the catalog, makes the toolkit's standard controls speak the same
// language and announces each change, after which screens rebuild their texts.
#include <QObject>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "app/l10n/localizations.h"

namespace hc {

class LocalizationScope : public QObject {
    Q_OBJECT
public:
    // Becomes a child of the owner. A scope owned by the application object also sets the toolkit's
    // translations and default locale.
    LocalizationScope(QObject* owner, const AppLocale& wanted);
    ~LocalizationScope() override;

    // Loads the catalog of the resolved locale when it differs from the current one, then emits
    // languageChanged. The root component passes the settings' language code alone.
    void setLocale(const AppLocale& wanted);

    // The resolved locale, one of appSupportedLocales().
    const AppLocale& locale() const { return m_locale; }
    // Valid until the next language change; callers fetch it again when they build texts.
    const AppLocalizations& localizations() const { return *m_catalog; }

    // The nearest scope owned by the context or one of its ancestors, else the application's; none
    // when no scope exists.
    static LocalizationScope* of(const QObject* context);

Q_SIGNALS:
    void languageChanged();

private:
    void applyToToolkit();

    AppLocale m_locale;
    std::unique_ptr<AppLocalizations> m_catalog;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
};

// The catalog of the nearest scope; a context outside every scope is a programming error and throws
// StateError.
const AppLocalizations& localizationsOf(const QObject* context);

} // namespace hc
