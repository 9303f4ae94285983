#pragma once
// The platform's Bluetooth LE client as the link uses it: a scan with a time limit and a stream of
// results, the name known for a scanned device, connect, service discovery and disconnect per device,
// the discovered services with their characteristics, and a characteristic's notifications.
#include <QBluetoothUuid>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/scheduler.h"
#include "app/protocol/device_model.h"

namespace hc {

// A remote device as one client knows it; the client hands out one object per device address.
class BleDevice : public BleDeviceHandle {
public:
    explicit BleDevice(std::string id) : m_id(std::move(id)) {}
    // The device's address: equal for every result of the same device.
    const std::string& id() const { return m_id; }

private:
    std::string m_id;
};

// One discovered characteristic; values the device sends arrive on `valueReceived` in order.
class BleCharacteristic : public QObject {
    Q_OBJECT
public:
    explicit BleCharacteristic(QBluetoothUuid uuid, QObject* parent = nullptr);
    const QBluetoothUuid& uuid() const { return m_uuid; }

    // Switches the device's notifications of this characteristic on or off; fails when it refuses.
    virtual QCoro::Task<> setNotifyValue(bool enabled) = 0;

Q_SIGNALS:
    void valueReceived(const hc::Bytes& value);

private:
    QBluetoothUuid m_uuid;
};

// One discovered service with its characteristics, in discovery order.
struct BleService {
    QBluetoothUuid uuid;
    std::vector<std::shared_ptr<BleCharacteristic>> characteristics;
};

// The client's calls and streams; the calls fail with the platform's reason.
class BleClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts a scan that ends by itself after the time limit; fails when no scan can start (no adapter).
    // Every device seen is reported on `scanResult`, possibly more than once.
    virtual QCoro::Task<> startScan(Millis timeLimit) = 0;
    // The name the device advertised; empty when it gave none.
    virtual std::string deviceName(const BleDevice& device) const = 0;

    virtual QCoro::Task<> connectToDevice(std::shared_ptr<BleDevice> device) = 0;
    virtual QCoro::Task<> discoverServices(std::shared_ptr<BleDevice> device) = 0;
    virtual QCoro::Task<> disconnectFromDevice(std::shared_ptr<BleDevice> device) = 0;
    // The services the latest discovery found on the device; empty before one.
    virtual std::vector<BleService> services(const BleDevice& device) const = 0;

Q_SIGNALS:
    void scanResult(std::shared_ptr<hc::BleDevice> device);
    // The link to a device ended, asked for or not.
    void deviceDisconnected(std::shared_ptr<hc::BleDevice> device);
};

// The application's client on the platform's Bluetooth stack, created on first use.
std::shared_ptr<BleClient> platformBleClient();

} // namespace hc
