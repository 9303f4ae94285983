#pragma once
// The instrument settings a live or record channel keeps when it is created, read through the active
// connection service: a thermometer channel's state and alarm limits (limits in the channel's unit),
// the force gauge's gravity, and for every other family a fixed default without any exchange.
#include <QCoro/QCoroTask>
#include <string>
#include <utility>
#include <variant>

#include "app/drivers/force_gauge_types.h"
#include "app/drivers/thermometer_types.h"
#include "app/link/connection_service.h"

namespace hc {

// A channel's state with its alarm limits, or the force gauge's gravity.
using ChannelSettingsResult = std::variant<std::pair<ChannelState, AlarmLimits>, GravitySetting>;

// `channel` counts from 1; `unit` is the channel's unit text ("°C", "°F", "K", ...). A limit text that
// is not a number, or a channel beyond the instrument's lists, fails the read.
QCoro::Task<ChannelSettingsResult> readChannelSettings(DeviceModel device, int channel,
                                                       ConnectionService& service, std::string unit);

// A limit in °C converted to the unit: °F x 1.8 + 32, K + 273.15, any other unit unchanged.
double convertCelsiusLimit(double celsius, const std::string& unit);

} // namespace hc
