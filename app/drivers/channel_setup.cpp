/*
 * Answers what a given channel of an instrument measures and how it is labelled.
 * selectChannelSetup turns the model's name into a device and takes the setup object from that
 * device's family entry; the caller then asks that object for a descriptor by channel number. Most
 * families just hand a list to TableChannelSetup, where the position in the list is the channel
 * number, while the thermometer, data logger and oil tester work out their own answer. A number
 * outside a table yields an unknown channel, the oil tester throws instead, and the thermometer
 * accepts whatever number it gets.
 */
#include "app/drivers/channel_setup.h"

#include <QRegularExpression>
#include <charconv>

#include "app/base/errors.h"
#include "app/drivers/driver_families.h"

namespace hc {

using T = ChannelType;

// The identifier wins over the number when both are present. An identifier that has no "CH<n>" in
// it gives an empty name; it does not fall back to the channel number.
ChannelDescriptor
ThermometerChannelSetup::channelDescriptor(int channelNumber, const DeviceModel&,
                                           const std::optional<std::string>& channelId) const {
    return {T::temperature, channelId ? channelNameFromId(*channelId) : std::to_string(channelNumber)};
}

ChannelDescriptor DataLoggerChannelSetup::channelDescriptor(int channelNumber, const DeviceModel& model,
                                                            const std::optional<std::string>&) const {
    // The position in these lists is the channel number minus one, so reordering an entry relabels
    // a channel. The seven and three entries match the number of values decodeDataLoggerValues
    // returns for the two sensor sets.
    static const std::vector<ChannelType> fullSet = {T::temperature,  T::humidity,      T::airPressure,
                                                     T::light,        T::accelerationX, T::accelerationY,
                                                     T::accelerationZ};
    static const std::vector<ChannelType> accelerationOnly = {T::accelerationX, T::accelerationY,
                                                              T::accelerationZ};
    const auto device = model.device();
    const std::vector<ChannelType>* table = nullptr;
    if (device == Device::norvellMoro6) {
        table = &fullSet;
    } else if (device == Device::norvellMoro8) {
        table = &accelerationOnly;
    }
    // A device other than the two models leaves the table null and ends here as well. For example,
    // channel 3 of the Moro 8 is accelerationZ, while channel 4 is unknown there but light on the
    // Moro 6.
    if (!table || channelNumber < 1 || channelNumber > static_cast<int>(table->size())) {
        return {T::unknown, ""};
    }
    return {(*table)[static_cast<std::size_t>(channelNumber - 1)], ""};
}

ChannelDescriptor TableChannelSetup::channelDescriptor(int channelNumber, const DeviceModel&,
                                                       const std::optional<std::string>&) const {
    // The test must come before the subtraction below: channel 0 would become -1 and wrap to a
    // huge index. An empty table rejects every number here.
    if (channelNumber < 1 || channelNumber > static_cast<int>(m_channels.size())) {
        return {T::unknown, ""};
    }
    return m_channels[static_cast<std::size_t>(channelNumber - 1)];
}

// Channels 4 and 5 are both temperatures, so the names "1" and "2" are what tells them apart.
FlowMeterChannelSetup::FlowMeterChannelSetup()
    : TableChannelSetup({{T::flowVelocity, ""},
                         {T::flowRate, ""},
                         {T::volume, ""},
                         {T::temperature, "1"},
                         {T::temperature, "2"},
                         {T::temperatureDifference, ""},
                         {T::power, ""},
                         {T::quantityOfHeat, ""},
                         {T::currency, ""},
                         {T::dimension, ""}}) {}

VibrationMeterChannelSetup::VibrationMeterChannelSetup()
    : TableChannelSetup({{T::accelerationX, ""}, {T::accelerationY, ""}, {T::speed, ""}, {T::distance, ""}}) {
}

ForceGaugeChannelSetup::ForceGaugeChannelSetup() : TableChannelSetup({{T::force, ""}}) {}

NuboChannelSetup::NuboChannelSetup() : TableChannelSetup({}) {}

PhMeterChannelSetup::PhMeterChannelSetup()
    : TableChannelSetup({{T::ph, ""}, {T::radox, ""}, {T::temperature, ""}}) {}

RadiationMeterChannelSetup::RadiationMeterChannelSetup()
    : TableChannelSetup({{T::radiation, ""}, {T::doseRadiation, ""}, {T::pulses, ""}}) {}

MoistureMeterChannelSetup::MoistureMeterChannelSetup()
    : TableChannelSetup({{T::moistureContent, ""},
                         {T::relativeHumidity, ""},
                         {T::temperature, ""},
                         {T::waterContent, ""}}) {}

ChannelDescriptor OilTesterChannelSetup::channelDescriptor(int channelNumber, const DeviceModel&,
                                                           const std::optional<std::string>&) const {
    if (channelNumber == 1) {
        return {T::temperature, "1"};
    }
    if (channelNumber == 2) {
        return {T::totalPolarMatter, "2"};
    }
    throw ArgumentError("Invalid channel number");
}

const ChannelSetup& selectChannelSetup(const DeviceModel& model) {
    // An unknown name and a family entry with a null setup both end in the same error. The result
    // refers to the family's own object, which the caller must not delete.
    const auto device = deviceFromName(model.name());
    const ChannelSetup* setup = device ? deviceFamily(*device).channelSetup : nullptr;
    if (!setup) {
        throw ArgumentError("Invalid device type");
    }
    return *setup;
}

std::string channelNameFromId(const std::string& channelId) {
    // The pattern is not anchored, so "CH" and its digits may stand anywhere in the identifier.
    static const QRegularExpression pattern(QStringLiteral("CH([0-9]+)"));
    const auto match = pattern.match(QString::fromStdString(channelId));
    if (!match.hasMatch()) {
        return "";
    }
    const std::string digits = match.captured(1).toStdString();
    std::int64_t number = 0;
    // A run of digits too large for 64 bits makes from_chars report an error, and the number then
    // counts as 0. So "CH0" gives "1", "CH11" gives "12", and an overlong number gives "1".
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        number = 0;
    }
    return std::to_string(number + 1);
}

} // namespace hc
