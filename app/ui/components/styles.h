#pragma once
// Shared looks: the button styles, the menu-tile and card borders, and sizes relative to the window.
#include <QColor>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

namespace hc {

// Style sheets for a QAbstractButton (`button->setStyleSheet(filledButtonStyle(button))`).
// Filled: the scheme's secondary colour (70 % while hovered, 50 % while pressed) in a frame of the
// on-surface colour at half strength, with a strong label; disabled, the primary-container colour with a
// border of that colour and a faded label. Every style shows a disabled button with a faded label and
// frame on the colour of the page (the accent one loses its fill), so it cannot pass for an active one.
QString filledButtonStyle(const QWidget* context);
// Outlined: a 1 wide border and the label in the accent colour (70 % hovered, 50 % pressed) on the
// scheme's on-primary colour; disabled, without the fill.
QString outlinedAccentButtonStyle(const QWidget* context);
// The confirmations' button: a solid border 1 wide and the label in the theme colour on white, 8 of
// inner space on every side.
QString stateButtonStyle(const QWidget* context);
// Outlined and muted: a 1 wide border in the scheme's outline colour and the label in the on-surface
// colour (70 % hovered, 50 % pressed) on the surface colour; the look of a button that waits for a choice.
QString outlinedButtonStyle(const QWidget* context);

// A border: corner radius, line width and colour.
struct BorderStyle {
    double radius = 0;
    double width = 0;
    QColor color;

    void paint(QPainter& painter, const QRectF& rect) const;
    bool operator==(const BorderStyle&) const = default;
};

// Square, a line 0.1 wide in the scheme's outline colour.
BorderStyle menuTileBorder(const QWidget* context);
// Rounded (radius 2.5), a line 1 wide in the accent colour.
BorderStyle cardBorder(const QWidget* context);

// Window height or width x percent / 100, in logical pixels (the context's window, else the application's
// navigator).
double percentOfScreenHeight(const QWidget* context, double percent);
double percentOfScreenWidth(const QWidget* context, double percent);

} // namespace hc
