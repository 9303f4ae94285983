#pragma once
// What a new channel of a recording or a downloaded record is labelled with and which instrument
// settings it keeps: the unit resolver of each instrument family (chosen by the family's channel setup;
// fixed texts or a unit read through the connection service), the channel's settings object, and the
// channel list built from both.
#include <QCoro/QCoroTask>
#include <optional>
#include <string>
#include <vector>

#include "app/drivers/channel_setup.h"
#include "app/link/connection_service.h"
#include "app/records/channel_model.h"

namespace hc {

// The channels a colour exists for; a channel number above it cannot be created.
inline constexpr int kMaxChannels = 12;

// The unit text of a channel. A read fails the resolver; the oil tester refuses channel types other
// than its two with ArgumentError "Channel type invalid". The Nubo family's channels have no known unit
// and get "". Reads a service other than the serial one does not offer fail with NotImplementedError.
QCoro::Task<std::string> unitOf(const ChannelSetup& setup, DeviceModel device, ChannelDescriptor channel,
                                ConnectionService& service);

// The settings object of channel `channelNumber` (from 1): the force gauge's gravity, a multi-channel
// thermometer's channel state and alarm limits in `unit`, or the enabled type-K default without limits.
QCoro::Task<ChannelSettingsObject> channelSettingsOf(DeviceModel device, int channelNumber,
                                                     ConnectionService& service, std::string unit);

// Live channels 1..count of the instrument, each coloured by its number, described by the setup (with
// the channel info text when infos are given), with the unit given or resolved, its settings and no
// data. Fails, without logging, for a model without a channel setup, a count above kMaxChannels, unit or
// info lists shorter than the count, or any failed read.
QCoro::Task<std::vector<ChannelModel>>
createRecordChannels(const ChannelSetup& setup, DeviceModel device, ConnectionService& service, int count,
                     std::optional<std::vector<std::string>> units = {},
                     std::optional<std::vector<std::string>> infos = {});

} // namespace hc
