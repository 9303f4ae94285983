#pragma once
// The single source of truth about instruments as the user sees them: runs searches and availability
// checks through the active connection service, keeps the found, selected, connected and last-used
// lists, stores the last-used list in the preferences and switches between serial and Bluetooth LE mode.
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <optional>

#include "app/base/state_controller.h"
#include "app/link/connection_service.h"
#include "app/link/connection_service_holder.h"
#include "app/link/device_merge.h"
#include "app/link/device_state.h"
#include "app/link/shared_device_set.h"

namespace hc {

class PreferenceStore;

inline constexpr const char* kLastUsedDevicesKey = "lastUsedDevices";

// Makes a new Bluetooth LE connection service for each switch to Bluetooth LE mode.
using BluetoothServiceFactory = std::function<std::shared_ptr<ConnectionService>()>;
// Replaces how the switch to Bluetooth LE mode makes its service (tests give fakes); an empty factory
// restores the default, a new `BleConnectionService` on the platform's client.
void registerBluetoothServiceFactory(BluetoothServiceFactory factory);

class DeviceManagerController : public StateController<DeviceState> {
public:
    DeviceManagerController(PreferenceStore& preferences, ConnectionServiceHolder& holder,
                            SharedDeviceSet& sharedDevices, QObject* parent = nullptr);
    ~DeviceManagerController() override;

    // The service the controller sends its requests to: the holder's latest announced one.
    const std::shared_ptr<ConnectionService>& activeService() const { return m_activeService; }

    // Disconnects every instrument the active service still lists, one after another. Never fails: a
    // failure ends the loop and is logged.
    QCoro::Task<> disconnectAllDevices();
    // Disconnects all (unless the window's close step did already), stops following the holder and
    // publishes nothing afterwards.
    QCoro::Task<> closeDeviceManager();
    bool isClosed() const { return m_closed; }

    // Adds disconnecting all instruments to the window's close steps, for as long as this controller lives.
    void disconnectOnWindowClose();

private:
    Handler onSearch();
    Handler onAvailabilityCheck();
    Handler onDisconnect(DeviceModel device);
    Handler onLastUsedRemoved(DeviceModel device);
    Handler onLoadLastUsed();
    Handler onSaveLastUsed();
    Handler onSelectionToggled(DeviceModel device);
    Handler onConnectSelected();
    Handler onModeSelected(bool bluetooth);
    Handler onBluetoothConnect(DeviceModel device);

    QCoro::Task<> storeLastUsed(const DeviceList& devices);
    // Publishes the current state changed by `change`; nothing once closed. A published state carries
    // an error only when the change sets one: every publication that reports no failure clears the
    // previous one.
    template <class Change> void publish(Change&& change) {
        if (m_closed) {
            return;
        }
        update([&](DeviceState& s) {
            s.error.reset();
            std::forward<Change>(change)(s);
        });
    }

    PreferenceStore& m_preferences;
    ConnectionServiceHolder& m_holder;
    SharedDeviceSet& m_sharedDevices;
    std::shared_ptr<ConnectionService> m_activeService;
    QMetaObject::Connection m_holderConnection;
    std::optional<int> m_windowCloseStep;
    bool m_disconnectedAtWindowClose = false;
    bool m_closed = false;
};

} // namespace hc
