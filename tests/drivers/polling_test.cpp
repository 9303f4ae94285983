// Live polling of a driver on virtual time: the first tick one period after the start, samples into the
// stream, ticks skipped while a transaction is open, and a failed read that goes into the stream as an
// error and stops the polling.
#include <QObject>

#include "app/drivers/driver_families.h"
#include "app/protocol/device_protocol_session.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

using namespace test;

class PollingTest : public DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        simulator = attach(std::make_shared<ThermometerSimulator>(
            SimulatedIdentity{{1, 0, 0}, Bytes(10, 0), "Norvell-Kado 2"}, 4));
        simulator->setSample({1, 2, 3, 4}, {0, 0, 0, 0});
        driver = createDriver(kDriverPort, "Norvell-Kado 2");
        runTask(driver->connect());
        QObject::connect(&driver->valuesStream(), &MeasurementStream::valueAdded,
                         [this](const MeasurementValues& values) { samples.push_back(values); });
        QObject::connect(&driver->valuesStream(), &MeasurementStream::errorAdded,
                         [this](const std::exception_ptr& error) { errors.push_back(error); });
        port->written.clear();
    }

    std::shared_ptr<ThermometerSimulator> simulator;
    std::shared_ptr<DeviceDriver> driver;
    std::vector<MeasurementValues> samples;
    std::vector<std::exception_ptr> errors;
};

TEST_F(PollingTest, TicksReadOnlyWhileLiveAndAddEachSampleToTheStream) {
    driver->startPolling(1000);
    time.advance(Millis(1000));
    spinUntil([] { return false; }, Millis(50));
    EXPECT_TRUE(samples.empty()) << "live is not enabled yet";
    EXPECT_TRUE(port->written.empty());

    driver->enableLive();
    time.advance(Millis(999));
    spinUntil([] { return false; }, Millis(50));
    EXPECT_TRUE(samples.empty()) << "no tick before the period has passed";
    time.advance(Millis(1));
    ASSERT_TRUE(spinUntil([&] { return samples.size() == 1; }));
    EXPECT_EQ(samples[0].values, (std::vector<double>{1, 2, 3, 4}));

    simulator->setSample({5, 6, 7, 8}, {0, 0, 0, 2});
    time.advance(Millis(1000));
    ASSERT_TRUE(spinUntil([&] { return samples.size() == 2; }));
    EXPECT_EQ(samples[1].values, (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(samples[1].states.back(), SampleError::sensorDisconnected);

    driver->stopPolling();
    EXPECT_FALSE(driver->liveEnabled());
    time.advance(Millis(5000));
    spinUntil([] { return false; }, Millis(50));
    EXPECT_EQ(samples.size(), 2u);
}

TEST_F(PollingTest, ATickThatFindsATransactionOpenReadsNothing) {
    driver->enableLive();
    driver->startPolling(500);
    auto* session = dynamic_cast<DeviceProtocolSession*>(driver.get());
    ASSERT_TRUE(session);
    session->_startTransaction("readFluidType");
    time.advance(Millis(500));
    spinUntil([] { return false; }, Millis(50));
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(port->written.empty());
    session->_endTransaction("readFluidType");
    time.advance(Millis(500));
    ASSERT_TRUE(spinUntil([&] { return samples.size() == 1; }));
    driver->stopPolling();
}

TEST_F(PollingTest, AFailedReadGoesIntoTheStreamAndStopsPolling) {
    simulator->setFault({0x04, 0x01}, Fault::noReply);
    driver->enableLive();
    driver->startPolling(200);
    time.advance(Millis(200));
    // The silent instrument's read ends when the line has been quiet for a second.
    ASSERT_TRUE(
        spinUntil([&] { return errors.size() == 1; }, Millis(20000), [&] { time.advance(Millis(1)); }));
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(errors[0]); }),
              "Invalid argument(s): No bytes in <response>");
    EXPECT_FALSE(driver->liveEnabled());
    EXPECT_FALSE(driver->isPolling());
    EXPECT_FALSE(driver->transactionActive());
    // Reported on the stream only; its subscriber logs it, so the timer does not log it a second time.
    EXPECT_EQ(log().find("pollTick"), std::string::npos);

    time.advance(Millis(1000));
    spinUntil([] { return false; }, Millis(50));
    EXPECT_EQ(port->written.size(), 1u);
    EXPECT_TRUE(samples.empty());
}

} // namespace
} // namespace hc
