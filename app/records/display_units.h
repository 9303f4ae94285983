#pragma once
// Turns a value an ultrasonic flow meter delivers in its base unit (m³/s, m/s, m³, °C, W, J) into the
// unit of its channel. Units are matched exactly; a unit a converter does not know leaves the value as
// it is. Two-step factors are applied in their two steps, so results may differ from a single factor in
// the last bit.
#include <string>

#include "app/records/channel_model.h"

namespace hc {

// Dispatches on the channel's type; types without a conversion keep the value.
double convertToChannelUnit(double value, const ChannelModel& channel);

// From m³ and per second: the volume factor first, then the time factor.
double convertVolumeAndTime(double value, const std::string& volumeUnit, const std::string& timeUnit);
// From m/s.
double convertFlowVelocity(double value, const std::string& unit);
double convertTemperatureUnit(double value, const std::string& fromUnit, const std::string& toUnit);
// From W.
double convertPowerUnit(double value, const std::string& unit);
// From J.
double convertEnergyUnit(double value, const std::string& unit);

} // namespace hc
