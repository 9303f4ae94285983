/*
 * Turns user requests about instruments into service calls and new published states. The
 * constructor binds each event type to a handler; handlers read the current state, await the
 * active service or the preferences where needed, compute new lists with the merge helpers and
 * publish them. The shared device set is updated alongside the state on search, disconnect and
 * connect. The active service is a copy of the holder's pointer, refreshed by its signal, and
 * closing the controller stops both that refresh and further publications.
 */
#include "app/link/device_manager_controller.h"

#include <nlohmann/json.hpp>

#include "app/base/close_steps.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/link/ble_connection_service.h"
#include "app/link/configured_devices.h"

namespace hc {
namespace {

BluetoothServiceFactory defaultBluetoothServiceFactory() {
    return [] { return std::make_shared<BleConnectionService>(); };
}

BluetoothServiceFactory& bluetoothServiceFactory() {
    static BluetoothServiceFactory factory = defaultBluetoothServiceFactory();
    return factory;
}

// Inside a catch block: the caught failure as a state's error.
DeviceError currentError() {
    try {
        // A bare rethrow needs an exception that is being handled; reached from anywhere else it
        // would end the program through `std::terminate`.
        throw;
    } catch (const std::exception& e) {
        return DeviceError::fromException(e);
    } catch (...) {
        return DeviceError{describeCurrentException(), std::nullopt};
    }
}

} // namespace

void registerBluetoothServiceFactory(BluetoothServiceFactory factory) {
    bluetoothServiceFactory() = factory ? std::move(factory) : defaultBluetoothServiceFactory();
}

DeviceManagerController::DeviceManagerController(PreferenceStore& preferences,
                                                 ConnectionServiceHolder& holder,
                                                 SharedDeviceSet& sharedDevices, QObject* parent)
    : StateController<DeviceState>(DeviceState{}, parent), m_preferences(preferences), m_holder(holder),
      m_sharedDevices(sharedDevices) {
    on<DevicesSearchRequested>([this](DevicesSearchRequested) { return onSearch(); });
    on<DevicesAvailabilityCheckRequested>(
        [this](DevicesAvailabilityCheckRequested) { return onAvailabilityCheck(); });
    on<DeviceDisconnectRequested>(
        [this](DeviceDisconnectRequested e) { return onDisconnect(std::move(e.device)); });
    on<LastUsedDeviceRemoved>(
        [this](LastUsedDeviceRemoved e) { return onLastUsedRemoved(std::move(e.device)); });
    on<LastUsedDevicesLoadRequested>([this](LastUsedDevicesLoadRequested) { return onLoadLastUsed(); });
    on<LastUsedDevicesSaveRequested>([this](LastUsedDevicesSaveRequested) { return onSaveLastUsed(); });
    on<DeviceSelectionToggled>(
        [this](DeviceSelectionToggled e) { return onSelectionToggled(std::move(e.device)); });
    on<SelectedDevicesConnectRequested>(
        [this](SelectedDevicesConnectRequested) { return onConnectSelected(); });
    on<SerialModeSelected>([this](SerialModeSelected) { return onModeSelected(false); });
    on<BluetoothModeSelected>([this](BluetoothModeSelected) { return onModeSelected(true); });
    on<BluetoothDeviceConnectRequested>(
        [this](BluetoothDeviceConnectRequested e) { return onBluetoothConnect(std::move(e.device)); });

    m_holderConnection =
        connect(&m_holder, &ConnectionServiceHolder::services, this,
                [this](std::shared_ptr<ConnectionService> service) { m_activeService = std::move(service); });
    // The signal only reports later switches, so without this read the pointer would stay null
    // until the first one.
    m_activeService = m_holder.activeService();
}

DeviceManagerController::~DeviceManagerController() {
    // The registered step captures `this`, so it must not outlive the controller.
    if (m_windowCloseStep) {
        WindowCloseSteps::instance().remove(*m_windowCloseStep);
    }
}

QCoro::Task<> DeviceManagerController::storeLastUsed(const DeviceList& devices) {
    std::vector<std::string> texts;
    texts.reserve(devices.size());
    for (const auto& device : devices) {
        // Each instrument becomes its own JSON text, the form that `onLoadLastUsed` parses entry
        // by entry.
        texts.push_back(deviceModelToJson(device).dump());
    }
    auto saving = m_preferences.saveLastUsedDevices(std::move(texts));
    co_await std::move(saving);
}

HandlerTask DeviceManagerController::onSearch() {
    publish([](DeviceState& s) { s.showProgress = true; });
    try {
        auto loadingNames = loadConfiguredDeviceNames();
        const ModelNameSet names = co_await std::move(loadingNames);
        // Taken after the names have loaded, so a service announced during that wait is the one
        // searched. The local shared pointer also keeps the service alive across the next await if
        // a mode switch replaces `m_activeService`.
        auto service = m_activeService;
        auto finding = service->findDevices(names);
        const DeviceList found = co_await std::move(finding);

        // The state is read only after the search has finished, so the merge works on lists that
        // include changes made by other handlers in the meantime.
        const DeviceState& current = state();
        SearchMerge merge = mergeSearchResult(found, current.lastUsedDevices, current.devices,
                                              current.selectedDevices, m_sharedDevices.devices());
        // The shared set is trimmed before publishing, so whoever reacts to the new state already
        // finds the missing instruments gone from it.
        for (const auto& missing : merge.sharedToRemove) {
            m_sharedDevices.removeSameDevice(missing);
        }
        publish([&](DeviceState& s) {
            s.devices = std::move(merge.devices);
            s.lastUsedDevices = std::move(merge.lastUsedDevices);
            s.showProgress = false;
            s.foundDevices = found;
            s.selectedDevices = std::move(merge.selectedDevices);
        });
    } catch (...) {
        // The error is captured while the exception is still being handled. A failed search
        // empties the found, selected and connected lists but keeps the last-used entries, with
        // only their flags reset.
        DeviceError error = currentError();
        publish([&](DeviceState& s) {
            s.devices.clear();
            s.lastUsedDevices = resetAllFlags(s.lastUsedDevices);
            s.showProgress = false;
            s.error = std::move(error);
            s.foundDevices.clear();
            s.selectedDevices.clear();
        });
    }
}

HandlerTask DeviceManagerController::onAvailabilityCheck() {
    // A copy, because the handler may suspend below while the state changes.
    DeviceList devices = state().devices;
    if (!devices.empty()) {
        auto service = m_activeService;
        auto checking = service->availableDevices();
        const DeviceList available = co_await std::move(checking);
        if (available.empty()) {
            publish([](DeviceState& s) {
                s.devices.clear();
                s.showProgress = false;
                s.error = DeviceError{kNoAvailableDevicesText, std::nullopt};
            });
            co_return;
        }
        devices = keepAvailable(devices, available);
    }
    // Also reached with no connected instruments, without asking the service; publishing then
    // still ends the progress display and clears an earlier error.
    publish([&](DeviceState& s) {
        s.devices = std::move(devices);
        s.showProgress = false;
    });
}

HandlerTask DeviceManagerController::onDisconnect(DeviceModel device) {
    const DeviceState& current = state();
    // All four lists are computed from the same state before the publication below replaces it.
    DisconnectMerge merge = mergeDisconnect(device, current.selectedDevices, current.lastUsedDevices,
                                            current.devices, current.foundDevices);
    m_sharedDevices.removeSameDevice(device);
    publish([&](DeviceState& s) {
        s.devices = std::move(merge.devices);
        s.lastUsedDevices = std::move(merge.lastUsedDevices);
        s.foundDevices = std::move(merge.foundDevices);
        s.selectedDevices = std::move(merge.selectedDevices);
    });
    // Not awaited: the instrument is already off the lists; a failure is only logged.
    launch(m_activeService->removeDevice(device), "Error removing device " + device.name());
    co_return;
}

HandlerTask DeviceManagerController::onLastUsedRemoved(DeviceModel device) {
    DeviceList remaining = removeFirstEqual(state().lastUsedDevices, device);
    // The shortened list is shown before it is stored, so the entry disappears without waiting for
    // the preferences. `remaining` is copied here because it is still needed for storing.
    publish([&](DeviceState& s) { s.lastUsedDevices = remaining; });
    auto storing = storeLastUsed(remaining);
    co_await std::move(storing);
}

HandlerTask DeviceManagerController::onLoadLastUsed() {
    publish([](DeviceState& s) { s.loadingLastUsed = true; });
    // Assigned only once every entry has been parsed: if the second of three texts is malformed,
    // the first is discarded too and the published list is empty.
    std::optional<DeviceList> loaded;
    try {
        auto reading = m_preferences.readLastUsedDevices();
        const auto stored = co_await std::move(reading);
        DeviceList devices;
        // Nothing stored yet is treated as an empty list, not as a failure.
        for (const auto& text : stored.value_or(std::vector<std::string>{})) {
            devices.push_back(deviceModelFromJson(nlohmann::ordered_json::parse(text)));
        }
        loaded = dedupeLastUsed(std::move(devices));
    } catch (const std::exception& e) {
        // An unreadable stored list (also one that is not a list of texts) counts as empty; the next save
        // overwrites it.
        logDebug("Failed to read last used devices: " + describe(e));
    }
    publish([&](DeviceState& s) {
        s.lastUsedDevices = loaded.value_or(DeviceList{});
        s.loadingLastUsed = false;
    });
}

HandlerTask DeviceManagerController::onSaveLastUsed() {
    // Storing comes before publishing here, unlike in `onLastUsedRemoved`: if the save throws, the
    // state keeps its former last-used list.
    DeviceList merged = mergeConnectedIntoLastUsed(state().lastUsedDevices, state().devices);
    auto storing = storeLastUsed(merged);
    co_await std::move(storing);
    publish([&](DeviceState& s) { s.lastUsedDevices = std::move(merged); });
}

HandlerTask DeviceManagerController::onSelectionToggled(DeviceModel device) {
    publish([&](DeviceState& s) { s.selectedDevices = toggleSelection(s.selectedDevices, device); });
    co_return;
}

HandlerTask DeviceManagerController::onConnectSelected() {
    // No service is called here; the connected list is derived purely from the found and selected
    // lists. The shared set must receive it before the publication below moves it away.
    DeviceList connected = connectedFromSelection(state().foundDevices, state().selectedDevices);
    m_sharedDevices.setDevices(connected);
    publish([&](DeviceState& s) { s.devices = std::move(connected); });
    co_return;
}

HandlerTask DeviceManagerController::onModeSelected(bool bluetooth) {
    if (bluetooth) {
        // The first pair of parentheses fetches the registered factory, the second calls it to
        // make the service.
        m_holder.switchTo(bluetoothServiceFactory()());
    } else {
        m_holder.switchToSerial();
    }
    // The lists describe instruments reached over the previous link, so they are emptied;
    // last-used entries survive with their flags reset. The holder has switched by now, but
    // `m_activeService` follows only when the event loop delivers the queued announcement.
    publish([&](DeviceState& s) {
        s.devices.clear();
        s.lastUsedDevices = resetAllFlags(s.lastUsedDevices);
        s.foundDevices.clear();
        s.selectedDevices.clear();
        s.bluetoothMode = bluetooth;
    });
    co_return;
}

HandlerTask DeviceManagerController::onBluetoothConnect(DeviceModel device) {
    // Instruments of other kinds are ignored without an error or a publication.
    if (!device.isBluetooth()) {
        co_return;
    }
    auto service = m_activeService;
    auto connecting = service->connect(device);
    const bool connected = co_await std::move(connecting);
    // The outcome is only logged; this handler leaves the lists as they are.
    logDebug(std::string("_connectToBluetoothDevice: ") + (connected ? "true" : "false"));
}

QCoro::Task<> DeviceManagerController::disconnectAllDevices() {
    try {
        // The local pointer keeps one service for the whole loop, so a mode switch between two
        // disconnects does not redirect the remaining ones.
        auto service = m_activeService;
        auto listing = service->availableDevices();
        const DeviceList devices = co_await std::move(listing);
        for (const auto& device : devices) {
            auto disconnecting = service->disconnect(device);
            co_await std::move(disconnecting);
        }
        logInfo("All devices disconnected successfully.");
    } catch (const std::exception& e) {
        logError("Error disconnecting devices: " + describe(e), &e);
    }
}

QCoro::Task<> DeviceManagerController::closeDeviceManager() {
    try {
        // After the window's close step has disconnected everything, nothing can have connected since.
        if (!m_disconnectedAtWindowClose) {
            auto disconnecting = disconnectAllDevices();
            co_await std::move(disconnecting);
        }
    } catch (const std::exception& e) {
        logError("Error during device ejection before close: " + describe(e), &e);
    }
    // Closing takes effect only after the disconnects have been awaited, so handlers still running
    // during that wait can publish. From here on `publish` returns without doing anything.
    QObject::disconnect(m_holderConnection);
    m_closed = true;
}

void DeviceManagerController::disconnectOnWindowClose() {
    // A second registration would overwrite the stored id, and the destructor could then remove
    // only the later step.
    if (m_windowCloseStep) {
        return;
    }
    m_windowCloseStep = WindowCloseSteps::instance().add("disconnect instruments", [this] {
        // Set when the step starts, not when it completes, so a `closeDeviceManager` call made
        // while the disconnects are running does not begin a second round.
        m_disconnectedAtWindowClose = true;
        return disconnectAllDevices();
    });
}

} // namespace hc
