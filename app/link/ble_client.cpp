#include "app/link/ble_client.h"

#include "app/link/qt_ble_client.h"

namespace hc {

BleCharacteristic::BleCharacteristic(QBluetoothUuid uuid, QObject* parent) : QObject(parent), m_uuid(uuid) {}

std::shared_ptr<BleClient> platformBleClient() {
    // Kept for the whole run and never deleted: the platform's Bluetooth objects must not be torn down
    // after the application object at exit.
    static const std::shared_ptr<BleClient> client(new QtBleClient(), [](BleClient*) {});
    return client;
}

} // namespace hc
