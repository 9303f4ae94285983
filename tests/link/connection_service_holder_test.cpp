// The common interface's not-implemented answers, the holder's deferred announcements and the shared
// set of connected instruments.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/base/errors.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Supports nothing: every operation must come back as an unmessaged not-implemented failure.
class BareService : public ConnectionService {};

// A task that succeeds runs into FAIL, and an exception of another type leaves the helper and
// fails the test. The time limit covers a task that would not finish. FAIL returns from this
// helper only, so the caller still goes on to the operations after it.
template <class T> void expectNotImplemented(QCoro::Task<T> task) {
    try {
        test::runTask(std::move(task), Millis(1000));
        FAIL() << "expected a failure";
    } catch (const NotImplementedError& error) {
        EXPECT_EQ(error.message(), "");
        EXPECT_EQ(describe(error), "UnimplementedError");
    }
}

// BareService overrides nothing, so the answers come from the defaults in ConnectionService
// itself. The arguments are plausible but have no effect on the expected outcome.
TEST(ConnectionServiceInterface, UnsupportedOperationsFailAtOnceWithoutMessage) {
    BareService service;
    DeviceModel device("Norvell-Kado 2", "1.0.0", "42", "protocol", false, 4);
    expectNotImplemented(service.findDevices({}));
    expectNotImplemented(service.availableDevices());
    expectNotImplemented(service.connect(device));
    expectNotImplemented(service.disconnect(device));
    expectNotImplemented(service.removeDevice(device));
    expectNotImplemented(service.startLiveMeasurement([](const MeasurementValues&) {}, [] {}, device, 1000));
    expectNotImplemented(service.stopLiveMeasurement(device));
    expectNotImplemented(service.getChannelStatesAndTcTypes(device));
    expectNotImplemented(service.getAlarmStatesAndValues(device));
    expectNotImplemented(service.setAlarmStatesAndValues(device, {}));
    expectNotImplemented(service.temperatureUnits(device));
    expectNotImplemented(service.setTemperatureUnits(device, "°C"));
    expectNotImplemented(service.moistureUnit(device));
    expectNotImplemented(service.timeFormat(device));
    expectNotImplemented(service.setTimeFormat(device, "H24"));
    expectNotImplemented(service.dateFormat(device));
    expectNotImplemented(service.setDateFormat(device, "DDMMYYYY"));
    expectNotImplemented(service.separator(device));
    expectNotImplemented(service.setDecimalSeparator(device, "Dot [.]"));
}

TEST(ConnectionServiceHolder, StartsWithTheOneSerialServiceAndAnnouncesNothing) {
    ConnectionServiceHolder holder;
    std::vector<std::shared_ptr<ConnectionService>> announced;
    QObject::connect(&holder, &ConnectionServiceHolder::services,
                     [&](std::shared_ptr<ConnectionService> service) { announced.push_back(service); });
    // Gives a queued announcement the chance to arrive. Without this call the list would be empty
    // even if the constructor had queued one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(holder.activeService(), connectionServiceFor(DeviceModelKind::serial));
    // Asking twice yields the same pointer, so holders share one serial service and do not get one
    // each.
    EXPECT_EQ(connectionServiceFor(DeviceModelKind::serial), connectionServiceFor(DeviceModelKind::serial));
}

TEST(ConnectionServiceHolder, AnnouncesASwitchOnlyAfterTheSwitchingCodeHasReturned) {
    ConnectionServiceHolder holder;
    auto other = std::make_shared<BareService>();
    std::vector<std::shared_ptr<ConnectionService>> announced;
    QObject::connect(&holder, &ConnectionServiceHolder::services,
                     [&](std::shared_ptr<ConnectionService> service) { announced.push_back(service); });

    // The active service changes inside the call, while the signal waits for the event loop. Code
    // that reads activeService() right after a switch therefore already sees the new service,
    // before the listeners have heard of it.
    holder.switchTo(other);
    EXPECT_EQ(holder.activeService(), other);
    EXPECT_TRUE(announced.empty());
    holder.switchToSerial();
    EXPECT_TRUE(announced.empty());

    // Both switches are announced, in order and each with its own service, although the first was
    // already replaced when the events ran. The assertion stops the test before the indexing below
    // if fewer arrive.
    ASSERT_TRUE(test::spinUntil([&] { return announced.size() == 2; }, Millis(2000)));
    EXPECT_EQ(announced[0], other);
    EXPECT_EQ(announced[1], connectionServiceFor(DeviceModelKind::serial));
    EXPECT_EQ(holder.activeService(), connectionServiceFor(DeviceModelKind::serial));
}

TEST(SharedDeviceSet, SetDevicesCollapsesEqualRecordsAndRemoveSameDeviceMatchesModelAndSerial) {
    SharedDeviceSet set;
    SerialDeviceModel a("/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "100", "protocol", false, 4, true);
    SerialDeviceModel b("/dev/ttyUSB1", "Norvell-Riva 5", "2.0.0", "200", "protocol", false, 2, true);
    // Same model and serial number as a, but another version and no port.
    DeviceModel aElsewhere("Norvell-Kado 2", "1.1.0", "100", "protocol", false, 4);
    DeviceModel otherSerial("Norvell-Kado 2", "1.0.0", "101", "protocol", false, 4);

    set.setDevices({a, b, a});
    // The second a is dropped and the first keeps its place.
    ASSERT_EQ(set.devices(), (std::vector<DeviceModel>{a, b}));
    // A new list replaces the old one and keeps the order given, so b now comes first.
    set.setDevices({b, otherSerial, a});
    EXPECT_EQ(set.devices(), (std::vector<DeviceModel>{b, otherSerial, a}));

    // Version and port play no part in the match, so a goes. otherSerial shares the model, but its
    // serial number is 101 and not 100, so it stays.
    set.removeSameDevice(aElsewhere);
    EXPECT_EQ(set.devices(), (std::vector<DeviceModel>{b, otherSerial}));
}

} // namespace
} // namespace hc
