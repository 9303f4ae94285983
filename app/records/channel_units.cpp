/*
 * Finds the unit text and instrument settings for each channel of a new list and builds live
 * channels from them. unitSource() turns the family, told by the setup's class, and the channel
 * type into a fixed text or a pending read; unitOf() carries that read out and appends any suffix.
 * createRecordChannels() takes the channel numbers one at a time, settling the unit first because
 * channelSettingsOf() needs it. Nothing is kept between calls, and the caller's service must
 * outlive the returned tasks.
 */
#include "app/records/channel_units.h"

#include "app/base/errors.h"
#include "app/link/connection_service_channel_settings.h"
#include "app/link/serial_connection_service.h"

namespace hc {

namespace {

// The pointer form of the cast gives null for another kind of service, so the failure is
// NotImplementedError instead of std::bad_cast.
SerialConnectionService& serialService(ConnectionService& service) {
    auto* serial = dynamic_cast<SerialConnectionService*>(&service);
    if (serial == nullptr) {
        throw NotImplementedError();
    }
    return *serial;
}

// Also true for classes derived from Setup, so the order of the tests in unitSource() would matter
// if one family's setup derived from another's.
template <class Setup> bool is(const ChannelSetup& setup) {
    return dynamic_cast<const Setup*>(&setup) != nullptr;
}

// Where a channel's unit comes from: a fixed text, or a read followed by the text.
struct UnitSource {
    std::string text;
    // At most one of the two operations is set; with both null the text is the whole unit. The
    // helpers below fill the members by position, so their order must stay.
    QCoro::Task<std::string> (ConnectionService::*read)(DeviceModel) = nullptr;
    QCoro::Task<std::string> (SerialConnectionService::*serialRead)(DeviceModel) = nullptr;
};

UnitSource fixed(std::string text) {
    return {std::move(text)};
}
UnitSource read(QCoro::Task<std::string> (ConnectionService::*operation)(DeviceModel)) {
    return {{}, operation};
}
UnitSource serialRead(QCoro::Task<std::string> (SerialConnectionService::*operation)(DeviceModel),
                      std::string suffix = {}) {
    return {std::move(suffix), nullptr, operation};
}

UnitSource unitSource(const ChannelSetup& setup, ChannelType type) {
    using T = ChannelType;
    using S = SerialConnectionService;
    if (is<OilTesterChannelSetup>(setup)) {
        if (type == T::temperature) {
            return fixed("°C");
        }
        if (type == T::totalPolarMatter) {
            return fixed("%TPM");
        }
        // The other families give an unexpected type a placeholder text. Here it throws, and since
        // unitOf() is a coroutine the error surfaces when its task is awaited.
        throw ArgumentError("Channel type invalid");
    }
    if (is<ForceGaugeChannelSetup>(setup)) {
        return type == T::force ? serialRead(&S::getWeightUnit) : fixed("");
    }
    if (is<PhMeterChannelSetup>(setup)) {
        switch (type) {
        case T::ph:
            return fixed("pH");
        case T::radox:
            return fixed("mV");
        case T::temperature:
            return read(&ConnectionService::temperatureUnits);
        default:
            return fixed("");
        }
    }
    if (is<RadiationMeterChannelSetup>(setup)) {
        switch (type) {
        case T::radiation:
            // Both radiation types share one read and differ only in the suffix: if the instrument
            // answers "mSv", radiation becomes "mSv/h" and doseRadiation stays "mSv".
            return serialRead(&S::getRadiationUnit, "/h");
        case T::doseRadiation:
            return serialRead(&S::getRadiationUnit);
        case T::pulses:
            return serialRead(&S::getPulsesUnit);
        default:
            return fixed("");
        }
    }
    if (is<ThermometerChannelSetup>(setup)) {
        return read(&ConnectionService::temperatureUnits);
    }
    if (is<FlowMeterChannelSetup>(setup)) {
        switch (type) {
        case T::flowRate:
            return serialRead(&S::unitFlowRate);
        case T::flowVelocity:
            return serialRead(&S::unitFlowVelocity);
        case T::volume:
            return serialRead(&S::unitVolume);
        case T::temperature:
        case T::temperatureDifference:
            // Temperatures go through the base service, so unlike the other reads of this family
            // they do not need a serial connection.
            return read(&ConnectionService::temperatureUnits);
        case T::power:
            return serialRead(&S::unitPower);
        case T::quantityOfHeat:
            return serialRead(&S::unitQuantityOfHeat);
        default:
            return fixed("");
        }
    }
    if (is<DataLoggerChannelSetup>(setup)) {
        switch (type) {
        case T::temperature:
            return fixed("°C");
        case T::humidity:
            return fixed("%");
        case T::airPressure:
            return fixed("mBar");
        case T::light:
            return fixed("Lux");
        case T::accelerationX:
        case T::accelerationY:
        case T::accelerationZ:
            return fixed("g");
        default:
            return fixed("N/A");
        }
    }
    if (is<VibrationMeterChannelSetup>(setup)) {
        switch (type) {
        case T::accelerationX:
        case T::accelerationY:
            // The data logger gives "g" for these same channel types, which is why the family has
            // to be settled before the type.
            return fixed("m/s²");
        case T::speed:
            return fixed("mm/s");
        case T::distance:
            return fixed("µm");
        default:
            return fixed("N/A");
        }
    }
    if (is<MoistureMeterChannelSetup>(setup)) {
        switch (type) {
        case T::temperature:
            return read(&ConnectionService::temperatureUnits);
        case T::moistureContent:
        case T::waterContent:
            return read(&ConnectionService::moistureUnit);
        case T::relativeHumidity:
            return fixed("%");
        default:
            return fixed("");
        }
    }
    // The Nubo family: what its channels measure is not known, so they carry no unit.
    return fixed("");
}

} // namespace

QCoro::Task<std::string> unitOf(const ChannelSetup& setup, DeviceModel device, ChannelDescriptor channel,
                                ConnectionService& service) {
    const UnitSource source = unitSource(setup, channel.type);
    // A fixed unit is returned without touching the service, so it works over any kind of
    // connection.
    if (source.read == nullptr && source.serialRead == nullptr) {
        co_return source.text;
    }
    // For a serial read the cast comes first, so an unsuitable service fails before any request is
    // started.
    auto reading = source.read != nullptr ? (service.*source.read)(std::move(device))
                                          : (serialService(service).*source.serialRead)(std::move(device));
    const std::string unit = co_await std::move(reading);
    co_return unit + source.text;
}

QCoro::Task<ChannelSettingsObject> channelSettingsOf(DeviceModel device, int channelNumber,
                                                     ConnectionService& service, std::string unit) {
    auto reading = readChannelSettings(device, channelNumber, service, unit);
    const ChannelSettingsResult result = co_await std::move(reading);
    if (const auto* gravity = std::get_if<GravitySetting>(&result)) {
        co_return ChannelSettingsObject(*gravity);
    }
    // Whatever is not a gravity has to be this pair; std::get throws std::bad_variant_access for
    // any other alternative.
    const auto& [state, alarms] = std::get<std::pair<ChannelState, AlarmLimits>>(result);
    co_return ChannelSettingsObject(ChannelSettings{state, alarms});
}

QCoro::Task<std::vector<ChannelModel>> createRecordChannels(const ChannelSetup& setup, DeviceModel device,
                                                            ConnectionService& service, int count,
                                                            std::optional<std::vector<std::string>> units,
                                                            std::optional<std::vector<std::string>> infos) {
    // Checked before the first read, so a refused count costs no traffic. The message names the
    // first number past the limit, not the count: 20 channels give "Channel number 13 has no
    // colour".
    if (count > kMaxChannels) {
        throw RangeError("Channel number " + std::to_string(kMaxChannels + 1) + " has no colour");
    }
    // Maps a channel number from 1 to a list index from 0. With two entries, number 2 takes index
    // 1 and number 3 throws; entries beyond the count are ignored.
    const auto entry = [](const std::vector<std::string>& list, int number, const char* what) {
        if (static_cast<std::size_t>(number) > list.size()) {
            throw RangeError(std::string("No ") + what + " for channel " + std::to_string(number));
        }
        return list[static_cast<std::size_t>(number - 1)];
    };
    std::vector<ChannelModel> channels;
    // Each channel is finished before the next begins, so requests for different channels do not
    // overlap and the list is in number order. A failure drops the channels built so far, and a
    // count of zero gives an empty list.
    for (int number = 1; number <= count; ++number) {
        std::optional<std::string> info;
        if (infos) {
            info = entry(*infos, number, "channel info");
        }
        const ChannelDescriptor descriptor = setup.channelDescriptor(number, device, info);
        std::string unit;
        // A given list replaces the unit reads altogether. An empty list still counts as given and
        // fails at channel 1.
        if (units) {
            unit = entry(*units, number, "unit");
        } else {
            auto resolving = unitOf(setup, device, descriptor, service);
            unit = co_await std::move(resolving);
        }
        auto reading = channelSettingsOf(device, number, service, unit);
        ChannelSettingsObject settings = co_await std::move(reading);
        channels.push_back(ChannelModel::live(unit, number, {}, descriptor, std::move(settings)));
    }
    co_return channels;
}

} // namespace hc
