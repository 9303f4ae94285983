/*
 * Turns the dialog's events into calls on the instrument and mirrors the answers in one state. A
 * request event runs seven reads in a row, and none of the values read is published until the last
 * has arrived. After that a setting is written first and enters the state only once the write has
 * gone through. A typed interval is the exception: it already sits in its shared text model and is
 * put back on refusal, for which the last confirmed text and unit of both intervals are recorded.
 * The request has to come first, as it supplies the device the writes go to.
 */
#include "app/records/data_logger_conditions_controller.h"

#include "app/base/log.h"
#include "app/base/outcome.h"

namespace hc {
namespace {

using S = SerialConnectionService;

// The write's outcome; a failure is logged as "Failed to <what>: <error>".
QCoro::Task<bool> written(QCoro::Task<> write, std::string what) {
    // Waiting on the outcome turns an error into a value to test, so the callers branch on a bool
    // and need no try block.
    auto writingTask = awaitOutcome(std::move(write));
    const auto outcome = co_await std::move(writingTask);
    if (!outcome) {
        logError("Failed to " + what + ": " + describe(outcome.failure()));
        co_return false;
    }
    co_return true;
}

} // namespace

DataLoggerConditionsController::DataLoggerConditionsController(ConnectionServiceHolder& holder,
                                                               QObject* parent)
    : StateController<DataLoggerConditionsState>(DataLoggerConditionsState{}, parent),
      m_service(holder, this) {
    on<DataLoggerConditionsRequested>([this](DataLoggerConditionsRequested event) -> Handler {
        const DeviceModel device = event.device;
        // The device enters the state before the first read because device() takes it from there
        // for the later writes, even when the reads fail.
        update([&](DataLoggerConditionsState& s) {
            s.device = device;
            s.status = ProcessStatus::loading;
        });
        try {
            auto startTimeTask = m_service.call(&S::getStartTime, device);
            const DateTime startTime = co_await std::move(startTimeTask);
            auto stopTimeTask = m_service.call(&S::getStopTime, device);
            const DateTime stopTime = co_await std::move(stopTimeTask);
            auto samplingTask = m_service.call(&S::getSamplingInterval, device);
            const SplitInterval sampling = splitInterval(co_await std::move(samplingTask));
            auto durationTask = m_service.call(&S::getTimeInterval, device);
            const SplitInterval duration = splitInterval(co_await std::move(durationTask));
            auto startModeTask = m_service.call(&S::getStartMode, device);
            const DataLoggerMode startMode = co_await std::move(startModeTask);
            auto stopModeTask = m_service.call(&S::getStopMode, device);
            const DataLoggerMode stopMode = co_await std::move(stopModeTask);
            auto statusTask = m_service.call(&S::getDataLoggerStatus, device);
            const DataLoggerStatus loggerStatus = co_await std::move(statusTask);
            // The confirmed pair is what splitInterval made of the seconds: 90 s is held as "1"
            // and "min", and a refused edit goes back to that.
            m_heldSampling = {std::to_string(sampling.number), sampling.unit};
            m_heldTime = {std::to_string(duration.number), duration.unit};
            update([&](DataLoggerConditionsState& s) {
                s.status = ProcessStatus::success;
                s.startTime = startTime;
                s.stopTime = stopTime;
                // Text typed while the reads ran stays behind in the old model, which this one
                // replaces.
                s.samplingIntervalText =
                    std::make_shared<EditableText>(EditableText{std::to_string(sampling.number)});
                s.samplingIntervalUnit = sampling.unit;
                s.timeIntervalText =
                    std::make_shared<EditableText>(EditableText{std::to_string(duration.number)});
                s.timeIntervalUnit = duration.unit;
                s.startMode = startMode;
                s.stopMode = stopMode;
                s.loggerStatus = loggerStatus;
            });
        } catch (...) {
            logError("Failed to read data logger settings: " + describeCurrentException());
            // Only the status changes: the times, intervals and modes shown before stay, even if
            // some of the reads succeeded.
            update([](DataLoggerConditionsState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<StartModeSelected>([this](StartModeSelected event) -> Handler {
        // The event is a by-value parameter, so it lives in the coroutine and is still valid after
        // the wait. The state takes the mode only then, which leaves nothing to undo on refusal.
        auto writing = written(m_service.call(&S::setStartMode, device(), event.mode), "set start mode");
        if (co_await std::move(writing)) {
            update([&](DataLoggerConditionsState& s) { s.startMode = event.mode; });
        } else {
            reportRefusal();
        }
    });
    on<StopModeSelected>([this](StopModeSelected event) -> Handler {
        auto writing = written(m_service.call(&S::setStopMode, device(), event.mode), "set stop mode");
        if (co_await std::move(writing)) {
            update([&](DataLoggerConditionsState& s) { s.stopMode = event.mode; });
        } else {
            reportRefusal();
        }
    });

    // These four lambdas are not coroutines themselves; they pass on the handler of a shared
    // member coroutine, where true picks the sampling interval and false the time interval.
    on<SamplingIntervalEdited>([this](SamplingIntervalEdited) { return editInterval(true); });
    on<TimeIntervalEdited>([this](TimeIntervalEdited) { return editInterval(false); });
    on<SamplingIntervalUnitSelected>(
        [this](SamplingIntervalUnitSelected event) { return changeUnit(event.unit, true); });
    on<TimeIntervalUnitSelected>(
        [this](TimeIntervalUnitSelected event) { return changeUnit(event.unit, false); });

    on<ConditionDateTimeSelected>([this](ConditionDateTimeSelected event) -> Handler {
        const bool start = event.condition == DataLoggerCondition::start;
        // Only the chosen branch is evaluated, so a single write is issued.
        auto writing =
            start ? written(m_service.call(&S::setStartTime, device(), event.dateTime), "set start time")
                  : written(m_service.call(&S::setStopTime, device(), event.dateTime), "set stop time");
        if (co_await std::move(writing)) {
            update(
                [&](DataLoggerConditionsState& s) { (start ? s.startTime : s.stopTime) = event.dateTime; });
        } else {
            reportRefusal();
        }
    });

    on<DataLoggerStartRequested>([this](DataLoggerStartRequested) -> Handler {
        try {
            auto startingTask = m_service.call(&S::startDataLogger, device());
            co_await std::move(startingTask);
            // The status is read within the same try, so an error in either call is logged,
            // reported as a refusal and leaves loggerStatus as it was.
            auto statusTask = m_service.call(&S::getDataLoggerStatus, device());
            const DataLoggerStatus status = co_await std::move(statusTask);
            update([&](DataLoggerConditionsState& s) { s.loggerStatus = status; });
        } catch (...) {
            logError("Failed to start data logger: " + describeCurrentException());
            reportRefusal();
        }
    });
    on<DataLoggerStopRequested>([this](DataLoggerStopRequested) -> Handler {
        try {
            auto stoppingTask = m_service.call(&S::stopDataLogger, device());
            co_await std::move(stoppingTask);
            auto statusTask = m_service.call(&S::getDataLoggerStatus, device());
            const DataLoggerStatus status = co_await std::move(statusTask);
            update([&](DataLoggerConditionsState& s) { s.loggerStatus = status; });
        } catch (...) {
            logError("Failed to stop data logger: " + describeCurrentException());
            reportRefusal();
        }
    });
}

// The service subscription writes into m_service, and members are destroyed before the QObject
// base drops its connections. Closing here ends the subscription while its target still exists.
DataLoggerConditionsController::~DataLoggerConditionsController() {
    close();
}

void DataLoggerConditionsController::close() {
    m_service.close();
}

// Two updates are needed: the first makes the failure visible, the second clears it. If it stayed,
// a second refusal would set the same value again and change nothing in the state.
void DataLoggerConditionsController::reportRefusal() {
    update([](DataLoggerConditionsState& s) { s.writeStatus = ProcessStatus::failure; });
    update([](DataLoggerConditionsState& s) { s.writeStatus = ProcessStatus::initial; });
}

StateControllerBase::Handler DataLoggerConditionsController::editInterval(bool sampling) {
    // The shared pointer identifies the model after the wait, whereas the text is copied because
    // the field goes on editing that model in place while the write runs.
    const EditableTextModel model = sampling ? state().samplingIntervalText : state().timeIntervalText;
    const std::string text = model->text;
    const std::string unit = sampling ? state().samplingIntervalUnit : state().timeIntervalUnit;
    // "5" in "min" gives 300; "abc" in "min" counts as 1 and gives 60.
    const int seconds = secondsOfText(text, unit);
    auto writing =
        sampling
            ? written(m_service.call(&S::setSamplingInterval, device(), seconds), "set sampling interval")
            : written(m_service.call(&S::setTimeInterval, device(), seconds), "set time interval");
    if (co_await std::move(writing)) {
        // The state already shows the typed text, so only the record for a later refusal moves on.
        // It takes the copies made before the wait, since those are what was written.
        held(sampling) = {text, unit};
        co_return;
    }
    // The instrument keeps what it held, and so does the field, unless it was edited again meanwhile.
    const HeldInterval kept = held(sampling);
    update([&](DataLoggerConditionsState& s) {
        auto& current = sampling ? s.samplingIntervalText : s.timeIntervalText;
        // Say "5" was held and "700" is refused. The field returns to "5" if the same model still
        // reads "700"; if it reads "70" by now, or a read or unit change has put in another model,
        // it is left alone.
        if (current == model && model->text == text) {
            current = std::make_shared<EditableText>(EditableText{kept.text});
            (sampling ? s.samplingIntervalUnit : s.timeIntervalUnit) = kept.unit;
        }
    });
    reportRefusal();
}

StateControllerBase::Handler DataLoggerConditionsController::changeUnit(std::string unit, bool sampling) {
    const auto& model = sampling ? state().samplingIntervalText : state().timeIntervalText;
    int number = wholeNumberOf(model->text).value_or(1);
    // "30" switched to "h" becomes 12, so 43200 s are written. Zero and negative numbers pass
    // unchanged.
    if (unit == "h" && number > 12) {
        number = 12;
    }
    const int seconds = secondsOf(number, unit);
    auto writing =
        sampling
            ? written(m_service.call(&S::setSamplingInterval, device(), seconds), "set sampling interval")
            : written(m_service.call(&S::setTimeInterval, device(), seconds), "set time interval");
    // Nothing in the state has changed yet, so a refusal needs no restoring here, unlike in
    // editInterval.
    if (!co_await std::move(writing)) {
        reportRefusal();
        co_return;
    }
    held(sampling) = {std::to_string(number), unit};
    update([&](DataLoggerConditionsState& s) {
        // The text comes from the number written, so a cap at 12 or a fallback to 1 shows in the
        // field. As a new model it also keeps an editInterval still waiting from overwriting it.
        auto text = std::make_shared<EditableText>(EditableText{std::to_string(number)});
        if (sampling) {
            s.samplingIntervalText = std::move(text);
            s.samplingIntervalUnit = unit;
        } else {
            s.timeIntervalText = std::move(text);
            s.timeIntervalUnit = unit;
        }
    });
}

} // namespace hc
