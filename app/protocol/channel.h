#pragma once
// What a channel measures and how a channel is named, the status of one sampled value, and one polled
// sample of every channel of an instrument. Plain value types shared by the drivers, the live
// measurement and the stored documents.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/value.h"

namespace hc {

// The position of each value is stored with every saved channel: never reorder.
HC_ENUM(ChannelType, flowRate, flowVelocity, volume, temperature, temperatureDifference, power,
        quantityOfHeat, currency, dimension, led, humidity, airPressure, light, acceleration, accelerationX,
        accelerationY, accelerationZ, speed, distance, ph, radox, force, radiation, pulses, doseRadiation,
        moistureContent, waterContent, relativeHumidity, totalPolarMatter, unknown, noSensor)

// One channel of an instrument: what it measures and its distinguishing name (often empty).
struct ChannelDescriptor {
    ChannelType type = ChannelType::unknown;
    std::string name;

    auto fields() const { return tieFields(*this, name, type); }
    bool operator==(const ChannelDescriptor&) const = default;
    // "(" name ":" "ChannelType.<value>" ")".
    std::string textForm() const;
};

// The status of one sampled value; each value's code is what the instruments report (here equal to
// its position).
HC_ENUM(SampleError, ok, underVoltage, sensorDisconnected, outOfRange, unknown, sensorNotPresent)

int sampleErrorCode(SampleError error);
// The value whose code equals the given one, or none.
std::optional<SampleError> sampleErrorFromCode(std::int64_t code);

// One polled sample: a value per channel, the status of each value and when it was read.
struct MeasurementValues {
    std::vector<double> values;
    std::vector<SampleError> states;
    // Milliseconds since the epoch; 0 for samples parsed from Bluetooth notifications.
    std::int64_t timestamp = 0;

    auto fields() const { return tieFields(*this, values, states, timestamp); }
    bool operator==(const MeasurementValues&) const = default;
};

} // namespace hc
