#pragma once
// The Bluetooth LE client on Qt Bluetooth (BlueZ on Linux): scans with the discovery agent's
// low-energy method and talks to each device through its own QLowEnergyController. A scan without a
// usable adapter fails at its start.
#include <QBluetoothDeviceInfo>
#include <map>
#include <memory>
#include <string>

#include "app/link/ble_client.h"

class QBluetoothDeviceDiscoveryAgent;

namespace hc {

class QtBleClient : public BleClient {
    Q_OBJECT
public:
    // Limits of the waits the platform may leave open when a device stops answering.
    static constexpr Millis kConnectTimeLimit{15000};
    static constexpr Millis kDiscoveryTimeLimit{15000};
    static constexpr Millis kDescriptorWriteTimeLimit{5000};
    static constexpr Millis kDisconnectTimeLimit{5000};

    explicit QtBleClient(QObject* parent = nullptr);
    ~QtBleClient() override;

    QCoro::Task<> startScan(Millis timeLimit) override;
    std::string deviceName(const BleDevice& device) const override;
    QCoro::Task<> connectToDevice(std::shared_ptr<BleDevice> device) override;
    QCoro::Task<> discoverServices(std::shared_ptr<BleDevice> device) override;
    QCoro::Task<> disconnectFromDevice(std::shared_ptr<BleDevice> device) override;
    std::vector<BleService> services(const BleDevice& device) const override;

private:
    class Device;

    void report(const QBluetoothDeviceInfo& info);
    std::shared_ptr<Device> deviceFor(const QBluetoothDeviceInfo& info);
    static Device& own(BleDevice& device);
    static const Device& own(const BleDevice& device);

    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    std::map<std::string, std::shared_ptr<Device>> m_devices;
};

} // namespace hc
