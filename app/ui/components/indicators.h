#pragma once
// Small markers: the edition's loading icon turning once a second while shown, and the radio-style
// selection dot of lists.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace hc {

class LoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LoadingIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isTurning() const;
    double angle() const { return m_angle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_turn;
    double m_angle = 0;
};

// A circle 16 across with a 1 wide border; when selected, a filled dot 9 across inside.
class SelectionDot : public QWidget {
    Q_OBJECT
public:
    explicit SelectionDot(bool selected, QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
};

} // namespace hc
