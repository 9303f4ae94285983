/*
 * Reads the settings a channel starts with, choosing the exchange by instrument model. For the two
 * thermometer models it awaits the channel states, then the alarm limits, picks the channel's
 * entries and converts the limits from °C to the requested unit. Two other models yield a gravity
 * setting through the serial service, and everything else gets a constant result.
 */
#include "app/link/connection_service_channel_settings.h"

#include <QString>

#include "app/base/errors.h"
#include "app/link/serial_connection_service.h"

namespace hc {

namespace {

double parseLimit(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok) {
        throw ArgumentError("Invalid alarm limit \"" + text + "\"");
    }
    return value;
}

std::string oneDecimal(double value) {
    return QString::number(value, 'f', 1).toStdString();
}

template <class T> const T& entryAt(const std::vector<T>& list, int channel, const char* what) {
    // The lower bound matters as much as the upper: channel 0 would pass the size test and then
    // index the list at -1.
    if (channel < 1 || static_cast<std::size_t>(channel) > list.size()) {
        throw RangeError(std::string("No ") + what + " for channel " + std::to_string(channel));
    }
    return list[static_cast<std::size_t>(channel - 1)];
}

} // namespace

double convertCelsiusLimit(double celsius, const std::string& unit) {
    if (unit == "°F") {
        return celsius * 1.8 + 32;
    }
    if (unit == "K") {
        return celsius + 273.15;
    }
    return celsius;
}

QCoro::Task<ChannelSettingsResult> readChannelSettings(DeviceModel device, int channel,
                                                       ConnectionService& service, std::string unit) {
    const std::optional<Device> model = device.device();
    // `model` may be empty; comparing an empty optional with a value gives false, so an
    // unrecognised device falls through to the default at the end.
    if (model == Device::norvellKado2 || model == Device::norvellKado9) {
        auto readingStates = service.getChannelStatesAndTcTypes(device);
        const std::vector<ChannelState> states = co_await std::move(readingStates);
        auto readingAlarms = service.getAlarmStatesAndValues(device);
        const std::vector<AlarmLimits> alarms = co_await std::move(readingAlarms);

        AlarmLimits limits = entryAt(alarms, channel, "alarm limits");
        // For example, "100" with unit °F becomes 212 and is stored as "212.0".
        limits.upperLimitValue = oneDecimal(convertCelsiusLimit(parseLimit(limits.upperLimitValue), unit));
        limits.lowerLimitValue = oneDecimal(convertCelsiusLimit(parseLimit(limits.lowerLimitValue), unit));
        // An empty state list is tolerated and gives this default, but a non-empty list that is
        // too short still throws in `entryAt`.
        const ChannelState state = states.empty() ? ChannelState{true, ThermometerCouple::K}
                                                  : entryAt(states, channel, "channel state");
        co_return ChannelSettingsResult(std::pair(state, limits));
    }
    if (model == Device::norvellBrioQ || model == Device::haldenCalder) {
        // `getGravityValue` is not part of the `ConnectionService` interface, so the concrete
        // serial type is needed.
        auto* serial = dynamic_cast<SerialConnectionService*>(&service);
        if (!serial) {
            throw NotImplementedError();
        }
        auto reading = serial->getGravityValue(device);
        const GravitySetting gravity = co_await std::move(reading);
        co_return ChannelSettingsResult(gravity);
    }
    co_return ChannelSettingsResult(
        std::pair(ChannelState{true, ThermometerCouple::K}, AlarmLimits{false, false, "0", "0"}));
}

} // namespace hc
