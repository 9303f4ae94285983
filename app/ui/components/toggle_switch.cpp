/*
 * Paints a checkable button as a track with a knob, working out all geometry and colours anew from
 * the current size, state and theme at each paint. Clicking and toggling come from
 * QAbstractButton.
 */
#include "app/ui/components/toggle_switch.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/theme.h"

namespace hc {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Called from a constructor, sizeHint() resolves to this class's version, not to a subclass's
    // override.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const auto& scheme = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Track and knob scale with the switch, so a small switch still shows its knob.
    const double margin = std::max(1.0, height() * 0.1);
    const QRectF track = QRectF(rect()).adjusted(1, margin, -1, -margin);
    const double radius = track.height() / 2;
    const double inset = std::max(1.5, track.height() * 0.15);
    QColor trackColor = isChecked() ? currentTheme().accent() : scheme.surface;
    QColor knobColor = isChecked() ? scheme.onPrimary : scheme.outline;
    if (!isEnabled()) {
        trackColor.setAlphaF(0.4);
        knobColor.setAlphaF(0.4);
    }
    painter.setPen(QPen(isChecked() ? trackColor : scheme.outline, 1.5));
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    // At the default height of 22 the track is 17.6 high, the inset 2.64 and the knob 12.32 wide;
    // its left edge is at 3.64 when off and 24.04 when on.
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
}

} // namespace hc
