/*
 * Declares one state shared by the material and the measuring options, and one small event struct
 * per user action. Most events carry the device they are meant for, and the handlers registered in
 * the controller's constructor answer them by changing the state.
 */
#pragma once
// The moisture meter's measuring options and material: the controller that reads them from the
// instrument when its pages are chosen and writes every change back at once.
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/setting_types.h"
#include "app/protocol/device_model.h"

namespace hc {

class ConnectionServiceHolder;

// The custom-material keys, slot 1 to 3.
const std::vector<std::string>& customMaterialKeys();

struct MoistureSettingsState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    std::string selectedMaterial;
    // Index 0 stands for slot 1; true means that the slot holds a material.
    std::vector<bool> customMaterialSlots;
    // Filled only by a load that finds a custom material selected. It can hold fewer entries than
    // there are set slots, so an index here is not a slot number.
    std::vector<CustomMaterial> customMaterials;
    std::optional<CustomMaterial> selectedCustomMaterial;
    std::optional<std::string> customMaterialName;
    // "true" or "false".
    std::optional<std::string> customMaterialRegistered;
    bool standardMaterialSelected = true;
    std::string temperatureUnit;
    std::string moistureType;
    std::string compensationMode;
    std::string manualCompensationTemperature;
    std::string saveSingleMeasurement;

    // A field added to the state has to be added here by hand, while the defaulted comparison
    // below picks it up by itself.
    auto fields() const {
        return tieFields(*this, device, status, selectedMaterial, customMaterialSlots, customMaterials,
                         selectedCustomMaterial, customMaterialName, customMaterialRegistered,
                         standardMaterialSelected, temperatureUnit, moistureType, compensationMode,
                         manualCompensationTemperature, saveSingleMeasurement);
    }
    bool operator==(const MoistureSettingsState&) const = default;
};

struct MoistureSettingsLoadRequested {
    DeviceModel device;
};
// A standard material's key.
struct MoistureMaterialSelected {
    DeviceModel device;
    std::string key;
};
// "customMaterial1" to "customMaterial3"; works on the state's instrument.
struct CustomMaterialSelected {
    std::string key;
};
struct MoistureTemperatureUnitSelected {
    DeviceModel device;
    std::string unit;
};
struct MoistureTypeSelected {
    DeviceModel device;
    std::string type;
};
struct CompensationModeSelected {
    DeviceModel device;
    std::string mode;
};
struct ManualCompensationTemperatureEdited {
    std::string mode;
    std::string text;
};
struct ManualCompensationSaveRequested {
    DeviceModel device;
};
struct SaveSingleMeasurementSelected {
    DeviceModel device;
    std::string mode;
};

class MoistureSettingsController : public StateController<MoistureSettingsState> {
public:
    explicit MoistureSettingsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

private:
    // Held by reference and used in every handler that talks to the instrument, so the holder must
    // outlive the controller.
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
