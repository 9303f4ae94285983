#pragma once
// The serial protocol session, base of every serial instrument driver: frames requests from the family's
// command table, exchanges them through its own transport, checks the three reply kinds (two-frame,
// data-logger packet, vibration meter) and holds the instrument's one-transaction-at-a-time lock.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/enum_names.h"
#include "app/base/errors.h"
#include "app/base/outcome.h"
#include "app/protocol/command_table.h"
#include "app/protocol/device_driver.h"
#include "app/protocol/serial_transport.h"

namespace hc {

// A failed reply check, or an error code the instrument reported: "Invalid argument(s): " + message.
class ProtocolException : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The reply an exchange waits for: a two-frame reply, a data-logger packet, or a plain count of bytes.
HC_ENUM(ReplyKind, twoFrame, packet, none)

// What one exchange waits for: at least `size` bytes and, for a two-frame or packet reply, also the length
// the reply itself declares. Record lists and record data are read until the line falls silent and are
// bounded by the transport's byte cap only; every other reply is bounded in time as well.
struct ExpectedReply {
    ReplyKind kind = ReplyKind::none;
    std::int64_t size = 0;
    bool recordDownload = false;
};

// The request type byte (offset 3).
struct FrameType {
    std::uint8_t value = 0x00;
};

// Type bytes that the core sets.
inline constexpr FrameType kTypeCommand{0x07};
inline constexpr FrameType kTypeConnect{0xC0};
inline constexpr FrameType kTypeEject{0xE0};

class DeviceProtocolSession : public DeviceDriver {
public:
    static constexpr Millis kIdlePoll{10};
    static constexpr int kIdleLimitMs = 5000;
    static constexpr Millis kEjectRetryDelay{1000};

    // Holds a started transaction and ends it when it goes out of scope, on every path, failures
    // included. Constructing it starts the transaction (a held lock throws and arms nothing). Where an
    // operation needs the lock free before a later step (its eject), the transaction lives in a block.
    class Transaction {
    public:
        Transaction(DeviceProtocolSession& session, std::string name);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        DeviceProtocolSession& m_session;
        std::string m_name;
    };

    DeviceProtocolSession(std::string portName, CommandTable commandTable);
    ~DeviceProtocolSession() override;
    DeviceProtocolSession(const DeviceProtocolSession&) = delete;
    DeviceProtocolSession& operator=(const DeviceProtocolSession&) = delete;

    SerialTransport& transport() { return *m_transport; }
    const CommandTable& commandTable() const { return m_commandTable; }
    bool transactionActive() const override { return m_transactionActive; }
    const std::string& transactionName() const { return m_transactionName; }
    bool connected() const override { return m_connected; }
    std::int64_t expectedReplySize() const { return m_expectedReplySize; }
    ReplyKind expectedReplyKind() const { return m_expectedReplyKind; }

    // The request frame for a command with `payloadSize` zero bytes reserved after the code; the type
    // byte is 0x00 unless given.
    Bytes buildRequest(Commands command, std::optional<int> payloadSize = std::nullopt,
                       FrameType frameType = {}) const;
    Bytes buildRequest(Commands command, FrameType frameType,
                       std::optional<int> payloadSize = std::nullopt) const {
        return buildRequest(command, payloadSize, frameType);
    }

    // The one way a request goes out: sets what the reply must be (kept in `expectedReplySize` for the
    // length of this exchange only), posts the request with `isReplyComplete` and returns every byte
    // received. A failure of the link (the port cannot be opened, the line hangs up) clears `connected`
    // and is passed on.
    QCoro::Task<Bytes> exchange(Bytes request, ExpectedReply expected);

    // Sends a command (type 0x07) with `data` appended (low 8 bits each, not counted by the length
    // field) and returns the checked reply data; none when anything failed (logged).
    QCoro::Task<std::optional<Bytes>> sendCommand(Commands command,
                                                  std::optional<std::vector<int>> data = std::nullopt,
                                                  std::optional<int> extraReplyBytes = std::nullopt);
    // The same exchange, keeping what failed: the checked reply data, none when the instrument stayed
    // silent, or the failure of the exchange or of its reply check. Failures are logged as by
    // `sendCommand`.
    QCoro::Task<Outcome<std::optional<Bytes>>>
    sendCommandOutcome(Commands command, std::optional<std::vector<int>> data = std::nullopt,
                       std::optional<int> extraReplyBytes = std::nullopt);
    // Exchanges a ready frame and checks it as a two-frame reply; none when anything failed (logged).
    QCoro::Task<std::optional<Bytes>> transact(Bytes request, ExpectedReply expected);
    // As `transact`, keeping what failed as `sendCommandOutcome` does.
    QCoro::Task<Outcome<std::optional<Bytes>>> transactOutcome(Bytes request, ExpectedReply expected);

    // Whether the bytes received make the reply the running exchange waits for.
    bool isReplyComplete(const Bytes& received) const;
    static bool isReplyComplete(const Bytes& received, const ExpectedReply& expected);

    QCoro::Task<> waitUntilIdle();
    void _startTransaction(const std::string& name);
    void _endTransaction(const std::string& name);

    QCoro::Task<bool> connect() override;
    QCoro::Task<bool> eject() override;

    // Reply checks; every read is bounds-checked, so a short or malformed reply is a ProtocolException.
    static Bytes checkReply(const Bytes& reply, bool checkSize = true);
    static Bytes checkFirstFrame(const Bytes& reply);
    static std::uint32_t secondFrameLength(const Bytes& secondFrame);
    static Bytes checkPacketReply(const Bytes& reply, std::uint8_t packetId);
    static void checkPacketHeader(const Bytes& reply, std::uint8_t packetId);
    static std::uint8_t packetLength(const Bytes& reply);
    static Bytes checkVibrationReply(const Bytes& reply, const Bytes& request);

    // Whether a two-frame reply to a request of that length has arrived whole: at least twice the
    // request, and the second frame as long as it declares.
    static bool isTwoFrameReplyComplete(const Bytes& received, std::size_t requestLength);

    // The instrument's error texts by code.
    static std::string twoFrameErrorText(std::uint8_t code);
    static std::string packetErrorText(std::uint8_t status);
    static std::string vibrationErrorText(std::uint8_t code);

protected:
    // The connection steps with a family's own frames. A family whose connect reply proves nothing marks
    // itself connected without one (`anyReplyConnects`).
    QCoro::Task<bool> connectWith(Commands command, bool anyReplyConnects);
    QCoro::Task<bool> ejectWith(Commands command);

    std::unique_ptr<SerialTransport> m_transport;
    CommandTable m_commandTable;
    bool m_transactionActive = false;
    bool m_connected = false;
    std::string m_transactionName;
    std::int64_t m_expectedReplySize = 0;
    ReplyKind m_expectedReplyKind = ReplyKind::none;
    // Number of measuring channels, set by the drivers whose live read needs it.
    std::optional<int> m_channelCount;
};

// The label, a blank, and the bytes as two-digit lower-case hexadecimal numbers joined by ",".
std::string hexDump(std::span<const std::uint8_t> bytes, std::string_view label);
Bytes concatBytes(const std::vector<Bytes>& parts);
// The integer before the first "." of a firmware text; 0 when that is not an integer.
int firmwareMajorVersion(std::string_view firmware);

} // namespace hc
