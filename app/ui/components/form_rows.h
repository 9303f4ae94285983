#pragma once
// Small form parts shared by the settings and data screens.
#include <QString>
#include <QToolButton>

namespace hc {

// The information icon; hovering or pressing it shows the explanation as a tooltip.
class InfoTooltipButton : public QToolButton {
    Q_OBJECT
public:
    explicit InfoTooltipButton(QString explanation, QWidget* parent = nullptr);

    const QString& explanation() const { return m_explanation; }

private:
    QString m_explanation;
};

} // namespace hc
