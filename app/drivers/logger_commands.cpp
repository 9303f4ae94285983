// The instrument's own data logger: start and stop times, intervals, modes, start, stop and status, with
// the shared command codes (the flow meter supplies its own). The instrument stays connected.
#include "app/drivers/driver_decoding.h"
#include "app/drivers/serial_driver.h"

namespace hc {
namespace {

namespace logger = valuemaps::logger;

// Idle wait and connect, no eject.
constexpr CommandForm kLoggerForm{true, true, false};
// The six bytes of a date-time a time read waits for beyond the status byte.
constexpr int kTimeReplyBytes = 6;

// Splits the interval into four bytes, lowest first, and adds four zero bytes, so the command
// carries eight data bytes. 3600 is 0x0E10 and becomes 16, 14, 0, 0, then the four zeros. The
// unsigned copy keeps the top byte within 0 to 255 for a negative value: -1 gives 255 four times.
std::vector<int> intervalData(int value) {
    const auto raw = static_cast<std::uint32_t>(value);
    return {static_cast<int>(raw & 0xFF),
            static_cast<int>((raw >> 8) & 0xFF),
            static_cast<int>((raw >> 16) & 0xFF),
            static_cast<int>(raw >> 24),
            0,
            0,
            0,
            0};
}

// One data byte, taken from the same map that readLoggerMode searches, so a written and a read
// mode share their codes.
std::vector<int> modeData(DataLoggerMode mode) {
    return {logger::commonMode().encode(mode)};
}

} // namespace

// The set is built on the first call and lives until the program ends, so the reference stays
// valid. The methods below fetch their codes here instead of naming them, which lets a driver with
// other codes reuse them.
const LoggerCommands& SerialDriver::loggerCommands() const {
    using C = Commands;
    // Values are matched to fields by position, so their order must follow the struct. The closing
    // false is the silent-run flag: with it, a start or stop without an answer throws.
    static const LoggerCommands shared{C::cmdSetStartTime,        C::cmdGetStartTime,
                                       C::cmdSetStopTime,         C::cmdGetStopTime,
                                       C::cmdSetSamplingInterval, C::cmdGetSamplingInterval,
                                       C::cmdSetTimeInterval,     C::cmdGetTimeInterval,
                                       C::cmdSetStartMode,        C::cmdGetStartMode,
                                       C::cmdSetStopMode,         C::cmdGetStopMode,
                                       C::cmdStartDatalogger,     C::cmdStopDatalogger,
                                       C::cmdGetDataloggerStatus, false};
    return shared;
}

// Turns a missing reply into an exception, so the decoding helpers below can work on the bytes
// without a check of their own. The name is passed on as a copy because the error text needs it
// again after the wait.
QCoro::Task<Bytes> SerialDriver::requiredRead(std::string name, Commands command, CommandForm form,
                                              std::optional<int> extraReplyBytes) {
    auto reading = plainCommand(name, command, form, std::nullopt, extraReplyBytes);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        throw AppException(name + ": Response is null");
    }
    co_return *reply;
}

// Unlike the other logger reads, this one states how many bytes must follow the status byte, then
// decodes the block that the time setters encode.
QCoro::Task<DateTime> SerialDriver::readLoggerTime(std::string name, Commands command) {
    auto reading = requiredRead(std::move(name), command, kLoggerForm, kTimeReplyBytes);
    const Bytes reply = co_await std::move(reading);
    co_return decodeDateTime2000(reply);
}

// Reverses the first four bytes of intervalData: 16, 14, 0, 0 gives 3600. A raw value above
// 2147483647 comes out negative.
QCoro::Task<int> SerialDriver::readLoggerInterval(std::string name, Commands command) {
    auto reading = requiredRead(std::move(name), command, kLoggerForm);
    const Bytes reply = co_await std::move(reading);
    ByteReader reader(reply);
    co_return static_cast<int>(reader.u32le());
}

// An unknown code throws instead of falling back to a default, so a caller does not mistake it for
// a real mode.
QCoro::Task<DataLoggerMode> SerialDriver::readLoggerMode(std::string name, Commands command) {
    auto reading = requiredRead(std::move(name), command, kLoggerForm);
    const Bytes reply = co_await std::move(reading);
    ByteReader reader(reply);
    const int code = reader.u8();
    const std::optional<DataLoggerMode> mode = logger::commonMode().find(code);
    if (!mode) {
        throw StateError("No DataLoggerMode has the code " + std::to_string(code));
    }
    co_return *mode;
}

// Shared by status, start and stop, which each answer with a status byte. It calls plainCommand
// rather than requiredRead because silence may be an accepted outcome here.
QCoro::Task<DataLoggerStatus> SerialDriver::runLogger(std::string name, Commands command,
                                                      bool silenceGivesInvalid) {
    auto reading = plainCommand(name, command, kLoggerForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        // Silence becomes a status value only when the caller allows it; otherwise it throws with
        // the same text as requiredRead.
        if (silenceGivesInvalid) {
            co_return DataLoggerStatus::invalidValue;
        }
        throw AppException(name + ": Response is null");
    }
    ByteReader reader(*reply);
    co_return dataLoggerStatusFromByte(reader.u8());
}

// Not a coroutine itself: it hands on the helper's task, as the other getters here do.
QCoro::Task<DateTime> SerialDriver::getStartTime() {
    return readLoggerTime("getStartTime", loggerCommands().getStartTime);
}

QCoro::Task<> SerialDriver::setStartTime(DateTime value) {
    // A year the block cannot hold fails here, before anything is sent.
    const Bytes block = encodeDateTime2000(value);
    auto writing = plainWrite("setStartTime", loggerCommands().setStartTime, kLoggerForm,
                              std::vector<int>(block.begin(), block.end()));
    co_await std::move(writing);
}

QCoro::Task<DateTime> SerialDriver::getStopTime() {
    return readLoggerTime("getStopTime", loggerCommands().getStopTime);
}

QCoro::Task<> SerialDriver::setStopTime(DateTime value) {
    // Encoded ahead of the write, as in setStartTime, so a date that cannot be encoded stops
    // before the command goes out.
    const Bytes block = encodeDateTime2000(value);
    auto writing = plainWrite("setStopTime", loggerCommands().setStopTime, kLoggerForm,
                              std::vector<int>(block.begin(), block.end()));
    co_await std::move(writing);
}

QCoro::Task<int> SerialDriver::getSamplingInterval() {
    return readLoggerInterval("getSamplingInterval", loggerCommands().getSamplingInterval);
}

QCoro::Task<> SerialDriver::setSamplingInterval(int value) {
    auto writing = plainWrite("setSamplingInterval", loggerCommands().setSamplingInterval, kLoggerForm,
                              intervalData(value));
    co_await std::move(writing);
}

QCoro::Task<int> SerialDriver::getTimeInterval() {
    return readLoggerInterval("getTimeInterval", loggerCommands().getTimeInterval);
}

QCoro::Task<> SerialDriver::setTimeInterval(int value) {
    auto writing =
        plainWrite("setTimeInterval", loggerCommands().setTimeInterval, kLoggerForm, intervalData(value));
    co_await std::move(writing);
}

QCoro::Task<DataLoggerMode> SerialDriver::getStartMode() {
    return readLoggerMode("getStartMode", loggerCommands().getStartMode);
}

QCoro::Task<> SerialDriver::setStartMode(DataLoggerMode mode) {
    auto writing = plainWrite("setStartMode", loggerCommands().setStartMode, kLoggerForm, modeData(mode));
    co_await std::move(writing);
}

QCoro::Task<DataLoggerMode> SerialDriver::getStopMode() {
    return readLoggerMode("getStopMode", loggerCommands().getStopMode);
}

QCoro::Task<> SerialDriver::setStopMode(DataLoggerMode mode) {
    auto writing = plainWrite("setStopMode", loggerCommands().setStopMode, kLoggerForm, modeData(mode));
    co_await std::move(writing);
}

// Passes false whatever the command set says, so a silent status read throws even for a driver
// that accepts silence on start and stop.
QCoro::Task<DataLoggerStatus> SerialDriver::getDataLoggerStatus() {
    return runLogger("getDataLoggerStatus", loggerCommands().status, false);
}

// The flag comes from the same set as the code, so a driver that replaces the set also decides
// what silence means for a run command.
QCoro::Task<DataLoggerStatus> SerialDriver::startDataLogger() {
    return runLogger("startDataLogger", loggerCommands().start, loggerCommands().silentRunGivesInvalid);
}

QCoro::Task<DataLoggerStatus> SerialDriver::stopDataLogger() {
    return runLogger("stopDataLogger", loggerCommands().stop, loggerCommands().silentRunGivesInvalid);
}

} // namespace hc
