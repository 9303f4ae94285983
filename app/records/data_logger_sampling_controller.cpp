/*
 * Keeps the start and stop conditions as drafts that edits change without touching the instrument,
 * until a save writes the pair. The sampling rate goes the other way: it is shown at once, written
 * straight away and rolled back on refusal. Events drive all of it, the save included:
 * saveLoggingConditions adds an event carrying a completion and waits for the handler to set it.
 * The request event should come first, since it provides the device and the unit that the save
 * uses.
 */
#include "app/records/data_logger_sampling_controller.h"

#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/drivers/record.h"

namespace hc {
namespace {

using S = SerialConnectionService;

// Sets the completion to false when the save's handler ends without setting it (its controller went
// away while it waited), so whoever awaits the save is not left waiting.
struct UnsetMeansFalse {
    Completion<bool> done;
    // Runs on success too, after succeed(true), and so relies on the first result standing. Keep
    // one instance per save: a copy would set false as soon as it went out of scope.
    ~UnsetMeansFalse() { done.succeed(false); }
};

} // namespace

bool acceptsConditions(const DataLoggerSamplingState& state) {
    // A condition that is still empty passes; the save puts a default LoggingCondition in its
    // place.
    for (const auto* condition : {&state.startCondition, &state.stopCondition}) {
        if (*condition && (*condition)->mode == DataLoggerMode::duration) {
            return false;
        }
    }
    return true;
}

std::optional<LoggingCondition::Data> defaultConditionData(DataLoggerMode mode) {
    switch (mode) {
    case DataLoggerMode::manual:
        return std::nullopt;
    case DataLoggerMode::dateAndTime:
        return LoggingCondition::Data(DateTime::now());
    case DataLoggerMode::limit:
        // Limits and durations are held as text and dates as DateTime, the same forms the edit
        // events store.
        return LoggingCondition::Data(std::string("0.0"));
    case DataLoggerMode::duration:
        return LoggingCondition::Data(std::string("1"));
    }
    return std::nullopt;
}

// The change works on a copy that then replaces the condition, so an empty one gets filled as
// well.
template <class Change>
void DataLoggerSamplingController::changeCondition(DataLoggerCondition which, Change&& change) {
    update([&](DataLoggerSamplingState& s) {
        auto& condition = which == DataLoggerCondition::start ? s.startCondition : s.stopCondition;
        LoggingCondition next = condition.value_or(LoggingCondition{});
        change(next);
        condition = std::move(next);
    });
}

DataLoggerSamplingController::DataLoggerSamplingController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<DataLoggerSamplingState>(DataLoggerSamplingState{}, parent), m_service(holder, this) {
    on<DataLoggerSamplingRequested>([this](DataLoggerSamplingRequested event) -> Handler {
        const DeviceModel device = event.device;
        update([&](DataLoggerSamplingState& s) {
            s.device = device;
            s.status = ProcessStatus::loading;
        });
        try {
            // The unit is read first because both condition reads take it. Results wait in locals
            // until the rate has arrived, so a failure midway leaves the old conditions, rate and
            // unit in the state.
            auto unitTask = m_service.call(&S::getWeightUnit, device);
            const std::string unit = co_await std::move(unitTask);
            auto startTask = m_service.call(&S::getDataLoggingStartCondition, device, unit);
            const LoggingCondition start = co_await std::move(startTask);
            auto stopTask = m_service.call(&S::getDataLoggingStopCondition, device, unit);
            const LoggingCondition stop = co_await std::move(stopTask);
            auto rateTask = m_service.call(&S::getDataLoggingSamplingRate, device);
            const int rate = co_await std::move(rateTask);
            update([&](DataLoggerSamplingState& s) {
                s.status = ProcessStatus::success;
                s.startCondition = start;
                s.stopCondition = stop;
                s.samplingRate = rate;
                s.unit = unit;
            });
        } catch (...) {
            logError("Failed to read data logger settings: " + describeCurrentException());
            update([](DataLoggerSamplingState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<LoggingStartModeSelected>([this](LoggingStartModeSelected event) -> Handler {
        changeCondition(DataLoggerCondition::start, [&](LoggingCondition& c) {
            c.mode = event.mode;
            // Manual brings no data, so the old data stays: a limit of "5.0" survives a switch to
            // manual, but going back to limit starts again at "0.0".
            if (auto data = defaultConditionData(event.mode)) {
                c.additionalData = std::move(*data);
            }
        });
        co_return;
    });
    on<LoggingStopModeSelected>([this](LoggingStopModeSelected event) -> Handler {
        changeCondition(DataLoggerCondition::stop, [&](LoggingCondition& c) {
            c.mode = event.mode;
            if (auto data = defaultConditionData(event.mode)) {
                c.additionalData = std::move(*data);
            }
        });
        co_return;
    });

    on<SamplingRateSelected>([this](SamplingRateSelected event) -> Handler {
        // Taken before the update below overwrites it, as the state no longer tells the old rate
        // after the wait.
        const int previous = state().samplingRate;
        update([&](DataLoggerSamplingState& s) { s.samplingRate = event.rate; });
        auto writingTask = awaitOutcome(m_service.call(&S::samplingRate, device(), event.rate));
        const auto written = co_await std::move(writingTask);
        // The instrument keeps its old rate; so does the row, unless another rate was chosen meanwhile.
        if (!written) {
            logError("Failed to set data logger sampling rate: " + describe(written.failure()));
            // With 5 shown and 10 refused, the row returns to 5; if 20 was chosen during the
            // write, 20 stays.
            update([&](DataLoggerSamplingState& s) {
                if (s.samplingRate == event.rate) {
                    s.samplingRate = previous;
                }
                s.writeStatus = ProcessStatus::failure;
            });
            // Clearing needs its own update; inside the one above, the failure would be
            // overwritten before it showed.
            update([](DataLoggerSamplingState& s) { s.writeStatus = ProcessStatus::initial; });
        }
    });

    on<LoggingLimitEdited>([this](LoggingLimitEdited event) -> Handler {
        // The edit replaces the data and leaves the mode alone. The mode has to be chosen
        // beforehand, since choosing it afterwards resets the data to its default.
        changeCondition(event.condition,
                        [&](LoggingCondition& c) { c.additionalData = numberText(event.limit); });
        co_return;
    });
    on<LoggingDurationEdited>([this](LoggingDurationEdited event) -> Handler {
        changeCondition(event.condition,
                        [&](LoggingCondition& c) { c.additionalData = std::to_string(event.duration); });
        co_return;
    });
    on<LoggingDurationUnitSelected>([this](LoggingDurationUnitSelected event) -> Handler {
        changeCondition(DataLoggerCondition::stop, [&](LoggingCondition& c) { c.unit = event.unit; });
        co_return;
    });
    on<LoggingDateTimeSelected>([this](LoggingDateTimeSelected event) -> Handler {
        changeCondition(event.condition, [&](LoggingCondition& c) { c.additionalData = event.dateTime; });
        co_return;
    });
    on<SamplingStatusChanged>([this](SamplingStatusChanged event) -> Handler {
        // Sets the status and nothing else; no read or save is started or stopped by it.
        update([&](DataLoggerSamplingState& s) { s.status = event.status; });
        co_return;
    });

    on<SaveRequested>([this](SaveRequested event) -> Handler {
        // Declared outside the try so that it outlives the catch: on an error the status becomes
        // failure before the waiting caller gets its false.
        UnsetMeansFalse result{event.done};
        update([](DataLoggerSamplingState& s) { s.status = ProcessStatus::loading; });
        try {
            // Checking inside the try makes a duration condition end like a failed write, but
            // before anything is sent.
            if (!acceptsConditions(state())) {
                throw StateError("A force gauge takes no duration condition: it would be written as manual");
            }
            // The unit and both conditions are copied before the first wait, so an edit made
            // during the start write does not reach the stop condition still to be sent.
            const std::string unit = state().unit;
            const LoggingCondition start = state().startCondition.value_or(LoggingCondition{});
            const LoggingCondition stop = state().stopCondition.value_or(LoggingCondition{});
            auto startTask = m_service.call(&S::startCondition, device(), start, unit);
            co_await std::move(startTask);
            // If this write fails, the start condition has already been written, although the save
            // reports false.
            auto stopTask = m_service.call(&S::stopCondition, device(), stop, unit);
            co_await std::move(stopTask);
            update([](DataLoggerSamplingState& s) { s.status = ProcessStatus::success; });
            result.done.succeed(true);
        } catch (...) {
            logError("Failed to save data logger conditions: " + describeCurrentException());
            update([](DataLoggerSamplingState& s) { s.status = ProcessStatus::failure; });
        }
    });
}

// Ends the service subscription before m_service, which it writes into, is destroyed.
DataLoggerSamplingController::~DataLoggerSamplingController() {
    close();
}

void DataLoggerSamplingController::close() {
    m_service.close();
}

QCoro::Task<bool> DataLoggerSamplingController::saveLoggingConditions() {
    Completion<bool> done;
    add(SaveRequested{done});
    // The handler sets its copy of this completion. Nothing after the add uses the controller, so
    // the wait can outlast it and then yields false.
    const bool saved = co_await done;
    co_return saved;
}

} // namespace hc
