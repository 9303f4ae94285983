// The Bluetooth LE connection service end to end against the scripted client: scan, connect, live
// values from notifications, and how the link's failures surface.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/link/ble_connection_service.h"
#include "tests/support/fake_ble_client.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::FakeBleCharacteristic;
using test::FakeBleClient;
using test::oilTesterFrame;
using test::runTask;

// Drives BleConnectionService over a FakeBleClient: a test scripts failures, advertisers and
// notifications on the client and reads the outcome from results, status, the log and the recorded
// client calls. The fixture's members are the shared state, rebuilt by freshWorld(). Its helpers
// build on each other: search() runs a scan, connected() connects what the scan found, and
// startLive() gathers samples and failures from that connection. The order matters, because a live
// start is ignored unless its device is the connected one and the status is still connected.
MeasurementValues sample(double temperature, double totalPolarMatter) {
    return {{temperature, totalPolarMatter}, {SampleError::ok, SampleError::ok}, 0};
}

ModelNameSet names(std::initializer_list<const char*> list) {
    ModelNameSet set;
    for (const char* name : list) {
        set.add(name);
    }
    return set;
}

class BleConnectionServiceTest : public ::testing::Test {
protected:
    void SetUp() override { freshWorld(); }

    // A new client with the oil tester advertising (twice) and offering its measurement service, a new
    // service on it, and an empty log.
    void freshWorld() {
        // The old log is reset and its file removed before a new one is created, so a message from
        // an earlier round cannot satisfy a later search of the log.
        resetLogForTests();
        std::filesystem::remove(m_logs.path() / kLogFileName);
        createLogFile(m_logs.path());
        m_client = std::make_shared<FakeBleClient>();
        m_service = std::make_shared<BleConnectionService>(m_client);
        // The handle has to exist before the measurement service is offered on it. Both are kept,
        // so that tests can compare the handle, drop its link and send notifications by hand.
        m_oilTester = m_client->addAdvertiser("C0:FF:EE:00:00:01", "Gora 3", {Millis(200), Millis(900)});
        m_measurement = m_client->offerMeasurementService(m_oilTester);
        m_samples.clear();
        m_failures = 0;
    }
    // Done here because the fixture's members, m_logs with the log directory among them, are
    // destroyed only after TearDown().
    void TearDown() override { resetLogForTests(); }

    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    // Runs the search through its whole scan time.
    std::vector<DeviceModel> search(const ModelNameSet& allowed) {
        // The search starts with this call, so the clock is moved only afterwards; time advanced
        // earlier would not count towards the scan.
        auto finding = m_service->findDevices(allowed);
        m_time.advance(BleConnectionService::kScanTime);
        return runTask(std::move(finding), Millis(2000));
    }

    // The oil tester found and connected.
    DeviceModel connected() {
        const auto found = search(names({"Gora 3"}));
        // ASSERT macros cannot be used in a function that returns a value. If nothing was found,
        // at(0) throws and ends the test instead of reading past the end.
        EXPECT_EQ(found.size(), 1u);
        EXPECT_TRUE(runTask(m_service->connect(found.at(0))));
        return found.at(0);
    }

    // Starts live values into `m_samples`, counting failures in `m_failures`.
    void startLive(const DeviceModel& device) {
        runTask(
            m_service->startLiveMeasurement([this](const MeasurementValues& v) { m_samples.push_back(v); },
                                            [this] { ++m_failures; }, device, 1000));
        // Gives events still queued after the start a turn before the caller looks at the samples
        // or failures.
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the log directory and the clock, declared first,
    // outlive the client and the service.
    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<FakeBleClient> m_client;
    std::shared_ptr<BleConnectionService> m_service;
    std::shared_ptr<BleDevice> m_oilTester;
    std::shared_ptr<FakeBleCharacteristic> m_measurement;
    std::vector<MeasurementValues> m_samples;
    int m_failures = 0;
};

// Five advertisers test the filter: a foreign name, an empty one, one that merely begins with an
// allowed name, one that comes too late, and the oil tester itself. Names must match in full, so
// "Gora 3 Pro" is not taken for "Gora 3".
TEST_F(BleConnectionServiceTest, ScanTakesThreeSecondsAndKeepsOnlyAllowedNames) {
    m_client->addAdvertiser("AA:00:00:00:00:02", "Kitchen Scale", {Millis(100)});
    m_client->addAdvertiser("AA:00:00:00:00:03", "", {Millis(150)});
    m_client->addAdvertiser("AA:00:00:00:00:04", "Gora 3 Pro", {Millis(300)});
    m_client->addAdvertiser("AA:00:00:00:00:05", "Gora 3", {Millis(3500)}); // after the scan ended

    auto finding = m_service->findDevices(names({"Norvell-Riva", "Gora 3"}));
    EXPECT_EQ(m_service->status(), BluetoothStatus::scanning);
    // Stops one millisecond short of the scan time to show that the search does not finish early,
    // even though the oil tester was seen long before.
    m_time.advance(BleConnectionService::kScanTime - Millis(1));
    EXPECT_FALSE(finding.isReady());
    m_time.advance(Millis(1));
    const auto found = runTask(std::move(finding), Millis(2000));

    ASSERT_EQ(found.size(), 1u); // seen twice, counted once
    const DeviceModel& record = found[0];
    EXPECT_TRUE(record.isBluetooth());
    EXPECT_EQ(record.name(), "Gora 3");
    // An advertisement supplies only the name, so firmware, serial number and protocol stay empty,
    // while the record already counts two channels and is available but not connected.
    EXPECT_EQ(record.firmware(), "");
    EXPECT_EQ(record.serialNumber(), "");
    EXPECT_EQ(record.protocol(), "");
    EXPECT_EQ(record.numberOfChannels(), 2);
    EXPECT_TRUE(record.isAvailable());
    EXPECT_FALSE(record.connected());
    EXPECT_EQ(record.bleDevice(), m_oilTester);
    EXPECT_EQ(m_client->calls(), std::vector<std::string>{"scan 3000"});
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    // The scanned list is not filtered by allowed names: the oil tester, the scale, the unnamed
    // device and "Gora 3 Pro" make four. The one advertising at 3500 ms is missing because the
    // scan ended at 3000 ms.
    EXPECT_EQ(m_service->scannedDevices().size(), 4u);

    EXPECT_TRUE(search(names({"Norvell-Riva"})).empty());
}

// The failure does not reach the caller as an exception: the search still completes with an empty
// list, and the log alone tells this apart from a scan that saw nothing.
TEST_F(BleConnectionServiceTest, AScanThatCannotStartIsLoggedAndFindsNothing) {
    m_client->scanFailure = "Cannot find valid Bluetooth adapter.";
    auto finding = m_service->findDevices(names({"Gora 3"}));
    m_time.advance(BleConnectionService::kScanTime);
    EXPECT_TRUE(runTask(std::move(finding), Millis(2000)).empty());
    EXPECT_NE(log().find("scanBluetooth: Exception: Cannot find valid Bluetooth adapter."), std::string::npos)
        << log();
}

// The same found device is connected three times while the scripted failure moves from the link to
// service discovery and then away, which shows what each stage leaves behind in the available and
// scanned lists.
TEST_F(BleConnectionServiceTest, ConnectOutcomes) {
    const auto found = search(names({"Gora 3"}));
    ASSERT_EQ(found.size(), 1u);

    // A refused link changes neither list: nothing becomes available, and the device stays among
    // the scanned ones for another try.
    m_client->connectFailure = "Connection refused";
    EXPECT_FALSE(runTask(m_service->connect(found[0])));
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    EXPECT_TRUE(runTask(m_service->availableDevices()).empty());
    EXPECT_EQ(m_service->scannedDevices().size(), 1u);

    // Linked but the services could not be read: not connected, yet recorded as the instrument.
    m_client->connectFailure.reset();
    m_client->discoveryFailure = "Remote device closed the connection";
    EXPECT_FALSE(runTask(m_service->connect(found[0])));
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    EXPECT_EQ(runTask(m_service->availableDevices()), found);
    EXPECT_TRUE(m_service->scannedDevices().empty());

    // The scanned list is empty by now, yet the record from the earlier search still connects; no
    // new scan is needed.
    m_client->discoveryFailure.reset();
    EXPECT_TRUE(runTask(m_service->connect(found[0])));
    EXPECT_EQ(m_service->status(), BluetoothStatus::connected);
    EXPECT_EQ(runTask(m_service->availableDevices()), found);

    // The name matches the oil tester, but the device is a serial one: the kind of device decides,
    // and the answer is false instead of an exception.
    EXPECT_FALSE(
        runTask(m_service->connect(SerialDeviceModel("ttyUSB0", "Gora 3", "", "", "", false, 2, true))));
}

TEST_F(BleConnectionServiceTest, LiveValuesArriveFromNotificationsUntilStopped) {
    const DeviceModel device = connected();
    startLive(device);
    EXPECT_TRUE(m_measurement->notifying());
    EXPECT_EQ(m_failures, 0);

    // oilTesterFrame() takes polar matter first and temperature second, while sample() takes them
    // the other way round. The second frame carries 104 °F, which must arrive as (104 - 32) * 5 /
    // 9 = 40 °C.
    const Bytes celsius = oilTesterFrame(12.5f, 25.5f);
    const Bytes fahrenheit = oilTesterFrame(14.0f, 104.0f, true);
    // The first 12 bytes give no sample. The next notification holds the remaining 23 bytes plus a
    // whole frame, so it must yield two samples in order.
    m_measurement->notify(Bytes(celsius.begin(), celsius.begin() + 12));
    EXPECT_TRUE(m_samples.empty());
    Bytes rest(celsius.begin() + 12, celsius.end());
    rest.insert(rest.end(), fahrenheit.begin(), fahrenheit.end());
    m_measurement->notify(rest);
    EXPECT_EQ(m_samples, (std::vector<MeasurementValues>{sample(25.5, 12.5), sample(40.0, 14.0)}));

    // Stops in the middle of a frame. The complete frame sent afterwards must not be delivered,
    // and the 20 leftover bytes must not cost the later start its first sample or add one.
    m_measurement->notify(Bytes(celsius.begin(), celsius.begin() + 20));
    runTask(m_service->stopLiveMeasurement(device));
    m_measurement->notify(celsius);
    EXPECT_EQ(m_samples.size(), 2u);

    // A later start delivers again.
    startLive(device);
    m_measurement->notify(celsius);
    EXPECT_EQ(m_samples.size(), 3u);

    // A second start replaces the first subscription: each frame still arrives once.
    startLive(device);
    m_measurement->notify(celsius);
    EXPECT_EQ(m_samples.size(), 4u);
}

// None of these failures is thrown at the caller: the start completes, the error handler is called
// once, the reason goes to the log, and no subscription is left behind.
TEST_F(BleConnectionServiceTest, AFailedNotificationStartReachesTheErrorHandler) {
    struct Case {
        const char* name;
        // The scripts read the fixture's members when they are called, not when the table is
        // built, so they act on the client and characteristic that freshWorld() has just made.
        std::function<void()> script;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"switch refused", [this] { m_measurement->refusal = "The device refused the notification switch"; },
         "Bluetooth LE notifications could not start: Exception: The device refused the notification switch"},
        {"service missing", [this] { m_client->setServices(m_oilTester, {}); },
         "Bluetooth LE notifications could not start: Bad state: No element"},
        {"characteristic missing",
         [this] {
             m_client->setServices(m_oilTester,
                                   {BleService{BleConnectionService::kMeasurementServiceUuid, {}}});
         },
         "Bluetooth LE notifications could not start: Bad state: No element"},
    };
    for (const auto& c : cases) {
        freshWorld();
        // Runs before connected(), because the changed service list has to be in place when the
        // connection is made and the services are read.
        c.script();
        const DeviceModel device = connected();
        startLive(device);
        EXPECT_EQ(m_failures, 1) << c.name;
        EXPECT_FALSE(m_service->hasNotificationSubscription()) << c.name;
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.name << "\n" << log();
        // The fixture still holds the characteristic even where it is no longer offered, so it can
        // notify; no sample may come through after a failed start.
        m_measurement->notify(oilTesterFrame(1.0f, 2.0f));
        EXPECT_TRUE(m_samples.empty()) << c.name;
    }
}

// Contrasts the two ways a link can end. Both clear the subscription, the status and the available
// list, but only the end caused by the instrument counts as a failure for the live measurement.
TEST_F(BleConnectionServiceTest, SubscriptionsEndWithTheConnectionAndALinkTheInstrumentEndsIsReported) {
    const DeviceModel device = connected();
    startLive(device);
    ASSERT_TRUE(m_service->hasNotificationSubscription());
    EXPECT_TRUE(runTask(m_service->disconnect(device)));
    EXPECT_EQ(m_client->calls().back(), "disconnect C0:FF:EE:00:00:01");
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    EXPECT_TRUE(runTask(m_service->availableDevices()).empty());
    EXPECT_FALSE(m_service->hasNotificationSubscription());
    m_measurement->notify(oilTesterFrame(1.0f, 2.0f));
    EXPECT_TRUE(m_samples.empty());

    EXPECT_EQ(m_failures, 0) << "a disconnect asked for is no failure";

    // A link the instrument ends: the subscription goes, the instrument is no longer connected or
    // listed, and the live measurement hears of it.
    ASSERT_TRUE(runTask(m_service->connect(device)));
    startLive(device);
    ASSERT_TRUE(m_service->hasNotificationSubscription());
    m_client->dropLink(m_oilTester);
    EXPECT_FALSE(m_service->hasNotificationSubscription());
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    EXPECT_FALSE(m_service->connectedDevice());
    EXPECT_TRUE(runTask(m_service->availableDevices()).empty());
    EXPECT_EQ(m_failures, 1);
    m_measurement->notify(oilTesterFrame(1.0f, 2.0f));
    EXPECT_TRUE(m_samples.empty());

    // Without live values running the end of the link still clears the connection.
    ASSERT_TRUE(runTask(m_service->connect(device)));
    m_client->dropLink(m_oilTester);
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnected);
    EXPECT_FALSE(m_service->connectedDevice());
    // The count stays at 1 from the earlier drop: the error handler of a live run that has ended
    // is not called again for a later connection.
    EXPECT_EQ(m_failures, 1);
}

TEST_F(BleConnectionServiceTest, DisconnectWithoutInstrumentAndFailingDisconnect) {
    const DeviceModel device = connected();
    m_client->disconnectFailure = "Disconnecting timed out";
    EXPECT_THROW(runTask(m_service->disconnect(device)), AppException);
    // A disconnect that throws leaves the status at disconnecting; it falls back neither to
    // connected nor to disconnected. Asking again once the failure is lifted succeeds.
    EXPECT_EQ(m_service->status(), BluetoothStatus::disconnecting);

    m_client->disconnectFailure.reset();
    EXPECT_TRUE(runTask(m_service->disconnect(device)));
    const auto callsBefore = m_client->calls().size();
    EXPECT_TRUE(runTask(m_service->disconnect(device))); // nothing connected: no radio traffic
    EXPECT_EQ(m_client->calls().size(), callsBefore);
}

TEST_F(BleConnectionServiceTest, LiveStartOnlyForTheConnectedOilTester) {
    const DeviceModel device = connected();

    // Another instrument than the connected one is ignored.
    startLive(BluetoothDeviceModel(m_oilTester, "Gora 3", "", "x", "", false, 2, true));
    EXPECT_EQ(m_measurement->switchRequests(), 0);

    // A scan ends the status Connected: no characteristic is looked up, and no start happens.
    search(names({"Gora 3"}));
    // The instrument is still listed as available after the scan, so this list does not show
    // whether a live start will work; the status does. The start is skipped silently, without a
    // call to the error handler.
    EXPECT_EQ(runTask(m_service->availableDevices()), std::vector<DeviceModel>{device});
    startLive(device);
    EXPECT_EQ(m_measurement->switchRequests(), 0);
    EXPECT_EQ(m_failures, 0);
}

// An unknown name is an error, while a known model other than the oil tester completes without
// doing anything. Neither may switch notifications on, even though the characteristic is offered.
TEST_F(BleConnectionServiceTest, LiveStartByTheConnectedInstrumentsName) {
    struct Case {
        const char* advertised;
        bool fails;
    };
    for (const Case c : {Case{"Mystery Meter", true}, Case{"Norvell-Kado 2", false}}) {
        // Each case needs its own client and service, because the name under test has to belong to
        // the connected instrument and the fixture's advertiser is always "Gora 3".
        auto client = std::make_shared<FakeBleClient>();
        auto service = std::make_shared<BleConnectionService>(client);
        auto handle = client->addAdvertiser("AB:00:00:00:00:01", c.advertised);
        auto measurement = client->offerMeasurementService(handle);
        const DeviceModel device = BluetoothDeviceModel(handle, c.advertised, "", "", "", false, 2, true);
        ASSERT_TRUE(runTask(service->connect(device)));
        // Created outside the try block: the test expects the error to travel inside the task and
        // to surface only when runTask() waits for it.
        auto starting = service->startLiveMeasurement([](const MeasurementValues&) {}, [] {}, device, 1000);
        if (c.fails) {
            try {
                runTask(std::move(starting));
                ADD_FAILURE() << c.advertised;
            } catch (const ArgumentError& e) {
                EXPECT_EQ(describe(e), "Invalid argument(s): Invalid device");
            }
        } else {
            runTask(std::move(starting));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(measurement->switchRequests(), 0) << c.advertised;
    }
}

TEST_F(BleConnectionServiceTest, SettingOperationsAreNotSupported) {
    const DeviceModel ble = BluetoothDeviceModel(m_oilTester, "Gora 3", "", "", "", false, 2, true);
    const DeviceModel serial =
        SerialDeviceModel("ttyUSB0", "Norvell-Kado 2", "1.0.0", "7", "protocol", false, 2, true);
    BleConnectionService& s = *m_service;
    // The reading calls return tasks of different result types, so small coroutines await them and
    // drop the value to fit one signature. Such a coroutine reaches its captures through the
    // lambda object, which therefore has to outlive the task; this vector keeps the lambdas alive
    // throughout the loop.
    const std::vector<std::function<QCoro::Task<>(const DeviceModel&)>> operations = {
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.getChannelStatesAndTcTypes(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.getAlarmStatesAndValues(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) { return s.setAlarmStatesAndValues(d, {}); },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.temperatureUnits(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) { return s.setTemperatureUnits(d, "C"); },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.moistureUnit(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.timeFormat(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) { return s.setTimeFormat(d, "24h"); },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.dateFormat(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) { return s.setDateFormat(d, "dd.MM.yyyy"); },
        [&](const DeviceModel& d) -> QCoro::Task<> {
            auto t = s.separator(d);
            co_await std::move(t);
        },
        [&](const DeviceModel& d) { return s.setDecimalSeparator(d, ","); },
    };
    // Every operation is tried with both kinds of device: a Bluetooth one gets
    // NotImplementedError, a serial one TypeError. The index in a failure message counts from 0 in
    // the order of the list, so 3 is temperatureUnits.
    for (std::size_t i = 0; i < operations.size(); ++i) {
        try {
            runTask(operations[i](ble));
            ADD_FAILURE() << "operation " << i << " did not fail";
        } catch (const NotImplementedError& e) {
            EXPECT_EQ(describe(e), "UnimplementedError") << i;
        }
        EXPECT_THROW(runTask(operations[i](serial)), TypeError) << i;
    }
    // Confirms that the operations fail before anything is asked of the client.
    EXPECT_TRUE(m_client->calls().empty());
}

} // namespace
} // namespace hc
