/*
 * Drives one instrument through a BleClient with coroutines: a scan fills the device list, connect
 * records the device and discovers its services, and a live measurement routes notification bytes
 * through a BleFrameParser to the values handler. The status, the connected device and the
 * subscription carry state between these calls, so live values need a completed connect first. The
 * client's deviceDisconnected signal can arrive while a coroutine is suspended and changes the
 * same state, which is why the order of assignments around each wait matters.
 */
#include "app/link/ble_connection_service.h"

#include <QUuid>
#include <algorithm>
#include <exception>
#include <type_traits>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/base/not_implemented.h"
#include "app/base/outcome.h"
#include "app/link/oil_tester_frames.h"

namespace hc {

namespace {

void requireBluetooth(const DeviceModel& device) {
    if (!device.isBluetooth()) {
        throw TypeError("Not a Bluetooth LE instrument: " + textForm(device));
    }
}

// A finished task that failed: the operation does not exist over this link.
template <class T> QCoro::Task<T> unsupported(DeviceModel device) {
    // Checked first, so a device that is not Bluetooth fails with TypeError instead of the
    // not-implemented error. Both failures are held in the task and surface when the caller awaits
    // it.
    requireBluetooth(device);
    auto failing = notImplementedTask<T>();
    co_return co_await std::move(failing);
}

// Disconnects its connection when it goes, however the coroutine holding it ends.
class ConnectionGuard {
public:
    explicit ConnectionGuard(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
    ~ConnectionGuard() { QObject::disconnect(m_connection); }
    // Not copyable, because the first copy to be destroyed would end the connection for the other.
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

const QBluetoothUuid BleConnectionService::kMeasurementServiceUuid{
    QUuid(QStringLiteral("0000FFF0-0000-1000-8000-00805F9B34FB"))};
const QBluetoothUuid BleConnectionService::kMeasurementCharacteristicUuid{
    QUuid(QStringLiteral("0000FFF2-0000-1000-8000-00805F9B34FB"))};

BleConnectionService::BleConnectionService() : BleConnectionService(platformBleClient()) {}

BleConnectionService::BleConnectionService(std::shared_ptr<BleClient> client) : m_client(std::move(client)) {
    // The context object is the client, which may outlive this service, so Qt does not drop the
    // connection when the service goes. The lambda captures this, and the destructor therefore has
    // to disconnect m_linkEnded itself.
    m_linkEnded = QObject::connect(m_client.get(), &BleClient::deviceDisconnected, m_client.get(),
                                   [this](const std::shared_ptr<BleDevice>& device) {
                                       const auto handle = connectedHandle();
                                       // The client reports every device it serves, so only a link
                                       // end with the connected instrument's id counts. Ids are
                                       // compared because the record's handle need not be the same
                                       // object.
                                       if (handle && device && handle->id() == device->id()) {
                                           onLinkEnded();
                                       }
                                   });
}

BleConnectionService::~BleConnectionService() {
    QObject::disconnect(m_linkEnded);
    cancelSubscription();
}

QCoro::Task<std::vector<DeviceModel>> BleConnectionService::findDevices(ModelNameSet allowedNames) {
    // Takes the full 3000 ms even when the instrument answers at once or the scan cannot start; in
    // the latter case the list is empty.
    auto scanning = scanBluetooth();
    co_await std::move(scanning);
    std::vector<DeviceModel> found;
    for (const auto& device : m_scannedDevices) {
        DeviceModel record = bluetoothDeviceFromScan(device);
        if (allowedNames.contains(record.name())) {
            found.push_back(std::move(record));
        }
    }
    co_return found;
}

QCoro::Task<std::vector<DeviceModel>> BleConnectionService::availableDevices() {
    std::vector<DeviceModel> listed;
    if (m_connectedDevice) {
        listed.push_back(*m_connectedDevice);
    }
    co_return listed;
}

QCoro::Task<bool> BleConnectionService::connect(DeviceModel device) {
    // The cast gives null for a missing handle or one of another type. Such a record is turned
    // down before m_status changes.
    const auto handle = std::dynamic_pointer_cast<BleDevice>(device.bleDevice());
    if (!device.isBluetooth() || !handle) {
        co_return false;
    }
    m_status = BluetoothStatus::connecting;
    bool linked = false;
    try {
        auto connecting = m_client->connectToDevice(handle);
        co_await std::move(connecting);
        linked = true;
    } catch (...) {
        logDebug("Bluetooth LE connect failed: " + describeCurrentException());
    }
    if (!linked) {
        m_status = BluetoothStatus::disconnected;
        co_return false;
    }
    m_status = BluetoothStatus::discoveringServices;
    m_scannedDevices.clear();
    // Set before discovery, so that a link lost during the wait below is recognised as this
    // instrument's and reaches onLinkEnded.
    m_connectedDevice = device;
    bool discovered = false;
    try {
        auto discovering = m_client->discoverServices(handle);
        co_await std::move(discovering);
        discovered = true;
    } catch (...) {
        logDebug("Bluetooth LE service discovery failed: " + describeCurrentException());
    }
    m_status = discovered ? BluetoothStatus::connected : BluetoothStatus::disconnected;
    co_return discovered;
}

QCoro::Task<bool> BleConnectionService::disconnect(DeviceModel device) {
    requireBluetooth(device);
    // Set before the wait, because the client may signal the link's end during it. onLinkEnded
    // then sees a requested disconnect, skips the failure handler and leaves the remaining state
    // to this coroutine.
    m_status = BluetoothStatus::disconnecting;
    // With nothing connected the client is not called, but the state is still reset and the result
    // is true.
    if (const auto handle = connectedHandle()) {
        auto disconnecting = m_client->disconnectFromDevice(handle);
        co_await std::move(disconnecting);
    }
    m_status = BluetoothStatus::disconnected;
    m_connectedDevice.reset();
    cancelSubscription();
    m_liveFailure = nullptr;
    co_return true;
}

QCoro::Task<> BleConnectionService::removeDevice(DeviceModel) {
    co_return;
}

QCoro::Task<> BleConnectionService::startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure,
                                                         DeviceModel device, int) {
    auto starting = startBluetoothLive(std::move(onValues), std::move(onFailure), std::move(device));
    co_await std::move(starting);
}

QCoro::Task<> BleConnectionService::stopLiveMeasurement(DeviceModel) {
    // Ends delivery on this side only. The link and m_status stay as they are, so a new
    // measurement can start without reconnecting.
    cancelSubscription();
    m_liveFailure = nullptr;
    co_return;
}

void BleConnectionService::onLinkEnded() {
    // A link that ends, at either side, takes the notification subscription with it.
    const FailureHandler liveFailure = m_subscription ? m_liveFailure : FailureHandler();
    // The handler was copied above because this call and the next line erase both the subscription
    // it depends on and the stored handler.
    cancelSubscription();
    m_liveFailure = nullptr;
    if (m_status == BluetoothStatus::disconnecting) {
        return; // asked for: `disconnect` finishes it
    }
    // The instrument ended it: it is connected no longer, and a running live measurement has failed.
    m_status = BluetoothStatus::disconnected;
    m_connectedDevice.reset();
    // Called last, when the service already reads as disconnected, so a handler that queries it or
    // begins a new connect meets the final state.
    if (liveFailure) {
        liveFailure();
    }
}

QCoro::Task<> BleConnectionService::startBluetoothLive(ValuesHandler onValues, FailureHandler onFailure,
                                                       DeviceModel device) {
    // A device other than the connected one is ignored without an error, and neither handler is
    // kept or called.
    if (!m_connectedDevice || !(device == *m_connectedDevice)) {
        co_return;
    }
    const auto model = deviceFromName(device.name());
    if (!model) {
        throw ArgumentError("Invalid device");
    }
    // Other known models also complete normally, but without a subscription.
    if (*model == Device::norvellPavo1) {
        // Copied before the move below, since the handler serves two cases: this copy reports a
        // link that ends later, the moved one a start that fails.
        m_liveFailure = onFailure;
        // Launched rather than awaited, so the caller continues before notifications are on. The
        // locked pointer is held as a coroutine parameter and keeps the service alive across the
        // suspension; lock() yields null where shared_from_this() would throw for a service
        // without a shared owner.
        launch(
            notificationsReportingFailure(weak_from_this().lock(), std::move(onValues), std::move(onFailure)),
            "startBluetoothNotifications");
    }
}

QCoro::Task<> BleConnectionService::notificationsReportingFailure(std::shared_ptr<BleConnectionService>,
                                                                  ValuesHandler onValues,
                                                                  FailureHandler onFailure) {
    try {
        auto starting = startBluetoothNotifications(std::move(onValues));
        co_await std::move(starting);
    } catch (...) {
        logError("Bluetooth LE notifications could not start: " + describeCurrentException());
        if (onFailure) {
            onFailure();
        }
    }
}

DeviceModel BleConnectionService::bluetoothDeviceFromScan(const std::shared_ptr<BleDevice>& device) const {
    return BluetoothDeviceModel(device, m_client->deviceName(*device), "", "", "", false, 2, true);
}

QCoro::Task<> BleConnectionService::scanBluetooth() {
    m_status = BluetoothStatus::scanning;
    m_scannedDevices.clear();
    // Results gather here and reach m_scannedDevices only after the wait, so that list reads as
    // empty while a scan runs. The slot shares ownership of the vector.
    auto seen = std::make_shared<std::vector<std::shared_ptr<BleDevice>>>();
    // Connected before the scan starts so that early results are not missed. The guard ends the
    // collecting when this coroutine finishes or is destroyed.
    const ConnectionGuard collecting(QObject::connect(
        m_client.get(), &BleClient::scanResult, m_client.get(),
        [seen](const std::shared_ptr<BleDevice>& device) {
            if (!device) {
                return;
            }
            // A device may be reported repeatedly: results A, B, A leave A, B.
            const bool known = std::any_of(seen->begin(), seen->end(),
                                           [&](const auto& other) { return other->id() == device->id(); });
            if (!known) {
                seen->push_back(device);
            }
        }));
    // Not awaited: a scan that cannot start (no adapter) is logged and leaves the result empty.
    launch(m_client->startScan(kScanTime), "scanBluetooth");
    // This delay, not the scan's own completion, decides when the results are taken. It equals the
    // limit given to the scan.
    auto waiting = Scheduler::instance().delay(kScanTime);
    co_await std::move(waiting);
    m_status = BluetoothStatus::disconnected;
    m_scannedDevices = *seen;
}

std::shared_ptr<BleCharacteristic> BleConnectionService::findMeasurementCharacteristic() const {
    const auto handle = connectedHandle();
    // The connected status is set only after a successful discovery, so the services read below
    // come from a finished one.
    if (!handle || m_status != BluetoothStatus::connected) {
        return nullptr;
    }
    const std::vector<BleService> services = m_client->services(*handle);
    const auto service = std::find_if(services.begin(), services.end(),
                                      [](const BleService& s) { return s.uuid == kMeasurementServiceUuid; });
    if (service == services.end()) {
        throw StateError("No element");
    }
    const auto& characteristics = service->characteristics;
    const auto characteristic =
        std::find_if(characteristics.begin(), characteristics.end(),
                     [](const auto& c) { return c->uuid() == kMeasurementCharacteristicUuid; });
    if (characteristic == characteristics.end()) {
        throw StateError("No element");
    }
    // The shared pointer keeps the characteristic alive after the local services vector is gone.
    return *characteristic;
}

QCoro::Task<> BleConnectionService::startBluetoothNotifications(ValuesHandler onValues) {
    // Cancelled before the lookup, so the earlier subscription is gone even when the lookup throws
    // or finds nothing.
    cancelSubscription();
    auto parser = std::make_shared<BleFrameParser>();
    const auto characteristic = findMeasurementCharacteristic();
    if (!characteristic) {
        co_return;
    }
    // Shared by the slot and m_subscription. If one notification yields three samples and the
    // handler stops the measurement on the first, the slot sees false and drops the other two. The
    // pointer also identifies this subscription after the wait below.
    auto active = std::make_shared<bool>(true);
    // Connected before notifications are switched on, so the first value has a receiver. The slot
    // captures the parser, flag and handler but not this.
    m_subscription = Subscription{
        QObject::connect(characteristic.get(), &BleCharacteristic::valueReceived, characteristic.get(),
                         [parser, active, onValues](const Bytes& value) {
                             for (const auto& sample : parser->parseBleFrame(value)) {
                                 if (!*active) {
                                     return;
                                 }
                                 onValues(sample);
                             }
                         }),
        active};
    // The outcome holds a failure as a value, which lets the subscription be removed before the
    // failure is rethrown.
    auto enabling = awaitOutcome(characteristic->setNotifyValue(true));
    const auto enabled = co_await std::move(enabling);
    if (!enabled) {
        // During the wait a stop or a second start may have cleared or replaced m_subscription.
        // Comparing flag pointers ensures that a failed start removes only its own subscription,
        // not a newer one.
        if (m_subscription && m_subscription->active == active) {
            cancelSubscription();
        }
        enabled.rethrowFailure();
    }
}

std::shared_ptr<BleDevice> BleConnectionService::connectedHandle() const {
    return m_connectedDevice ? std::dynamic_pointer_cast<BleDevice>(m_connectedDevice->bleDevice()) : nullptr;
}

void BleConnectionService::cancelSubscription() {
    // Does nothing without a subscription, so callers need not check first.
    if (m_subscription) {
        *m_subscription->active = false;
        // Disconnecting stops later notifications but not a slot already running; the cleared flag
        // ends that one.
        QObject::disconnect(m_subscription->connection);
        m_subscription.reset();
    }
}

// This and the following setting operations are plain functions that return the task from
// unsupported(), so a call sends nothing to the instrument.
QCoro::Task<std::vector<ChannelState>> BleConnectionService::getChannelStatesAndTcTypes(DeviceModel device) {
    return unsupported<std::vector<ChannelState>>(std::move(device));
}
QCoro::Task<std::vector<AlarmLimits>> BleConnectionService::getAlarmStatesAndValues(DeviceModel device) {
    return unsupported<std::vector<AlarmLimits>>(std::move(device));
}
// The limits are discarded unread; the device alone decides which error results. The void argument
// matches Task<>, whose default result type is void.
QCoro::Task<> BleConnectionService::setAlarmStatesAndValues(DeviceModel device, std::vector<AlarmLimits>) {
    return unsupported<void>(std::move(device));
}
QCoro::Task<std::string> BleConnectionService::temperatureUnits(DeviceModel device) {
    return unsupported<std::string>(std::move(device));
}
QCoro::Task<> BleConnectionService::setTemperatureUnits(DeviceModel device, std::string) {
    return unsupported<void>(std::move(device));
}
QCoro::Task<std::string> BleConnectionService::moistureUnit(DeviceModel device) {
    return unsupported<std::string>(std::move(device));
}
QCoro::Task<std::string> BleConnectionService::timeFormat(DeviceModel device) {
    return unsupported<std::string>(std::move(device));
}
QCoro::Task<> BleConnectionService::setTimeFormat(DeviceModel device, std::string) {
    return unsupported<void>(std::move(device));
}
QCoro::Task<std::string> BleConnectionService::dateFormat(DeviceModel device) {
    return unsupported<std::string>(std::move(device));
}
QCoro::Task<> BleConnectionService::setDateFormat(DeviceModel device, std::string) {
    return unsupported<void>(std::move(device));
}
QCoro::Task<std::string> BleConnectionService::separator(DeviceModel device) {
    return unsupported<std::string>(std::move(device));
}
QCoro::Task<> BleConnectionService::setDecimalSeparator(DeviceModel device, std::string) {
    return unsupported<void>(std::move(device));
}

} // namespace hc
