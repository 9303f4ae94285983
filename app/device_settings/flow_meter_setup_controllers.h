#pragma once
// The flow meters' measuring options: alarm, pipe and liner, fluid, the two temperature inputs of the
// heat measurement, and the display units. Each form reads the instrument's values in its loader and
// writes a change through the serial connection service.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/thermometer_types.h"
#include "app/drivers/value_maps.h"
#include "app/protocol/channel.h"
#include "app/protocol/device_model.h"
#include "app/records/data_logger_conditions_controller.h"

namespace hc {

class ConnectionServiceHolder;

// A point and exactly `decimals` digits, rounded.
std::string fixedNumberText(double value, int decimals);

struct FlowMeterAlarmState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    EditableTextModel upperLimitText = std::make_shared<EditableText>();
    EditableTextModel lowerLimitText = std::make_shared<EditableText>();
    double upperLimit = 0;
    double lowerLimit = 0;
    std::string measurandName;
    std::string modeName;
    bool saved = false;
    std::string unitText;

    auto fields() const {
        return tieFields(*this, device, status, upperLimitText, lowerLimitText, upperLimit, lowerLimit,
                         measurandName, modeName, saved, unitText);
    }
    bool operator==(const FlowMeterAlarmState&) const = default;
};

struct FlowMeterPipeState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    EditableTextModel innerDiameterText = std::make_shared<EditableText>();
    EditableTextModel outerDiameterText = std::make_shared<EditableText>();
    EditableTextModel wallThicknessText = std::make_shared<EditableText>();
    EditableTextModel linerThicknessText = std::make_shared<EditableText>();
    std::string pipeMaterialName;
    std::string linerMaterialName;
    std::string unit = "mm";

    auto fields() const {
        return tieFields(*this, device, status, innerDiameterText, outerDiameterText, wallThicknessText,
                         linerThicknessText, pipeMaterialName, linerMaterialName, unit);
    }
    bool operator==(const FlowMeterPipeState&) const = default;
};

// Shared by the four forms.
struct SetupSaveRequested {};
struct SetupEdited {};
struct SetupLoadFailed {
    ProcessStatus status = ProcessStatus::failure;
};

struct MeasuringOptionsLoaded {
    std::string measurandName;
    std::string modeName;
    double upperLimit = 0;
    double lowerLimit = 0;
    std::string unitText;
    DeviceModel device;
};
struct AlarmMeasurandSelected {
    QPointer<QWidget> context;
    std::string name;
};
struct AlarmModeSelected {
    QPointer<QWidget> context;
    std::string name;
};
struct AlarmUnitRefreshRequested {
    QPointer<QWidget> context;
};

struct PipeSetupLoaded {
    std::string pipeMaterialName;
    std::string linerMaterialName;
    double outerDiameter = 0;
    double innerDiameter = 0;
    double wallThickness = 0;
    double linerThickness = 0;
    DeviceModel device;
};
struct PipeMaterialSelected {
    QPointer<QWidget> context;
    std::string name;
};
struct LinerMaterialSelected {
    QPointer<QWidget> context;
    std::string name;
};
struct InnerDiameterSet {
    double value = 0;
};
struct OuterDiameterSet {
    double value = 0;
};
struct WallThicknessSet {
    double thickness = 0;
    double outerDiameter = 0;
};
struct LinerThicknessSet {
    double thickness = 0;
    double outerDiameter = 0;
};

class FlowMeterAlarmController : public StateController<FlowMeterAlarmState> {
public:
    explicit FlowMeterAlarmController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

    QCoro::Task<> flowMeterAlarmPageLoader(QPointer<QWidget> context, DeviceModel device);
    QCoro::Task<std::string> alarmUnitForMeasurand(AlarmMeasurand measurand, DeviceModel device);

private:
    ConnectionServiceHolder& m_holder;
};

class FlowMeterPipeController : public StateController<FlowMeterPipeState> {
public:
    explicit FlowMeterPipeController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

    QCoro::Task<> flowMeterPipePageLoader(QPointer<QWidget> context, DeviceModel device);

private:
    // Typing raises a value per keystroke: per field only the newest waiting value is written, after
    // the field's earlier write has finished, so an older value cannot land last.
    struct LatestWrite {
        bool writing = false;
        std::optional<double> waiting;
    };
    enum Field { inner, outer, wall, liner, fieldCount };
    QCoro::Task<> writeLatest(Field field, double value, std::string what);

    ConnectionServiceHolder& m_holder;
    LatestWrite m_writes[fieldCount];
};

} // namespace hc
