#pragma once
// The cable length tester's cables, length unit and offset: the app-wide controller behind the cable
// page, reaching the instrument through the serial connection service.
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

enum class CableTab { custom, predefined };

// v × 3.281 from "m" to "ft", v ÷ 3.281 from "ft" to "m", else v unchanged.
double convertCableLength(const std::string& from, const std::string& to, double value);
// The value with one decimal ("-0.5").
std::string oneDecimal(double value);

// The first and one past the last position of a type's predefined cables in the instrument's list.
std::pair<std::size_t, std::size_t> predefinedSection(CableType type, std::size_t listSize);

struct CustomCableState {
    std::string lengthUnit;
    ProcessStatus status = ProcessStatus::loading;
    std::optional<DeviceModel> device;
    std::vector<CableModel> predefinedCables;
    std::vector<CableModel> customCables;
    std::optional<CableModel> selectedCable;
    std::string offsetText;
    CableType cableType = CableType::communication;
    std::optional<CableModel> predefinedCableInfo;
    std::optional<CableModel> customCableInfo;
    ProcessStatus infoStatus = ProcessStatus::loading;
    // The offset the tester holds, in metres: shown again when it refuses a typed one.
    std::optional<double> offsetMetres;

    auto fields() const {
        return tieFields(*this, lengthUnit, status, device, predefinedCables, customCables, selectedCable,
                         offsetText, cableType, predefinedCableInfo, customCableInfo, infoStatus,
                         offsetMetres);
    }
    bool operator==(const CustomCableState&) const = default;
};

struct CableSettingsLoadRequested {
    DeviceModel device;
};
struct CableLengthUnitChanged {
    std::string unit;
};
// The offset field's text as typed; the page sends it before asking for the save.
struct CableOffsetEdited {
    std::string text;
};
struct CableOffsetSaveRequested {};
struct PredefinedCableTypeSelected {
    CableType type;
};
// Positions in the chosen type's section.
struct PredefinedCableSelected {
    int position = 0;
};
struct PredefinedCableInfoRequested {
    int position = 0;
};
// Positions in the custom list.
struct CustomCableSelected {
    int position = 0;
};
struct CustomCableInfoRequested {
    int position = 0;
};
struct CustomCableAddRequested {
    CableModel cable;
};
struct CustomCableDeleteRequested {
    int position = 0;
};
struct AllCustomCablesDeleteRequested {};

class CustomCableController : public StateController<CustomCableState> {
public:
    explicit CustomCableController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

private:
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
