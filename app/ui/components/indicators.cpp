/*
 * Draws two small markers by hand. The loading indicator's animation runs from show to hide; each
 * step stores an angle and asks for a repaint, which draws the icon turned by it. The selection
 * dot repaints when its state really changes.
 */
#include "app/ui/components/indicators.h"

#include <QPainter>

#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {

LoadingIndicator::LoadingIndicator(QWidget* parent) : QWidget(parent) {
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(1000);
    // Repeats until stopped. 0 and 360 degrees look the same, so the restart does not show.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize LoadingIndicator::sizeHint() const {
    const QSize own = svgAssetSize(loadingIconAsset());
    // An asset without a usable size gives an empty widget, not an invalid size.
    return own.isEmpty() ? QSize(0, 0) : own;
}

bool LoadingIndicator::isTurning() const {
    return m_turn.state() == QAbstractAnimation::Running;
}

void LoadingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After a stop, the turn starts again from 0.
    m_turn.start();
}

void LoadingIndicator::hideEvent(QHideEvent* event) {
    m_turn.stop();
    QWidget::hideEvent(event);
}

void LoadingIndicator::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(loadingIconAsset(), (QSizeF(size()) * ratio).toSize());
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the centre, turns, and moves it back; without this the icon would swing
    // around its top left corner.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.translate(-width() / 2.0, -height() / 2.0);
    painter.drawImage(QPointF(0, 0), image);
}

SelectionDot::SelectionDot(bool selected, QWidget* parent) : QWidget(parent), m_selected(selected) {
    setFixedSize(sizeHint());
}

void SelectionDot::setSelected(bool selected) {
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

void SelectionDot::paintEvent(QPaintEvent*) {
    const auto& scheme = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(scheme.onPrimaryContainer, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1 wide line inside the widget: it covers 0 to 1 on the left
    // and 15 to 16 on the right.
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.primary);
        // Centred on 8, the dot reaches from 3.5 to 12.5.
        painter.drawEllipse(QRectF(8 - 4.5, 8 - 4.5, 9, 9));
    }
}

} // namespace hc
