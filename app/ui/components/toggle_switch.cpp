#include "app/ui/components/toggle_switch.h"

#include <QPainter>

#include "app/ui/theme.h"

namespace hc {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const auto& scheme = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const double radius = track.height() / 2;
    QColor trackColor = isChecked() ? currentTheme().accent() : scheme.surface;
    QColor knobColor = isChecked() ? scheme.onPrimary : scheme.outline;
    if (!isEnabled()) {
        trackColor.setAlphaF(0.4);
        knobColor.setAlphaF(0.4);
    }
    painter.setPen(QPen(isChecked() ? trackColor : scheme.outline, 1.5));
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

} // namespace hc
