#pragma once
// The common operations of the serial drivers on top of the protocol session: the cached
// identification with its common two-frame read, the common live read of the channel-count families,
// the bootloader jump, and the own-frame exchange the family reads share.
#include <optional>
#include <string>

#include "app/protocol/device_driver.h"
#include "app/protocol/device_model.h"
#include "app/protocol/device_protocol_session.h"

namespace hc {

// Frame type of the live reads and most record reads.
inline constexpr FrameType kTypeLiveRead{0xD0};

// Which optional steps a command operation takes around its exchange.
struct CommandForm {
    bool idleWait = true;
    bool connectStep = true;
    bool ejectStep = true;
};

class SerialDriver : public DeviceProtocolSession {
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

protected:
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

    DeviceInfo m_deviceInfo;

private:
    Device m_family;
};

// The common identification payload: three firmware numbers, ten serial-number digits, the name.
DeviceInfo decodeCommonDeviceInfo(const Bytes& payload);
// For each status byte the SampleError with that code; a byte without one fails.
std::vector<SampleError> sampleErrorsFromBytes(const Bytes& bytes);
// Milliseconds since the epoch, now.
std::int64_t currentTimestamp();

} // namespace hc
