// The protocol session over simulated ports: request framing byte for byte, every reply check and error
// text, completion under every chunking, and the transaction lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <variant>

#include "app/base/log.h"
#include "app/protocol/device_protocol_session.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::Delivery;
using test::FakeSerialPorts;
using test::InstrumentSimulator;
using Request = InstrumentSimulator::Request;

const std::string kPort = "/dev/ttyACM0";

// A data-logger-like table: one-byte codes, 1-byte length field.
CommandTable packetTable() {
    return CommandTable({{Commands::cmdGetFileList, {0x8E}}, {Commands::cmdDeviceInfoRead, {0x80}}}, 1);
}

// Replies built by hand from the wire description.
Bytes ackFrame() {
    // Eleven bytes, with the ACK byte 0xFF at index 10. The ten before it are arbitrary, since the
    // reply check accepts them as they are.
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF};
}
// Appends a second frame to the ACK frame: a ten-byte head with a little-endian length and the
// code 01 03, then the data. The length counts the two code bytes, so three data bytes need a
// declared 5, and the whole reply has 21 bytes plus the data. The declared length is not tied to
// the data given, which lets tests build replies that are cut short.
Bytes twoFrame(std::uint32_t declaredLength, const Bytes& afterCode) {
    Bytes reply = ackFrame();
    const Bytes head = {0xAA,
                        0xCC,
                        0x01,
                        0x07,
                        static_cast<std::uint8_t>(declaredLength),
                        static_cast<std::uint8_t>(declaredLength >> 8),
                        static_cast<std::uint8_t>(declaredLength >> 16),
                        static_cast<std::uint8_t>(declaredLength >> 24),
                        0x01,
                        0x03};
    reply.insert(reply.end(), head.begin(), head.end());
    reply.insert(reply.end(), afterCode.begin(), afterCode.end());
    return reply;
}

// Turns an exception into its described text, so that a test can compare the complete message. A
// call that does not throw yields "no failure", which then shows up in the failed comparison.
template <class F> std::string failureText(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return describe(e);
    }
    return "no failure";
}

class ProtocolSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ports = FakeSerialPorts::install();
        port = &ports->addPort(kPort);
        createLogFile(logDir.path());
    }
    // The log and the plugin registry are process-wide; without this the next test would inherit
    // the log file and the simulated ports.
    void TearDown() override {
        resetLogForTests();
        PluginRegistry::instance().clear();
    }
    std::string log() const { return test::readFile(logDir.path() / kLogFileName); }
    InstrumentSimulator& simulator() { return *port->simulator; }
    // Runs a task while virtual time moves on whenever the event loop is idle.
    template <class T> T run(QCoro::Task<T> task) { return test::runTask(std::move(task), time); }

    test::VirtualTime time;
    std::shared_ptr<FakeSerialPorts> ports;
    // Points into the object held by ports, so it is valid only as long as that object lives.
    FakeSerialPorts::Port* port = nullptr;
    test::TempDir logDir;
    // Members are built before SetUp runs, so this session exists before the simulated ports are
    // installed; constructing one must not open a port. Being last, it is also destroyed first,
    // ahead of the ports and the clock.
    DeviceProtocolSession session{kPort, SharedCommandTable::instance()};
};

TEST_F(ProtocolSessionTest, FramesSampleRequestsByteForByte) {
    const CommandTable cableTester({{Commands::cmdReadDeviceInfo, {0x05, 0x01}}}, 4);
    struct Case {
        // A reference, so the tables have to outlive the list of cases; the two local ones are
        // declared ahead of it for that reason.
        const CommandTable& table;
        Commands command;
        std::optional<int> payload;
        Bytes frame;
    };
    const CommandTable& shared = SharedCommandTable::instance();
    const CommandTable logger = packetTable();
    // The payload is a number of zero bytes, not a value. The length field holds the code bytes
    // plus that number: 2 + 4 = 6 in the shared table's four-byte field, 1 + 2 = 3 in the logger's
    // one-byte field. The fourth byte is the frame type, 00 unless the caller passes one.
    const std::vector<Case> cases = {
        {shared,
         Commands::cmdReadDeviceInfo,
         std::nullopt,
         {0xAA, 0xCC, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x03}},
        {shared,
         Commands::cmdReadDeviceInfo,
         4,
         {0xAA, 0xCC, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x03, 0, 0, 0, 0}},
        {shared,
         Commands::cmdWriteInnerPipeDiameter,
         std::nullopt,
         {0xAA, 0xCC, 0x01, 0x00, 0x02, 0, 0, 0, 0x05, 0x00}},
        {logger, Commands::cmdGetFileList, std::nullopt, {0xAA, 0xCC, 0x01, 0x00, 0x01, 0x8E}},
        {logger, Commands::cmdGetFileList, 2, {0xAA, 0xCC, 0x01, 0x00, 0x03, 0x8E, 0x00, 0x00}},
        // Only the shared table knows it: shared code and a 4-byte length field, whatever the family's width.
        {logger,
         Commands::cmdReadDateTime,
         std::nullopt,
         {0xAA, 0xCC, 0x01, 0x00, 0x02, 0, 0, 0, 0x01, 0x0A}},
        {cableTester,
         Commands::cmdReadDeviceInfo,
         std::nullopt,
         {0xAA, 0xCC, 0x01, 0x00, 0x02, 0, 0, 0, 0x05, 0x01}},
        {cableTester,
         Commands::cmdReadSerialNumber,
         std::nullopt,
         {0xAA, 0xCC, 0x01, 0x00, 0x02, 0, 0, 0, 0x01, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textForm(c.command));
        DeviceProtocolSession framer(kPort, c.table);
        EXPECT_EQ(framer.buildRequest(c.command, c.payload), c.frame);
    }
    DeviceProtocolSession logging(kPort, logger);
    EXPECT_EQ(failureText([&] { logging.buildRequest(Commands::cmdGetFile); }),
              "Exception: Cannot find Commands.cmdGetFile in supported classes");
}

TEST_F(ProtocolSessionTest, SendCommandAppendsUncountedDataAndExpectsTwiceTheFrame) {
    simulator().answerData({0x01, 0x03}, {0x11, 0x22, 0x33});
    std::vector<std::int64_t> expectedSizes;
    // The expectation is read at the moment of writing, because it is back to 0 once the exchange
    // has ended.
    port->onWrite = [&](const Bytes&) { expectedSizes.push_back(session.expectedReplySize()); };
    // Each integer is cut to its low byte, so 260 (0x104) is sent as 04. The length field stays at
    // 2 although three bytes follow the code.
    const auto data = run(session.sendCommand(Commands::cmdReadDeviceInfo, std::vector<int>{1, 2, 260}));
    EXPECT_EQ(port->written.at(0),
              (Bytes{0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x03, 0x01, 0x02, 0x04}));
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, (Bytes{0x11, 0x22, 0x33}));

    simulator().answerData({0x01, 0x03}, Bytes(8, 0x44)); // 29 bytes, as long as it declares
    EXPECT_EQ(run(session.sendCommand(Commands::cmdReadDeviceInfo, std::nullopt, 7)), Bytes(8, 0x44));
    // 22 is twice the ten-byte frame plus 2, and 27 is twice the frame plus the 7 passed as third
    // argument. The three appended bytes do not enter the calculation.
    EXPECT_EQ(expectedSizes, (std::vector<std::int64_t>{22, 27}));
    EXPECT_EQ(session.expectedReplySize(), 0) << "no expectation outlives its exchange";
}

TEST_F(ProtocolSessionTest, TwoFrameReplyChecks) {
    struct Case {
        std::string name;
        Bytes reply;
        bool checkSize;
        std::variant<Bytes, std::string> result;
    };
    const std::string prefix = "Invalid argument(s): ";
    // The checks run in a fixed order: total size, ACK byte, then the size of the second frame,
    // which must be 8 plus the declared length. With 6 declared and two data bytes it has 12 of 14
    // bytes. Without the size check the declared length is ignored, but the ten-byte head is still
    // required. A declared length of 4 alone is no error; the first data byte must also be FE, and
    // then the error code has to be present even when sizes are not checked.
    const std::vector<Case> cases = {
        {"valid", twoFrame(5, {0x11, 0x22, 0x33}), true, Bytes{0x11, 0x22, 0x33}},
        {"ten bytes", Bytes(10, 0xFF), true, prefix + "No bytes in <response>"},
        {"no ack",
         [] {
             auto r = twoFrame(2, {});
             r[10] = 0x00;
             return r;
         }(),
         true, prefix + "First frame does not return ACK byte"},
        {"ack only", ackFrame(), true, prefix + "Second frame contains 0 bytes but 8 expected."},
        {"short second frame", twoFrame(6, {0xAB, 0xCD}), true,
         prefix + "Second frame contains 12 bytes but 14 expected."},
        {"short, unchecked", twoFrame(6, {0xAB, 0xCD}), false, Bytes{0xAB, 0xCD}},
        {"header only, unchecked",
         [] {
             auto r = twoFrame(2, {});
             r.resize(11 + 9);
             return r;
         }(),
         false, prefix + "Second frame contains 9 bytes but 10 expected."},
        {"L = 4 without error marker", twoFrame(4, {0x00, 0x21}), true, Bytes{0x00, 0x21}},
        {"error marker without code",
         [] {
             auto r = twoFrame(4, {0xFE});
             return r;
         }(),
         false, prefix + "Second frame contains 11 bytes but 12 expected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::holds_alternative<Bytes>(c.result)) {
            EXPECT_EQ(DeviceProtocolSession::checkReply(c.reply, c.checkSize), std::get<Bytes>(c.result));
        } else {
            EXPECT_EQ(failureText([&] { DeviceProtocolSession::checkReply(c.reply, c.checkSize); }),
                      std::get<std::string>(c.result));
        }
    }
    // The messages read like argument errors, but the type thrown is ProtocolException.
    EXPECT_THROW(DeviceProtocolSession::checkReply(ackFrame()), ProtocolException);
}

// An error reply declares length 4: two code bytes, the marker FE and the error code. The last
// row, 7F, is a code without a text of its own and gets the general one.
TEST_F(ProtocolSessionTest, TwoFrameErrorCodesAndTheirTexts) {
    const std::vector<std::pair<std::uint8_t, std::string>> codes = {
        {0x01, "General error"},          {0x02, "Block 0 invalid"},
        {0x03, "Function code invalid"},  {0x11, "Device configuration invalid"},
        {0x21, "Data logger is running"}, {0x22, "Input file exceeds max number"},
        {0x7F, "Unknown error"},
    };
    for (const auto& [code, text] : codes) {
        // The init-capture copies the structured binding, since not every compiler lets a lambda
        // capture one by name.
        EXPECT_EQ(failureText([&, code = code] {
                      DeviceProtocolSession::checkReply(twoFrame(4, {0xFE, code}));
                  }),
                  "Invalid argument(s): Second frame returns error instead of valid data: " + text);
    }
}

TEST_F(ProtocolSessionTest, PacketReplyChecksAndStatusTexts) {
    // The length byte counts the id, the status, the data and the trailer, so two data bytes make
    // 5 and the whole packet has 5 + 5 = 10 bytes. Length and trailer are free parameters so that
    // the cases below can contradict the data.
    const auto packet = [](std::uint8_t length, std::uint8_t id, std::uint8_t status, Bytes data,
                           std::uint8_t trailer) {
        Bytes reply = {0xAA, 0xCC, 0x01, 0x02, length, id, status};
        reply.insert(reply.end(), data.begin(), data.end());
        reply.push_back(trailer);
        return reply;
    };
    const std::string prefix = "Invalid argument(s): ";
    // The reply's id lies 0x40 above the code of the request: C0 answers 80, and CE answers 8E.
    EXPECT_EQ(DeviceProtocolSession::checkPacketReply(packet(5, 0xC0, 0, {1, 2}, 0), 0x80), (Bytes{1, 2}));
    // Six bytes are too few to read at all. A declared 7 asks for 12 bytes where 10 arrived. A
    // declared 2 would ask for 7, yet 8 are demanded, so there is a minimum that does not depend
    // on the length byte.
    const std::vector<std::pair<Bytes, std::string>> failures = {
        {{0xAA, 0xCC, 0x01, 0x02, 0x01, 0xC0}, "No bytes in <response>"},
        // The trailer is looked at before the packet id.
        {packet(5, 0x00, 0, {1, 2}, 0x01), "Packet CRC error"},
        {packet(5, 0xC0, 0, {1, 2}, 0),
         "PacketID if the request does not match the PacketID of the response"},
        {packet(7, 0xCE, 0, {1, 2}, 0), "Second frame contains 10 bytes but 12 expected."},
        {{0xAA, 0xCC, 0x01, 0x02, 0x02, 0xCE, 0x00}, "Second frame contains 7 bytes but 8 expected."},
    };
    for (const auto& [reply, text] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureText([&reply = reply] { DeviceProtocolSession::checkPacketReply(reply, 0x8E); }),
                  prefix + text);
    }
    const std::vector<std::pair<std::uint8_t, std::string>> statuses = {
        {0x11, "PacketError: Receive Error Protocol"},
        {0x12, "PacketError: Transmit Error Protocol"},
        {0x21, "FlashError: Write Error Protocol"},
        {0x22, "FlashError: Read Error Protocol"},
        {0x31, "SystemError: Checksum Error"},
        {0x32, "SystemError: Over Load Error"},
        {0x33, "SystemError: Invalid Function Code Error"},
        {0x34, "SystemError: Write Timeout Error"},
        {0x35, "SystemError: Read Timeout Error"},
        {0x36, "SystemError: Version Error"},
        {0x37, "SystemError: Syntax Error"},
        {0x38, "SystemError: Multiple Start Error"},
        {0x39, "SystemError: Active Measurement Error"},
        {0x3A, "SystemError: Invalid Reference Point Number"},
        {0x3B, "SystemError: Sensor Board Error"},
        {0x41, "SD-CardError: Write/Read Error Protocol"},
        {0x42, "SD-CardError: File Open Error Protocol"},
        {0x43, "SD-CardError: Read Directory Error Protocol"},
        {0x44, "SD-CardError: File Delete Error Protocol"},
        {0x45, "SD-CardError: SD-Card Not Present"},
        {0x46, "SD-CardError: Filename Create Error"},
        {0x01, "Unknown error"},
    };
    // Each packet is well formed and carries a data byte, so the non-zero status alone causes the
    // failure. 01 is a status without its own text.
    for (const auto& [status, text] : statuses) {
        EXPECT_EQ(failureText([&, status = status] {
                      DeviceProtocolSession::checkPacketReply(packet(4, 0xCE, status, {9}, 0), 0x8E);
                  }),
                  prefix + text);
    }
}

TEST_F(ProtocolSessionTest, VibrationReplyChecksAndErrorTexts) {
    // The byte at index 8 is the command, 0x81; the reply has to repeat it in the same place. The
    // error message prints both in decimal, hence 129 and 130 below.
    const Bytes request = {0xAA, 0xCC, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, 0x81};
    const std::string prefix = "Invalid argument(s): ";
    EXPECT_EQ(DeviceProtocolSession::checkVibrationReply(
                  {0xAA, 0xCC, 1, 5, 3, 0, 0, 0, 0x81, 0x42, 0x43, 0x00}, request),
              (Bytes{0x42, 0x43, 0x00}))
        << "the trailer belongs to the data";
    // A reply needs nine head bytes and at least one more. The last byte must be zero, or the
    // reply is refused as a CRC error.
    const std::vector<std::pair<Bytes, std::string>> failures = {
        {Bytes(9, 0x00), "Inconsistent packet: 9 bytes but at least 10 bytes expected."},
        {{0xAA, 0xCC, 1, 5, 2, 0, 0, 0, 0x81, 0x00, 0x07}, "Packet CRC error"},
        {{0xAA, 0xCC, 1, 5, 2, 0, 0, 0, 0x82, 0x00},
         "Invalid packet response: command 129 was sent but command 130 response was received."},
    };
    for (const auto& [reply, text] : failures) {
        EXPECT_EQ(
            failureText([&, &reply = reply] { DeviceProtocolSession::checkVibrationReply(reply, request); }),
            prefix + text);
    }
    const std::vector<std::pair<std::uint8_t, std::string>> codes = {
        {0x01, "GlobalError: Error"},
        {0x02, "GlobalError: Block 0 invalid"},
        {0x03, "GlobalError: Function code invalid"},
        {0x11, "ManualModeError: Error"},
        {0x12, "ManualModeError: Input folder invalid"},
        {0x13, "ManualModeError: No measurements in input folder"},
        {0x14, "ManualModeError: Input file index exceeds max number"},
        {0x21, "DataLoggerError: Error"},
        {0x22, "DataLoggerError: Input file index exceeds max number"},
        {0x31, "RouteError: Error"},
        {0x32, "RouteError: Input index invalid"},
        {0x33, "RouteError: Item already exists"},
        {0x41, "FFTError: Error"},
        {0x42, "FFTError:  Input file index exceeds max number"},
        {0xFF, "GlobalError: Request valid and in progress"},
        {0x50, "Unknown error"},
    };
    for (const auto& [code, text] : codes) {
        EXPECT_EQ(DeviceProtocolSession::vibrationErrorText(code), text);
    }
}

TEST_F(ProtocolSessionTest, CompletionTests) {
    // A 14-byte request: a complete 23-byte error reply is not enough below 28 bytes.
    EXPECT_FALSE(DeviceProtocolSession::isTwoFrameReplyComplete(twoFrame(4, {0xFE, 0x21}), 14));
    // A declared 11 gives 11 + 8 + 11 = 30 bytes, which is what arrived and is above twice the
    // request, 28. A declared 12 asks for 31, so the next reply still lacks one byte.
    EXPECT_TRUE(DeviceProtocolSession::isTwoFrameReplyComplete(twoFrame(11, Bytes(9, 0)), 14));
    EXPECT_FALSE(DeviceProtocolSession::isTwoFrameReplyComplete(twoFrame(12, Bytes(9, 0)), 14));
    EXPECT_FALSE(DeviceProtocolSession::isTwoFrameReplyComplete(ackFrame(), 5))
        << "too short to read: not complete";

    // The expected count alone, and with the length the reply declares.
    const auto complete = [](const Bytes& received, ReplyKind kind, std::int64_t size) {
        return DeviceProtocolSession::isReplyComplete(received, ExpectedReply{kind, size});
    };
    // For a two-frame reply both conditions must hold: the expected count is reached, and so is
    // the length the reply declares. The first 22 bytes satisfy the count but not the declared 11
    // + 8 + 8 = 27, so ending there would cut off the data.
    const Bytes longReply = twoFrame(2 + 6, Bytes(6, 0x5A)); // 27 bytes
    const Bytes first22(longReply.begin(), longReply.begin() + 22);
    EXPECT_TRUE(complete(first22, ReplyKind::none, 22));
    EXPECT_FALSE(complete(Bytes(21), ReplyKind::none, 22));
    EXPECT_FALSE(complete(first22, ReplyKind::twoFrame, 22));
    EXPECT_FALSE(complete(Bytes(longReply.begin(), longReply.end() - 1), ReplyKind::twoFrame, 22));
    EXPECT_TRUE(complete(longReply, ReplyKind::twoFrame, 22));
    EXPECT_FALSE(complete(Bytes(longReply.begin(), longReply.begin() + 21), ReplyKind::twoFrame, 21 + 1))
        << "below the count";
    auto noAck = longReply;
    // Without the ACK byte the declared length is not consulted, so the count alone completes the
    // reply. It then reaches the reply check, which reports the missing ACK, instead of waiting
    // for bytes that may not come.
    noAck[10] = 0x00;
    EXPECT_TRUE(complete(Bytes(noAck.begin(), noAck.begin() + 22), ReplyKind::twoFrame, 22))
        << "nothing declared to wait for";

    const Bytes packet = {0xAA, 0xCC, 0x01, 0x02, 0x08, 0xCE, 0x00, 1, 2, 3, 4, 5, 0x00}; // P + 5 = 13
    // Twelve bytes satisfy the count, but the packet declares 13, so it is complete only with its
    // trailer.
    EXPECT_FALSE(complete(Bytes(packet.begin(), packet.end() - 1), ReplyKind::packet, 12));
    EXPECT_TRUE(complete(packet, ReplyKind::packet, 12));
}

TEST_F(ProtocolSessionTest, RepliesCompleteUnderEveryChunking) {
    Bytes large(150);
    for (std::size_t i = 0; i < large.size(); ++i) {
        // Neighbouring bytes differ, so a chunk that is lost, doubled or out of order changes the
        // data; a constant fill would hide a swap.
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    simulator().answerData({0x01, 0x03}, large);
    simulator().on(InstrumentSimulator::kPacketCodes, {0x8E}, [](const Request& request) {
        return InstrumentSimulator::packetReply(request, 0x00, Bytes(40, 0x33));
    });
    DeviceProtocolSession logger(kPort, packetTable());

    for (auto delivery : {Delivery::whole, Delivery::bytes1, Delivery::bytes64, Delivery::splitAfterAck}) {
        SCOPED_TRACE(static_cast<int>(delivery));
        port->delivery = delivery;
        EXPECT_EQ(run(session.sendCommand(Commands::cmdReadDeviceInfo)), large);

        // A packet exchange as the data-logger driver runs it.
        const Bytes frame = logger.buildRequest(Commands::cmdGetFileList, FrameType{0x02});
        EXPECT_EQ(frame[3], 0x02);
        // The expected count is 2 * 6 = 12, far below a packet with 40 data bytes, so the declared
        // length decides when reading ends.
        const auto reply = run(logger.exchange(
            frame, ExpectedReply{ReplyKind::packet, 2 * static_cast<std::int64_t>(frame.size())}));
        // With the one-byte length field at index 4, the code of the request is at index 5.
        EXPECT_EQ(DeviceProtocolSession::checkPacketReply(reply, frame[5]), Bytes(40, 0x33));
    }
}

// sendCommand does not throw on a failed exchange: it returns nothing, and the reason goes to the
// log. The three failures come from different stages: an error reply, a port that does not open,
// and a device that stays silent.
TEST_F(ProtocolSessionTest, TransactLogsEveryFailureAndReturnsNothing) {
    simulator().on({0x01, 0x03}, [](const Request& r) { return InstrumentSimulator::errorReply(r, 0x21); });
    EXPECT_FALSE(run(session.sendCommand(Commands::cmdReadDeviceInfo)));
    EXPECT_NE(
        log().find("ERROR: Error sending request to device: Invalid argument(s): Second frame returns error "
                   "instead of valid data: Data logger is running \n #0 "),
        std::string::npos)
        << log();

    port->openError = SerialPortError("Device or resource busy", EBUSY, SerialPortFailure::busy);
    EXPECT_FALSE(run(session.sendCommand(Commands::cmdReadDeviceInfo)));
    EXPECT_NE(log().find("Error sending request to device: Device or resource busy, errno = 16 \n "),
              std::string::npos);

    // The open error has to go first, or the silent device below would not be reached.
    port->openError.reset();
    // An unanswered request ends as an empty reply, which then fails the size check like any other
    // short one.
    simulator().on({0x01, 0x03}, [](const Request&) { return std::nullopt; });
    EXPECT_FALSE(run(session.sendCommand(Commands::cmdReadDeviceInfo)));
    EXPECT_NE(log().find("Error sending request to device: Invalid argument(s): No bytes in <response>"),
              std::string::npos);
}

TEST_F(ProtocolSessionTest, AReplyThatNeverEndsIsCutOffByTimeUnlessItIsARecordDownload) {
    // A line that declares a reply far longer than it sends, and keeps sending.
    simulator().on({0x01, 0x03}, [](const Request&) { return twoFrame(0x00FFFFFF, {0x11}); });
    port->chatterPeriod = Millis(200);
    const auto start = time.scheduler().now();
    EXPECT_FALSE(run(session.sendCommand(Commands::cmdReadDeviceInfo)));
    EXPECT_EQ(time.scheduler().now() - start, SerialTransport::kReplyTimeLimit);
    EXPECT_NE(
        log().find("Error sending request to device: Exception: Reply exceeds the time limit of 30000 ms."),
        std::string::npos);
    EXPECT_FALSE(port->isOpen);

    // A record download reads on until the line falls silent; only the byte cap bounds it.
    session.transport().setMaxReplyBytes(400);
    const auto download = time.scheduler().now();
    const Bytes frame = session.buildRequest(Commands::cmdGetRecordData, FrameType{0x02});
    EXPECT_EQ(failureText([&] {
                  // The third field of the expected reply lifts the time limit. The count of ten
                  // million lies far above the cap of 400 bytes, so the cap ends the read. Unlike
                  // sendCommand, exchange passes the failure on to the caller.
                  run(session.exchange(frame, ExpectedReply{ReplyKind::none, 10'000'000, true}));
              }),
              "Exception: Reply exceeds the limit of 400 bytes.");
    // Virtual time shows that the download really ran past the limit that stopped the first
    // request.
    EXPECT_GT(time.scheduler().now() - download, SerialTransport::kReplyTimeLimit);
}

// The lock is a name, empty when idle, and it does not queue: a second start throws at once and
// names both sides. Ending takes the name of the holder, so another caller cannot release the lock
// by mistake, and a refused end leaves it held.
TEST_F(ProtocolSessionTest, LockTakesOneTransactionAtATime) {
    session._startTransaction("getDeviceInfo");
    EXPECT_EQ(failureText([&] { session._startTransaction("getRadiationUnit"); }),
              "Exception: Transaction getDeviceInfo is active. getRadiationUnit wants to start");
    EXPECT_EQ(failureText([&] { session._endTransaction("getRadiationUnit"); }),
              "Exception: transaction getRadiationUnit is not active");
    EXPECT_TRUE(session.transactionActive());
    EXPECT_EQ(session.transactionName(), "getDeviceInfo");
    session._endTransaction("getDeviceInfo");
    EXPECT_FALSE(session.transactionActive());
    EXPECT_EQ(session.transactionName(), "");
    EXPECT_EQ(failureText([&] { session._endTransaction("getDeviceInfo"); }),
              "Exception: transaction getDeviceInfo is not active");
    EXPECT_NE(log().find("DEBUG: _startTransaction getDeviceInfo ["), std::string::npos);
    EXPECT_NE(log().find("DEBUG: _endTransaction getDeviceInfo ["), std::string::npos);
}

// A QCoro task starts running when it is called, so on an idle session the flag is set before the
// call returns. The session and the flag are held by reference and must outlive the task.
QCoro::Task<> idleThenFlag(DeviceProtocolSession& session, bool& done) {
    co_await session.waitUntilIdle();
    done = true;
}

TEST_F(ProtocolSessionTest, WaitUntilIdleGivesUpAfter501Polls) {
    bool done = false;
    auto idle = idleThenFlag(session, done);
    EXPECT_TRUE(done) << "an idle session does not wait";

    done = false;
    session._startTransaction("stuck");
    auto waiting = idleThenFlag(session, done);
    // 501 polls of 10 ms make 5010 ms: at 5000 ms the wait still goes on, and 10 ms later it ends.
    time.advance(Millis(5000));
    EXPECT_FALSE(done);
    time.advance(Millis(10));
    EXPECT_TRUE(done);
    // Giving up raises no error and does not free the lock, so the caller finds out when its own
    // start is refused.
    EXPECT_EQ(failureText([&] { session._startTransaction("next"); }),
              "Exception: Transaction stuck is active. next wants to start");
}

// One caller's complete sequence: wait if asked, take the lock, send, record the events. The
// Transaction object holds the lock until the coroutine's locals are destroyed. The name is taken
// by value so that it lives in the coroutine frame across the suspensions.
QCoro::Task<> readDeviceInfo(DeviceProtocolSession& session, std::string name,
                             std::vector<std::string>& events, bool waitFirst) {
    if (waitFirst) {
        co_await session.waitUntilIdle();
    }
    DeviceProtocolSession::Transaction transaction(session, name);
    events.push_back("start " + name);
    auto sending = session.sendCommand(Commands::cmdReadDeviceInfo);
    const auto reply = co_await std::move(sending);
    events.push_back(std::string(reply ? "reply " : "none ") + name);
}

TEST_F(ProtocolSessionTest, InterleavedRequestsRunOneTransactionAtATime) {
    simulator().answerData({0x01, 0x03}, {0x42});
    port->delivery = Delivery::bytes1;
    std::vector<std::string> events;
    // The first task runs at once up to its exchange and holds the lock there, so the second finds
    // the session busy and polls. Delivering single bytes stretches the exchange and gives the
    // second a chance to interfere.
    auto first = readDeviceInfo(session, "first", events, true);
    auto second = readDeviceInfo(session, "second", events, true);
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(events,
              (std::vector<std::string>{"start first", "reply first", "start second", "reply second"}));
    EXPECT_FALSE(session.transactionActive());

    // Without waiting, the second caller meets the held lock.
    events.clear();
    // Started but not yet awaited, this task already holds the lock while the intruder tries.
    auto holder = readDeviceInfo(session, "holder", events, false);
    // The intruder's Transaction fails in its constructor, so its destructor does not run and the
    // holder's lock is left alone.
    EXPECT_EQ(failureText([&] { run(readDeviceInfo(session, "intruder", events, false)); }),
              "Exception: Transaction holder is active. intruder wants to start");
    run(std::move(holder));
    EXPECT_FALSE(session.transactionActive());
}

// Throws after a suspension with the lock held; unwinding the coroutine destroys the Transaction
// and thereby releases it.
QCoro::Task<> failInsideTransaction(DeviceProtocolSession& session) {
    DeviceProtocolSession::Transaction transaction(session, "broken");
    auto sending = session.sendCommand(Commands::cmdReadDeviceInfo);
    co_await std::move(sending);
    session.buildRequest(Commands::cmdGetFile); // unknown to both tables: throws
}

TEST_F(ProtocolSessionTest, LockIsReleasedAfterAFailure) {
    EXPECT_THROW(run(failInsideTransaction(session)), AppException);
    EXPECT_FALSE(session.transactionActive());

    port->openError = SerialPortError("Device or resource busy", EBUSY, SerialPortFailure::busy);
    EXPECT_THROW(run(session.connect()), SerialPortError) << "connect passes the exchange's failure on";
    EXPECT_FALSE(session.transactionActive());
    EXPECT_FALSE(session.connected());

    port->openError.reset();
    // The successful connect at the end shows that the earlier failures left neither a held lock
    // nor a broken session behind.
    simulator().answerData({0x01, 0x01}, {});
    EXPECT_TRUE(run(session.connect()));
}

TEST_F(ProtocolSessionTest, ConnectSendsTheConnectFrameAndNeedsAReply) {
    simulator().on({0x01, 0x01}, [](const Request&) { return std::nullopt; });
    std::int64_t expectedSize = 0;
    port->onWrite = [&](const Bytes&) { expectedSize = session.expectedReplySize(); };
    EXPECT_FALSE(run(session.connect())) << "no reply: not connected";
    EXPECT_FALSE(session.transactionActive());
    EXPECT_EQ(port->written.at(0), (Bytes{0xAA, 0xCC, 0x01, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01}));
    // Twice the ten-byte connect frame plus 1, one less than sendCommand expects for a frame of
    // that size.
    EXPECT_EQ(expectedSize, 21);
    EXPECT_NE(log().find("DEBUG: request aa,cc,01,c0,02,00,00,00,01,01\n"), std::string::npos);

    // A reply too short to complete ends when the line falls silent, and still connects.
    port->readsUntilSilence = true;
    simulator().on({0x01, 0x01}, [](const Request&) { return Bytes{0x01, 0x02}; });
    EXPECT_TRUE(run(session.connect())) << "the reply content is not checked";
    EXPECT_NE(log().find("DEBUG: connect received 01,02\n"), std::string::npos);
    EXPECT_TRUE(run(session.connect()));
    // The two writes are the unanswered attempt and the successful one; the third call returned
    // without using the port.
    EXPECT_EQ(port->written.size(), 2u) << "a connected session sends nothing";

    // A new session is needed because the first is connected and would not start another exchange.
    // Each session has its own lock.
    DeviceProtocolSession other(kPort, SharedCommandTable::instance());
    other._startTransaction("getDeviceInfo");
    EXPECT_EQ(failureText([&] { run(other.connect()); }),
              "Exception: Transaction getDeviceInfo is active. connect wants to start");
}

// Catches the failure inside the coroutine, so the test can move virtual time step by step and
// look at the outcome afterwards.
QCoro::Task<> ejectThenFlag(DeviceProtocolSession& session, bool& done, std::string& failure) {
    try {
        auto ejecting = session.eject();
        co_await std::move(ejecting);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    done = true;
}

TEST_F(ProtocolSessionTest, EjectRetriesOnceAfterASecond) {
    EXPECT_TRUE(run(session.eject())) << "not connected: nothing to do";
    EXPECT_TRUE(port->written.empty());

    simulator().answerData({0x01, 0x01}, {});
    simulator().answerData({0x01, 0x02}, {0x00});
    ASSERT_TRUE(run(session.connect()));
    std::int64_t expectedSize = 0;
    port->onWrite = [&](const Bytes&) { expectedSize = session.expectedReplySize(); };

    // The lock is released within the second: the retry takes it.
    session._startTransaction("getDeviceInfo");
    bool done = false;
    std::string failure;
    auto retried = ejectThenFlag(session, done, failure);
    // The first try meets the held lock at 0 ms, and the second comes at 1000 ms. Releasing at 999
    // ms is just early enough.
    time.advance(Millis(999));
    session._endTransaction("getDeviceInfo");
    time.advance(Millis(1));
    // The retry goes through a real exchange on the event loop, so its end has to be awaited; the
    // refused case further down finishes within the time step itself.
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(port->written.back(), (Bytes{0xAA, 0xCC, 0x01, 0xE0, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02}));
    EXPECT_EQ(expectedSize, 22);

    // Still held after the second: the lock failure reaches the caller and nothing is sent.
    ASSERT_TRUE(run(session.connect()));
    const auto sent = port->written.size();
    session._startTransaction("getDeviceInfo");
    done = false;
    auto refused = ejectThenFlag(session, done, failure);
    time.advance(Millis(1000));
    ASSERT_TRUE(done);
    EXPECT_EQ(failure, "Exception: Transaction getDeviceInfo is active. eject wants to start");
    // A refused eject changes nothing: the session stays connected, nothing is written, and the
    // lock remains with its holder.
    EXPECT_TRUE(session.connected());
    EXPECT_EQ(port->written.size(), sent);
    EXPECT_EQ(session.transactionName(), "getDeviceInfo");
}

TEST_F(ProtocolSessionTest, EjectLogsAFailedExchangeAndStillDisconnects) {
    simulator().answerData({0x01, 0x01}, {});
    // Connecting first is necessary, since eject on an unconnected session returns before it
    // reaches the port.
    ASSERT_TRUE(run(session.connect()));
    port->openError = SerialPortError("Device or resource busy", EBUSY, SerialPortFailure::busy);
    // A failed exchange is logged and still counts as ejected, whereas a lock that stays held is
    // thrown to the caller.
    EXPECT_TRUE(run(session.eject()));
    EXPECT_FALSE(session.connected());
    EXPECT_FALSE(session.transactionActive());
    EXPECT_NE(log().find("ERROR: eject() Device or resource busy, errno = 16\n"), std::string::npos) << log();
}

TEST(ProtocolByteRoutinesTest, HexDumpAndFirmwareVersion) {
    EXPECT_EQ(hexDump(Bytes{0xAA, 0xCC, 0x01, 0x07}, "request"), "request aa,cc,01,07");
    EXPECT_EQ(concatBytes({{1}, {}, {2, 3}}), (Bytes{1, 2, 3}));

    // The major version is the text before the first dot, with surrounding blanks ignored. It must
    // be a number as a whole: "12x.1" gives 0, not 12, and so do "B2.1" and empty text.
    const std::vector<std::pair<std::string, int>> versions = {{"2.10.3", 2}, {"1", 1},       {"", 0},
                                                               {"B2.1", 0},   {" 3.0.1 ", 3}, {"12x.1", 0}};
    for (const auto& [text, major] : versions) {
        EXPECT_EQ(firmwareMajorVersion(text), major) << text;
    }
}

} // namespace
} // namespace hc
