/*
 * Builds request frames, sends them through the session's transport and checks what comes back. A
 * command passes through buildRequest, transactOutcome and exchange; while exchange waits, the
 * transport calls isReplyComplete, which reads the expectation stored in the session, and
 * checkReply then strips the framing or throws ProtocolException. Packet and vibration replies
 * have check functions of their own. Connecting and ejecting take the transaction lock for the
 * length of their exchange, whereas exchange and the send functions do not take it, so their
 * callers hold it themselves. The connected flag is set by connecting and cleared by ejecting or a
 * port failure.
 */
#include "app/protocol/device_protocol_session.h"

#include <charconv>

#include "app/base/log.h"
#include "app/base/scheduler.h"
#include "app/base/stack_trace.h"
#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {
namespace {

constexpr std::uint8_t kAck = 0xFF;
// Counts as an error mark only at offset 10 of a second frame that declares length 4; elsewhere
// 0xFE is ordinary data.
constexpr std::uint8_t kErrorMarker = 0xFE;
// The acknowledge byte is the last of these, at index 10; the second frame starts at index 11.
constexpr std::size_t kFirstFrameSize = 11;
// The last four of these bytes hold the declared length, which does not count the header: a
// declared 6 means 14 bytes in all.
constexpr std::size_t kSecondFrameHeader = 8;

// A reply too short for what the next read needs.
[[noreturn]] void tooShort(std::size_t size, std::size_t needed) {
    throw ProtocolException("Second frame contains " + std::to_string(size) + " bytes but " +
                            std::to_string(needed) + " expected.");
}

// Least significant byte first: 2C 01 00 00 gives 0x012C, 300. Each byte is widened to unsigned
// before its shift, since a plain byte would be promoted to signed int and shifted by 24 into the
// sign bit. There is no bounds check here, so the caller must know that four bytes follow the
// offset.
std::uint32_t u32le(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Copies the half-open range from `from` up to but not including `end`. Callers must ensure from
// <= end <= size; equal positions give an empty result.
Bytes tail(const Bytes& bytes, std::size_t from, std::size_t end) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string nowMillis() {
    return std::to_string(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

DeviceProtocolSession::Transaction::Transaction(DeviceProtocolSession& session, std::string name)
    : m_session(session), m_name(std::move(name)) {
    // If this throws, the object was never constructed and its destructor does not run, so a
    // failed attempt cannot release the lock of the current holder.
    m_session._startTransaction(m_name);
}

DeviceProtocolSession::Transaction::~Transaction() {
    // Destructors are noexcept by default, so an exception leaving this one would end the program,
    // even during the unwinding of another failure.
    try {
        m_session._endTransaction(m_name);
    } catch (...) {
        // Ending can only fail when the lock is no longer ours; nothing is left to release then.
    }
}

DeviceProtocolSession::DeviceProtocolSession(std::string portName, CommandTable commandTable)
    : m_transport(std::make_unique<SerialTransport>(std::move(portName))),
      m_commandTable(std::move(commandTable)) {}

DeviceProtocolSession::~DeviceProtocolSession() = default;

// Lays out four lead bytes with the type at offset 3, then the length, the command code and the
// zeroed payload. With a two-byte code, payload 3 and a wide length field, the length is 05 00 00
// 00 and the frame has 4 + 4 + 2 + 3 = 13 bytes.
Bytes DeviceProtocolSession::buildRequest(Commands command, std::optional<int> payloadSize,
                                          FrameType frameType) const {
    const auto resolved = resolveCommand(m_commandTable, command);
    const int payload = payloadSize.value_or(0);
    if (payload < 0) {
        // Rejected before the casts below, where a negative count would turn into a huge unsigned
        // one.
        throw ArgumentError("payloadSize must not be negative");
    }
    const auto length =
        static_cast<std::uint32_t>(resolved.code.size()) + static_cast<std::uint32_t>(payload);
    Bytes frame = {0xAA, 0xCC, 0x01, frameType.value};
    // Any width above 1 is written as four bytes, low byte first; otherwise a single byte carries
    // the low 8 bits of the length.
    if (resolved.lengthFieldWidth > 1) {
        for (int i = 0; i < 4; ++i) {
            frame.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        }
    } else {
        frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
    }
    frame.insert(frame.end(), resolved.code.begin(), resolved.code.end());
    frame.insert(frame.end(), static_cast<std::size_t>(payload), 0x00);
    return frame;
}

// The expectation is kept in session members, not per call, so exchanges on one session must not
// overlap: a second would overwrite what the first waits for, and whichever ended first would
// clear it. The completion callback captures this, so the session must outlive the exchange.
QCoro::Task<Bytes> DeviceProtocolSession::exchange(Bytes request, ExpectedReply expected) {
    if (!m_transport) {
        throw StateError("No transport");
    }
    // The expectation belongs to this exchange alone: cleared however it ends.
    struct Expectation {
        DeviceProtocolSession& session;
        Expectation(DeviceProtocolSession& s, const ExpectedReply& expected) : session(s) {
            session.m_expectedReplySize = expected.size;
            session.m_expectedReplyKind = expected.kind;
        }
        ~Expectation() {
            session.m_expectedReplySize = 0;
            session.m_expectedReplyKind = ReplyKind::none;
        }
    } expectation(*this, expected);
    // An empty limit lets a record download run for as long as it needs; other replies get the
    // transport's fixed limit.
    const std::optional<Millis> timeLimit =
        expected.recordDownload ? std::nullopt : std::optional(SerialTransport::kReplyTimeLimit);
    auto pending = m_transport->postRequest(
        std::move(request), [this](const Bytes& received) { return isReplyComplete(received); }, timeLimit);
    try {
        Bytes reply = co_await std::move(pending);
        co_return reply;
    } catch (const SerialPortError&) {
        // The port could not be opened or the line failed: whatever the instrument knew of this
        // connection is gone, so the next operation connects anew.
        m_connected = false;
        // Rethrown so the caller still sees the failure. Other exception types bypass this handler
        // and leave the connected flag as it was.
        throw;
    }
}

// Flattens the outcome: an empty result may mean silence or a failure. Callers that must tell them
// apart use sendCommandOutcome.
QCoro::Task<std::optional<Bytes>> DeviceProtocolSession::sendCommand(Commands command,
                                                                     std::optional<std::vector<int>> data,
                                                                     std::optional<int> extraReplyBytes) {
    auto exchanging = sendCommandOutcome(command, std::move(data), extraReplyBytes);
    const Outcome<std::optional<Bytes>> outcome = co_await std::move(exchanging);
    co_return outcome ? *outcome : std::nullopt;
}

QCoro::Task<Outcome<std::optional<Bytes>>>
DeviceProtocolSession::sendCommandOutcome(Commands command, std::optional<std::vector<int>> data,
                                          std::optional<int> extraReplyBytes) {
    Bytes frame = buildRequest(command, kTypeCommand);
    // Computed before the data is appended, so the minimum depends on the bare command frame only.
    // A 7-byte frame with no extra count given waits for at least 2 * 7 + 2 = 16 bytes; doing this
    // after the append would raise the minimum with every data byte.
    const ExpectedReply expected{ReplyKind::twoFrame,
                                 2 * static_cast<std::int64_t>(frame.size()) + extraReplyBytes.value_or(2)};
    if (data) {
        Bytes appended;
        for (int value : *data) {
            // Keeps the low 8 bits: 0x1FF and -1 both go out as 0xFF.
            appended.push_back(static_cast<std::uint8_t>(value & 0xFF));
        }
        frame = concatBytes({frame, appended});
    }
    auto exchanging = transactOutcome(std::move(frame), expected);
    co_return co_await std::move(exchanging);
}

QCoro::Task<std::optional<Bytes>> DeviceProtocolSession::transact(Bytes request, ExpectedReply expected) {
    auto exchanging = transactOutcome(std::move(request), expected);
    const Outcome<std::optional<Bytes>> outcome = co_await std::move(exchanging);
    co_return outcome ? *outcome : std::nullopt;
}

// awaitOutcome turns an exception from the exchange into a value, so a link failure and a rejected
// reply meet in the single handler below and are logged the same way.
QCoro::Task<Outcome<std::optional<Bytes>>> DeviceProtocolSession::transactOutcome(Bytes request,
                                                                                  ExpectedReply expected) {
    auto exchanging = awaitOutcome(exchange(std::move(request), expected));
    const Outcome<Bytes> received = co_await std::move(exchanging);
    std::optional<Bytes> data;
    std::exception_ptr failure;
    try {
        // Raises the stored failure if the exchange failed; otherwise the size check applies as
        // well. When either throws, data stays empty.
        data = checkReply(received.value(), true);
    } catch (...) {
        logError("Error sending request to device: " + describeCurrentException() + " \n " +
                 stackTraceText());
        // Silence is told apart from a failure: nothing came back, so there is nothing to hand on.
        if (!received || !received->empty()) {
            // Kept when the exchange itself failed or when bytes arrived but did not pass the
            // check. An empty reply also fails checkReply and is logged, yet ends as a successful
            // outcome holding no data.
            failure = std::current_exception();
        }
    }
    if (failure) {
        co_return Outcome<std::optional<Bytes>>::failed(failure);
    }
    co_return data;
}

bool DeviceProtocolSession::isReplyComplete(const Bytes& received) const {
    return isReplyComplete(received, ExpectedReply{m_expectedReplyKind, m_expectedReplySize});
}

bool DeviceProtocolSession::isReplyComplete(const Bytes& received, const ExpectedReply& expected) {
    // The minimum applies to every kind and is tested first; the declared length can only prolong
    // the wait.
    if (static_cast<std::int64_t>(received.size()) < expected.size) {
        return false;
    }
    switch (expected.kind) {
    case ReplyKind::none:
        // With no declared length to read, the byte count alone decides.
        return true;
    case ReplyKind::twoFrame:
        if (received.size() >= kFirstFrameSize && received[kFirstFrameSize - 1] != kAck) {
            return true; // malformed: nothing declared to wait for; the check reports it
        }
        // Request length 0 switches off that function's own minimum, since expected.size has
        // already been tested here.
        return isTwoFrameReplyComplete(received, 0);
    case ReplyKind::packet:
        // Byte 4 declares how many bytes follow it, so a value of 3 means 8 bytes in all. The test
        // for 5 bytes comes first so that byte 4 exists when it is read.
        return received.size() >= 5 && received.size() >= static_cast<std::size_t>(received[4]) + 5;
    }
    return true;
}

// Adds up the nominal 10 ms pauses rather than reading a clock, and gives up after the 501st, when
// the sum reaches 5010. It returns normally in both cases, so a caller must still expect
// _startTransaction to throw.
QCoro::Task<> DeviceProtocolSession::waitUntilIdle() {
    int waited = 0;
    while (m_transactionActive) {
        auto pause = Scheduler::instance().delay(kIdlePoll);
        co_await std::move(pause);
        waited += static_cast<int>(kIdlePoll.count());
        if (waited > kIdleLimitMs) {
            break;
        }
    }
}

// Not re-entrant: a second start throws even under the same name, and the holder's name is left
// untouched. Nothing is awaited between the test and the set, so coroutines sharing a thread
// cannot slip in between.
void DeviceProtocolSession::_startTransaction(const std::string& name) {
    if (m_transactionActive) {
        throw AppException("Transaction " + m_transactionName + " is active. " + name + " wants to start");
    }
    logDebug("_startTransaction " + name + " [" + nowMillis() + "]");
    m_transactionName = name;
    m_transactionActive = true;
}

void DeviceProtocolSession::_endTransaction(const std::string& name) {
    // The name must match the holder's, so one operation cannot end a transaction that another has
    // started.
    if (!m_transactionActive || m_transactionName != name) {
        throw AppException("transaction " + name + " is not active");
    }
    logDebug("_endTransaction " + name + " [" + nowMillis() + "]");
    m_transactionName.clear();
    m_transactionActive = false;
}

QCoro::Task<bool> DeviceProtocolSession::connect() {
    auto connecting = connectWith(Commands::cmdEstablishDeviceConnection, false);
    co_return co_await std::move(connecting);
}

QCoro::Task<bool> DeviceProtocolSession::eject() {
    auto ejecting = ejectWith(Commands::cmdEjectDevice);
    co_return co_await std::move(ejecting);
}

// An existing connection is reported before the lock is requested, so calling this while another
// transaction runs does not throw once connected. Exceptions from the exchange reach the caller
// after the lock has been released.
QCoro::Task<bool> DeviceProtocolSession::connectWith(Commands command, bool anyReplyConnects) {
    if (m_connected) {
        co_return true;
    }
    Transaction transaction(*this, "connect");
    Bytes frame = buildRequest(command, kTypeConnect);
    logDebug(hexDump(frame, "request"));
    // Worked out before the frame is moved into exchange, after which its size could no longer be
    // relied on. A 7-byte frame waits for 15 bytes.
    const ExpectedReply expected{ReplyKind::none, 2 * static_cast<std::int64_t>(frame.size()) + 1};
    auto pending = exchange(std::move(frame), expected);
    const Bytes reply = co_await std::move(pending);
    // A silent line leaves the session unconnected unless the caller accepts any outcome; even
    // then the exchange must have ended without an exception.
    if (anyReplyConnects || !reply.empty()) {
        logDebug(hexDump(reply, "connect received"));
        m_connected = true;
    }
    co_return m_connected;
}

// Returns true whenever it returns at all, even if the instrument never answered. The one failure
// passed on from taking the lock is that of the second attempt, which leaves the session marked as
// connected.
QCoro::Task<bool> DeviceProtocolSession::ejectWith(Commands command) {
    if (!m_connected) {
        co_return true;
    }
    // Optional because the first attempt may fail; the transaction cannot be copied, so it is
    // constructed in place.
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(*this, "eject");
    } catch (const AppException&) {
        // Another transaction holds the lock: give it a second, then try once more.
    }
    if (!transaction) {
        // The pause sits outside the handler because C++ does not allow co_await inside a catch
        // block.
        auto pause = Scheduler::instance().delay(kEjectRetryDelay);
        co_await std::move(pause);
        transaction.emplace(*this, "eject");
    }
    Bytes frame = buildRequest(command, kTypeEject);
    const ExpectedReply expected{ReplyKind::none, 2 * static_cast<std::int64_t>(frame.size()) + 2};
    try {
        auto pending = exchange(std::move(frame), expected);
        const Bytes reply = co_await std::move(pending);
        logDebug(hexDump(reply, "eject received"));
    } catch (const std::exception& e) {
        // Logged and not passed on, so that a dead line still leads to the disconnected state
        // below.
        logError("eject() " + describe(e));
    }
    m_connected = false;
    co_return true;
}

// Returns everything after the first 11 bytes, which is empty when the reply ends there;
// secondFrameLength then rejects it.
Bytes DeviceProtocolSession::checkFirstFrame(const Bytes& reply) {
    if (reply.size() < kFirstFrameSize) {
        throw ProtocolException("No bytes in <response>");
    }
    if (reply[kFirstFrameSize - 1] != kAck) {
        throw ProtocolException("First frame does not return ACK byte");
    }
    return tail(reply, kFirstFrameSize, reply.size());
}

std::uint32_t DeviceProtocolSession::secondFrameLength(const Bytes& secondFrame) {
    if (secondFrame.size() < kSecondFrameHeader) {
        tooShort(secondFrame.size(), kSecondFrameHeader);
    }
    return u32le(secondFrame, 4);
}

// Data starts at byte 10 of the second frame, byte 21 of the whole reply. A declared length of 6
// needs 8 + 6 = 14 bytes in the second frame and yields 4 bytes of data. Bytes received beyond the
// declared length are returned too.
Bytes DeviceProtocolSession::checkReply(const Bytes& reply, bool checkSize) {
    const Bytes second = checkFirstFrame(reply);
    // Held in 64 bits so that adding the header size to a declared length near 0xFFFFFFFF cannot
    // wrap to a small number and pass the size check.
    const std::uint64_t length = secondFrameLength(second);
    if (checkSize && second.size() < length + kSecondFrameHeader) {
        tooShort(second.size(), length + kSecondFrameHeader);
    }
    // An error reply has 8 + 4 = 12 bytes: the marker at byte 10 and the code at byte 11.
    if (length == 4 && second.size() > 10 && second[10] == kErrorMarker) {
        if (second.size() < 12) {
            // Matters when checkSize is false: the marker may then be the last byte received, with
            // no code after it.
            tooShort(second.size(), 12);
        }
        throw ProtocolException(twoFrameErrorText(second[11]));
    }
    if (second.size() < 10) {
        // A declared length of 0 or 1 passes the size check with only 8 or 9 bytes; without this
        // test the copy below would start past the end.
        tooShort(second.size(), 10);
    }
    return tail(second, 10, second.size());
}

void DeviceProtocolSession::checkPacketHeader(const Bytes& reply, std::uint8_t packetId) {
    // Seven bytes make offsets 5 and 6 readable, the latter for checkPacketReply, and keep back()
    // off an empty reply.
    if (reply.size() < 7) {
        throw ProtocolException("No bytes in <response>");
    }
    // No checksum is computed here; the last byte received has to be zero.
    if (reply.back() != 0) {
        throw ProtocolException("Packet CRC error");
    }
    // The reply carries the request's id with bit 0x40 set: a request 0x01 is answered by 0x41.
    if (reply[5] != (packetId | 0x40)) {
        throw ProtocolException("PacketID if the request does not match the PacketID of the response");
    }
}

std::uint8_t DeviceProtocolSession::packetLength(const Bytes& reply) {
    if (reply.size() < 5) {
        tooShort(reply.size(), 5);
    }
    return reply[4];
}

// With 6 in byte 4, the reply needs 11 bytes; byte 6 is the status, bytes 7 to 9 are the data and
// byte 10 is the trailer. The header check must come first, as it guarantees the bytes read here.
Bytes DeviceProtocolSession::checkPacketReply(const Bytes& reply, std::uint8_t packetId) {
    checkPacketHeader(reply, packetId);
    const std::size_t declared = static_cast<std::size_t>(packetLength(reply)) + 5;
    if (reply.size() < declared) {
        tooShort(reply.size(), declared);
    }
    if (reply[6] != 0) {
        throw ProtocolException(packetErrorText(reply[6]));
    }
    // Data run from byte 7 up to the trailer.
    if (reply.size() < 8) {
        // In a 7-byte reply the status byte is also the last byte, so the range below would run
        // backwards. Eight bytes give empty data.
        tooShort(reply.size(), 8);
    }
    return tail(reply, 7, reply.size() - 1);
}

// Ties the reply to its request through the command byte at offset 8, the same position in both.
// The result runs from byte 9 to the very end, final zero byte included, so a 12-byte reply yields
// 3 bytes.
Bytes DeviceProtocolSession::checkVibrationReply(const Bytes& reply, const Bytes& request) {
    if (reply.size() < 10) {
        throw ProtocolException("Inconsistent packet: " + std::to_string(reply.size()) +
                                " bytes but at least 10 bytes expected.");
    }
    if (reply.back() != 0) {
        throw ProtocolException("Packet CRC error");
    }
    // Guards the read of request[8]; a short request is the caller's mistake and is therefore not
    // reported as a ProtocolException.
    if (request.size() < 9) {
        throw ArgumentError("A vibration-meter request holds at least 9 bytes");
    }
    if (reply[8] != request[8]) {
        throw ProtocolException("Invalid packet response: command " + std::to_string(request[8]) +
                                " was sent but command " + std::to_string(reply[8]) +
                                " response was received.");
    }
    if (reply.size() == 10 && reply[9] != 0) {
        throw ProtocolException(vibrationErrorText(reply[9]));
    }
    return tail(reply, 9, reply.size());
}

// Reuses the checks that validate a finished reply, run on whatever has arrived so far. With a
// declared length of 6 the reply is whole at 11 + 8 + 6 = 25 bytes.
bool DeviceProtocolSession::isTwoFrameReplyComplete(const Bytes& received, std::size_t requestLength) {
    if (received.size() < 2 * requestLength) {
        return false;
    }
    try {
        const Bytes second = checkFirstFrame(received);
        const std::uint64_t length = secondFrameLength(second);
        return second.size() >= length + kSecondFrameHeader;
    } catch (const ProtocolException&) {
        // A failed check usually means that more bytes must come. A wrong acknowledge byte lands
        // here too and would never become complete, which is why isReplyComplete tests that byte
        // beforehand.
        return false;
    } catch (const RangeError&) {
        return false;
    } catch (...) {
        logDebug("Invalid error while waiting for data.");
        throw;
    }
}

// The three code tables overlap but disagree: 0x22 is a file limit here and a flash read error in
// packetErrorText. Use the table that belongs to the kind of reply being checked.
std::string DeviceProtocolSession::twoFrameErrorText(std::uint8_t code) {
    const std::string prefix = "Second frame returns error instead of valid data: ";
    switch (code) {
    case 0x01:
        return prefix + "General error";
    case 0x02:
        return prefix + "Block 0 invalid";
    case 0x03:
        return prefix + "Function code invalid";
    case 0x11:
        return prefix + "Device configuration invalid";
    case 0x21:
        return prefix + "Data logger is running";
    case 0x22:
        return prefix + "Input file exceeds max number";
    default:
        return prefix + "Unknown error";
    }
}

std::string DeviceProtocolSession::packetErrorText(std::uint8_t status) {
    switch (status) {
    case 0x11:
        return "PacketError: Receive Error Protocol";
    case 0x12:
        return "PacketError: Transmit Error Protocol";
    case 0x21:
        return "FlashError: Write Error Protocol";
    case 0x22:
        return "FlashError: Read Error Protocol";
    case 0x31:
        return "SystemError: Checksum Error";
    case 0x32:
        return "SystemError: Over Load Error";
    case 0x33:
        return "SystemError: Invalid Function Code Error";
    case 0x34:
        return "SystemError: Write Timeout Error";
    case 0x35:
        return "SystemError: Read Timeout Error";
    case 0x36:
        return "SystemError: Version Error";
    case 0x37:
        return "SystemError: Syntax Error";
    case 0x38:
        return "SystemError: Multiple Start Error";
    case 0x39:
        return "SystemError: Active Measurement Error";
    case 0x3A:
        return "SystemError: Invalid Reference Point Number";
    case 0x3B:
        return "SystemError: Sensor Board Error";
    case 0x41:
        return "SD-CardError: Write/Read Error Protocol";
    case 0x42:
        return "SD-CardError: File Open Error Protocol";
    case 0x43:
        return "SD-CardError: Read Directory Error Protocol";
    case 0x44:
        return "SD-CardError: File Delete Error Protocol";
    case 0x45:
        return "SD-CardError: SD-Card Not Present";
    case 0x46:
        return "SD-CardError: Filename Create Error";
    default:
        return "Unknown error";
    }
}

// Here 0x21 concerns the data logger, while packetErrorText reads the same number as a flash write
// error. Codes not listed give the default text, not an exception.
std::string DeviceProtocolSession::vibrationErrorText(std::uint8_t code) {
    switch (code) {
    case 0x01:
        return "GlobalError: Error";
    case 0x02:
        return "GlobalError: Block 0 invalid";
    case 0x03:
        return "GlobalError: Function code invalid";
    case 0x11:
        return "ManualModeError: Error";
    case 0x12:
        return "ManualModeError: Input folder invalid";
    case 0x13:
        return "ManualModeError: No measurements in input folder";
    case 0x14:
        return "ManualModeError: Input file index exceeds max number";
    case 0x21:
        return "DataLoggerError: Error";
    case 0x22:
        return "DataLoggerError: Input file index exceeds max number";
    case 0x31:
        return "RouteError: Error";
    case 0x32:
        return "RouteError: Input index invalid";
    case 0x33:
        return "RouteError: Item already exists";
    case 0x41:
        return "FFTError: Error";
    case 0x42:
        return "FFTError:  Input file index exceeds max number";
    case 0xFF:
        return "GlobalError: Request valid and in progress";
    default:
        return "Unknown error";
    }
}

std::string hexDump(std::span<const std::uint8_t> bytes, std::string_view label) {
    return std::string(label) + " " + hexList(bytes);
}

// Joins the parts in the order given; empty parts add nothing, and an empty list gives an empty
// result.
Bytes concatBytes(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Trims blanks, cuts at the first dot and parses what is left: " 2.10.3" gives 2, while "V2.1" and
// ".5" give 0. A genuine major version 0 cannot be told from unreadable text.
int firmwareMajorVersion(std::string_view firmware) {
    const auto first = firmware.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return 0;
    }
    const auto last = firmware.find_last_not_of(" \t\r\n");
    auto text = firmware.substr(first, last - first + 1);
    text = text.substr(0, text.find('.'));
    if (!text.empty() && text.front() == '+') {
        // std::from_chars accepts a leading minus but not a plus, so one plus is removed first.
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "2b" is refused and not read as 2. A number too large
    // for int sets the error and gives 0 as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

} // namespace hc
