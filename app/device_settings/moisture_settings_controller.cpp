/*
 * Turns each event sent from the pages into requests to the moisture meter's service, and turns
 * the results into one MoistureSettingsState. A load builds a fresh state step by step and emits
 * it whole, while the other handlers change single fields of the current state. The option
 * handlers write to the instrument first and touch the state only once that write has succeeded,
 * so a failed write leaves the shown value alone. Material changes also pass through a loading
 * status and put the earlier status back on failure. A load has to come first, because selecting a
 * custom material uses the device that the load stored.
 */
#include "app/device_settings/moisture_settings_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/device_settings/decimal_input.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/value_maps.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"

namespace hc {
namespace {

// Asked for again at each request instead of being held by the controller, so a request goes to
// whatever service the holder gives at that moment. The handlers call it inside their try blocks,
// where an exception from the lookup is handled like a failed request.
std::shared_ptr<SerialConnectionService> moistureService(ConnectionServiceHolder& holder) {
    return activeSerialService(holder, "moisture-meter");
}

// An empty string stands for "not in this table"; readSelectedMaterial tests for it to move on to
// the next table.
std::string keyIn(const valuemaps::TextCodeMap& map, int code) {
    return map.find(code).value_or(std::string());
}

// The standard material's key; empty for a code no table has or a failed read.
QCoro::Task<std::string> readSelectedMaterial(ConnectionServiceHolder& holder, DeviceModel device) {
    int code = 0;
    try {
        auto reading = moistureService(holder)->getMaterial(device);
        code = co_await std::move(reading);
    } catch (const std::exception& error) {
        // The error ends here and does not reach the load handler, so a failed material read costs
        // only the material and the load goes on to the temperature unit and the options after it.
        logError("_getSelectedMaterial: " + describe(error));
        co_return std::string();
    }
    const std::string hardwood = keyIn(valuemaps::moisture::hardwoods(), code);
    const std::string softwood = keyIn(valuemaps::moisture::softwoods(), code);
    const std::string building = keyIn(valuemaps::moisture::buildingMaterials(), code);
    logDebug("Loading material: Hardwood[" + hardwood + "] Softwood[" + softwood + "] BuildingMaterials[" +
             building + "] CustomMaterial[]");
    // The first table that knows the code wins: hardwoods, then softwoods, then building
    // materials. A code missing from hardwoods but present in both other tables gives the softwood
    // key.
    std::string key = !hardwood.empty() ? hardwood : !softwood.empty() ? softwood : building;
    if (key.empty()) {
        logWarning("Not known Material");
    }
    logInfo("Selected material: " + key);
    co_return key;
}

// Keeps the slot number beside the material, since a position in the list does not give it: with
// slots {true, false, true} the second entry is slot 3.
struct SlotMaterial {
    int slot = 0;
    CustomMaterial material;
};

// The set slots' materials in slot order; one whose read fails is left out.
QCoro::Task<std::vector<SlotMaterial>> readCustomMaterials(ConnectionServiceHolder& holder,
                                                           DeviceModel device, std::vector<bool> slots) {
    // Read once, ahead of the loop and outside its try: a failure here goes up to the load handler
    // and ends the load, whereas a failure on a single slot costs just that slot.
    auto selecting = moistureService(holder)->getSelectedCustomMaterial(device);
    const int selected = co_await std::move(selecting);
    std::vector<SlotMaterial> materials;
    // Slots count from 1 and the flags from 0, so slot 3 is tested at index 2. An empty vector
    // gives an empty list.
    for (int slot = 1; slot <= static_cast<int>(slots.size()); ++slot) {
        if (!slots[static_cast<std::size_t>(slot - 1)]) {
            continue;
        }
        try {
            auto reading = moistureService(holder)->getCustomMaterial(device, slot);
            CustomMaterial material = co_await std::move(reading);
            // The flag is worked out here from the selected number, replacing whatever the
            // material read put in it.
            material.selected = slot == selected;
            materials.push_back({slot, material});
        } catch (const std::exception& error) {
            logError("_getCustomMaterial " + describe(error));
        }
    }
    co_return materials;
}

} // namespace

// The order carries meaning: the position plus one is the slot number sent to the instrument. The
// load handler builds the same keys by appending the slot number to "customMaterial", so the two
// spellings have to stay in step.
const std::vector<std::string>& customMaterialKeys() {
    static const std::vector<std::string> keys = {"customMaterial1", "customMaterial2", "customMaterial3"};
    return keys;
}

MoistureSettingsController::MoistureSettingsController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<MoistureSettingsState>(MoistureSettingsState{}, parent), m_holder(holder) {
    // Reads run one after another into a local state, which reaches the pages only at the end. A
    // failure skips the reads after it: if the moisture type fails, material and temperature unit
    // are kept, while moisture type, compensation mode and single-measurement saving stay empty.
    on<MoistureSettingsLoadRequested>([this](MoistureSettingsLoadRequested event) -> Handler {
        const DeviceModel device = event.device;
        update([](MoistureSettingsState& s) { s.status = ProcessStatus::loading; });
        // What could be read before a failure is shown; the rest stays empty.
        MoistureSettingsState read;
        // Set before the first read, so that even a load that fails at once leaves the device in
        // the state for CustomMaterialSelected.
        read.device = device;
        try {
            try {
                auto slotting = moistureService(m_holder)->getNumberCustomMaterialsSet(device);
                read.customMaterialSlots = co_await std::move(slotting);
            } catch (const std::exception& error) {
                logError("_getNumberCustomMaterialsSet " + describe(error));
                // Passed on to the outer handler after its own log line, because the slot flags
                // are needed for the custom materials; none of the later reads is tried.
                throw;
            }
            auto selecting = moistureService(m_holder)->getSelectedCustomMaterial(device);
            const int selected = co_await std::move(selecting);
            // A number below 1 means that no custom material is selected: 0 leads to the standard
            // material's code, 2 to the custom slots. On the standard path customMaterials stays
            // empty.
            if (selected < 1) {
                auto material = readSelectedMaterial(m_holder, device);
                read.selectedMaterial = co_await std::move(material);
            } else {
                auto materials = readCustomMaterials(m_holder, device, read.customMaterialSlots);
                const auto bySlot = co_await std::move(materials);
                for (const auto& entry : bySlot) {
                    read.customMaterials.push_back(entry.material);
                }
                // The selected material is the one of slot n, wherever it sits among the set ones.
                for (const auto& entry : bySlot) {
                    // Without a match, as when the selected slot's own read failed,
                    // selectedMaterial stays empty and standardMaterialSelected keeps its default
                    // of true.
                    if (entry.slot == selected) {
                        read.standardMaterialSelected = !entry.material.selected;
                        read.selectedMaterial = "customMaterial" + std::to_string(selected);
                        read.selectedCustomMaterial = entry.material;
                        read.customMaterialName = entry.material.name;
                        read.customMaterialRegistered = entry.material.registered ? "true" : "false";
                    }
                }
            }
            auto unitReading = moistureService(m_holder)->temperatureUnits(device);
            read.temperatureUnit = co_await std::move(unitReading);
            auto typeReading = moistureService(m_holder)->getMoistureType(device);
            read.moistureType = co_await std::move(typeReading);
            auto compensationReading = moistureService(m_holder)->getTemperatureCompensation(device);
            const TemperatureCompensation compensation = co_await std::move(compensationReading);
            // Just the mode is taken over. The manual temperature is not filled from the
            // instrument, so its text is empty again after every load.
            read.compensationMode = compensation.mode;
            auto saveReading = moistureService(m_holder)->getSaveSingleMeasures(device);
            read.saveSingleMeasurement = co_await std::move(saveReading);
        } catch (const std::exception& error) {
            logError("_loadElvaXXX Settings " + describe(error));
        }
        // Set after a failed read too, so the pages leave the loading status and show what was
        // gathered.
        read.status = ProcessStatus::success;
        emit(read);
    });

    on<CustomMaterialSelected>([this](CustomMaterialSelected event) -> Handler {
        const std::string key = event.key;
        // Taken before the change to loading, so both failure paths can put it back.
        const ProcessStatus before = state().status;
        update([](MoistureSettingsState& s) { s.status = ProcessStatus::loading; });
        const auto& keys = customMaterialKeys();
        const auto at = std::find(keys.begin(), keys.end(), key);
        const std::optional<DeviceModel> device = state().device;
        // Both checks come before any request: an unknown key has no slot number, and without a
        // load there is no device to address.
        if (at == keys.end() || !device) {
            logError("Show custom material ArgumentError");
            update([&](MoistureSettingsState& s) { s.status = before; });
            showDeviceSettingsFailure();
            co_return;
        }
        // "customMaterial2" is found at index 1 and gives slot 2.
        const int number = static_cast<int>(at - keys.begin()) + 1;
        try {
            // Selected on the instrument first, so the material read carries its selected flag.
            auto selecting = moistureService(m_holder)->setSelectedCustomMaterial(*device, number);
            co_await std::move(selecting);
            // The number is read back instead of assumed, so the material's flag is true only if
            // the instrument reports the slot just sent.
            auto numberReading = moistureService(m_holder)->getSelectedCustomMaterial(*device);
            const int selected = co_await std::move(numberReading);
            auto reading = moistureService(m_holder)->getCustomMaterial(*device, number);
            CustomMaterial material = co_await std::move(reading);
            material.selected = number == selected;
            update([&](MoistureSettingsState& s) {
                s.selectedMaterial = key;
                s.selectedCustomMaterial = material;
                s.customMaterialName = material.name;
                s.customMaterialRegistered = material.registered ? "true" : "false";
                s.standardMaterialSelected = false;
                s.status = ProcessStatus::success;
            });
        } catch (const std::exception& error) {
            // The page stays with what it showed; the failure is reported over it.
            logError("Show custom material [" + key + "] " + describe(error));
            update([&](MoistureSettingsState& s) { s.status = before; });
            showDeviceSettingsFailure();
        }
    });

    on<MoistureMaterialSelected>([this](MoistureMaterialSelected event) -> Handler {
        const DeviceModel device = event.device;
        const std::string key = event.key;
        const ProcessStatus before = state().status;
        update([](MoistureSettingsState& s) { s.status = ProcessStatus::loading; });
        try {
            auto writing = moistureService(m_holder)->setMaterial(device, key);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            // The material the instrument still has stays selected.
            logWarning("_changedMaterial: " + describe(error));
            update([&](MoistureSettingsState& s) { s.status = before; });
            showDeviceSettingsFailure();
            co_return;
        }
        // The custom material's fields keep their earlier values; standardMaterialSelected is what
        // says that selectedMaterial now names a standard material.
        update([&](MoistureSettingsState& s) {
            s.standardMaterialSelected = true;
            s.selectedMaterial = key;
            s.status = ProcessStatus::success;
        });
    });

    // Unlike a material change, this one never shows the loading status; the state stays as it is
    // until the write has succeeded.
    on<MoistureTemperatureUnitSelected>([this](MoistureTemperatureUnitSelected event) -> Handler {
        const DeviceModel device = event.device;
        const std::string unit = event.unit;
        ProcessStatus status = ProcessStatus::success;
        try {
            auto writing = moistureService(m_holder)->setTemperatureUnits(device, unit);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            logError("_changeTemperatureUnit " + describe(error));
            status = ProcessStatus::failure;
        }
        if (status == ProcessStatus::failure) {
            // The page keeps the value the instrument still has.
            showDeviceSettingsFailure();
            co_return;
        }
        update([&](MoistureSettingsState& s) {
            s.temperatureUnit = unit;
            s.status = status;
        });
    });

    on<MoistureTypeSelected>([this](MoistureTypeSelected event) -> Handler {
        const DeviceModel device = event.device;
        const std::string type = event.type;
        ProcessStatus status = ProcessStatus::success;
        try {
            auto writing = moistureService(m_holder)->setMoistureType(device, type);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            logError("_changeMoistureType " + describe(error));
            status = ProcessStatus::failure;
        }
        // Leaves before the update, so the status stays untouched along with the moisture type.
        if (status == ProcessStatus::failure) {
            // The page keeps the value the instrument still has.
            showDeviceSettingsFailure();
            co_return;
        }
        update([&](MoistureSettingsState& s) {
            s.moistureType = type;
            s.status = status;
        });
    });

    on<CompensationModeSelected>([this](CompensationModeSelected event) -> Handler {
        const DeviceModel device = event.device;
        const std::string mode = event.mode;
        ProcessStatus status = ProcessStatus::success;
        try {
            // A change of mode always sends 0.0 as the temperature; the typed one goes out only
            // with ManualCompensationSaveRequested.
            auto writing = moistureService(m_holder)->setTemperatureCompensation(device, mode, 0.0);
            co_await std::move(writing);
            logInfo("Temperature Compensation: " + mode);
        } catch (const std::exception& error) {
            logError("_changeTemperatureCompensation " + describe(error));
            status = ProcessStatus::failure;
        }
        if (status == ProcessStatus::failure) {
            // The page keeps the value the instrument still has.
            showDeviceSettingsFailure();
            co_return;
        }
        update([&](MoistureSettingsState& s) {
            s.compensationMode = mode;
            s.status = status;
        });
    });

    // The text is stored as typed and not parsed, so half-finished input can stand in the field;
    // nothing is sent to the instrument.
    on<ManualCompensationTemperatureEdited>([this](ManualCompensationTemperatureEdited event) -> Handler {
        const std::string text = event.text;
        update([&](MoistureSettingsState& s) { s.manualCompensationTemperature = text; });
        co_return;
    });

    on<ManualCompensationSaveRequested>([this](ManualCompensationSaveRequested event) -> Handler {
        const DeviceModel device = event.device;
        // Mode and text are copied before the first wait, so the write uses the values at the time
        // of the request even if the state changes meanwhile.
        const std::string mode = state().compensationMode;
        const std::string text = state().manualCompensationTemperature;
        ProcessStatus status = ProcessStatus::success;
        try {
            const auto temperature = parseDecimalText(text);
            if (!temperature) {
                // Thrown ahead of the write, so text that does not parse never reaches the
                // instrument.
                throw FormatException("Invalid double: \"" + text + "\"");
            }
            auto writing = moistureService(m_holder)->setTemperatureCompensation(device, mode, *temperature);
            co_await std::move(writing);
            logInfo("Temperature Compensation: " + mode);
        } catch (const std::exception& error) {
            logError("_saveManualTemperatureCompensation " + describe(error));
            status = ProcessStatus::failure;
        }
        // Success needs no update, since the mode and the text that were sent already stand in the
        // state.
        if (status == ProcessStatus::failure) {
            showDeviceSettingsFailure();
        }
    });

    on<SaveSingleMeasurementSelected>([this](SaveSingleMeasurementSelected event) -> Handler {
        const DeviceModel device = event.device;
        const std::string mode = event.mode;
        ProcessStatus status = ProcessStatus::success;
        try {
            auto writing = moistureService(m_holder)->setSaveSingleMeasurement(device, mode);
            co_await std::move(writing);
            logInfo("Save single Measurement: " + mode);
        } catch (const std::exception& error) {
            logError("setSaveSingleMeasurement " + describe(error));
            status = ProcessStatus::failure;
        }
        if (status == ProcessStatus::failure) {
            // The page keeps the value the instrument still has.
            showDeviceSettingsFailure();
            co_return;
        }
        // The state takes the mode that was sent, without reading it back; the next load replaces
        // it with the instrument's answer.
        update([&](MoistureSettingsState& s) {
            s.saveSingleMeasurement = mode;
            s.status = status;
        });
    });
}

} // namespace hc
