// The real libserialport against simulated instruments on pseudo-terminals: listing with the USB product
// text, and request/reply round trips through the real reader worker.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/protocol/device_protocol_session.h"
#include "app/protocol/serial_transport.h"
#include "plugins/plugin_registry.h"
#include "plugins/serial_port/serial_port_plugin.h"
#include "tests/support/pty_bench.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

using test::Delivery;
using test::InstrumentSimulator;
using test::PtyInstrument;

// The last two bytes, 0x01 0x03, are the code that deviceInfoSimulator() has an answer for; a
// simulator without that entry stays silent on this frame.
const Bytes kDeviceInfoRequest = {0xAA, 0xCC, 0x01, 0x07, 0x02, 0x00, 0x00, 0x00, 0x01, 0x03};

// Complete when the second frame's declared length has arrived.
bool twoFrameReplyArrived(const Bytes& received) {
    // Bytes 15 to 18 are read below, so a reply shorter than 19 bytes cannot be judged yet and
    // counts as incomplete.
    if (received.size() < 11 + 8) {
        return false;
    }
    // The length is put together least significant byte first: 0x0E, 0, 0, 0 gives 14, and the
    // reply is then complete at 11 + 14 + 8 = 33 bytes.
    const std::size_t declared =
        received[15] | (received[16] << 8) | (received[17] << 16) | (received[18] << 24);
    return received.size() >= 11 + declared + 8;
}

// Runs the tests against a private set of simulated ttys. The plugin registry and those ttys
// outlive a test object, so TearDown empties both before the next test lists ports.
class SerialEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { test::WatchedSerialPorts::install(); }
    void TearDown() override {
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
    }

    // A new simulator per call keeps the recorded requests of two instruments apart. The zero byte
    // inside the data would cut the reply short wherever it were handled as a C string.
    static std::shared_ptr<InstrumentSimulator> deviceInfoSimulator() {
        auto simulator = std::make_shared<InstrumentSimulator>();
        simulator->answerData({0x01, 0x03}, {'2', '.', '1', '0', '.', '3', 0x00, 'G', 'a', 'u', 'g', 'e'});
        return simulator;
    }
};

TEST_F(SerialEndToEndTest, ListsTheSimulatedUsbPortWithItsProductText) {
    // Three kinds of tty: USB with a product text, the same without one, and a port that is not
    // USB. The plugin reports all three, the transport's listing just the first.
    PtyInstrument gauge("ttyACM7", std::string("Calder Force Gauge"), deviceInfoSimulator());
    PtyInstrument anonymous("ttyACM8", std::nullopt, deviceInfoSimulator());
    test::addSysfsTty("ttyAMA3", false, std::nullopt);

    auto library = PluginRegistry::instance().get<SerialPortPlugin>(kSerialPortPluginName);
    const auto all = library->availablePorts();
    EXPECT_EQ(all.size(), 3u) << "the library sees every tty of the private tree";
    EXPECT_EQ(library->portByName(gauge.portName())->usbProduct(), "Calder Force Gauge");

    SerialTransport lister;
    EXPECT_EQ(test::runTask(lister.listUsbSerialPorts()), std::vector<std::string>{"/dev/ttyACM7"});
}

TEST_F(SerialEndToEndTest, RequestReplyRoundTripUnderChunkedDelivery) {
    PtyInstrument gauge("ttyACM7", std::string("Calder Force Gauge"), deviceInfoSimulator());
    // The expected reply is built for this very request, so the helper needs it decoded; the
    // dereference relies on decode() accepting the constant frame.
    const auto request = *InstrumentSimulator::decode(kDeviceInfoRequest, InstrumentSimulator::kTwoByteCodes);
    const auto expected = InstrumentSimulator::twoFrameReply(
        request, {'2', '.', '1', '0', '.', '3', 0x00, 'G', 'a', 'u', 'g', 'e'});

    struct Case {
        Delivery delivery;
        Millis gap;
    };
    // The last case leaves half a second between the acknowledgement and the second frame.
    for (const auto& c : {Case{Delivery::whole, Millis(0)}, Case{Delivery::bytes1, Millis(2)},
                          Case{Delivery::splitAfterAck, Millis(500)}}) {
        SCOPED_TRACE(static_cast<int>(c.delivery));
        gauge.setDelivery(c.delivery, c.gap);
        // The transport is new in each round while the instrument stays up, so the instrument's
        // request list grows over the rounds.
        SerialTransport transport(gauge.portName());
        // With splitAfterAck the 11 bytes of the first frame are fewer than the 19 the predicate
        // asks for, so the read has to go on through the 500 ms pause.
        EXPECT_EQ(test::runTask(transport.postRequest(kDeviceInfoRequest, twoFrameReplyArrived)), expected);
        EXPECT_FALSE(transport.isOpen());
    }
    const auto seen = gauge.simulator().requests();
    // Three deliveries, one frame each: a slow or chopped reply must not make the transport send
    // its request again.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().frame, kDeviceInfoRequest);
}

TEST_F(SerialEndToEndTest, ProtocolSessionRoundTripThroughTheRealLibrary) {
    auto simulator = deviceInfoSimulator();
    // The session sends more than the device info command, as the types at the end show, hence two
    // further answers: one without data, one with a single zero byte.
    simulator->answerData({0x01, 0x01}, {});
    simulator->answerData({0x01, 0x02}, {0x00});
    PtyInstrument gauge("ttyACM7", std::string("Calder Force Gauge"), simulator);
    gauge.setDelivery(Delivery::bytes1, Millis(1));

    DeviceProtocolSession session(gauge.portName(), SharedCommandTable::instance());
    ASSERT_TRUE(test::runTask(session.connect()));
    // Declared outside the block so that the value outlives the transaction, which ends before
    // eject() starts.
    std::optional<Bytes> data;
    {
        DeviceProtocolSession::Transaction transaction(session, "getDeviceInfo");
        data = test::runTask(session.sendCommand(Commands::cmdReadDeviceInfo));
    }
    EXPECT_TRUE(test::runTask(session.eject()));
    EXPECT_EQ(data, (Bytes{'2', '.', '1', '0', '.', '3', 0x00, 'G', 'a', 'u', 'g', 'e'}));

    std::vector<std::uint8_t> types;
    for (const auto& request : simulator->requests()) {
        types.push_back(request.type);
    }
    // The exact list also shows that nothing was repeated, although the replies came one byte at a
    // time.
    EXPECT_EQ(types, (std::vector<std::uint8_t>{0xC0, 0x07, 0xE0}));
}

TEST_F(SerialEndToEndTest, WriteReturnsTheByteCountTheLibraryReports) {
    // The library hands the count back in its error enumeration's type, whose values end at 3.
    PtyInstrument gauge("ttyACM7", std::string("Calder Force Gauge"),
                        std::make_shared<InstrumentSimulator>());
    auto library = PluginRegistry::instance().get<SerialPortPlugin>(kSerialPortPluginName);
    // 1 lies within the enumeration's values, 10 and 300 lie beyond them, and 300 does not fit in
    // one byte either; a count narrowed on the way would come back different.
    for (const std::size_t size : {std::size_t(1), kDeviceInfoRequest.size(), std::size_t(300)}) {
        SCOPED_TRACE(size);
        auto port = library->portByName(gauge.portName());
        ASSERT_TRUE(port->open());
        port->configure(SerialTransport::kBaudRate, SerialTransport::kDataBits, SerialParity::none);
        // The parentheses matter: braces would make a list of two elements instead of size bytes
        // of 0x5A.
        const Bytes frame(size, 0x5A);
        EXPECT_EQ(port->blockingWrite(frame, SerialTransport::kWriteTimeout), static_cast<int>(size));
        EXPECT_TRUE(port->close());
    }
}

TEST_F(SerialEndToEndTest, SilentInstrumentGivesAnEmptyReply) {
    // With no answer registered the line stays silent, which must end as an empty reply and not as
    // an exception.
    PtyInstrument mute("ttyACM7", std::string("Calder Force Gauge"), std::make_shared<InstrumentSimulator>());
    SerialTransport transport(mute.portName());
    EXPECT_TRUE(test::runTask(transport.postRequest(kDeviceInfoRequest, twoFrameReplyArrived)).empty());
    EXPECT_EQ(mute.simulator().requests().size(), 1u) << "the frame reached the instrument";
}

TEST_F(SerialEndToEndTest, PortWithoutDeviceNodeFailsAsNotFound) {
    // Just the sysfs entry is made, with no pseudo-terminal behind it, so opening the device node
    // gives ENOENT.
    test::addSysfsTty("ttyACM9", true, std::string("Unplugged"));
    SerialTransport transport("/dev/ttyACM9");
    try {
        test::runTask(transport.postRequest(kDeviceInfoRequest, twoFrameReplyArrived));
        // FAIL() records the failure and returns from the test, so the handler below sees nothing
        // but the transport's own exception.
        FAIL() << "opening a missing node must fail";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.kind(), SerialPortFailure::notFound);
        EXPECT_EQ(e.errorCode(), ENOENT);
        EXPECT_EQ(e.textForm(), "No such file or directory, errno = 2");
    }
    EXPECT_FALSE(transport.isOpen());
}

} // namespace
} // namespace hc
