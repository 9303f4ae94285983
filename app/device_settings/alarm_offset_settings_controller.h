#pragma once
// The multi-channel thermometers' channel, offset and alarm-limit settings: read from the instrument,
// shown with the alarm limits in the instrument's temperature unit (the instrument keeps them in degrees
// Celsius), and written back when a page saves; a chosen unit is written at once.
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/setting_types.h"
#include "app/drivers/thermometer_types.h"
#include "app/protocol/device_model.h"
#include "app/records/data_logger_conditions_controller.h"

namespace hc {

class ConnectionServiceHolder;

// The alarm-limit bounds of a unit, as texts.
struct LimitRange {
    std::string maximum;
    std::string minimum;

    auto fields() const { return tieFields(*this, maximum, minimum); }
    bool operator==(const LimitRange&) const = default;
};

// "°C" and any unit the instrument names otherwise: -200 to 1820; "°F" -328 to 3308; "K" 73.2 to 2093.1.
LimitRange limitRangeOf(const std::string& unit);
// Alarm limits only; offsets stay as they are. Units other than "°F" and "K" count as degrees Celsius.
double celsiusToUnit(double value, const std::string& unit);
double unitToCelsius(double value, const std::string& unit);
// Two decimals in fixed-point form; "NaN" for not-a-number.
std::string limitNumberText(double value);
// A typed number: every "," read as "."; FormatException "Invalid double: <text>" for anything else.
double typedNumber(const std::string& text);

struct AlarmOffsetSettingsState {
    std::optional<DeviceModel> device;
    ProcessStatus alarmStatus = ProcessStatus::loading;
    std::vector<ChannelState> channelStates;
    // Limit values in degrees Celsius, as the instrument keeps them.
    std::vector<AlarmLimits> alarmLimits;
    // The texts the fields edit in place, in the shown unit; models compare by identity.
    std::vector<EditableTextModel> upperLimitTexts;
    std::vector<EditableTextModel> lowerLimitTexts;
    std::vector<ChannelOffset> offsets;
    std::vector<EditableTextModel> offsetTexts;
    ProcessStatus temperatureStatus = ProcessStatus::loading;
    bool temperatureSaved = false;
    std::string unit;
    LimitRange limitRange;
    int selectedChannel = 0;
    bool alarmSaved = false;

    auto fields() const {
        return tieFields(*this, device, alarmStatus, channelStates, alarmLimits, upperLimitTexts,
                         lowerLimitTexts, offsets, offsetTexts, temperatureStatus, temperatureSaved, unit,
                         limitRange, selectedChannel, alarmSaved);
    }
    bool operator==(const AlarmOffsetSettingsState&) const = default;

    // The channel page's lists line up and hold the selected channel.
    bool channelsShowable() const;
    // The same for the alarm page's lists.
    bool alarmsShowable() const;
};

struct AlarmOffsetSettingsLoadRequested {
    DeviceModel device;
};
struct LowerLimitEnabledChanged {
    bool enabled = false;
};
struct UpperLimitEnabledChanged {
    bool enabled = false;
};
struct ChannelSelected {
    int index = 0;
};
struct AlarmSettingsSaveRequested {};
// Also the force gauge's alarm page edit.
struct AlarmSettingsEdited {};
struct TemperatureSettingsEdited {};
struct ChannelEnabledChanged {
    bool enabled = false;
};
struct OffsetEnabledChanged {
    bool enabled = false;
};
struct TemperatureSettingsSaveRequested {};
struct ThermocoupleTypeChanged {
    ThermometerCouple type = ThermometerCouple::B;
};
struct TemperatureUnitChanged {
    std::string unit;
};

class AlarmOffsetSettingsController : public StateController<AlarmOffsetSettingsState> {
public:
    explicit AlarmOffsetSettingsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

private:
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
