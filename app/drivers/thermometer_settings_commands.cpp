// Thermometer channel settings (states and thermocouple types, offsets, alarm limits) and the
// instrument's temperature unit. The per-channel blocks run channel after channel: n bytes of one kind,
// then n of the next, then the floats.
#include <charconv>
#include <cmath>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/serial_driver.h"

namespace hc {
namespace {

// Idle wait and connect; the instrument stays connected.
constexpr CommandForm kChannelForm{true, true, false};
// The unit commands eject as well.
constexpr CommandForm kUnitForm{true, true, true};

constexpr FrameType kTypeChannelWrite{0x0D};
constexpr FrameType kTypeAlarmRead{0x0E};
constexpr FrameType kTypeUnitRead{0x06};

std::int64_t replySizeOf(const Bytes& request, std::int64_t extra) {
    return 2 * static_cast<std::int64_t>(request.size()) + extra;
}

void appendFloat(Bytes& out, double value) {
    const Bytes bytes = float32LEBytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// `count` floats from `offset`; none for each float the reply is too short to hold.
std::vector<std::optional<double>> floatRun(const Bytes& reply, std::size_t offset, std::size_t count) {
    std::vector<std::optional<double>> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(readFloat32LEIfPresent(reply, offset + 4 * i));
    }
    return values;
}

// A limit with two decimals, and as many more as the instrument's float holds, so that a limit written
// back as read is the same float.
std::string limitText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed).ptr;
    std::string shown(text, end);
    const auto point = shown.find('.');
    const std::size_t decimals = point == std::string::npos ? 0 : shown.size() - point - 1;
    if (point == std::string::npos) {
        shown += '.';
    }
    shown.append(decimals < 2 ? 2 - decimals : 0, '0');
    return shown;
}

} // namespace

QCoro::Task<std::vector<ChannelState>> SerialDriver::getChannelStatesAndTcTypes() {
    Bytes request = buildRequest(Commands::cmdGetChannelsStatusAndTcType, kTypeLiveRead);
    const std::int64_t replySize = replySizeOf(request, 2);
    auto exchanging =
        ownFrameCommand("getChannelStatesAndTcTypes", kChannelForm, std::move(request), replySize);
    const Bytes reply = co_await std::move(exchanging);
    // The instrument tells its channel count by the length of its reply.
    const std::size_t n = reply.size() / 2;
    logDebug("getChannelStatesAndTypes channelCount=" + std::to_string(n));
    std::vector<ChannelState> states;
    for (std::size_t i = 0; i < n; ++i) {
        const ChannelState state{reply[i] != 0, thermocoupleFromCode(reply[n + i])};
        logDebug("channel " + std::to_string(i + 1) + ": enabled " + (state.enabled ? "true" : "false") +
                 ", type " + textForm(state.type));
        states.push_back(state);
    }
    co_return states;
}

QCoro::Task<> SerialDriver::setChannelStatesAndTcTypes(std::vector<ChannelState> states) {
    Bytes request = buildRequest(Commands::cmdSetChannelsStatusAndTcType, kTypeChannelWrite);
    const std::int64_t replySize = replySizeOf(request, 0);
    for (const auto& state : states) {
        request.push_back(state.enabled ? 1 : 0);
    }
    for (const auto& state : states) {
        request.push_back(static_cast<std::uint8_t>(thermocoupleCode(state.type)));
    }
    auto exchanging =
        ownFrameCommand("setChannelStatesAndTcTypes", kChannelForm, std::move(request), replySize);
    co_await std::move(exchanging);
}

QCoro::Task<std::vector<ChannelOffset>> SerialDriver::getOffsetStatesAndValues() {
    const auto n = static_cast<std::size_t>(requireChannelCount());
    auto reading =
        plainCommand("getOffsetStatesAndValues", Commands::cmdGetOffsetStatesAndValues, kChannelForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // Without the whole block the offsets are not known: no list rather than zeros.
    if (!reply || reply->size() < n * 5) {
        co_return std::vector<ChannelOffset>{};
    }
    ByteReader states(*reply);
    const auto values = floatRun(*reply, n, n);
    std::vector<ChannelOffset> offsets;
    for (std::size_t i = 0; i < n; ++i) {
        offsets.push_back(ChannelOffset{states.u8() != 0, values[i].value()});
    }
    co_return offsets;
}

QCoro::Task<> SerialDriver::setOffsetStatesAndValues(std::vector<ChannelOffset> offsets) {
    Bytes data;
    for (const auto& offset : offsets) {
        data.push_back(offset.state ? 1 : 0);
    }
    for (const auto& offset : offsets) {
        appendFloat(data, offset.value);
    }
    auto writing = plainWrite("setOffsetStatesAndValues", Commands::cmdSetOffsetStatesAndValues, kChannelForm,
                              std::vector<int>(data.begin(), data.end()));
    co_await std::move(writing);
}

QCoro::Task<std::vector<AlarmLimits>> SerialDriver::getAlarmStatesAndValues() {
    const auto n = static_cast<std::size_t>(requireChannelCount());
    Bytes request = buildRequest(Commands::cmdGetAlarmStatesAndValues, kTypeAlarmRead);
    const std::int64_t replySize = replySizeOf(request, 2);
    auto exchanging = ownFrameCommand("getAlarmStatesAndValues", kChannelForm, std::move(request), replySize);
    const Bytes reply = co_await std::move(exchanging);
    ByteReader states(reply);
    // A limit the reply is too short to hold is not known: its text stays empty.
    const auto upper = floatRun(reply, 2 * n, n);
    const auto lower = floatRun(reply, 6 * n, n);
    std::vector<AlarmLimits> limits(n);
    for (std::size_t i = 0; i < n; ++i) {
        limits[i].upperLimitEnabled = states.u8() != 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        limits[i].lowerLimitEnabled = states.u8() != 0;
        limits[i].upperLimitValue = upper[i] ? limitText(*upper[i]) : std::string();
        limits[i].lowerLimitValue = lower[i] ? limitText(*lower[i]) : std::string();
    }
    co_return limits;
}

QCoro::Task<> SerialDriver::setAlarmStatesAndValues(std::vector<AlarmLimits> limits) {
    // Every text is read before the instrument is touched: a bad one leaves nothing half written.
    std::vector<double> upper;
    std::vector<double> lower;
    for (const auto& limit : limits) {
        upper.push_back(parseLimitText(limit.upperLimitValue));
        lower.push_back(parseLimitText(limit.lowerLimitValue));
    }
    Bytes request = buildRequest(Commands::cmdSetAlarmStatesAndValues, kTypeChannelWrite);
    const std::int64_t replySize = replySizeOf(request, 0);
    for (const auto& limit : limits) {
        request.push_back(limit.upperLimitEnabled ? 1 : 0);
    }
    for (const auto& limit : limits) {
        request.push_back(limit.lowerLimitEnabled ? 1 : 0);
    }
    for (double value : upper) {
        appendFloat(request, value);
    }
    for (double value : lower) {
        appendFloat(request, value);
    }
    auto exchanging = ownFrameCommand("setAlarmStatesAndValues", kChannelForm, std::move(request), replySize);
    co_await std::move(exchanging);
}

QCoro::Task<std::string> SerialDriver::getTemperatureUnit() {
    Bytes request = buildRequest(Commands::cmdReadUnits, kTypeUnitRead);
    const std::int64_t replySize = replySizeOf(request, 2);
    auto exchanging = ownFrameCommand("getTemperatureUnit", kUnitForm, std::move(request), replySize);
    const Bytes reply = co_await std::move(exchanging);
    ByteReader reader(reply);
    co_return valuemaps::thermometer::temperatureUnit().decode(reader.u8());
}

QCoro::Task<> SerialDriver::setTemperatureUnits(std::string unit) {
    // Any other text would go out as code 0, degrees Celsius: refused before anything is sent.
    bool known = false;
    for (const auto& entry : valuemaps::thermometer::temperatureUnit().entries()) {
        known = known || entry.value == unit;
    }
    if (!known) {
        throw ArgumentError("setTemperatureUnits: the instrument has no unit " + unit);
    }
    // The unit's code is a payload byte the length field counts.
    Bytes request = buildRequest(Commands::cmdWriteUnits, kTypeCommand, 1);
    request.back() = static_cast<std::uint8_t>(valuemaps::thermometer::temperatureUnit().encode(unit));
    const std::int64_t replySize = replySizeOf(request, 0);
    auto exchanging = ownFrameCommand("setTemperatureUnits", kUnitForm, std::move(request), replySize);
    co_await std::move(exchanging);
}

} // namespace hc
