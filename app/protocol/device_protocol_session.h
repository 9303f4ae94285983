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
#include "app/protocol/device_driver.h"
#include "app/protocol/command_table.h"
#include "app/protocol/serial_transport.h"

namespace hc {

// A failed reply check, or an error code the instrument reported: "Invalid argument(s): " + message.
class ProtocolException : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The reply an exchange expects, which decides when the bytes received make a complete reply.
HC_ENUM(ReplyKind, twoFrame, packet, none)

// Type bytes (request offset 3) that the core sets.
inline constexpr std::uint8_t kTypeCommand = 0x07;
inline constexpr std::uint8_t kTypeConnect = 0xC0;
inline constexpr std::uint8_t kTypeEject = 0xE0;

class DeviceProtocolSession : public DeviceDriver {
public:
    static constexpr Millis kIdlePoll{10};
    static constexpr int kIdleLimitMs = 5000;
    static constexpr Millis kEjectRetryDelay{1000};

    // Holds a started transaction and ends it when it goes out of scope, on every path, failures
    // included. Constructing it starts the transaction (a held lock throws and arms nothing).
    class Transaction {
    public:
        Transaction(DeviceProtocolSession& session, std::string name);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // Ends the transaction now; a failure of the end reaches the caller.
        void end();

    private:
        DeviceProtocolSession& m_session;
        std::string m_name;
        bool m_armed = false;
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

    // The request frame for a command, type byte 0x00, with `payloadSize` zero bytes reserved after the code.
    Bytes buildRequest(Commands command, std::optional<int> payloadSize = std::nullopt) const;

    // Sends a command (type 0x07) with `data` appended (low 8 bits each, not counted by the length
    // field) and returns the checked reply data; none when anything failed (logged).
    QCoro::Task<std::optional<Bytes>> sendCommand(Commands command,
                                                  std::optional<std::vector<int>> data = std::nullopt,
                                                  std::optional<int> extraReplyBytes = std::nullopt);
    // Exchanges a ready frame under the expected reply set before it, and checks it as a two-frame reply.
    QCoro::Task<std::optional<Bytes>> transact(Bytes request);

    // Sets what the next exchange waits for: at least `size` bytes and, for a two-frame or packet reply,
    // also the length the reply itself declares.
    void expectReply(std::int64_t size, ReplyKind kind);
    bool isReplyComplete(const Bytes& received) const;
    // `isReplyComplete` bound to this session, for `postRequest`.
    SerialTransport::CompletionTest replyCompletion() const;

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

    // Completion tests that do not depend on the expected size.
    static bool isTwoFrameReplyComplete(const Bytes& received, std::size_t requestLength);
    static SerialTransport::CompletionTest atLeastBytes(std::size_t count);

    // The instrument's error texts by code.
    static std::string twoFrameErrorText(std::uint8_t code);
    static std::string packetErrorText(std::uint8_t status);
    static std::string vibrationErrorText(std::uint8_t code);

protected:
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
// Six bytes: years since 1900, month, day, hour, minute, second, as local time.
QDateTime decodeDateTime1900(std::span<const std::uint8_t> bytes);

} // namespace hc
