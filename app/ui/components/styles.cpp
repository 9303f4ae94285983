/*
 * Produces style sheet text, border descriptions and window-relative sizes for other widgets to
 * apply. Colours and the theme's corner radius are read from the current theme at the moment of
 * the call, so a returned string or BorderStyle is a snapshot: after a theme change the caller has
 * to ask again and reapply it. The button styles share the helpers for colours and for the
 * disabled look, and the two percentage functions share the choice of window.
 */
#include "app/ui/components/styles.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

QString rgba(const QColor& color, double opacity) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(static_cast<int>(opacity * 255 + 0.5));
}

// Prefers the context's window, but one with zero width gives no usable size, so the navigator's
// window comes next. The context itself is the last resort, which makes the result null when there
// is neither a context nor a navigator.
const QWidget* windowOf(const QWidget* context) {
    if (context != nullptr && context->window() != nullptr && context->window()->width() > 0) {
        return context->window();
    }
    if (Navigator* navigator = GlobalKeys::navigator()) {
        return navigator->window();
    }
    return context;
}

// A disabled button's label and frame: the outline colour, faded, so it cannot pass for an active one.
QString disabledLabel(const ColorScheme& s) {
    return rgba(s.outline, 0.6);
}

QString disabledFrame(const ColorScheme& s) {
    return rgba(s.outline, 0.4);
}

} // namespace

// The rules run from normal through hover and pressed to disabled. They are equally specific, so
// the later one wins where several match: a button that is both hovered and pressed gets the
// pressed fill. The order must be kept when rules are added.
QString filledButtonStyle(const QWidget*) {
    const auto& theme = currentTheme();
    const auto& s = theme.scheme;
    // Converted to text first because the arg() call below takes all its values at once, and that
    // overload accepts strings only.
    const QString radius = QString::number(theme.cornerRadius);
    // The frame and the strong label set an active button apart from the frameless, faded disabled one.
    return QStringLiteral(
               "QAbstractButton { background-color: %1; color: %2; border: 1px solid %8;"
               " border-radius: %3px; padding: 6px 14px; font-weight: 600; }"
               "QAbstractButton:hover { background-color: %4; }"
               "QAbstractButton:pressed { background-color: %5; }"
               "QAbstractButton:disabled { background-color: %6; border: 1px solid %6; color: %7; }")
        .arg(rgba(s.secondary, 1.0), rgba(s.onSurface, 1.0), radius, rgba(s.secondary, 0.7),
             rgba(s.secondary, 0.5), rgba(s.primaryContainer, 1.0), disabledLabel(s), rgba(s.onSurface, 0.5));
}

// Hover and pressed change the label alone; the border keeps the full accent colour because the
// base rule sets it explicitly.
QString outlinedAccentButtonStyle(const QWidget*) {
    const auto& theme = currentTheme();
    const auto& s = theme.scheme;
    const QColor accent = theme.accent();
    const QString radius = QString::number(theme.cornerRadius);
    return QStringLiteral("QAbstractButton { background-color: %1; color: %2; border: 1px solid %2;"
                          " border-radius: %3px; padding: 6px 14px; }"
                          "QAbstractButton:hover { color: %4; }"
                          "QAbstractButton:pressed { color: %5; }"
                          "QAbstractButton:disabled { background-color: transparent; color: %6;"
                          " border: 1px solid %7; }")
        .arg(rgba(s.onPrimary, 1.0), rgba(accent, 1.0), radius, rgba(accent, 0.7), rgba(accent, 0.5),
             disabledLabel(s), disabledFrame(s));
}

// Has no hover or pressed rule and leaves the white background in place when disabled, so only the
// label and border fade.
QString stateButtonStyle(const QWidget*) {
    const auto& s = currentTheme().scheme;
    const QColor colour = currentTheme().accent();
    return QStringLiteral("QAbstractButton { background-color: white; color: %1; border: 1px solid %1;"
                          " padding: 8px; }"
                          "QAbstractButton:disabled { color: %2; border: 1px solid %3; }")
        .arg(rgba(colour, 1.0), disabledLabel(s), disabledFrame(s));
}

QString outlinedButtonStyle(const QWidget*) {
    const auto& theme = currentTheme();
    const auto& s = theme.scheme;
    const QString radius = QString::number(theme.cornerRadius);
    return QStringLiteral("QAbstractButton { background-color: %1; color: %2; border: 1px solid %3;"
                          " border-radius: %4px; padding: 6px 14px; }"
                          "QAbstractButton:hover { color: %5; }"
                          "QAbstractButton:pressed { color: %6; }"
                          "QAbstractButton:disabled { color: %7; border: 1px solid %8; }")
        .arg(rgba(s.surface, 1.0), rgba(s.onSurface, 1.0), rgba(s.outline, 1.0), radius,
             rgba(s.onSurface, 0.7), rgba(s.onSurface, 0.5), disabledLabel(s), disabledFrame(s));
}

void BorderStyle::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color);
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of its width would fall outside the rectangle. Moving
    // the path in by half the width keeps the whole line inside: width 1 moves each side by 0.5.
    const double inset = width / 2.0;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

BorderStyle menuTileBorder(const QWidget*) {
    return {0.0, 0.1, currentTheme().scheme.outline};
}

BorderStyle cardBorder(const QWidget*) {
    const auto& theme = currentTheme();
    return {theme.cornerRadius, 1.0, theme.accent()};
}

// A window 800 high and 25 percent give 200.0. Without a window the result is 0, so callers must
// cope with a zero size.
double percentOfScreenHeight(const QWidget* context, double percent) {
    const QWidget* window = windowOf(context);
    return window == nullptr ? 0.0 : window->height() * percent / 100.0;
}

double percentOfScreenWidth(const QWidget* context, double percent) {
    const QWidget* window = windowOf(context);
    return window == nullptr ? 0.0 : window->width() * percent / 100.0;
}

} // namespace hc
