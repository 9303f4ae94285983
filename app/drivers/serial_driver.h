#pragma once
// The common operations of the serial drivers on top of the protocol session: the cached
// identification with its common two-frame read, the common live read of the channel-count families,
// the bootloader jump, the command-method pattern (its read, write and own-frame forms), and the
// general device settings and thermometer settings every serial family has.
#include <optional>
#include <string>
#include <string_view>

#include "app/base/outcome.h"
#include "app/drivers/driver_operations.h"
#include "app/drivers/record_decoding.h"
#include "app/drivers/value_maps.h"
#include "app/protocol/device_driver.h"
#include "app/protocol/device_model.h"
#include "app/protocol/device_protocol_session.h"

namespace hc {

// Frame type of the live reads and of the common record removal.
inline constexpr FrameType kTypeLiveRead{0xD0};
// Frame type of the record lists and record downloads.
inline constexpr FrameType kTypeRecords{0x02};

// Which optional steps a command operation takes around its exchange, and how its reply is logged.
struct CommandForm {
    bool idleWait = true;
    bool connectStep = true;
    bool ejectStep = true;
    // The label of the reply's hex dump (a literal: the form stays trivially destructible, which keeps
    // it safe inside a co_await expression); "<name>:" when empty.
    std::string_view replyLabel = {};
    // Whether a reply is logged as a hex dump (reads that log their decoded value instead turn it off).
    bool logReply = true;
};

// The command codes of an instrument's logger operations: the shared ones, or the flow meter's own.
struct LoggerCommands {
    Commands setStartTime, getStartTime, setStopTime, getStopTime;
    Commands setSamplingInterval, getSamplingInterval, setTimeInterval, getTimeInterval;
    Commands setStartMode, getStartMode, setStopMode, getStopMode;
    Commands start, stop, status;
    // A start or stop the instrument did not answer gives invalidValue instead of failing.
    bool silentRunGivesInvalid = false;
};

class SerialDriver : public DeviceProtocolSession,
                     public GeneralSettingsOperations,
                     public ThermometerOperations,
                     public DataLoggerOperations,
                     public RecordOperations {
public:
    // A driver of the family of `family` (its command table and channel counts come from the family
    // table); `channelCount` is the number of values the common live read takes.
    SerialDriver(std::string portName, Device family, std::optional<int> channelCount = std::nullopt);

    const DeviceInfo& deviceInfo() const { return m_deviceInfo; }
    // Number of float values the common live read takes; none for the families that leave it unset.
    std::optional<int> channelCount() const { return m_channelCount; }
    // The major version of the cached firmware text (0 when unreadable).
    int firmwareMajor() const { return firmwareMajorVersion(m_deviceInfo.firmware); }

    QCoro::Task<DeviceInfo> getDeviceInfo() override;
    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    QCoro::Task<> switchToDfu() override;
    // The family table's count for the model name.
    int channelCountForModel(const std::string& modelName) const override;

    // The command-method pattern with a plain command: optional idle wait, connect when not connected
    // (its result ignored), the transaction named `name`, `sendCommand`, the end of the transaction,
    // optional eject. A non-null reply is logged as "<name>:" hex dump. None when the instrument gave
    // no usable reply (already logged by the exchange); the family default is the caller's.
    QCoro::Task<std::optional<Bytes>> plainCommand(std::string name, Commands command, CommandForm form,
                                                   std::optional<std::vector<int>> data = std::nullopt,
                                                   std::optional<int> extraReplyBytes = std::nullopt);
    // The write form of the same pattern: a write must not pass for done when the instrument did not
    // take it. After the transaction has ended and the eject step was taken, a failed exchange fails
    // with its own failure (logged by the exchange), and a silent instrument with "<name>: Response is
    // null". The checked reply data otherwise.
    QCoro::Task<Bytes> plainWrite(std::string name, Commands command, CommandForm form,
                                  std::optional<std::vector<int>> data = std::nullopt,
                                  std::optional<int> extraReplyBytes = std::nullopt);
    // The pattern around a frame the operation builds itself (its own frame type or counted payload):
    // the exchange reads a two-frame reply of at least `replySize` bytes. Every failure (the exchange,
    // a silent instrument, the reply check) passes on as it is, after the transaction has ended and the
    // eject step was taken. The checked reply data, logged like a plain command's.
    QCoro::Task<Bytes> ownFrameCommand(std::string name, CommandForm form, Bytes request,
                                       std::int64_t replySize);

    // General device settings (every serial family; the data logger has its own clock).
    QCoro::Task<std::string> getDateTime() override;
    QCoro::Task<> setDateTime(DateTime value) override;
    QCoro::Task<std::string> getLanguage() override;
    QCoro::Task<> setLanguage(std::string language) override;
    QCoro::Task<std::optional<int>> readDisplayBrightness() override;
    QCoro::Task<> writeDisplayBrightness(int value) override;
    QCoro::Task<std::optional<int>> readScreensaverTimer() override;
    QCoro::Task<> writeScreensaverTimer(int minutes) override;
    QCoro::Task<std::optional<int>> readScreensaverBrightness() override;
    QCoro::Task<> writeScreensaverBrightness(int value) override;
    QCoro::Task<std::optional<int>> readAutoPowerOffTimer() override;
    QCoro::Task<> writeAutoPowerOffTimer(int minutes) override;
    QCoro::Task<std::string> getTimeFormat() override;
    QCoro::Task<> setTimeFormat(std::string format) override;
    QCoro::Task<std::string> getDateFormat() override;
    QCoro::Task<> setDateFormat(std::string format) override;
    QCoro::Task<std::string> getDecimalSeparator() override;
    QCoro::Task<> setDecimalSeparator(std::string separator) override;
    QCoro::Task<> resetDeviceSettings() override;

    // Thermometer channel settings over the driver's channel count, and the instrument's temperature
    // unit (some families have their own unit commands).
    QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes() override;
    QCoro::Task<> setChannelStatesAndTcTypes(std::vector<ChannelState> states) override;
    QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues() override;
    // Every limit text is read as a number before anything is sent.
    QCoro::Task<> setAlarmStatesAndValues(std::vector<AlarmLimits> limits) override;
    QCoro::Task<std::vector<ChannelOffset>> getOffsetStatesAndValues() override;
    QCoro::Task<> setOffsetStatesAndValues(std::vector<ChannelOffset> offsets) override;
    QCoro::Task<std::string> getTemperatureUnit() override;
    QCoro::Task<> setTemperatureUnits(std::string unit) override;

    // The instrument's own data logger (idle wait and connect, no eject), with the commands of
    // `loggerCommands`. Reads fail without a reply, on a reply too short and on a code without a mode or
    // status; writes fail when the instrument did not take them.
    QCoro::Task<DateTime> getStartTime() override;
    QCoro::Task<> setStartTime(DateTime value) override;
    QCoro::Task<DateTime> getStopTime() override;
    QCoro::Task<> setStopTime(DateTime value) override;
    QCoro::Task<int> getSamplingInterval() override;
    QCoro::Task<> setSamplingInterval(int value) override;
    QCoro::Task<int> getTimeInterval() override;
    QCoro::Task<> setTimeInterval(int value) override;
    // A mode without a code of the common map (limit) is sent as 0.
    QCoro::Task<DataLoggerMode> getStartMode() override;
    QCoro::Task<> setStartMode(DataLoggerMode mode) override;
    QCoro::Task<DataLoggerMode> getStopMode() override;
    QCoro::Task<> setStopMode(DataLoggerMode mode) override;
    QCoro::Task<DataLoggerStatus> getDataLoggerStatus() override;
    QCoro::Task<DataLoggerStatus> startDataLogger() override;
    QCoro::Task<DataLoggerStatus> stopDataLogger() override;

    // The records on the instrument: the common list (complete when its two frames are), downloads of
    // time-stamped groups of floats, removal by position, and clearing the whole memory (which fails when
    // the instrument did not answer). A record index that does not fit its one-byte field fails before
    // anything is sent.
    QCoro::Task<RecordList> getRecords() override;
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;
    QCoro::Task<> removeRecord(std::shared_ptr<Record> record) override;
    QCoro::Task<> deleteAllRecords() override;

protected:
    virtual const LoggerCommands& loggerCommands() const;
    // A request carrying the record's index as its one payload byte; an index outside 0 to 255 fails.
    Bytes recordRequest(Commands command, FrameType type, const Record& record) const;
    // Idle wait and connect of the form, then one exchange under the transaction `name`; what the
    // exchange gave or how it failed, once the transaction has ended (the eject step is the caller's).
    QCoro::Task<Outcome<Bytes>> recordExchange(std::string name, CommandForm form, Bytes request,
                                               ExpectedReply expected);
    // The download of fixed-size groups of `channels` floats (idle wait and connect; eject when asked):
    // an empty list without a reply.
    QCoro::Task<std::vector<RecordData>> downloadFixedGroups(std::shared_ptr<Record> record, int channels,
                                                             FixedGroupRule rule, bool ejectStep);
    // What a record download of `channels` channels reads: six bytes of time and four per value a point.
    static std::int64_t recordReplySize(const Record& record, int channels);
    // A plain-command read that must have a reply: "<name>: Response is null" otherwise.
    QCoro::Task<Bytes> requiredRead(std::string name, Commands command, CommandForm form,
                                    std::optional<int> extraReplyBytes = std::nullopt);

    // A one-byte setting read through a plain command: byte 0 of the reply (a reply without it is a
    // RangeError); none without a reply.
    QCoro::Task<std::optional<int>> readSettingByte(std::string name, Commands command, CommandForm form);
    // Byte 0 of the reply through the code map; the map's fallback for a code without an entry and
    // without a reply.
    template <class V>
    QCoro::Task<V> readMapped(std::string name, Commands command, CommandForm form,
                              const valuemaps::CodeMap<V>& map) {
        auto reading = readSettingByte(std::move(name), command, std::move(form));
        const std::optional<int> code = co_await std::move(reading);
        co_return code ? map.decode(*code) : map.fallback();
    }

    // A general timer's minutes: none without a reply or for a code the table lacks.
    QCoro::Task<std::optional<int>> readTimer(std::string name, Commands command,
                                              const valuemaps::CodeMap<int>& table);

    // The own-frame exchange of a two-frame read: the command with the given frame type, read until the
    // reply declared in its second frame has arrived (at least twice the request). The bytes received,
    // unchecked.
    QCoro::Task<Bytes> exchangeOwnFrame(Commands command, FrameType frameType);
    // The live reads' exchange: the reply is logged as "received" and checked. A failed exchange fails
    // with `failurePrefix` and the error, and so does a failed check when `prefixCheckFailures`; otherwise
    // the check's failure passes as it is.
    QCoro::Task<Bytes> exchangeLiveRead(Commands command,
                                        std::string failurePrefix = "Error getting measurement values: ",
                                        bool prefixCheckFailures = false);
    // A copy of the cached identification. Coroutines return this instead of the member itself, which
    // g++ 12 would move from (and so empty) in a co_return.
    DeviceInfo cachedDeviceInfo() const { return m_deviceInfo; }
    // Fails with "You must be connected" when not connected.
    void requireConnected() const;
    // The channel count; fails before anything is sent for a family that leaves it unset.
    int requireChannelCount() const;

    DeviceInfo m_deviceInfo;

private:
    // Idle wait and connect step of the form.
    QCoro::Task<> beforeCommand(CommandForm form);
    QCoro::Task<DateTime> readLoggerTime(std::string name, Commands command);
    QCoro::Task<int> readLoggerInterval(std::string name, Commands command);
    QCoro::Task<DataLoggerMode> readLoggerMode(std::string name, Commands command);
    QCoro::Task<DataLoggerStatus> runLogger(std::string name, Commands command, bool silenceGivesInvalid);
    QCoro::Task<Outcome<std::optional<Bytes>>> runPlainCommand(std::string name, Commands command,
                                                               CommandForm form,
                                                               std::optional<std::vector<int>> data,
                                                               std::optional<int> extraReplyBytes);

    Device m_family;
};

// The common identification payload: three firmware numbers, ten serial-number digits, the name.
DeviceInfo decodeCommonDeviceInfo(const Bytes& payload);
// For each status byte the SampleError with that code; a byte without one fails.
std::vector<SampleError> sampleErrorsFromBytes(const Bytes& bytes);
// Milliseconds since the epoch, now.
std::int64_t currentTimestamp();

} // namespace hc
