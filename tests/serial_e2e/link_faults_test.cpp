// The instrument link under unplug and concurrent use, through the real libserialport on
// pseudo-terminals: exclusive ports, a search while an operation runs, an instrument pulled out between
// and during exchanges, and a radiation meter pulled out while it is polled.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "app/base/log.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/serial_driver.h"
#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

using test::Delivery;
using test::PtyInstrument;

const std::string kTty = "ttyUSB3";
const std::string kPort = "/dev/" + kTty;
const Bytes kInfoRequest = {0xAA, 0xCC, 0x01, 0x07, 0x02, 0x00, 0x00, 0x00, 0x01, 0x03};

test::SimulatedIdentity identity(std::string name) {
    return {{1, 4, 0}, {0, 0, 0, 0, 0, 0, 0, 3, 0, 1}, std::move(name)};
}

std::shared_ptr<test::ThermometerSimulator> thermometer() {
    auto simulator = std::make_shared<test::ThermometerSimulator>(identity("Norvell-Kado 2"), 4);
    simulator->answerData({0x01, 0x16}, {0x03}); // the language read
    return simulator;
}

ModelNameSet names(std::initializer_list<std::string> list) {
    ModelNameSet set;
    for (const auto& name : list) {
        set.add(name);
    }
    return set;
}

// The frame types the instrument received, in order.
std::vector<std::uint8_t> types(const test::InstrumentSimulator& simulator) {
    std::vector<std::uint8_t> seen;
    for (const auto& request : simulator.requests()) {
        seen.push_back(request.type);
    }
    return seen;
}

class LinkFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ports = test::WatchedSerialPorts::install();
        resetLogForTests();
        createLogFile(m_logs.path());
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
        resetLogForTests();
    }

    // The reader worker delivers in real time while virtual time (idle waits, polling) moves on.
    void idle() {
        QThread::msleep(1);
        m_time.advance(Millis(1));
    }
    bool spin(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [this] { idle(); });
    }
    template <class T> T run(QCoro::Task<T> task) {
        return test::runTask(std::move(task), [this] { idle(); });
    }
    std::vector<std::string> logLinesWith(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream log(test::readFile(m_logs.path() / kLogFileName));
        for (std::string line; std::getline(log, line);) {
            if (line.find(text) != std::string::npos) {
                lines.push_back(line.substr(line.find("] ") + 2));
            }
        }
        return lines;
    }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::WatchedSerialPorts> m_ports;
};

TEST_F(LinkFaultsTest, APortIsHeldExclusivelyAndAPortHeldElsewhereIsBusy) {
    auto simulator = thermometer();
    PtyInstrument instrument(kTty, std::string("Kado USB"), simulator);
    // Two transports of the port, as two drivers of it would have.
    SerialTransport transport(kPort);
    SerialTransport second(kPort);
    const auto request = [](SerialTransport& through) {
        return through.postRequest(kInfoRequest, [](const Bytes& received) {
            return DeviceProtocolSession::isReplyComplete(received, ExpectedReply{ReplyKind::twoFrame, 20});
        });
    };
    const auto expectBusy = [&] {
        try {
            run(request(second));
            ADD_FAILURE() << "the open must fail";
        } catch (const SerialPortError& e) {
            EXPECT_EQ(e.kind(), SerialPortFailure::busy);
            EXPECT_EQ(e.textForm(), "Device or resource busy, errno = 16");
        }
    };

    // The terminal's exclusive mode while a request runs, given up with the port.
    EXPECT_FALSE(run(request(transport)).empty());
    EXPECT_EQ(instrument.exclusiveAtFrames(), std::vector<bool>{true});
    EXPECT_FALSE(instrument.exclusiveNow());

    {
        // Another program holding the device's lock, as serial tools take it, keeps us out, root
        // included.
        SCOPED_TRACE("held by another program");
        const int other = ::open(kPort.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        expectBusy();
        ::close(other);
    }
    {
        // So does the other driver of this port while the first one's request runs.
        SCOPED_TRACE("held by the first driver's request");
        instrument.setDelivery(Delivery::splitAfterAck, Millis(300));
        auto first = request(transport);
        expectBusy();
        EXPECT_FALSE(run(std::move(first)).empty());
    }
    EXPECT_EQ(simulator->requests().size(), 2u) << "only the requests of a port held alone went out";
    EXPECT_FALSE(run(request(second)).empty());
}

TEST_F(LinkFaultsTest, ASearchWhileAnOperationRunsKeepsTheBusyDriver) {
    auto simulator = thermometer();
    PtyInstrument instrument(kTty, std::string("Kado USB"), simulator);
    SerialConnectionService service;
    const auto found = run(service.findDevices(names({"Norvell-Kado 2"})));
    ASSERT_EQ(found.size(), 1u);
    const auto driver = std::dynamic_pointer_cast<SerialDriver>(service.driverForPort(kPort));
    ASSERT_TRUE(driver);
    simulator->clearRequests();

    // A slow settings read is under way when the search starts.
    instrument.setDelivery(Delivery::splitAfterAck, Millis(300));
    auto reading = driver->plainCommand("getLanguage", Commands::cmdReadLanguage, CommandForm{});
    ASSERT_TRUE(driver->transactionActive());
    auto searching = service.findDevices(names({"Norvell-Kado 2"}));

    EXPECT_EQ(run(std::move(searching)), found);
    EXPECT_EQ(run(std::move(reading)), std::optional<Bytes>(Bytes{0x03}));
    EXPECT_EQ(service.driverForPort(kPort), driver);
    // Only the read's own exchanges reached the instrument: connect, the read, eject.
    EXPECT_EQ(types(*simulator), (std::vector<std::uint8_t>{0xC0, 0x07, 0xE0}));
}

TEST_F(LinkFaultsTest, AnInstrumentPulledOutIsConnectedAnewWhenItComesBack) {
    std::optional<PtyInstrument> instrument;
    instrument.emplace(kTty, std::string("Kado USB"), thermometer());
    const auto driver = std::dynamic_pointer_cast<SerialDriver>(createDriver(kPort, "Norvell-Kado 2"));
    ASSERT_TRUE(run(driver->connect()));
    const CommandForm keepConnected{true, true, false};

    instrument->unplug();
    EXPECT_FALSE(run(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, keepConnected)));
    EXPECT_FALSE(driver->connected()) << "the instrument no longer knows this connection";

    instrument.reset();
    auto simulator = thermometer();
    instrument.emplace(kTty, std::string("Kado USB"), simulator);
    EXPECT_EQ(run(driver->plainCommand("getLanguage", Commands::cmdReadLanguage, keepConnected)),
              std::optional<Bytes>(Bytes{0x03}));
    EXPECT_EQ(types(*simulator), (std::vector<std::uint8_t>{0xC0, 0x07}));
}

TEST_F(LinkFaultsTest, ALineThatHangsUpEndsTheReadAtOnceWithTheTransportsFailure) {
    struct Case {
        bool pulledOut;
        std::string failure;
    };
    // Pulled out: the device node goes with it. Hung up in place: the line's own error.
    const std::vector<Case> cases = {
        {true, "Exception: Error getting measurement values: No such device, errno = 19"},
        {false, "Exception: Error getting measurement values: Input/output error, errno = 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        auto simulator = thermometer();
        // The instrument sends its acknowledgement, then is gone before the values follow.
        simulator->on({0x04, 0x01}, [](const test::InstrumentSimulator::Request& request) {
            Bytes reply = test::InstrumentSimulator::twoFrameReply(request, Bytes(36, 0));
            reply.resize(11);
            return std::optional<Bytes>(reply);
        });
        PtyInstrument instrument(kTty, std::string("Kado USB"), simulator);
        const auto driver = createDriver(kPort, "Norvell-Kado 2");
        ASSERT_TRUE(run(driver->connect()));

        auto reading = driver->getMeasurementValues();
        ASSERT_TRUE(spin([&] { return simulator->requests().size() == 2; }));
        if (c.pulledOut) {
            instrument.unplug();
        } else {
            instrument.hangUp();
        }
        try {
            run(std::move(reading));
            ADD_FAILURE() << "the read must fail";
        } catch (const std::exception& e) {
            EXPECT_EQ(describe(e), c.failure);
        }
        EXPECT_FALSE(driver->connected());
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(LinkFaultsTest, ARadiationMeterPulledOutWhilePolledEndsThePollingOnce) {
    auto simulator = std::make_shared<test::RadiationMeterSimulator>(identity("Norvell-Zeta 3"));
    simulator->setSample(0.125, 512, 3.5);
    PtyInstrument instrument(kTty, std::string("Zeta USB"), simulator);
    SerialConnectionService service;
    const auto found = run(service.findDevices(names({"Norvell-Zeta 3"})));
    ASSERT_EQ(found.size(), 1u);

    std::vector<MeasurementValues> samples;
    int failures = 0;
    run(service.startLiveMeasurement([&](const MeasurementValues& v) { samples.push_back(v); },
                                     [&] { ++failures; }, found[0], 200));
    ASSERT_TRUE(spin([&] { return samples.size() >= 2; }));
    EXPECT_EQ(samples[0].values, (std::vector<double>{0.125, 3.5, 512}));

    instrument.unplug();
    const auto received = samples.size();
    ASSERT_TRUE(spin([&] { return failures > 0; }));
    const auto driver = service.driverForPort(kPort);
    EXPECT_FALSE(driver->isPolling());
    EXPECT_FALSE(driver->connected());
    // The first read after the unplug failed: no sample without values came, nothing more arrives, and
    // the failure is logged once.
    for (int ms = 0; ms < 1000; ++ms) {
        idle();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(samples.size(), received);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(logLinesWith("Error getting measurement").size(), 1u);
    EXPECT_EQ(m_time.scheduler().pendingTimers(), 0u);
}

} // namespace
} // namespace hc
