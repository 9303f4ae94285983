#pragma once
// The connection service of Bluetooth LE mode: finds the oil tester by a 3 s scan, connects one
// instrument at a time, and delivers its live values from the notifications of its measurement
// characteristic, parsed frame by frame. The setting operations are not supported over this link.
// Runs on the event loop only; owned through a shared pointer.
#include <QBluetoothUuid>
#include <QMetaObject>
#include <memory>
#include <optional>
#include <vector>

#include "app/base/enum_names.h"
#include "app/link/ble_client.h"
#include "app/link/connection_service.h"

namespace hc {

enum class BluetoothStatus {
    scanning,
    connecting,
    discoveringServices,
    connected,
    disconnecting,
    disconnected
};
// The value names are capitalised ("BluetoothStatus.Connected").
inline const EnumNames& hcEnumNames(BluetoothStatus) {
    static const EnumNames table(
        "BluetoothStatus",
        "Scanning, Connecting, DiscoveringServices, Connected, Disconnecting, Disconnected");
    return table;
}

class BleConnectionService : public ConnectionService,
                             public std::enable_shared_from_this<BleConnectionService> {
public:
    static const QBluetoothUuid kMeasurementServiceUuid;
    static const QBluetoothUuid kMeasurementCharacteristicUuid;
    static constexpr Millis kScanTime{3000};

    // On the platform's client.
    BleConnectionService();
    explicit BleConnectionService(std::shared_ptr<BleClient> client);
    ~BleConnectionService() override;
    BleConnectionService(const BleConnectionService&) = delete;
    BleConnectionService& operator=(const BleConnectionService&) = delete;

    // Scans, and returns the scanned instruments whose advertised name is exactly an allowed one.
    QCoro::Task<std::vector<DeviceModel>> findDevices(ModelNameSet allowedNames) override;
    // The connected instrument, if any; no radio traffic.
    QCoro::Task<std::vector<DeviceModel>> availableDevices() override;
    // True once the instrument is connected and its services are discovered; never fails.
    QCoro::Task<bool> connect(DeviceModel device) override;
    // Disconnects the connected instrument, whichever it is, and ends its notification subscription. An
    // instrument that ends the link itself is disconnected as well, and the live failure handler runs.
    QCoro::Task<bool> disconnect(DeviceModel device) override;
    // Nothing to forget here: the scan list is rebuilt by every scan.
    QCoro::Task<> removeDevice(DeviceModel device) override;
    // Starts the notifications of the connected oil tester, without waiting for them; a failed start
    // is logged and reported to `onFailure`. The interval does not apply: the instrument sends at its
    // own pace. A name that matches no model fails with "Invalid device".
    QCoro::Task<> startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure, DeviceModel device,
                                       int intervalMs) override;
    QCoro::Task<> stopLiveMeasurement(DeviceModel device) override;

    // Unsupported over this link: each fails with a NotImplementedError without a message.
    QCoro::Task<std::vector<ChannelState>> getChannelStatesAndTcTypes(DeviceModel device) override;
    QCoro::Task<std::vector<AlarmLimits>> getAlarmStatesAndValues(DeviceModel device) override;
    QCoro::Task<> setAlarmStatesAndValues(DeviceModel device, std::vector<AlarmLimits> limits) override;
    QCoro::Task<std::string> temperatureUnits(DeviceModel device) override;
    QCoro::Task<> setTemperatureUnits(DeviceModel device, std::string unit) override;
    QCoro::Task<std::string> moistureUnit(DeviceModel device) override;
    QCoro::Task<std::string> timeFormat(DeviceModel device) override;
    QCoro::Task<> setTimeFormat(DeviceModel device, std::string format) override;
    QCoro::Task<std::string> dateFormat(DeviceModel device) override;
    QCoro::Task<> setDateFormat(DeviceModel device, std::string format) override;
    QCoro::Task<std::string> separator(DeviceModel device) override;
    QCoro::Task<> setDecimalSeparator(DeviceModel device, std::string separator) override;

    // The 3 s scan; the scanned devices are those first seen, in that order, each once.
    QCoro::Task<> scanBluetooth();
    // The record of a scanned device: its advertised name, two channels, available.
    DeviceModel bluetoothDeviceFromScan(const std::shared_ptr<BleDevice>& device) const;
    // The measurement characteristic of the connected instrument; none unless connected. Fails with
    // "No element" when the instrument lacks the service or the characteristic.
    std::shared_ptr<BleCharacteristic> findMeasurementCharacteristic() const;
    // Subscribes a fresh frame parser to the measurement characteristic and switches its
    // notifications on; replaces an earlier subscription.
    QCoro::Task<> startBluetoothNotifications(ValuesHandler onValues);

    BluetoothStatus status() const { return m_status; }
    const std::vector<std::shared_ptr<BleDevice>>& scannedDevices() const { return m_scannedDevices; }
    const std::optional<DeviceModel>& connectedDevice() const { return m_connectedDevice; }
    bool hasNotificationSubscription() const { return m_subscription.has_value(); }

private:
    struct Subscription {
        QMetaObject::Connection connection;
        // Cleared on cancel, so the rest of a notification being delivered is dropped too.
        std::shared_ptr<bool> active;
    };

    QCoro::Task<> startBluetoothLive(ValuesHandler onValues, FailureHandler onFailure, DeviceModel device);
    QCoro::Task<> notificationsReportingFailure(std::shared_ptr<BleConnectionService> keepAlive,
                                                ValuesHandler onValues, FailureHandler onFailure);
    std::shared_ptr<BleDevice> connectedHandle() const;
    void cancelSubscription();
    // The link to the connected instrument ended; unless a disconnect asked for it, the instrument is
    // gone and a running live measurement fails.
    void onLinkEnded();

    std::shared_ptr<BleClient> m_client;
    std::vector<std::shared_ptr<BleDevice>> m_scannedDevices;
    BluetoothStatus m_status = BluetoothStatus::disconnected;
    std::optional<DeviceModel> m_connectedDevice;
    std::optional<Subscription> m_subscription;
    // The failure handler of the running live measurement.
    FailureHandler m_liveFailure;
    QMetaObject::Connection m_linkEnded;
};

} // namespace hc
