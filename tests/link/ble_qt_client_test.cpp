// The Bluetooth LE link on the platform's real client. This machine has no Bluetooth adapter: a
// search still ends after its scan time, with an empty list and the failure in the log.
#include <QBluetoothLocalDevice>
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/link/ble_connection_service.h"
#include "app/link/qt_ble_client.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

TEST(BleQtClient, WithoutAnAdapterTheSearchFindsNothingWithinTheScanTime) {
    if (!QBluetoothLocalDevice::allDevices().isEmpty()) {
        GTEST_SKIP() << "this machine has a Bluetooth adapter";
    }
    test::TempDir logs;
    resetLogForTests();
    createLogFile(logs.path());
    test::VirtualTime time;
    auto service = std::make_shared<BleConnectionService>(std::make_shared<QtBleClient>());
    ModelNameSet allowed;
    allowed.add("Gora 3");

    auto finding = service->findDevices(allowed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(finding.isReady());
    time.advance(BleConnectionService::kScanTime);
    EXPECT_TRUE(test::runTask(std::move(finding), Millis(1000)).empty());
    EXPECT_EQ(service->status(), BluetoothStatus::disconnected);

    const std::string logged = test::readFile(logs.path() / kLogFileName);
    EXPECT_NE(logged.find("scanBluetooth: Exception: "), std::string::npos) << logged;
    resetLogForTests();
}

TEST(BleQtClient, ForeignDeviceHandlesAreRefused) {
    QtBleClient client;
    const BleDevice foreign("00:11:22:33:44:55");
    EXPECT_THROW(client.deviceName(foreign), ArgumentError);
}

} // namespace
} // namespace hc
