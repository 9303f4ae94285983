// The transport's open-write-read-close cycle over simulated ports: listing, completion under chunked
// delivery, silence, the library's failures and the port left closed on every path.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/protocol/serial_transport.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::Delivery;
using test::FakeSerialPorts;
using test::InstrumentSimulator;

// The name answeringPort registers and that the transports open; the unknown-port test
// deliberately uses a different one.
const std::string kTransportPort = "/dev/ttyACM0";
// The last two bytes, 0x01 0x03, are the same pair passed to answerData, so the simulated
// instrument has a reply ready for this request.
const Bytes kRequest = {0xAA, 0xCC, 0x01, 0x07, 0x02, 0x00, 0x00, 0x00, 0x01, 0x03};

// Gives each test fresh simulated ports, a log in its own temporary directory and virtual time, so
// waits of many seconds can be measured exactly. Tests configure a port first, then drive the
// transport through run() and inspect the port and the log afterwards.
class SerialTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ports = FakeSerialPorts::install();
        createLogFile(logDir.path());
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the log is reset while
        // logDir still exists.
        resetLogForTests();
        PluginRegistry::instance().clear();
    }

    // Reads the file anew on each call and returns the log of the whole test so far, so a search
    // may also match entries of earlier requests.
    std::string log() const { return test::readFile(logDir.path() / kLogFileName); }
    // Runs a task while virtual time moves on whenever the event loop is idle.
    template <class T> T run(QCoro::Task<T> task) { return test::runTask(std::move(task), time); }

    // A port whose instrument answers the request above with `dataSize` data bytes.
    FakeSerialPorts::Port& answeringPort(std::size_t dataSize) {
        // The port is returned by reference, so a test can still change its delivery, limits or
        // errors before the request runs.
        auto& port = ports->addPort(kTransportPort);
        Bytes data(dataSize);
        for (std::size_t i = 0; i < dataSize; ++i) {
            // The data counts up from 0 and wraps after 255: with 300 bytes, index 256 holds 0
            // again.
            data[i] = static_cast<std::uint8_t>(i);
        }
        port.simulator->answerData({0x01, 0x03}, data);
        return port;
    }

    test::VirtualTime time;
    std::shared_ptr<FakeSerialPorts> ports;
    test::TempDir logDir;
};

TEST_F(SerialTransportTest, ListsUsbPortsOnceEachAndSkipsPortsWithoutProductText) {
    ports->addPort("/dev/ttyACM0");
    ports->addPort("/dev/ttyS1").usbProduct.reset();
    ports->addPort("/dev/ttyUSB3");
    // Puts a name into the listing a second time; the result must still hold it once.
    ports->listing.push_back("/dev/ttyACM0");

    SerialTransport lister;
    EXPECT_EQ(run(lister.listUsbSerialPorts()), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB3"}));
    EXPECT_EQ(ports->port("/dev/ttyACM0").openCount, 0) << "listing never opens a port";
}

TEST_F(SerialTransportTest, ListingFailureEndsWithTheNamesFoundSoFar) {
    ports->addPort("/dev/ttyACM0");
    // A listed name with no port behind it makes the query fail midway. ttyACM1 comes after it and
    // must be absent from the result: the listing stops there instead of skipping the bad entry.
    ports->listing.push_back("/dev/ttyGone");
    ports->addPort("/dev/ttyACM1");

    SerialTransport lister;
    EXPECT_EQ(run(lister.listUsbSerialPorts()), std::vector<std::string>{"/dev/ttyACM0"});
    EXPECT_NE(log().find("ERROR: Not able to access port  \n ex\n"), std::string::npos) << log();

    // Here the listing itself fails, and the caller gets an empty list, not an exception.
    ports->listingError = SerialPortError("Permission denied", EACCES, SerialPortFailure::permissionDenied);
    EXPECT_TRUE(run(lister.listUsbSerialPorts()).empty());
}

TEST_F(SerialTransportTest, CompletesUnderEveryChunkingAndReturnsTheWholeCompletingChunk) {
    struct Case {
        Delivery delivery;
        std::size_t expectedSize;
    };
    // The reply is 11 + 8 + 2 + 20 = 41 bytes; the caller is satisfied with 30.
    const std::vector<Case> cases = {{Delivery::whole, 41},
                                     {Delivery::bytes1, 30},
                                     {Delivery::bytes64, 41},
                                     {Delivery::splitAfterAck, 41}};
    auto& port = answeringPort(20);
    // All cases share one port but use a new transport each, so the port's record of written
    // requests grows across the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.delivery));
        port.delivery = c.delivery;
        SerialTransport transport(kTransportPort);
        int calls = 0;
        const auto reply = run(transport.postRequest(kRequest, [&](const Bytes& received) {
            ++calls;
            // Asked with everything received so far. Single bytes stop at exactly 30, while 41
            // bytes fit into one 64-byte chunk, so the surplus beyond 30 is returned too and not
            // cut off.
            return received.size() >= 30;
        }));
        EXPECT_EQ(reply.size(), c.expectedSize);
        // Index 21 is the first data byte, which answeringPort set to 0.
        EXPECT_EQ(reply[11 + 8 + 2], 0x00);
        EXPECT_FALSE(transport.isOpen());
        EXPECT_FALSE(port.isOpen);
        if (c.delivery == Delivery::bytes1) {
            EXPECT_EQ(calls, 30) << "the test is asked after every chunk";
        }
    }
    // One write per case shows that a request is sent once, whole and without repeats.
    EXPECT_EQ(port.written.size(), cases.size());
    EXPECT_EQ(port.written.front(), kRequest);
}

TEST_F(SerialTransportTest, SilentLineEndsTheRequestWithWhatArrived) {
    auto& port = ports->addPort(kTransportPort);
    SerialTransport transport(kTransportPort);
    const auto start = time.scheduler().now();
    EXPECT_TRUE(run(transport.postRequest(kRequest, [](const Bytes&) { return false; })).empty());
    // Virtual time allows an exact comparison: with no byte received, the request lasts precisely
    // the silence limit.
    EXPECT_EQ(time.scheduler().now() - start, SerialTransport::kSilenceLimit);
    EXPECT_FALSE(port.isOpen);

    // An incomplete reply is handed back as it is; judging it is the caller's task.
    port.readsUntilSilence = true;
    port.simulator->answerData({0x01, 0x03}, {1, 2, 3});
    port.delivery = Delivery::bytes1;
    // The test never reports completion, so only silence can end this request, after 24
    // single-byte chunks.
    const auto reply = run(transport.postRequest(kRequest, [](const Bytes&) { return false; }));
    EXPECT_EQ(reply.size(), 11u + 8 + 2 + 3);
    // One close for each of the two requests: the same transport opens the port anew every time.
    EXPECT_EQ(port.closeCount, 2);
}

TEST_F(SerialTransportTest, ALineThatKeepsTalkingIsCutOffByTheTimeLimit) {
    auto& port = answeringPort(4);
    // A chunk every 500 ms keeps silence from ending the request, so only the overall limit of
    // 30000 ms can.
    port.chatterPeriod = Millis(500);
    SerialTransport transport(kTransportPort);
    const auto start = time.scheduler().now();
    try {
        run(transport.postRequest(
            kRequest, [](const Bytes&) { return false; }, Millis(30000)));
        // FAIL() returns from the test function and throws nothing, so the handler below cannot
        // swallow it.
        FAIL() << "a reply that never ends must fail";
    } catch (const AppException& e) {
        EXPECT_EQ(e.textForm(), "Exception: Reply exceeds the time limit of 30000 ms.");
    }
    EXPECT_EQ(time.scheduler().now() - start, Millis(30000));
    EXPECT_FALSE(port.isOpen);
    // No timer may outlive the request, even when it ends by exception.
    EXPECT_EQ(time.scheduler().pendingTimers(), 0u);
    EXPECT_NE(log().find("Reply exceeds the time limit of 30000 ms."), std::string::npos);
}

TEST_F(SerialTransportTest, ShortWriteFailsAndLeavesThePortClosed) {
    auto& port = answeringPort(1);
    // The port accepts 3 of the request's 10 bytes. The completion test would accept anything, so
    // the failure can only come from the write.
    port.writeLimit = 3;
    SerialTransport transport(kTransportPort);
    try {
        run(transport.postRequest(kRequest, [](const Bytes&) { return true; }));
        FAIL() << "a short write must fail";
    } catch (const AppException& e) {
        EXPECT_EQ(e.textForm(), "Exception: Only 3 bytes sent.");
    }
    EXPECT_FALSE(port.isOpen);
    EXPECT_FALSE(transport.isOpen());
    const auto text = log();
    // The entry is checked in two pieces because the text between them is not pinned down here.
    EXPECT_NE(text.find("ERROR: postRequest exception "), std::string::npos) << text;
    EXPECT_NE(text.find(" Exception: Only 3 bytes sent.\n"), std::string::npos) << text;
}

TEST_F(SerialTransportTest, OpenErrorsCarryTheirKindAndALaterRequestOpensAnew) {
    struct Case {
        SerialPortError error;
        std::string text;
    };
    // The numbers are the Linux values of EBUSY and EACCES. Unlike the transport's own failures,
    // these texts carry no "Exception: " prefix.
    const std::vector<Case> cases = {
        {SerialPortError("Device or resource busy", EBUSY, SerialPortFailure::busy),
         "Device or resource busy, errno = 16"},
        {SerialPortError("Permission denied", EACCES, SerialPortFailure::permissionDenied),
         "Permission denied, errno = 13"},
    };
    auto& port = answeringPort(1);
    SerialTransport transport(kTransportPort);
    for (const auto& c : cases) {
        // The error stays set on the port until it is replaced or reset, so it must be cleared
        // before the successful request below.
        port.openError = c.error;
        try {
            run(transport.postRequest(kRequest, [](const Bytes&) { return true; }));
            FAIL() << "a refused open must fail";
        } catch (const SerialPortError& e) {
            EXPECT_EQ(e.kind(), c.error.kind());
            EXPECT_EQ(e.textForm(), c.text);
        }
        EXPECT_FALSE(transport.isOpen());
        EXPECT_NE(log().find(" " + c.text + "\n"), std::string::npos) << log();
    }
    // A refused open must end the request before anything is sent.
    EXPECT_TRUE(port.written.empty());

    port.openError.reset();
    EXPECT_FALSE(run(transport.postRequest(kRequest, [](const Bytes&) { return true; })).empty());
    // Refused attempts are not counted: two refusals and one success give 1.
    EXPECT_EQ(port.openCount, 1);
    EXPECT_FALSE(port.isOpen);
}

TEST_F(SerialTransportTest, UnknownPortFailsAsNotFound) {
    SerialTransport transport("/dev/ttyACM9");
    try {
        run(transport.postRequest(kRequest, [](const Bytes&) { return true; }));
        FAIL() << "an unknown port must fail";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.kind(), SerialPortFailure::notFound);
    }
}

TEST_F(SerialTransportTest, OpenRefusedWithoutAnErrorGivesAnEmptyReplyAndLogsNothing) {
    auto& port = answeringPort(1);
    // The open neither throws nor succeeds, so the empty reply is the caller's only sign of it.
    port.openFailsSilently = true;
    SerialTransport transport(kTransportPort);
    EXPECT_TRUE(run(transport.postRequest(kRequest, [](const Bytes&) { return true; })).empty());
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(log().find("postRequest"), std::string::npos);
}

TEST_F(SerialTransportTest, ReplyBeyondTheByteCapFailsClearly) {
    auto& port = answeringPort(300);
    port.delivery = Delivery::bytes64;
    SerialTransport transport(kTransportPort);
    // In 64-byte chunks the total goes from 64 to 128, so the cap is passed at the second chunk,
    // well before the reply's 321 bytes are in.
    transport.setMaxReplyBytes(100);
    try {
        run(transport.postRequest(kRequest, [](const Bytes&) { return false; }));
        FAIL() << "a reply beyond the cap must fail";
    } catch (const AppException& e) {
        EXPECT_EQ(e.textForm(), "Exception: Reply exceeds the limit of 100 bytes.");
    }
    EXPECT_FALSE(port.isOpen);
    EXPECT_NE(log().find("Reply exceeds the limit of 100 bytes."), std::string::npos);
}

TEST_F(SerialTransportTest, FailingCompletionTestFailsTheRequestWithThePortClosed) {
    auto& port = answeringPort(4);
    SerialTransport transport(kTransportPort);
    // The explicit bool return type is needed: a body that only throws would be deduced as void.
    // The exception must reach the caller with its type unchanged.
    EXPECT_THROW(run(transport.postRequest(kRequest, [](const Bytes&) -> bool { throw StateError("odd"); })),
                 StateError);
    EXPECT_FALSE(port.isOpen);
}

} // namespace
} // namespace hc
