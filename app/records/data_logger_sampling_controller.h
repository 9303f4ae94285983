#pragma once
// The data logger of the force gauges: the sampling rate, written as soon as it is chosen, and a start
// and a stop condition, kept here and written together by `saveLoggingConditions`. A failed read or
// save ends in status failure; a failed rate write puts the previous rate back and is reported through
// writeStatus.
#include <optional>
#include <string>

#include "app/base/completion.h"
#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/setting_types.h"
#include "app/protocol/device_model.h"
#include "app/records/data_logger_settings.h"

namespace hc {

struct DataLoggerSamplingState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::loading;
    std::optional<LoggingCondition> startCondition;
    std::optional<LoggingCondition> stopCondition;
    // Hz.
    int samplingRate = 5;
    // The gauge's force unit; limits are given in it.
    std::string unit;
    // Failure while the handler of a refused rate write ends, initial otherwise: each refusal is reported
    // once.
    ProcessStatus writeStatus = ProcessStatus::initial;

    auto fields() const {
        return tieFields(*this, device, status, startCondition, stopCondition, samplingRate, unit,
                         writeStatus);
    }
    bool operator==(const DataLoggerSamplingState&) const = default;
};

struct DataLoggerSamplingRequested {
    DeviceModel device;
};
struct LoggingStartModeSelected {
    DataLoggerMode mode = DataLoggerMode::manual;
};
struct LoggingStopModeSelected {
    DataLoggerMode mode = DataLoggerMode::manual;
};
// Shown at once, then written.
struct SamplingRateSelected {
    int rate = 0;
};
struct LoggingLimitEdited {
    double limit = 0.0;
    DataLoggerCondition condition = DataLoggerCondition::start;
};
struct LoggingDurationEdited {
    int duration = 0;
    DataLoggerCondition condition = DataLoggerCondition::start;
};
// Always the stop condition's unit: only a stop condition has a duration.
struct LoggingDurationUnitSelected {
    std::string unit;
};
struct LoggingDateTimeSelected {
    DateTime dateTime;
    DataLoggerCondition condition = DataLoggerCondition::start;
};
struct SamplingStatusChanged {
    ProcessStatus status = ProcessStatus::initial;
};

// False while either condition is a duration: a force gauge writes a duration condition as manual.
bool acceptsConditions(const DataLoggerSamplingState& state);

// The data a newly chosen mode starts with: none for manual (the condition keeps its data), the current
// time for dateAndTime, "0.0" for limit, "1" for duration.
std::optional<LoggingCondition::Data> defaultConditionData(DataLoggerMode mode);

class DataLoggerSamplingController : public StateController<DataLoggerSamplingState> {
public:
    explicit DataLoggerSamplingController(ConnectionServiceHolder& holder, QObject* parent = nullptr);
    ~DataLoggerSamplingController() override;

    void close();

    // Writes the start condition, then the stop condition, in the state's unit: status loading, then
    // success. A failure, or conditions the gauge does not accept (writing nothing), is logged and ends
    // in status failure; the result tells whether both were written (false too when the controller went
    // away meanwhile).
    QCoro::Task<bool> saveLoggingConditions();

private:
    struct SaveRequested {
        Completion<bool> done;
    };
    // The condition with the change applied to it (to a manual condition while none was read).
    template <class Change> void changeCondition(DataLoggerCondition which, Change&& change);
    DeviceModel device() const { return state().device.value_or(DeviceModel{}); }

    LoggerServiceFollower m_service;
};

} // namespace hc
