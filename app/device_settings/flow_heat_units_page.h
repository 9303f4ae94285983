#pragma once
// The flow meters' units page: the display unit of each measured quantity, the dimension and the currency
// as drop-downs written at once, and the costs per unit of heat with their save button. While shown, it
// passes each new units state on to the temperature-inputs and alarm forms so that their units follow.
// Built once per shape (the load's status, and whether the flow rate has a unit to split into its two
// lists); every other change is set on the built lists and field.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/base/process_status.h"
#include "app/device_settings/settings_page_parts.h"

class QObject;
class QPushButton;

namespace hc {

inline constexpr const char* kCostsPerUnitPattern = "^\\d{0,4}([.,]\\d{0,2})?$";

// The unit options of the row with that label (the flow rate's volume part under the flow-rate name, its
// time part under the flow-rate-denominator label); none for any other label.
QStringList flowHeatUnitOptions(const QObject* context, const QString& label);

class FlowHeatUnitsPage : public ShapedSettingsPage {
    Q_OBJECT
public:
    explicit FlowHeatUnitsPage(QWidget* parent = nullptr);

    struct Shape {
        ProcessStatus status = ProcessStatus::initial;
        bool flowRateUnread = false;
        bool operator==(const Shape&) const = default;
    };

private:
    bool sameShape() override;
    void build(QVBoxLayout* column) override;
    void refresh() override;
    void forward();
    Shape m_shape;
    bool m_form = false;
    // The unit lists in the order of the state's units after the flow rate; the flow rate's own lists
    // apart: the volume and the time part, or the one that shows it has no unit.
    std::vector<SelectionControl*> m_units;
    SelectionControl* m_rateVolume = nullptr;
    SelectionControl* m_rateTime = nullptr;
    SelectionControl* m_rateMissing = nullptr;
    CheckedField* m_costs = nullptr;
    QWidget* m_costsRow = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace hc
