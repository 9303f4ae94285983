/*
 * Wraps Qt's signal-driven Bluetooth LE classes in coroutines. Scan reports fill m_devices, keyed
 * by device id, so one Device object carries the controller and services of a remote across calls.
 * Connecting, discovering, disconnecting and switching notifications follow one pattern: tie the
 * relevant signals to a BleOutcome, start the platform call, then wait for the first answer or the
 * time limit. A device must be connected before discoverServices, and services() stays empty until
 * a discovery completes and is emptied again by a disconnect.
 */
#include "app/link/qt_ble_client.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <exception>

#include "app/base/completion.h"
#include "app/base/errors.h"

namespace hc {

namespace {

// The first answer to one platform request: success, a failure with the platform's reason, or the
// time limit (on the Scheduler). Settling twice keeps the first answer. An answer reaches the waiter
// through the event loop, never from inside the platform's signal. Connections made with `scope()` as
// their context end with the outcome.
class BleOutcome {
public:
    QObject* scope() { return &m_scope; }
    void succeed() { answer(Outcome<>()); }
    void fail(const QString& reason) {
        answer(Outcome<>::failed(std::make_exception_ptr(AppException(reason.toStdString()))));
    }

    // Throws the failure's reason, or "<what> timed out".
    Completion<>::Awaiter wait(Millis limit, const std::string& what) const {
        return m_answer.wait(limit,
                             Outcome<>::failed(std::make_exception_ptr(AppException(what + " timed out"))));
    }

private:
    void answer(Outcome<> outcome) {
        // Queued with m_scope as context, so Qt discards the call if the outcome is destroyed
        // before the event loop reaches it.
        QMetaObject::invokeMethod(
            &m_scope, [answer = m_answer, outcome = std::move(outcome)] { answer.set(outcome); },
            Qt::QueuedConnection);
    }

    QObject m_scope;
    Completion<> m_answer;
};

// A characteristic of a discovered service; notifications reach it through its service.
class QtCharacteristic : public BleCharacteristic {
public:
    QtCharacteristic(QLowEnergyService* service, const QLowEnergyCharacteristic& characteristic)
        : BleCharacteristic(characteristic.uuid()), m_service(service), m_characteristic(characteristic) {
        QObject::connect(service, &QLowEnergyService::characteristicChanged, this,
                         [this](const QLowEnergyCharacteristic& changed, const QByteArray& value) {
                             // The service emits this signal for all its characteristics, so those
                             // of its siblings are filtered out here.
                             if (changed == m_characteristic) {
                                 Q_EMIT valueReceived(Bytes(value.begin(), value.end()));
                             }
                         });
    }

    QCoro::Task<> setNotifyValue(bool enabled) override {
        // The QPointer turns null when the service object is deleted, which a later discovery
        // does; a characteristic still held by a caller then ends up here.
        if (!m_service) {
            throw AppException("The service of the characteristic is gone");
        }
        const QLowEnergyDescriptor descriptor = m_characteristic.clientCharacteristicConfiguration();
        if (!descriptor.isValid()) {
            throw AppException("The characteristic has no notification switch");
        }
        // Lives in the coroutine frame, as descriptor does, so the lambdas may capture both by
        // reference across the wait. Its destruction at the end cuts the connections.
        BleOutcome outcome;
        QObject::connect(m_service, &QLowEnergyService::descriptorWritten, outcome.scope(),
                         [&](const QLowEnergyDescriptor& written, const QByteArray&) {
                             if (written == descriptor) {
                                 outcome.succeed();
                             }
                         });
        QObject::connect(m_service, &QLowEnergyService::errorOccurred, outcome.scope(),
                         [&](QLowEnergyService::ServiceError) {
                             outcome.fail(QStringLiteral("The device refused the notification switch"));
                         });
        // Written only after both signals are connected, so an early answer is not missed.
        m_service->writeDescriptor(descriptor, enabled ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                       : QLowEnergyCharacteristic::CCCDDisable);
        auto waiting = outcome.wait(QtBleClient::kDescriptorWriteTimeLimit, "Switching notifications");
        co_await std::move(waiting);
    }

private:
    QPointer<QLowEnergyService> m_service;
    QLowEnergyCharacteristic m_characteristic;
};

std::string deviceId(const QBluetoothDeviceInfo& info) {
    // Some platforms hide the address and identify devices by a UUID instead.
    return (info.address().isNull() ? info.deviceUuid().toString() : info.address().toString()).toStdString();
}

} // namespace

// One remote device with its controller, created on the first connect.
class QtBleClient::Device : public BleDevice {
public:
    explicit Device(const QBluetoothDeviceInfo& info) : BleDevice(deviceId(info)), info(info) {}
    // The service objects are children of the controller and are deleted with it.
    ~Device() override { delete controller; }

    QBluetoothDeviceInfo info;
    QLowEnergyController* controller = nullptr;
    std::vector<QPointer<QLowEnergyService>> serviceObjects;
    std::vector<BleService> services;
};

QtBleClient::QtBleClient(QObject* parent) : BleClient(parent) {}

QtBleClient::~QtBleClient() = default;

QCoro::Task<> QtBleClient::startScan(Millis timeLimit) {
    // The agent is created once and reused, so its signals are connected once and a device is not
    // reported twice per advertisement.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                         [this](const QBluetoothDeviceInfo& info) { report(info); });
        QObject::connect(
            m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { report(info); });
    }
    // Calling again during a scan restarts it with the new time limit.
    if (m_agent->isActive()) {
        m_agent->stop();
    }
    m_agent->setLowEnergyDiscoveryTimeout(static_cast<int>(timeLimit.count()));
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // Without an adapter the agent reports its error from inside start().
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError || !m_agent->isActive()) {
        throw AppException(m_agent->errorString().toStdString());
    }
    // The task completes once the scan is running, not when it ends; devices arrive afterwards
    // through scanResult.
    co_return;
}

void QtBleClient::report(const QBluetoothDeviceInfo& info) {
    // A bit test, since devices supporting both classic Bluetooth and Low Energy set both flags
    // and must pass. Classic-only devices are skipped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
        return;
    }
    auto device = deviceFor(info);
    Q_EMIT scanResult(device);
}

std::shared_ptr<QtBleClient::Device> QtBleClient::deviceFor(const QBluetoothDeviceInfo& info) {
    // operator[] inserts a null pointer for an unknown id, which marks the first sighting. Later
    // sightings return the same object, so its controller and services survive a new scan.
    auto& device = m_devices[deviceId(info)];
    if (!device) {
        device = std::make_shared<Device>(info);
    } else {
        // A later advertisement may lack the name an earlier scan response gave.
        const QString knownName = device->info.name();
        device->info = info;
        if (info.name().isEmpty()) {
            device->info.setName(knownName);
        }
    }
    return device;
}

QtBleClient::Device& QtBleClient::own(BleDevice& device) {
    // The downcast is checked because callers hold plain BleDevice handles, which another client
    // could have made.
    auto* ours = dynamic_cast<Device*>(&device);
    if (!ours) {
        throw ArgumentError("Not a device of this Bluetooth LE client");
    }
    return *ours;
}

const QtBleClient::Device& QtBleClient::own(const BleDevice& device) {
    // The const_cast only reuses the check above; the result is returned as const again.
    return own(const_cast<BleDevice&>(device));
}

std::string QtBleClient::deviceName(const BleDevice& device) const {
    return own(device).info.name().toStdString();
}

QCoro::Task<> QtBleClient::connectToDevice(std::shared_ptr<BleDevice> handle) {
    // The reference stays valid across the wait because the coroutine holds handle by value and so
    // shares ownership of the device.
    Device& device = own(*handle);
    if (!device.controller) {
        device.controller = QLowEnergyController::createCentral(device.info);
        // A weak pointer, because the device owns the controller and the controller holds this
        // lambda; a shared one would form a cycle and neither would be freed.
        std::weak_ptr<BleDevice> weak = handle;
        // Connected once per controller with the client as context, so it outlasts each single
        // request and also reports disconnects nobody asked for.
        QObject::connect(device.controller, &QLowEnergyController::disconnected, this, [this, weak] {
            if (auto gone = weak.lock()) {
                own(*gone).services.clear();
                Q_EMIT deviceDisconnected(gone);
            }
        });
    }
    QLowEnergyController* controller = device.controller;
    // Connecting a device that is already connected succeeds at once.
    if (controller->state() != QLowEnergyController::UnconnectedState) {
        co_return;
    }
    BleOutcome outcome;
    QObject::connect(controller, &QLowEnergyController::connected, outcome.scope(),
                     [&] { outcome.succeed(); });
    QObject::connect(controller, &QLowEnergyController::errorOccurred, outcome.scope(),
                     [&](QLowEnergyController::Error) { outcome.fail(controller->errorString()); });
    // Ends the wait as soon as the link drops instead of letting it run to the time limit.
    QObject::connect(controller, &QLowEnergyController::disconnected, outcome.scope(),
                     [&] { outcome.fail(QStringLiteral("The device closed the connection")); });
    controller->connectToDevice();
    // awaitOutcome hands the failure over as a value instead of throwing it, so the attempt can be
    // ended before the failure is rethrown.
    auto connecting = awaitOutcome(outcome.wait(kConnectTimeLimit, "Connecting"));
    const auto connected = co_await std::move(connecting);
    if (!connected) {
        // Leave no attempt running behind a reported failure.
        if (controller->state() != QLowEnergyController::UnconnectedState) {
            controller->disconnectFromDevice();
        }
        connected.rethrowFailure();
    }
}

QCoro::Task<> QtBleClient::discoverServices(std::shared_ptr<BleDevice> handle) {
    Device& device = own(*handle);
    QLowEnergyController* controller = device.controller;
    if (!controller || controller->state() == QLowEnergyController::UnconnectedState) {
        throw StateError("The device is not connected");
    }
    // Services of an earlier discovery are replaced, not reused. The null check covers those
    // already deleted, and deleteLater leaves the deletion to the event loop.
    for (const auto& old : device.serviceObjects) {
        if (old) {
            old->deleteLater();
        }
    }
    device.serviceObjects.clear();
    // Cleared before the first wait, so a failed discovery leaves an empty list rather than a
    // stale one.
    device.services.clear();
    {
        // The inner block ends this outcome, and with it its connections, before the services are
        // read one by one.
        BleOutcome outcome;
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, outcome.scope(),
                         [&] { outcome.succeed(); });
        QObject::connect(controller, &QLowEnergyController::errorOccurred, outcome.scope(),
                         [&](QLowEnergyController::Error) { outcome.fail(controller->errorString()); });
        QObject::connect(controller, &QLowEnergyController::disconnected, outcome.scope(),
                         [&] { outcome.fail(QStringLiteral("The device closed the connection")); });
        controller->discoverServices();
        auto waiting = outcome.wait(kDiscoveryTimeLimit, "Service discovery");
        co_await std::move(waiting);
    }
    std::vector<BleService> found;
    const QList<QBluetoothUuid> uuids = controller->services();
    // Services are read one after another, each with its own time limit: with three services, the
    // whole discovery may take up to four limits.
    for (const QBluetoothUuid& uuid : uuids) {
        QLowEnergyService* service = controller->createServiceObject(uuid, controller);
        if (!service) {
            continue;
        }
        // Recorded before the wait below, so that if reading the details throws, the next
        // discovery still finds the object and deletes it.
        device.serviceObjects.emplace_back(service);
        // RemoteService means the details have not been read yet; in other states the wait is
        // skipped.
        if (service->state() == QLowEnergyService::RemoteService) {
            BleOutcome outcome;
            QObject::connect(service, &QLowEnergyService::stateChanged, outcome.scope(),
                             [&](QLowEnergyService::ServiceState state) {
                                 // The state passes through an intermediate discovering step
                                 // first, so only the final state counts as success.
                                 if (state == QLowEnergyService::RemoteServiceDiscovered) {
                                     outcome.succeed();
                                 }
                             });
            QObject::connect(service, &QLowEnergyService::errorOccurred, outcome.scope(),
                             [&](QLowEnergyService::ServiceError) {
                                 outcome.fail(QStringLiteral("The details of a service could not be read"));
                             });
            QObject::connect(controller, &QLowEnergyController::disconnected, outcome.scope(),
                             [&] { outcome.fail(QStringLiteral("The device closed the connection")); });
            service->discoverDetails();
            auto waiting = outcome.wait(kDiscoveryTimeLimit, "Service discovery");
            co_await std::move(waiting);
        }
        BleService entry{uuid, {}};
        // Read after the wait, since the characteristics are known only once the details have been
        // discovered.
        const QList<QLowEnergyCharacteristic> characteristics = service->characteristics();
        for (const QLowEnergyCharacteristic& characteristic : characteristics) {
            entry.characteristics.push_back(std::make_shared<QtCharacteristic>(service, characteristic));
        }
        found.push_back(std::move(entry));
    }
    // Published in one step at the end, so services() does not show a partial list while the
    // details are being read.
    device.services = std::move(found);
}

QCoro::Task<> QtBleClient::disconnectFromDevice(std::shared_ptr<BleDevice> handle) {
    Device& device = own(*handle);
    QLowEnergyController* controller = device.controller;
    // No controller means the device was never connected; either way there is nothing to end, and
    // the call succeeds.
    if (!controller || controller->state() == QLowEnergyController::UnconnectedState) {
        co_return;
    }
    BleOutcome outcome;
    // The handler from connectToDevice was connected earlier and runs first, and this answer is
    // queued, so deviceDisconnected has been emitted before the caller resumes.
    QObject::connect(controller, &QLowEnergyController::disconnected, outcome.scope(),
                     [&] { outcome.succeed(); });
    QObject::connect(controller, &QLowEnergyController::errorOccurred, outcome.scope(),
                     [&](QLowEnergyController::Error) { outcome.fail(controller->errorString()); });
    controller->disconnectFromDevice();
    auto waiting = outcome.wait(kDisconnectTimeLimit, "Disconnecting");
    co_await std::move(waiting);
}

std::vector<BleService> QtBleClient::services(const BleDevice& device) const {
    // Returns a copy of the list that shares its characteristics, so a caller may keep it after a
    // disconnect clears the original.
    return own(device).services;
}

} // namespace hc
