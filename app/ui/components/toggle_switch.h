#pragma once
// An on/off switch: a rounded track with a round knob, the track in the accent colour while on and the
// knob at the right. A checkable button, so `toggled` reports each change the user makes.
#include <QAbstractButton>

namespace hc {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace hc
