#pragma once
// The edition's themes: colour schemes, the text theme and the corner radii every screen draws with.
// halden has one light theme for every theme mode; norvell has a light and a dark one, chosen by the
// theme mode, where "system" follows the desktop portal's colour scheme (light when it does not answer).
#include <QColor>
#include <QDBusVariant>
#include <QFont>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/base/company_config.h"
#include "app/base/enum_names.h"

class QApplication;

namespace hc {

// The frame's colour mode as the settings keep it ("system", "light", "dark").
HC_ENUM(ThemeMode, system, light, dark)

struct ColorScheme {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor outline;
    QColor background;

    bool operator==(const ColorScheme&) const = default;
};

// A size of 0 or a weight of 0 keeps the toolkit's value.
struct TextStyle {
    int size = 0;
    int weight = 0;
    bool operator==(const TextStyle&) const = default;
};

struct TextTheme {
    QString family;
    // The packaged face with the family's metrics or shape, used where the family is not installed.
    QString packagedFamily;
    TextStyle displaySmall;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelMedium;
    TextStyle labelSmall;
    bool operator==(const TextTheme&) const = default;
};

struct AppTheme {
    ColorScheme scheme;
    TextTheme text;
    double cornerRadius = 2.5;
    double errorBorderRadius = 4;
    int dropdownFieldHeight = 35;

    // The colour accented controls and card borders use.
    QColor accent() const { return scheme.primary; }
    bool isDark() const { return scheme.dark; }
    QFont font(const TextStyle& style) const;

    bool operator==(const AppTheme&) const = default;
};

AppTheme lightThemeFor(SupportedCompany company);
// None for halden, which is light in every theme mode.
std::optional<AppTheme> darkThemeFor(SupportedCompany company);
// The theme the frame shows for the mode; `desktopPrefersDark` decides the system mode.
AppTheme chooseTheme(SupportedCompany company, ThemeMode mode, bool desktopPrefersDark);

// The theme screens draw with; the light theme of the configured edition (or halden's) until the
// root component sets one.
const AppTheme& currentTheme();
void setCurrentTheme(const AppTheme& theme);

// Palette, font and control shapes of the application from the theme; announces the change.
void applyThemeToApplication(const AppTheme& theme);

// Announces every change of the current theme.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();

Q_SIGNALS:
    void themeChanged();
};

// Runs `apply` now and again after every theme change, for as long as the context lives.
void followTheme(QObject* context, std::function<void()> apply);

// The desktop's colour-scheme preference from the XDG desktop portal; light until (and unless) the
// portal answers, then followed as it changes.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject* parent = nullptr);
    bool prefersDark() const { return m_dark; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setFromPortalValue(const QVariant& value);
    bool m_dark = false;
};

} // namespace hc
