#pragma once
// The common operations of the serial drivers on top of the protocol session: the cached
// identification with its common two-frame read, the common live read of the channel-count families,
// the bootloader jump, and the own-frame exchange the family reads share.
#include <optional>
#include <string>

#include "app/protocol/device_driver.h"
#include "app/protocol/device_protocol_session.h"

namespace hc {

// Frame type of the live reads and most record reads.
inline constexpr std::uint8_t kTypeLiveRead = 0xD0;

// Which optional steps a command operation takes around its exchange.
struct CommandForm {
    bool idleWait = true;
    bool connectStep = true;
    bool ejectStep = true;
};

class SerialDriver : public DeviceProtocolSession {
public:
    SerialDriver(std::string portName, CommandTable commandTable,
                 std::optional<int> channelCount = std::nullopt);

    const DeviceInfo& deviceInfo() const { return m_deviceInfo; }
    // Number of float values the common live read takes; none for the families that leave it unset.
    std::optional<int> channelCount() const { return m_channelCount; }
    // The major version of the cached firmware text (0 when unreadable).
    int firmwareMajor() const { return firmwareMajorVersion(m_deviceInfo.firmware); }

    QCoro::Task<DeviceInfo> getDeviceInfo() override;
    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    QCoro::Task<> switchToDfu() override;
    // The fixed channel count; families without one answer their own.
    int channelCountForModel(const std::string& modelName) const override;

    // The command-method pattern with a plain command: optional idle wait, connect when not connected
    // (its result ignored), the transaction named `name`, `sendCommand`, the end of the transaction,
    // optional eject. A non-null reply is logged as "<name>:" hex dump. None when the instrument gave
    // no usable reply (already logged by the exchange); the family default is the caller's.
    QCoro::Task<std::optional<Bytes>> plainCommand(std::string name, Commands command, CommandForm form,
                                                   std::optional<std::vector<int>> data = std::nullopt,
                                                   std::optional<int> extraReplyBytes = std::nullopt);

protected:
    // Builds the command with the given frame type and exchanges it until the two-frame reply is
    // complete; the bytes received, unchecked.
    QCoro::Task<Bytes> exchangeOwnFrame(Commands command, std::uint8_t frameType);
    // The live read's exchange inside the caller's open transaction: a failed exchange ends the
    // transaction and fails with "Error getting measurement values: ..."; the reply is logged and checked.
    QCoro::Task<Bytes> exchangeLiveRead(Transaction& transaction, Commands command);
    // A copy of the cached identification. Coroutines return this instead of the member itself, which
    // g++ 12 would move from (and so empty) in a co_return.
    DeviceInfo cachedDeviceInfo() const { return m_deviceInfo; }
    // Fails with "You must be connected" when not connected.
    void requireConnected() const;

    DeviceInfo m_deviceInfo;
};

// The common identification payload: three firmware numbers, ten serial-number digits, the name.
DeviceInfo decodeCommonDeviceInfo(const Bytes& payload);
// For each status byte the SampleError with that code; a byte without one fails.
std::vector<SampleError> sampleErrorsFromBytes(const Bytes& bytes);
// Milliseconds since the epoch, now.
std::int64_t currentTimestamp();

} // namespace hc
