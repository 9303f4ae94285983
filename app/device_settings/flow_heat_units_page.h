#pragma once
// The flow meters' units page: the display unit of each measured quantity, the dimension and the currency
// as drop-downs written at once, and the costs per unit of heat with their save button. While shown, it
// passes each new units state on to the temperature-inputs and alarm forms so that their units follow.
#include <QString>
#include <QStringList>
#include <QWidget>

class QObject;

namespace hc {

inline constexpr const char* kCostsPerUnitPattern = "^\\d{0,4}([.,]\\d{0,2})?$";

// The unit options of the row with that label (the flow rate's volume part under the flow-rate name, its
// time part under the flow-rate-denominator label); none for any other label.
QStringList flowHeatUnitOptions(const QObject* context, const QString& label);

class FlowHeatUnitsPage : public QWidget {
    Q_OBJECT
public:
    explicit FlowHeatUnitsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    void forward();
    QWidget* m_content = nullptr;
};

} // namespace hc
