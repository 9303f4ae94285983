#pragma once
// The flow meters' measuring options: alarm, pipe and liner, fluid, the two temperature inputs of the
// heat measurement, and the display units. Each form reads the instrument's values in its loader and
// writes a change through the serial connection service.
#include <QPointer>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>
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

struct FlowMeterFluidState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    std::string transducerType;
    std::string fluidName;
    std::string measurementMethod;
    EditableTextModel thresholdText = std::make_shared<EditableText>();
    EditableTextModel dampingText = std::make_shared<EditableText>();
    bool saved = false;
    std::string velocityUnit;

    auto fields() const {
        return tieFields(*this, device, status, transducerType, fluidName, measurementMethod, thresholdText,
                         dampingText, saved, velocityUnit);
    }
    bool operator==(const FlowMeterFluidState&) const = default;
};

struct FlowMeterTemperatureState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    ThermometerCouple ch1Type = ThermometerCouple::K;
    ThermometerCouple ch2Type = ThermometerCouple::K;
    EditableTextModel manualCompensationText = std::make_shared<EditableText>();
    EditableTextModel ch1OffsetText = std::make_shared<EditableText>();
    EditableTextModel ch2OffsetText = std::make_shared<EditableText>();
    std::string temperatureUnit;
    bool saved = false;

    auto fields() const {
        return tieFields(*this, device, status, ch1Type, ch2Type, manualCompensationText, ch1OffsetText,
                         ch2OffsetText, temperatureUnit, saved);
    }
    bool operator==(const FlowMeterTemperatureState&) const = default;
};

struct FlowHeatUnitsState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    std::string currencyUnit = "€";
    std::string dimensionUnit = "mm";
    bool saved = false;
    EditableTextModel costsPerUnitText = std::make_shared<EditableText>();
    std::string flowVelocityUnit;
    std::string flowRateUnit;
    std::string volumeUnit;
    std::string temperatureUnit;
    std::string powerUnit;
    std::string heatUnit;

    auto fields() const {
        return tieFields(*this, device, status, currencyUnit, dimensionUnit, saved, costsPerUnitText,
                         flowVelocityUnit, flowRateUnit, volumeUnit, temperatureUnit, powerUnit, heatUnit);
    }
    bool operator==(const FlowHeatUnitsState&) const = default;
};

// Shared by the four forms.
// The alarm form writes only the limits its mode shows; the other forms save every field.
struct SetupSaveRequested {
    bool upperLimit = true;
    bool lowerLimit = true;
};
struct SetupEdited {};
struct SetupLoadFailed {
    ProcessStatus status = ProcessStatus::failure;
};

struct MeasuringOptionsLoaded {
    std::string measurandName;
    std::string modeName;
    // None: the instrument did not give the limit.
    std::optional<double> upperLimit;
    std::optional<double> lowerLimit;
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
    // None: the instrument did not give the length.
    std::optional<double> outerDiameter;
    std::optional<double> innerDiameter;
    std::optional<double> wallThickness;
    std::optional<double> linerThickness;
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
// A thickness with the outer diameter that follows from it; none when a length it follows from is not
// known, and the thickness is written alone.
struct WallThicknessSet {
    double thickness = 0;
    std::optional<double> outerDiameter;
};
struct LinerThicknessSet {
    double thickness = 0;
    std::optional<double> outerDiameter;
};

struct FluidSetupLoaded {
    std::string transducerType;
    std::string fluidName;
    std::string measurementMethod;
    std::string thresholdText;
    std::string dampingText;
    std::string velocityUnit;
    DeviceModel device;
    // What the texts stand for, every digit kept (the threshold in the velocity unit); none where the
    // instrument did not answer.
    std::optional<double> threshold;
    std::optional<double> damping;
};
struct TransducerTypeSelected {
    std::string type;
};
struct MeasurementMethodSelected {
    std::string method;
};
struct FluidSelected {
    QPointer<QWidget> context;
    std::string name;
};

struct FlowMeterSetupLoaded {
    // None: the instrument did not give the value.
    std::optional<double> manualCompensation;
    ThermometerCouple ch1Type = ThermometerCouple::K;
    ThermometerCouple ch2Type = ThermometerCouple::K;
    std::optional<double> ch1Offset;
    std::optional<double> ch2Offset;
    std::string temperatureUnit;
    DeviceModel device;
};
struct Ch1ThermocoupleSelected {
    ThermometerCouple type = ThermometerCouple::K;
};
struct Ch2ThermocoupleSelected {
    ThermometerCouple type = ThermometerCouple::K;
};
struct TemperatureUnitReceived {
    std::string unit;
};

struct UnitsLoadRequested {
    QPointer<QWidget> context;
    DeviceModel device;
};
struct CostsPerUnitSaveRequested {};
struct CostsPerUnitEdited {};
struct UnitSelected {
    std::string unit;
    ChannelType type = ChannelType::flowRate;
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
    struct WriteResult {
        std::exception_ptr failure;
    };
    using LatestWrites = std::array<LatestWrite, fieldCount>;
    // Static: the write may outlive the controller, so it keeps its slots by shared pointer. A length the
    // instrument took is held by `text`; the failure of the last write this call made, if it failed.
    static QCoro::Task<WriteResult> writeLatest(ConnectionServiceHolder& holder,
                                                std::shared_ptr<LatestWrites> writes,
                                                std::optional<DeviceModel> device, Field field, double value,
                                                EditableTextModel text);
    // The written length, or after a refusal the instrument's own back in the field, with the message.
    Handler setLength(Field field, double value, std::string what, std::optional<double> outerAfter);

    ConnectionServiceHolder& m_holder;
    std::shared_ptr<LatestWrites> m_writes = std::make_shared<LatestWrites>();
};

class FlowMeterFluidController : public StateController<FlowMeterFluidState> {
public:
    explicit FlowMeterFluidController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

    QCoro::Task<> flowMeterFluidPageLoader(QPointer<QWidget> context, DeviceModel device);

private:
    ConnectionServiceHolder& m_holder;
};

class FlowMeterTemperatureController : public StateController<FlowMeterTemperatureState> {
public:
    explicit FlowMeterTemperatureController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

    QCoro::Task<> flowMeterTemperaturePageLoader(QPointer<QWidget> context, DeviceModel device);

private:
    ConnectionServiceHolder& m_holder;
};

class FlowHeatUnitsController : public StateController<FlowHeatUnitsState> {
public:
    explicit FlowHeatUnitsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

private:
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
