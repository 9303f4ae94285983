/*
 * Plays the Bluetooth side of a test from scripted data and builds measurement frames. A scan
 * schedules the advertisers' results, discovery copies a device's offered services to the
 * discovered ones, and disconnecting removes them again. Each of these calls is recorded before
 * its scripted failure is thrown, so failed attempts show up in the call list too.
 */
#include "tests/support/fake_ble_client.h"

#include <QUuid>
#include <bit>

#include "app/base/errors.h"
#include "app/link/ble_connection_service.h"

namespace hc::test {

QCoro::Task<> FakeBleCharacteristic::setNotifyValue(bool enabled) {
    ++m_switchRequests;
    // A refused request has already been counted, but leaves the notifying state as it was.
    if (refusal) {
        throw AppException(*refusal);
    }
    m_notifying = enabled;
    co_return;
}

std::shared_ptr<BleDevice> FakeBleClient::addAdvertiser(const std::string& id, const std::string& name,
                                                        std::vector<Millis> after) {
    auto device = std::make_shared<BleDevice>(id);
    m_advertisers.push_back({device, name, std::move(after)});
    return device;
}

void FakeBleClient::setServices(const std::shared_ptr<BleDevice>& device, std::vector<BleService> services) {
    m_offered[device->id()] = std::move(services);
}

std::shared_ptr<FakeBleCharacteristic>
FakeBleClient::offerMeasurementService(const std::shared_ptr<BleDevice>& device) {
    const QBluetoothUuid batteryService(QBluetoothUuid::ServiceClassUuid::BatteryService);
    const QBluetoothUuid batteryLevel(QBluetoothUuid::CharacteristicType::BatteryLevel);
    // Another characteristic of the measurement service comes first, so the lookup must pick by UUID.
    const QBluetoothUuid otherCharacteristic(QUuid(QStringLiteral("0000FFF1-0000-1000-8000-00805F9B34FB")));
    auto measurement =
        std::make_shared<FakeBleCharacteristic>(BleConnectionService::kMeasurementCharacteristicUuid);
    // The returned characteristic is the same object the service holds, so a notification the test
    // sends through it reaches whoever subscribed after discovery.
    setServices(device,
                {
                    BleService{batteryService, {std::make_shared<FakeBleCharacteristic>(batteryLevel)}},
                    BleService{BleConnectionService::kMeasurementServiceUuid,
                               {std::make_shared<FakeBleCharacteristic>(otherCharacteristic), measurement}},
                });
    return measurement;
}

QCoro::Task<> FakeBleClient::startScan(Millis timeLimit) {
    m_calls.push_back("scan " + std::to_string(timeLimit.count()));
    if (scanFailure) {
        throw AppException(*scanFailure);
    }
    // The time limit is only recorded: with a limit of 3000, a result due at 5000 is still
    // scheduled. An advertiser with two times gives two results per scan.
    for (const auto& advertiser : m_advertisers) {
        for (const Millis after : advertiser.after) {
            auto device = advertiser.device;
            m_timers.push_back(
                Scheduler::instance().singleShot(after, [this, device] { Q_EMIT scanResult(device); }));
        }
    }
    co_return;
}

std::string FakeBleClient::deviceName(const BleDevice& device) const {
    for (const auto& advertiser : m_advertisers) {
        if (advertiser.device->id() == device.id()) {
            return advertiser.name;
        }
    }
    // An unknown device gives the same empty name as an advertiser without one.
    return {};
}

QCoro::Task<> FakeBleClient::connectToDevice(std::shared_ptr<BleDevice> device) {
    m_calls.push_back("connect " + device->id());
    if (connectFailure) {
        throw AppException(*connectFailure);
    }
    co_return;
}

QCoro::Task<> FakeBleClient::discoverServices(std::shared_ptr<BleDevice> device) {
    m_calls.push_back("discover " + device->id());
    if (discoveryFailure) {
        throw AppException(*discoveryFailure);
    }
    // Services set after this stay hidden until the next discovery. A device without any offered
    // gets an empty list.
    m_discovered[device->id()] = m_offered[device->id()];
    co_return;
}

QCoro::Task<> FakeBleClient::disconnectFromDevice(std::shared_ptr<BleDevice> device) {
    m_calls.push_back("disconnect " + device->id());
    if (disconnectFailure) {
        throw AppException(*disconnectFailure);
    }
    // Erased before the signal, so a directly connected handler already finds no services. A
    // scripted failure skips both steps.
    m_discovered.erase(device->id());
    Q_EMIT deviceDisconnected(device);
    co_return;
}

std::vector<BleService> FakeBleClient::services(const BleDevice& device) const {
    const auto found = m_discovered.find(device.id());
    return found == m_discovered.end() ? std::vector<BleService>{} : found->second;
}

Bytes oilTesterFrame(float totalPolarMatter, float temperature, bool fahrenheit) {
    Bytes frame(35, 0x00);
    frame[0] = 0xD5;
    frame[1] = 0x05;
    // 35 - 7 = 28, which putU32 stores high byte first as 00 00 00 1C in bytes 2 to 5.
    const std::uint32_t declared = static_cast<std::uint32_t>(frame.size() - 7);
    const auto putU32 = [&](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            frame[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    putU32(2, declared);
    frame[6] = 0xC3;
    // The cast keeps the float's bit pattern instead of converting the number: 25.0 becomes 41 C8
    // 00 00 in bytes 14 to 17.
    putU32(14, std::bit_cast<std::uint32_t>(totalPolarMatter));
    frame[20] = '?';
    putU32(22, std::bit_cast<std::uint32_t>(temperature));
    // The flag sets only this marker; the temperature is not converted, so the caller passes it in
    // the matching unit.
    frame[28] = fahrenheit ? '#' : 'C';
    frame[34] = 0x0D;
    return frame;
}

} // namespace hc::test
