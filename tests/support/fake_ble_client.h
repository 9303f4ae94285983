#pragma once
// A scripted Bluetooth LE client: the test lists the devices that advertise during a scan (and when),
// the services each offers after discovery, which calls fail, and pushes notification values itself.
// Every call is recorded in order.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/link/ble_client.h"

namespace hc::test {

// A characteristic whose notifications the test sends with `notify`.
class FakeBleCharacteristic : public BleCharacteristic {
public:
    using BleCharacteristic::BleCharacteristic;

    QCoro::Task<> setNotifyValue(bool enabled) override;
    void notify(const Bytes& value) { Q_EMIT valueReceived(value); }

    bool notifying() const { return m_notifying; }
    int switchRequests() const { return m_switchRequests; }
    // When set, switching notifications fails with this text.
    std::optional<std::string> refusal;

private:
    bool m_notifying = false;
    int m_switchRequests = 0;
};

class FakeBleClient : public BleClient {
public:
    // A device that advertises `name` (empty: no name) at `after` into every scan.
    std::shared_ptr<BleDevice> addAdvertiser(const std::string& id, const std::string& name,
                                             std::vector<Millis> after = {Millis(0)});
    // The services a discovery on the device finds.
    void setServices(const std::shared_ptr<BleDevice>& device, std::vector<BleService> services);
    // The oil tester's measurement service (after an unrelated one) with its characteristic, returned.
    std::shared_ptr<FakeBleCharacteristic> offerMeasurementService(const std::shared_ptr<BleDevice>& device);
    // Ends the link as if the device had gone.
    void dropLink(const std::shared_ptr<BleDevice>& device) { Q_EMIT deviceDisconnected(device); }

    // Failures to script: each holds the text the call fails with.
    std::optional<std::string> scanFailure;
    std::optional<std::string> connectFailure;
    std::optional<std::string> discoveryFailure;
    std::optional<std::string> disconnectFailure;

    // "scan 3000", "connect <id>", "discover <id>", "disconnect <id>".
    const std::vector<std::string>& calls() const { return m_calls; }

    QCoro::Task<> startScan(Millis timeLimit) override;
    std::string deviceName(const BleDevice& device) const override;
    QCoro::Task<> connectToDevice(std::shared_ptr<BleDevice> device) override;
    QCoro::Task<> discoverServices(std::shared_ptr<BleDevice> device) override;
    QCoro::Task<> disconnectFromDevice(std::shared_ptr<BleDevice> device) override;
    std::vector<BleService> services(const BleDevice& device) const override;

private:
    struct Advertiser {
        std::shared_ptr<BleDevice> device;
        std::string name;
        std::vector<Millis> after;
    };

    std::vector<Advertiser> m_advertisers;
    std::map<std::string, std::vector<BleService>> m_offered;
    std::map<std::string, std::vector<BleService>> m_discovered;
    std::vector<std::unique_ptr<TimerHandle>> m_timers;
    std::vector<std::string> m_calls;
};

// A notification frame of the oil tester as the wire description lays it out: total polar matter and
// temperature as big-endian floats; byte 28 is '#' for a temperature in °F, 'C' otherwise.
Bytes oilTesterFrame(float totalPolarMatter, float temperature, bool fahrenheit = false);

} // namespace hc::test
