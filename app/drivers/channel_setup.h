#pragma once
// What each channel number of an instrument measures and what it is called, per family. One shared
// setup object per family for the life of the application.
#include <optional>
#include <string>

#include "app/protocol/channel.h"
#include "app/protocol/device_model.h"

namespace hc {

class ChannelSetup {
public:
    virtual ~ChannelSetup() = default;
    // Channel numbers start at 1. `channelId` is the instrument's own name of the channel, given only
    // when a record supplies one.
    virtual ChannelDescriptor
    channelDescriptor(int channelNumber, const DeviceModel& model,
                      const std::optional<std::string>& channelId = std::nullopt) const = 0;
};

// Every channel is a temperature, named by its number or by the instrument's "CH<n>" identifier.
class ThermometerChannelSetup : public ChannelSetup {
public:
    ChannelDescriptor
    channelDescriptor(int channelNumber, const DeviceModel& model,
                      const std::optional<std::string>& channelId = std::nullopt) const override;
};

// The table follows the data-logger model of the name: seven sensors or three accelerations.
class DataLoggerChannelSetup : public ChannelSetup {
public:
    ChannelDescriptor
    channelDescriptor(int channelNumber, const DeviceModel& model,
                      const std::optional<std::string>& channelId = std::nullopt) const override;
};

// A fixed table by channel number; unlisted numbers are `unknown`.
class TableChannelSetup : public ChannelSetup {
public:
    ChannelDescriptor
    channelDescriptor(int channelNumber, const DeviceModel& model,
                      const std::optional<std::string>& channelId = std::nullopt) const override;

protected:
    explicit TableChannelSetup(std::vector<ChannelDescriptor> channels) : m_channels(std::move(channels)) {}

private:
    std::vector<ChannelDescriptor> m_channels;
};

class FlowMeterChannelSetup : public TableChannelSetup {
public:
    FlowMeterChannelSetup();
};

class VibrationMeterChannelSetup : public TableChannelSetup {
public:
    VibrationMeterChannelSetup();
};

class ForceGaugeChannelSetup : public TableChannelSetup {
public:
    ForceGaugeChannelSetup();
};

// The family's channels are not known: every channel is `unknown`.
class NuboChannelSetup : public TableChannelSetup {
public:
    NuboChannelSetup();
};

class PhMeterChannelSetup : public TableChannelSetup {
public:
    PhMeterChannelSetup();
};

class RadiationMeterChannelSetup : public TableChannelSetup {
public:
    RadiationMeterChannelSetup();
};

class MoistureMeterChannelSetup : public TableChannelSetup {
public:
    MoistureMeterChannelSetup();
};

// Two channels only; any other number is an argument error "Invalid channel number".
class OilTesterChannelSetup : public ChannelSetup {
public:
    ChannelDescriptor
    channelDescriptor(int channelNumber, const DeviceModel& model,
                      const std::optional<std::string>& channelId = std::nullopt) const override;
};

// The family setup of the model's `Device`; an ArgumentError "Invalid device type" for a model without
// one (the family entries "Norvell-Riva" and "Norvell-Moro", the cable tester, unknown names).
const ChannelSetup& selectChannelSetup(const DeviceModel& model);

// The channel name from an instrument identifier: one more than the number after the first "CH";
// empty without a match.
std::string channelNameFromId(const std::string& channelId);

} // namespace hc
