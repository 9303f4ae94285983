#pragma once
// The data logger of the flow meters and thermometers: start and stop mode and time, sampling and time
// interval, and the logger's status, read when the dialog opens; every change is written to the
// instrument at once. A write, start or stop that fails is logged and reported through writeStatus, and
// what is shown stays (or, for a typed interval, goes back to) what the instrument holds.
#include <memory>
#include <optional>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/date_time.h"
#include "app/drivers/setting_types.h"
#include "app/protocol/device_model.h"
#include "app/records/data_logger_settings.h"

namespace hc {

// The text of an interval field. The state owns it and the dialog's field edits it in place; the
// controller makes a new one whenever it sets a number, so a new model means a new number to show.
struct EditableText {
    std::string text;
    // Set with a text that shows a number rounded: while the text is still `numberText`, it stands for
    // `number` whole, so a save of an untouched field writes back what the instrument holds.
    std::optional<double> number{};
    std::string numberText{};
    // The instrument did not give the value: the field starts empty and shows "Not available", and a
    // save leaves it out until something is typed into it.
    bool unread = false;
};
using EditableTextModel = std::shared_ptr<EditableText>;

struct DataLoggerConditionsState {
    std::optional<DeviceModel> device;
    ProcessStatus status = ProcessStatus::initial;
    DateTime startTime = DateTime::now();
    DateTime stopTime = DateTime::now();
    // Models compare by identity.
    EditableTextModel samplingIntervalText = std::make_shared<EditableText>();
    EditableTextModel timeIntervalText = std::make_shared<EditableText>();
    DataLoggerMode startMode = DataLoggerMode::manual;
    DataLoggerMode stopMode = DataLoggerMode::manual;
    DataLoggerStatus loggerStatus = DataLoggerStatus::ready;
    // "s", "min" or "h"; "" before the first read.
    std::string timeIntervalUnit;
    std::string samplingIntervalUnit;
    // Failure while the handler of a write, start or stop the instrument refused ends, initial otherwise,
    // so the dialog reports each refusal once.
    ProcessStatus writeStatus = ProcessStatus::initial;

    auto fields() const {
        return tieFields(*this, device, status, startTime, stopTime, samplingIntervalText, timeIntervalText,
                         startMode, stopMode, loggerStatus, timeIntervalUnit, samplingIntervalUnit,
                         writeStatus);
    }
    bool operator==(const DataLoggerConditionsState&) const = default;
};

struct DataLoggerConditionsRequested {
    DeviceModel device;
};
struct StartModeSelected {
    DataLoggerMode mode = DataLoggerMode::manual;
};
struct StopModeSelected {
    DataLoggerMode mode = DataLoggerMode::manual;
};
// The field's text (in the state's model) in the state's unit is written; the state stays.
struct SamplingIntervalEdited {};
struct TimeIntervalEdited {};
struct SamplingIntervalUnitSelected {
    std::string unit;
};
struct TimeIntervalUnitSelected {
    std::string unit;
};
struct ConditionDateTimeSelected {
    DateTime dateTime;
    DataLoggerCondition condition = DataLoggerCondition::start;
};
// The status shown afterwards is the one read after the command, not the command's answer.
struct DataLoggerStartRequested {};
struct DataLoggerStopRequested {};

class DataLoggerConditionsController : public StateController<DataLoggerConditionsState> {
public:
    explicit DataLoggerConditionsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);
    ~DataLoggerConditionsController() override;

    // Stops following the holder's services; the dialog closes it when it goes.
    void close();

private:
    // The interval's text as typed, written in the state's unit; a refused one is replaced by the text
    // and unit the instrument holds.
    Handler editInterval(bool sampling);
    // The unit change of one interval: the field's number (1 when none; at most 12 in "h") written in the
    // new unit, then shown with it.
    Handler changeUnit(std::string unit, bool sampling);
    // Reports a refused write once: writeStatus failure, then initial.
    void reportRefusal();
    DeviceModel device() const { return state().device.value_or(DeviceModel{}); }

    // Each interval as the instrument last confirmed it: the text and unit shown for it.
    struct HeldInterval {
        std::string text;
        std::string unit;
    };
    HeldInterval& held(bool sampling) { return sampling ? m_heldSampling : m_heldTime; }

    LoggerServiceFollower m_service;
    HeldInterval m_heldSampling;
    HeldInterval m_heldTime;
};

} // namespace hc
