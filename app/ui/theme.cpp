/*
 * Keeps one theme for the whole process and pushes it into Qt. Edition and mode select a colour
 * scheme and a text theme; applyThemeToApplication stores the result, derives palette, default
 * font and style sheet from it, and signals a change last, which runs the callbacks registered
 * through followTheme again. Separately, DesktopColorScheme asks the desktop portal over D-Bus for
 * the colour preference and follows its change signal. That preference enters the choice only as
 * the boolean given to chooseTheme, so a caller must choose and apply a theme again when it
 * changes.
 */
#include "app/ui/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPalette>

namespace hc {
namespace {

// Takes 0xRRGGBB and gives an opaque colour: 0x16489A becomes red 22, green 72, blue 154.
QColor rgb(unsigned value) {
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

ColorScheme haldenLight() {
    ColorScheme s;
    s.primary = rgb(0x16489A);
    s.onPrimary = rgb(0xFFFFFF);
    s.primaryContainer = rgb(0xFFFFFF);
    s.onPrimaryContainer = rgb(0x000000);
    s.secondary = rgb(0xE9E9E9);
    s.onSecondary = rgb(0x464646);
    s.tertiary = rgb(0xFFFFFF);
    s.onTertiary = rgb(0x16489A);
    s.error = rgb(0xFF0000);
    s.onError = rgb(0xFFFFFF);
    s.surface = rgb(0xFFFFFF);
    s.onSurface = rgb(0x000000);
    s.outline = rgb(0x9B9B9B);
    s.background = rgb(0xFFFFFF);
    return s;
}

ColorScheme norvellLight() {
    ColorScheme s;
    s.primary = rgb(0xF8AD15);
    s.onPrimary = rgb(0x373737);
    s.primaryContainer = rgb(0xFFFFFF);
    s.onPrimaryContainer = rgb(0x373737);
    s.secondary = rgb(0xE1E1E1);
    s.onSecondary = rgb(0x373737);
    s.tertiary = rgb(0xE1E1E1);
    s.onTertiary = rgb(0xF8AD15);
    s.error = rgb(0xFF0000);
    s.onError = rgb(0xFFFFFF);
    s.surface = rgb(0xF9F9F9);
    s.onSurface = rgb(0x373737);
    s.outline = rgb(0x7F7F7F);
    s.background = rgb(0xF9F9F9);
    return s;
}

ColorScheme norvellDark() {
    ColorScheme s;
    s.dark = true;
    s.primary = rgb(0xF8AD15);
    s.onPrimary = rgb(0xFFFFFF);
    s.primaryContainer = rgb(0x515151);
    s.onPrimaryContainer = rgb(0xFFFFFF);
    s.secondary = rgb(0x373737);
    s.onSecondary = rgb(0xFFFFFF);
    s.tertiary = rgb(0x7F7F7F);
    s.onTertiary = rgb(0xF8AD15);
    s.error = rgb(0xFF0000);
    s.onError = rgb(0xFFFFFF);
    s.surface = rgb(0x515151);
    s.onSurface = rgb(0xFFFFFF);
    s.outline = rgb(0x7F7F7F);
    s.background = rgb(0x373737);
    return s;
}

TextTheme textThemeFor(SupportedCompany company) {
    TextTheme t;
    const bool halden = company == SupportedCompany::halden;
    t.family = halden ? QStringLiteral("Arial") : QStringLiteral("SairaSemiCondensed");
    // Installed by scripts/setup: Arial's metrics (fonts-liberation2), a condensed sans
    // (fonts-roboto-unhinted).
    t.packagedFamily = halden ? QStringLiteral("Liberation Sans") : QStringLiteral("Roboto Condensed");
    // Each pair is a pixel size and a weight. The zeros are resolved in AppTheme::font: titleLarge
    // is 18 px with no weight set, and labelSmall takes the 14 px of bodyMedium at weight 600.
    t.displaySmall = {12, 600};
    t.headlineSmall = {18, 600};
    t.titleLarge = {18, 0};
    t.titleMedium = {14, 0};
    t.titleSmall = {14, 0};
    t.bodyLarge = {14, 600};
    t.bodyMedium = {14, 0};
    t.bodySmall = {12, 0};
    t.labelMedium = {14, halden ? 600 : 800};
    t.labelSmall = {0, 600};
    return t;
}

AppTheme makeTheme(ColorScheme scheme, SupportedCompany company) {
    AppTheme theme;
    theme.scheme = std::move(scheme);
    theme.text = textThemeFor(company);
    return theme;
}

// Empty until a theme is first read or set, which lets applyThemeToApplication count the first
// theme as a change if nothing was read before.
std::optional<AppTheme>& currentThemeSlot() {
    static std::optional<AppTheme> theme;
    return theme;
}

QString cssColor(const QColor& c) {
    return c.name(QColor::HexRgb);
}

} // namespace

QFont AppTheme::font(const TextStyle& style) const {
    QFont f;
    f.setFamilies({text.family, text.packagedFamily});
    // setPixelSize needs a value above 0, so a style without a size falls back to the body size.
    // bodyMedium itself must therefore keep a positive size.
    f.setPixelSize(style.size > 0 ? style.size : text.bodyMedium.size);
    if (style.weight > 0) {
        f.setWeight(static_cast<QFont::Weight>(style.weight));
    }
    return f;
}

AppTheme lightThemeFor(SupportedCompany company) {
    return makeTheme(company == SupportedCompany::halden ? haldenLight() : norvellLight(), company);
}

std::optional<AppTheme> darkThemeFor(SupportedCompany company) {
    if (company == SupportedCompany::halden) {
        return std::nullopt;
    }
    return makeTheme(norvellDark(), company);
}

AppTheme chooseTheme(SupportedCompany company, ThemeMode mode, bool desktopPrefersDark) {
    const auto dark = darkThemeFor(company);
    const bool wantDark = mode == ThemeMode::dark || (mode == ThemeMode::system && desktopPrefersDark);
    // A wish for dark counts only where the edition has a dark theme; otherwise even
    // ThemeMode::dark ends in the light one.
    return wantDark && dark ? *dark : lightThemeFor(company);
}

const AppTheme& currentTheme() {
    auto& slot = currentThemeSlot();
    if (!slot) {
        // The fallback is stored, not recomputed: once it has been read, a company configuration
        // set later does not alter it until a theme is set explicitly.
        slot = lightThemeFor(hasCompanyConfig() ? companyConfig().company : SupportedCompany::halden);
    }
    return *slot;
}

// Stores without a signal, so widgets already drawn are not told. Use applyThemeToApplication when
// they must follow.
void setCurrentTheme(const AppTheme& theme) {
    currentThemeSlot() = theme;
}

ThemeNotifier& ThemeNotifier::instance() {
    // Allocated once and not deleted, so it stays usable while static objects are destroyed at
    // exit.
    static ThemeNotifier* notifier = new ThemeNotifier;
    return *notifier;
}

// The first call happens synchronously, before the connection exists. The context is the receiver,
// so Qt drops the connection when it is destroyed; whatever the callback captures must live as
// long as the context.
void followTheme(QObject* context, std::function<void()> apply) {
    apply();
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, context, std::move(apply));
}

void applyThemeToApplication(const AppTheme& theme) {
    // Must be computed before the theme is stored, or the comparison would be with the new theme
    // itself and no change would be seen.
    const bool changed = !currentThemeSlot() || !(*currentThemeSlot() == theme);
    setCurrentTheme(theme);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there is no palette, font or style sheet to set; the theme is still
    // stored for currentTheme().
    if (app == nullptr) {
        return;
    }
    const auto& s = theme.scheme;
    QPalette palette;
    palette.setColor(QPalette::Window, s.background);
    palette.setColor(QPalette::WindowText, s.onSurface);
    palette.setColor(QPalette::Base, s.surface);
    palette.setColor(QPalette::AlternateBase, s.secondary);
    palette.setColor(QPalette::Text, s.onSurface);
    palette.setColor(QPalette::Button, s.secondary);
    palette.setColor(QPalette::ButtonText, s.onSecondary);
    palette.setColor(QPalette::Highlight, s.primary);
    palette.setColor(QPalette::HighlightedText, s.onPrimary);
    palette.setColor(QPalette::ToolTipBase, s.surface);
    palette.setColor(QPalette::ToolTipText, s.onSurface);
    palette.setColor(QPalette::PlaceholderText, s.outline);
    palette.setColor(QPalette::Link, s.primary);
    // The calls above set a role for all colour groups, so these disabled colours have to come
    // after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, s.outline);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, s.outline);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, s.outline);
    QApplication::setPalette(palette);
    QApplication::setFont(theme.font(theme.text.bodyMedium));

    const QString radius = QString::number(theme.cornerRadius) + QStringLiteral("px");
    // The minimum height in a style sheet excludes the border: a field height of 35 gives 33 px
    // plus a 1 px border above and below. The markers are filled in number order, and %3 is
    // replaced in all its places at once.
    app->setStyleSheet(
        QStringLiteral("QLineEdit, QComboBox, QPushButton, QMenu, QAbstractItemView { border-radius: %1; }"
                       "QComboBox { min-height: %2px; border: 1px solid %3; padding: 0 6px; }"
                       "QLineEdit { border: 1px solid %3; padding: 2px 4px; }"
                       "QMenu { border: 1px solid %3; }")
            .arg(radius)
            .arg(theme.dropdownFieldHeight - 2)
            .arg(cssColor(s.outline)));
    // Emitted last, so that listeners already find the new theme, palette, font and style sheet.
    // Applying an equal theme again stays silent.
    if (changed) {
        Q_EMIT ThemeNotifier::instance().themeChanged();
    }
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    static const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static const QString iface = QStringLiteral("org.freedesktop.portal.Settings");
    auto message = QDBusMessage::createMethodCall(service, path, iface, QStringLiteral("Read"));
    message << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // The call is asynchronous with a limit of 2000 ms, so construction does not wait for the
    // portal. The watcher is a child of this object and goes with it if the answer is still
    // outstanding.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QVariant> reply = *call;
        // An error, a timeout included, leaves the preference as it was.
        if (!reply.isError()) {
            setFromPortalValue(reply.value());
        }
        call->deleteLater();
    });
    // D-Bus signals connect only by signature text.
    bus.connect(service, path, iface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    // The portal sends this signal for its other settings too, so both group and key have to
    // match.
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
        setFromPortalValue(value.variant());
    }
}

// Serves both the Read answer and the change signal, whose values may be wrapped to different
// depths; the loop removes as many layers as it finds. A value that does not convert to a number
// counts as light. The signal follows the boolean, not the number: going from 0 to 2 emits
// nothing, going from 2 to 1 does.
void DesktopColorScheme::setFromPortalValue(const QVariant& value) {
    QVariant inner = value;
    // Read wraps the value in one more variant.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    // 1: prefers dark; 0 (no preference) and 2 (prefers light) are light.
    const bool dark = ok && scheme == 1;
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT changed();
    }
}

} // namespace hc
