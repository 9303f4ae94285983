/*
 * A wanted locale passes through one sequence: resolveLocale picks a declared locale, the delegate
 * builds its catalog, and applyToToolkit brings Qt's default locale and translator in line. The
 * constructor runs it silently, while setLocale runs it only for a changed result and signals
 * last. Objects find their scope by walking up their QObject parents, so its place in the object
 * tree decides who sees it.
 */
#include "app/l10n/localization_scope.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace hc {

LocalizationScope::LocalizationScope(QObject* owner, const AppLocale& wanted) : QObject(owner) {
    m_locale = resolveLocale(wanted, appSupportedLocales());
    m_catalog = AppLocalizationsDelegate::loadAppLocalizations(m_locale);
    applyToToolkit();
}

LocalizationScope::~LocalizationScope() {
    if (m_toolkitTranslator) {
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    }
}

void LocalizationScope::setLocale(const AppLocale& wanted) {
    const AppLocale resolved = resolveLocale(wanted, appSupportedLocales());
    // Compared after resolution: with "de" current, a wanted "de_AT" resolves to "de" and returns
    // here without a reload or signal.
    if (resolved == m_locale) {
        return;
    }
    // The toolkit consults the delegate before loading; a resolved locale is always supported.
    if (!AppLocalizationsDelegate::isSupportedLocale(resolved)) {
        return;
    }
    // This destroys the previous catalog, so references taken from localizations() end here. A
    // throwing load leaves the old catalog and locale in place.
    m_catalog = AppLocalizationsDelegate::loadAppLocalizations(resolved);
    m_locale = resolved;
    applyToToolkit();
    Q_EMIT languageChanged();
}

void LocalizationScope::applyToToolkit() {
    if (parent() == nullptr || parent() != QCoreApplication::instance()) {
        return;
    }
    const QLocale qtLocale(QString::fromStdString(m_locale.toString()));
    QLocale::setDefault(qtLocale);
    if (m_toolkitTranslator) {
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
    }
    m_toolkitTranslator = std::make_unique<QTranslator>();
    // Without a file for the language the standard controls keep their English texts.
    if (m_toolkitTranslator->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(m_toolkitTranslator.get());
    } else {
        m_toolkitTranslator.reset();
    }
}

LocalizationScope* LocalizationScope::of(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        if (auto* scope = object->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    // Reached for a null context or one whose parent chain ends below the application object, such
    // as a parentless window.
    if (const QObject* app = QCoreApplication::instance()) {
        return app->findChild<LocalizationScope*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

const AppLocalizations& localizationsOf(const QObject* context) {
    LocalizationScope* scope = LocalizationScope::of(context);
    if (scope == nullptr) {
        throw StateError("No localization scope above this context: AppLocalizations is not available");
    }
    return scope->localizations();
}

} // namespace hc
