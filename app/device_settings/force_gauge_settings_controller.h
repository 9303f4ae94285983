#pragma once
// The force gauges' measuring options, units and alarm: read from the instrument when their pages are
// chosen, shown with the area in the chosen area unit (the instrument keeps square centimetres) and the
// limits in the force unit; direction, alarm mode and both units are written when chosen, the options
// and the limits by their pages' save buttons.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/drivers/setting_types.h"
#include "app/protocol/device_model.h"

namespace hc {

class ConnectionServiceHolder;

// The area table: the shown value from the instrument's square centimetres and back, and its decimals
// ("m²" and "ft²" convert, "cm²" and any other text keep the number; two decimals for "cm²", else four).
double shownAreaFrom(const std::string& areaUnit, double squareCentimetres);
double squareCentimetresFrom(const std::string& areaUnit, double shown);
int areaDecimals(const std::string& areaUnit);
// The shown text of an area in square centimetres: the unit's decimals, and more where the value needs
// them (up to kExtraAreaDecimals), so 12.5 cm² shows as 0.00125 m².
inline constexpr int kExtraAreaDecimals = 4;
std::string shownAreaText(const std::string& areaUnit, double squareCentimetres);
// The area field's text with the instrument's value behind it.
EditableTextModel areaModel(const std::string& areaUnit, double squareCentimetres);
// A limit shows as many decimals as it needs in the force unit, up to these.
inline constexpr int kMaxLimitDecimals = 6;

// A mass in the unit u: "t", "lb", "N", "kN", "g" and "kPa" (through the area in square centimetres)
// convert with the gravity rounded to four decimals; kilograms, "Pa" and the torque units keep it.
double forceFromKilograms(const std::string& unit, double kilograms, double areaSquareCentimetres,
                          double gravity);
// A shown limit taken from one force unit to another along the driver's path through the base unit of
// the gauge's generation (with the gravity), so that the value shown after a unit change is the one the
// gauge gives at the next read; units the driver keeps as they are (torques, pressures) keep the number.
// Refused (StateError) where the path needs a gravity the gauge did not give, or gives no finite number.
double convertForceLimit(const std::string& from, const std::string& to, double value, double gravity,
                         bool firstGeneration);

// The choices of the force unit's group: newtons, torques, or masses (also for pressures and unknowns).
std::vector<std::string> forceUnitChoices(const std::string& forceUnit);
const std::vector<std::string>& areaUnitChoices();
// The alarm-mode keys in the order the page offers them.
const std::vector<std::string>& forceAlarmModeKeys();
// Tension and compression by their catalog names.
std::map<MeasuringDirection, QString> measuringDirectionDisplayNames(const QObject* context);

struct ForceGaugeSettingsState {
    std::optional<DeviceModel> device;
    ProcessStatus alarmStatus = ProcessStatus::loading;
    // The texts the fields edit in place; models compare by identity.
    EditableTextModel upperLimitText = std::make_shared<EditableText>();
    EditableTextModel lowerLimitText = std::make_shared<EditableText>();
    std::string alarmModeName;
    bool alarmSaved = false;
    ProcessStatus optionsStatus = ProcessStatus::loading;
    std::string directionName;
    EditableTextModel areaText = std::make_shared<EditableText>();
    EditableTextModel gravityText = std::make_shared<EditableText>();
    EditableTextModel zerosThresholdText = std::make_shared<EditableText>();
    bool optionsSaved = false;
    ProcessStatus unitsStatus = ProcessStatus::loading;
    // "N", "kg", "lbft", ... or "N/A".
    std::string forceUnit;
    // "m²", "cm²", "ft²" or "N/A".
    std::string areaUnit;

    auto fields() const {
        return tieFields(*this, device, alarmStatus, upperLimitText, lowerLimitText, alarmModeName,
                         alarmSaved, optionsStatus, directionName, areaText, gravityText, zerosThresholdText,
                         optionsSaved, unitsStatus, forceUnit, areaUnit);
    }
    bool operator==(const ForceGaugeSettingsState&) const = default;
};

// The context maps the instrument's keys to shown names while that page is still shown.
struct ForceGaugeSettingsLoadRequested {
    QPointer<QWidget> context;
    DeviceModel device;
};
struct ForceAlarmModeChanged {
    QPointer<QWidget> context;
    std::string name;
};
// Which limits the page shows; a hidden one keeps the instrument's value.
struct ForceAlarmLimitsSaveRequested {
    bool upperLimit = true;
    bool lowerLimit = true;
};
// AlarmSettingsEdited (alarm_offset_settings_controller.h) marks an edit of a limit.
struct MeasuringDirectionChanged {
    std::string name;
    QPointer<QWidget> context;
};
struct MeasuringOptionsSaveRequested {};
struct MeasuringOptionsEdited {};
struct ForceUnitChanged {
    std::string unit;
};
struct AreaUnitChanged {
    std::string unit;
};

class ForceGaugeSettingsController : public StateController<ForceGaugeSettingsState> {
public:
    explicit ForceGaugeSettingsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

private:
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
