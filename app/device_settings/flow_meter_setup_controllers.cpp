/*
 * Four setup controllers and one for units carry settings between a flow meter's serial service
 * and the state its pages show. A load reads the instrument value by value, and its result fills
 * the state in one update; if a read fails, only the status changes. Selections are written as
 * soon as they are made, while typed numbers wait for a save request, except pipe lengths, which
 * are written as they are set. Number texts are objects shared between the fields and copies of
 * the state, so a finished write is recorded in the object itself. Save requests work on what a
 * load has put into the state, so the load comes first.
 */
#include "app/device_settings/flow_meter_setup_controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/display_names.h"
#include "app/device_settings/settings_service.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/records/display_units.h"
#include "app/ui/navigation.h"

namespace hc {
namespace {

// The handlers and loaders ask the holder for the service whenever they start an operation, so an
// operation works with the service that is active at that moment.
std::shared_ptr<SerialConnectionService> flowService(ConnectionServiceHolder& holder) {
    return activeSerialService(holder, "flow-meter");
}

// A selection the instrument refused is taken back, so the page never shows a value it does not have.
void reportSelectionFailure(const std::string& what, const std::exception_ptr& failure) {
    // Logged as an error here; the handlers that go through writeChoice pass the same level
    // themselves, so refused selections are logged alike on either route.
    reportChoiceFailure(what, failure, LogLevel::error);
}

// A loaded text standing for the number the instrument gave; unread without one.
EditableTextModel loadedModel(const std::string& text, const std::optional<double>& number) {
    // The formatter ignores the number it is given because the fluid page's loader has already
    // made the text, as an integer for the damping and with three decimals for the threshold. The
    // number travels beside it unrounded.
    return readNumberModel(number, [&](double) { return text; });
}

// The texts of numbers fixed with `decimals`.
std::function<std::string(double)> fixed(int decimals) {
    // The closure keeps its own copy of the count, so it can be passed on and called after this
    // function has returned.
    return [decimals](double value) { return fixedNumberText(value, decimals); };
}

// Whole millimetres without decimals, else one.
std::string lengthText(double value) {
    // The test is on the exact value, not the rounded one: 60 gives "60" and 60.3 gives "60.3",
    // but 60.04 is not whole and gives "60.0".
    return value == std::floor(value) ? fixedNumberText(value, 0) : fixedNumberText(value, 1);
}

// An unknown measurand is answered with "N/A" without asking the instrument. For the others the
// unit is read from the instrument, since it depends on how that is set up and not on the
// measurand alone.
QCoro::Task<std::string> unitForMeasurand(ConnectionServiceHolder& holder, AlarmMeasurand measurand,
                                          DeviceModel device) {
    if (measurand == AlarmMeasurand::unknown) {
        co_return std::string("N/A");
    }
    const auto service = flowService(holder);
    // This lambda is an ordinary function that returns the service's task, so its reference
    // captures are used only while the temporary closure exists. With a co_await inside it would
    // become a coroutine, and its captures would dangle after the first suspension, as they live
    // in the closure and not in the coroutine's frame.
    auto reading = [&]() -> QCoro::Task<std::string> {
        switch (measurand) {
        case AlarmMeasurand::flowVelocity:
            return service->unitFlowVelocity(device);
        case AlarmMeasurand::flowRate:
            return service->unitFlowRate(device);
        case AlarmMeasurand::volume:
            return service->unitVolume(device);
        case AlarmMeasurand::quantityOfHeat:
            return service->unitQuantityOfHeat(device);
        case AlarmMeasurand::power:
            return service->unitPower(device);
        default:
            // Each measurand without a case of its own is taken for a temperature, so a new kind
            // of measurand needs a case above or it will show the temperature unit.
            return service->temperatureUnits(device);
        }
    }();
    co_return co_await std::move(reading);
}

} // namespace

// Scales, rounds to a whole number and scales back before printing. For 20.25 with one decimal
// this is 202.5, then 203, then 20.3, so printf is left with a number that already has the wanted
// decimals.
std::string fixedNumberText(double value, int decimals) {
    // Halves away from zero (20.25 gives 20.3), which printf alone does not promise.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // The buffer is ample for the lengths, limits and offsets shown here; snprintf cuts a longer
    // text off instead of writing past the end.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
    return text;
}

// ---- Alarm ----

FlowMeterAlarmController::FlowMeterAlarmController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<FlowMeterAlarmState>(FlowMeterAlarmState{}, parent), m_holder(holder) {
    using State = FlowMeterAlarmState;

    // Each limit is kept twice. The plain number is the limit the instrument holds, which a later
    // save needs to choose the order of its writes, and the text model is what the field edits.
    on<MeasuringOptionsLoaded>([this](MeasuringOptionsLoaded event) -> Handler {
        update([&](State& s) {
            s.status = ProcessStatus::success;
            s.device = event.device;
            s.measurandName = event.measurandName;
            s.modeName = event.modeName;
            // A limit the instrument did not give counts as 0 in the plain number, while its text
            // model is made from the empty optional and so can still tell that nothing was read.
            s.upperLimit = event.upperLimit.value_or(0);
            s.lowerLimit = event.lowerLimit.value_or(0);
            s.upperLimitText = readNumberModel(event.upperLimit, fixed(3));
            s.lowerLimitText = readNumberModel(event.lowerLimit, fixed(3));
            s.unitText = event.unitText;
        });
        // Nothing is awaited here, but the co_return is needed: it makes the lambda a coroutine,
        // which is how it can yield a Handler without returning one.
        co_return;
    });

    on<SetupLoadFailed>([this](SetupLoadFailed event) -> Handler {
        update([&](State& s) { s.status = event.status; });
        co_return;
    });

    // writeChoice gets a setter, the old and the new name and the write itself, so showing the
    // selection and taking it back on refusal lie in one place for the plain selections of these
    // controllers.
    on<AlarmModeSelected>([this](AlarmModeSelected event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.modeName = value; }); },
            state().modeName, event.name,
            [this, event] {
                // The coroutine is a lambda without captures, and what it needs comes in as
                // parameters. Parameters passed by value are copied into the coroutine's frame and
                // last across its awaits, whereas captures would stay in a closure that may be
                // gone by then. The holder alone is a reference and has to outlive the write. The
                // same form is used for the other writes and loads.
                return [](ConnectionServiceHolder& holder, State current,
                          AlarmModeSelected chosen) -> QCoro::Task<> {
                    // The page works with names in the user's language, the service with keys. The
                    // names are looked up with the context that came with the event, so it has to
                    // give the same list the selection was made from.
                    const auto key = keyOfDisplayName(alarmModeDisplayNames(chosen.context), chosen.name);
                    auto write = flowService(holder)->writeAlarmMode(deviceOf(current.device), key);
                    co_await std::move(write);
                }(m_holder, state(), event);
            },
            "alarm mode", LogLevel::error);
    });

    // The new measurand shows at once, but its unit can only be read after the write, and this
    // second result is why the handler does not go through writeChoice. The old name is kept in
    // the coroutine for the case of a failure.
    on<AlarmMeasurandSelected>([this](AlarmMeasurandSelected event) -> Handler {
        const std::string previous = state().measurandName;
        update([&](State& s) { s.measurandName = event.name; });
        auto writing = awaitOutcome([](ConnectionServiceHolder& holder, State current,
                                       AlarmMeasurandSelected chosen) -> QCoro::Task<std::string> {
            const auto device = deviceOf(current.device);
            const auto measurand = keyOfDisplayName(alarmMeasurandDisplayNames(chosen.context), chosen.name);
            auto write = flowService(holder)->writeAlarmMeasurand(device, measurand);
            co_await std::move(write);
            auto unit = unitForMeasurand(holder, measurand, device);
            co_return co_await std::move(unit);
        }(m_holder, state(), event));
        // The outcome holds either the unit or the failure, so the failure can be handled with a
        // plain test after the await and the state is put right before it is reported.
        const auto unit = co_await std::move(writing);
        if (!unit) {
            update([&](State& s) { s.measurandName = previous; });
            reportSelectionFailure("alarm measurand", unit.failure());
            co_return;
        }
        // The unit text changes only now, so until the instrument has answered the page shows the
        // new measurand beside the unit of the one before.
        update([&](State& s) { s.unitText = *unit; });
    });

    // The state keeps the measurand by its shown name only, so the key has to be looked up again
    // before the unit can be read. The measurand itself is neither changed nor written.
    on<AlarmUnitRefreshRequested>([this](AlarmUnitRefreshRequested event) -> Handler {
        const State current = state();
        const auto measurand =
            keyOfDisplayName(alarmMeasurandDisplayNames(event.context), current.measurandName);
        auto reading = alarmUnitForMeasurand(measurand, deviceOf(current.device));
        const std::string unit = co_await std::move(reading);
        update([&](State& s) { s.unitText = unit; });
    });

    // Works on a copy of the state taken at the start. The copy's text models are the same objects
    // the state has, which is how a limit recorded during the write is seen by the updates after
    // it.
    on<SetupSaveRequested>([this](SetupSaveRequested event) -> Handler {
        const State current = state();
        auto saving = awaitOutcome(
            [](ConnectionServiceHolder& holder, State current, SetupSaveRequested shown) -> QCoro::Task<> {
                const auto device = deviceOf(current.device);
                const auto service = flowService(holder);
                // A hidden limit is neither read nor written: the instrument keeps its own.
                // So is one the instrument did not give and nothing was typed into.
                const std::optional<double> lower =
                    shown.lowerLimit ? numberToWrite(*current.lowerLimitText) : std::nullopt;
                // An empty optional means there is nothing to write for this limit, and the
                // lambdas below then do nothing. The order of the two writes can therefore be
                // chosen without asking again which of them takes place.
                const std::optional<double> upper =
                    shown.upperLimit ? numberToWrite(*current.upperLimitText) : std::nullopt;
                // This coroutine and the next capture by reference, which works because their
                // closures are locals of the surrounding coroutine and are awaited before it ends.
                // They must not be started and left running.
                const auto writeLower = [&]() -> QCoro::Task<> {
                    if (lower) {
                        auto write = service->writeAlarmLowerLimit(device, *lower);
                        co_await std::move(write);
                        // Recorded only once the write has come back. If the write throws, this
                        // line is not reached and the model still stands for the limit the
                        // instrument had before.
                        holdWritten(*current.lowerLimitText, *lower);
                    }
                };
                const auto writeUpper = [&]() -> QCoro::Task<> {
                    if (upper) {
                        auto write = service->writeAlarmUpperLimit(device, *upper);
                        co_await std::move(write);
                        holdWritten(*current.upperLimitText, *upper);
                    }
                };
                // The instrument refuses a lower limit above its upper one, so a window moved upwards gets
                // its upper limit first.
                if (lower && *lower > current.upperLimit) {
                    // The comparison is with the upper limit the instrument holds, not the one
                    // just typed. Moving a window of 10 to 20 up to 30 to 40 finds 30 above 20, so
                    // 40 is written first and 30 after it; the other way round, 30 would meet the
                    // old upper limit of 20 and be refused.
                    auto first = writeUpper();
                    co_await std::move(first);
                    auto second = writeLower();
                    co_await std::move(second);
                } else {
                    // The lower limit goes first for a window moved down or left in place. Moving
                    // 10 to 20 down to 1 to 5 writes 1 and then 5; with 5 first, the upper limit
                    // would for a moment lie below the old lower limit of 10. A save without a
                    // lower limit comes here too and writes just the upper one.
                    auto first = writeLower();
                    co_await std::move(first);
                    auto second = writeUpper();
                    co_await std::move(second);
                }
            }(m_holder, current, event));
        const auto saved = co_await std::move(saving);
        // The limits the instrument holds now, whether or not every write went through.
        const auto heldLimit = [](const EditableTextModel& text, double before) {
            // The model's number is the limit last loaded or written. Without one, the limit known
            // before stays as it is.
            return text->number ? *text->number : before;
        };
        // One limit may have gone through before the other failed. The numbers are therefore taken
        // from the models first, which already hold a finished write, and then both texts go back
        // to what the instrument has.
        if (!saved) {
            update([&](State& s) {
                s.upperLimit = heldLimit(current.upperLimitText, s.upperLimit);
                s.lowerLimit = heldLimit(current.lowerLimitText, s.lowerLimit);
                s.upperLimitText = instrumentText(s.upperLimitText);
                s.lowerLimitText = instrumentText(s.lowerLimitText);
            });
            reportSaveFailure("alarm limits", saved.failure());
            co_return;
        }
        update([&](State& s) {
            s.saved = true;
            // The plain limits have to follow the written ones, because the next save compares its
            // lower limit with this upper limit to decide which write goes first.
            s.upperLimit = heldLimit(current.upperLimitText, s.upperLimit);
            s.lowerLimit = heldLimit(current.lowerLimitText, s.lowerLimit);
        });
    });

    // Withdraws the saved mark as soon as something is edited again, so it does not stand beside a
    // text that has not been written.
    on<SetupEdited>([this](SetupEdited) -> Handler {
        update([](State& s) { s.saved = false; });
        co_return;
    });
}

QCoro::Task<std::string> FlowMeterAlarmController::alarmUnitForMeasurand(AlarmMeasurand measurand,
                                                                         DeviceModel device) {
    return unitForMeasurand(m_holder, measurand, device);
}

// Reads one value after the other, each awaited before the next is asked for, and hands the result
// on as an event, so the state is changed by the handlers and not from here. A failure in any of
// the reads leads to the failed event, and none of the values read before it is shown.
QCoro::Task<> FlowMeterAlarmController::flowMeterAlarmPageLoader(QPointer<QWidget> context,
                                                                 DeviceModel device) {
    // The scope may have closed the controller while the instrument answered.
    const QPointer guard(this);
    // The reading gets the holder and copies of the other arguments but not the controller, so it
    // can run to its end even if the controller is closed meanwhile.
    auto loading = awaitOutcome([](ConnectionServiceHolder& holder, QPointer<QWidget> context,
                                   DeviceModel device) -> QCoro::Task<MeasuringOptionsLoaded> {
        const auto service = flowService(holder);
        auto modeReading = service->readAlarmMode(device);
        const std::string mode = co_await std::move(modeReading);
        auto measurandReading = service->readAlarmMeasurand(device);
        const AlarmMeasurand measurand = co_await std::move(measurandReading);
        auto upperReading = service->readAlarmUpperLimit(device);
        const std::optional<double> upper = co_await std::move(upperReading);
        auto lowerReading = service->readAlarmLowerLimit(device);
        const std::optional<double> lower = co_await std::move(lowerReading);
        // The measurand has to be read before this, because it decides which of the units is asked
        // for.
        auto unitReading = unitForMeasurand(holder, measurand, device);
        const std::string unit = co_await std::move(unitReading);
        MeasuringOptionsLoaded loaded{std::string("N/A"), mode, upper, lower, unit, device};
        // The widget may have gone while the instrument answered, and the display names need it.
        // Without it the mode stays as the key that was read and the measurand stays "N/A".
        if (isMounted(context)) {
            loaded.modeName = displayNameOf(alarmModeDisplayNames(context), mode);
            loaded.measurandName = displayNameOf(alarmMeasurandDisplayNames(context), measurand);
        }
        co_return loaded;
    }(m_holder, context, device));
    const auto loaded = co_await std::move(loading);
    // This test has to come before add, the first use of the controller after the await. Adding
    // the event to a closed controller would be a call on a destroyed object.
    if (!guard) {
        co_return;
    }
    if (loaded) {
        add(*loaded);
    } else {
        add(SetupLoadFailed{});
    }
}

// ---- Pipe ----

FlowMeterPipeController::FlowMeterPipeController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<FlowMeterPipeState>(FlowMeterPipeState{}, parent), m_holder(holder) {
    using State = FlowMeterPipeState;

    // The texts show one decimal, while the models are made from the numbers as read, so a length
    // that is not edited need not lose its further decimals when another length is worked out from
    // it.
    on<PipeSetupLoaded>([this](PipeSetupLoaded event) -> Handler {
        update([&](State& s) {
            s.status = ProcessStatus::success;
            s.device = event.device;
            s.pipeMaterialName = event.pipeMaterialName;
            s.linerMaterialName = event.linerMaterialName;
            s.innerDiameterText = readNumberModel(event.innerDiameter, fixed(1));
            s.outerDiameterText = readNumberModel(event.outerDiameter, fixed(1));
            s.wallThicknessText = readNumberModel(event.wallThickness, fixed(1));
            s.linerThicknessText = readNumberModel(event.linerThickness, fixed(1));
        });
        co_return;
    });

    on<SetupLoadFailed>([this](SetupLoadFailed event) -> Handler {
        update([&](State& s) { s.status = event.status; });
        co_return;
    });

    // Changes the name only. Unlike the liner's material, the pipe's has no influence on the
    // lengths, so no other value is set along with it.
    on<PipeMaterialSelected>([this](PipeMaterialSelected event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.pipeMaterialName = value; }); },
            state().pipeMaterialName, event.name,
            [this, event] {
                return [](ConnectionServiceHolder& holder, State current,
                          PipeMaterialSelected chosen) -> QCoro::Task<> {
                    const auto key = keyOfDisplayName(pipeMaterialDisplayNames(chosen.context), chosen.name);
                    auto write = flowService(holder)->writePipeMaterial(deviceOf(current.device), key);
                    co_await std::move(write);
                }(m_holder, state(), event);
            },
            "pipe material", LogLevel::error);
    });

    // Changing the liner also changes the outer diameter, so a matching length is set along with
    // the material. The name lookup and the lengths come first: if one of them throws, the handler
    // ends before the shown name has changed or the material has been written.
    on<LinerMaterialSelected>([this](LinerMaterialSelected event) -> Handler {
        const State current = state();
        std::string key;
        try {
            key = keyOfDisplayName(linerDisplayNames(event.context), event.name);
            // The lengths the instrument holds while their fields are as loaded, not their rounded texts.
            const double inner = numberOf(*current.innerDiameterText);
            // In this block inner, wall and liner are lengths and hide the controller's Field
            // constants of the same names, which the handlers below pass to setLength.
            const double wall = numberOf(*current.wallThicknessText);
            const double liner = numberOf(*current.linerThicknessText);
            // Without a liner the instrument needs an inner diameter of 10 and an outer one of 20.
            if (key != "No liner") {
                // The diameter grows by both sides of the liner and the wall: an inner diameter of
                // 100 with a liner of 3 and a wall of 5 gives 100 + 6 + 10 = 116. The sum is held
                // at 9999, the largest outer diameter the pipe page accepts. The test above is on
                // the key, so it does not depend on the user's language.
                add(OuterDiameterSet{std::min(inner + 2 * liner + 2 * wall, 9999.0)});
            } else if (inner >= 10 && inner + 2 * wall >= 20) {
                // The liner's thickness is left out even if its field still holds one: an inner
                // diameter of 100 with a wall of 5 gives 110.
                add(OuterDiameterSet{inner + 2 * wall});
            } else {
                // Reached when the lengths are too small to stand without a liner. An inner
                // diameter of 12 with a wall of 3 would give an outer one of 18, below 20, so the
                // inner diameter is set to 20 instead.
                add(InnerDiameterSet{20});
            }
        } catch (...) {
            reportSelectionFailure("liner material", std::current_exception());
            co_return;
        }
        const std::string previous = current.linerMaterialName;
        // Shown before the write is started, so the page can follow the selection at once; the
        // name from before is kept to be put back if the instrument refuses.
        update([&](State& s) { s.linerMaterialName = event.name; });
        auto writing = awaitOutcome(
            [](ConnectionServiceHolder& holder, State current, std::string key) -> QCoro::Task<> {
                auto write = flowService(holder)->writeLinerMaterial(deviceOf(current.device), key);
                co_await std::move(write);
            }(m_holder, current, key));
        const auto written = co_await std::move(writing);
        if (!written) {
            update([&](State& s) { s.linerMaterialName = previous; });
            reportSelectionFailure("liner material", written.failure());
        }
    });

    on<InnerDiameterSet>([this](InnerDiameterSet event) -> Handler {
        // The field shares the text object; the state itself does not change.
        state().innerDiameterText->text = lengthText(event.value);
        // The text has to be set before this call, because a finished write takes the text it
        // finds as the one that belongs to the written number. No follow-up length is passed,
        // since the other diameter comes with an event of its own.
        return setLength(inner, event.value, "inner pipe diameter", std::nullopt);
    });

    on<OuterDiameterSet>([this](OuterDiameterSet event) -> Handler {
        state().outerDiameterText->text = lengthText(event.value);
        return setLength(outer, event.value, "outer pipe diameter", std::nullopt);
    });

    // The text is left as it was typed. The event also brings the outer diameter that fits the new
    // thickness, which setLength passes on after the thickness.
    on<WallThicknessSet>([this](WallThicknessSet event) -> Handler {
        return setLength(wall, event.thickness, "pipe wall thickness", event.outerDiameter);
    });

    on<LinerThicknessSet>([this](LinerThicknessSet event) -> Handler {
        return setLength(liner, event.thickness, "liner thickness", event.outerDiameter);
    });
}

namespace {

// Gives a pointer to member instead of a text, so one lookup serves both for reading the current
// state and for changing the one inside an update.
EditableTextModel FlowMeterPipeState::*pipeField(int field) {
    // The entries have to stand in the order of the controller's Field values, which are used as
    // the index: inner, outer, wall, liner. The index is not checked, so a new field needs its
    // entry here as well.
    static constexpr EditableTextModel FlowMeterPipeState::*fields[] = {
        &FlowMeterPipeState::innerDiameterText, &FlowMeterPipeState::outerDiameterText,
        &FlowMeterPipeState::wallThicknessText, &FlowMeterPipeState::linerThicknessText};
    return fields[field];
}

} // namespace

// The common path of the four lengths: write, go back to the instrument's value on failure, then
// pass on the outer diameter if one was given. The name is taken by value because it is used after
// the await, when a caller's temporary would be gone.
HandlerTask FlowMeterPipeController::setLength(Field field, double value, std::string what,
                                               std::optional<double> outerAfter) {
    // The model is fetched before the await, so the result is recorded in the object that was
    // being edited when the length was set, even if the state has been given another one by then.
    const EditableTextModel text = state().*pipeField(field);
    // The list of waiting writes is passed as a shared pointer and the rest as arguments, so the
    // writing does not lean on the controller while it waits for the instrument.
    auto writing = writeLatest(m_holder, m_writes, state().device, field, value, text);
    const WriteResult written = co_await std::move(writing);
    const std::exception_ptr failure = written.failure;
    if (failure) {
        // The page shows again what the instrument holds, and the outer diameter is not changed.
        update([&](FlowMeterPipeState& s) { s.*pipeField(field) = instrumentText(s.*pipeField(field)); });
        reportChoiceFailure(what, failure, LogLevel::error);
        co_return;
    }
    // Only the two thickness events give an outer diameter. The event added here gives none
    // itself, so the chain ends after this one step.
    if (outerAfter) {
        add(OuterDiameterSet{*outerAfter});
    }
}

// Writes for one length do not overlap, and values overtaken while waiting are skipped. If 100 is
// being written when 101 and then 102 arrive, 102 replaces 101 in the slot and the instrument gets
// 100 and then 102. Each field has a slot of its own, so a waiting wall thickness does not
// displace a diameter.
QCoro::Task<FlowMeterPipeController::WriteResult>
FlowMeterPipeController::writeLatest(ConnectionServiceHolder& holder, std::shared_ptr<LatestWrites> writes,
                                     std::optional<DeviceModel> device, Field field, double value,
                                     EditableTextModel text) {
    // The reference stays good across the awaits because the coroutine holds its own share of the
    // object the slot lies in.
    LatestWrite& slot = (*writes)[field];
    slot.waiting = value;
    if (slot.writing) {
        // The call that is already writing will pick the new value up in its loop. This one ends
        // without a failure, and a refusal of the value is reported by the call that writes it.
        co_return WriteResult{};
    }
    slot.writing = true;
    std::exception_ptr failure;
    while (slot.waiting) {
        const double next = *slot.waiting;
        // Emptied before the write starts, so that a value found here afterwards is known to have
        // arrived in the meantime. Emptying it after the write would throw such a value away.
        slot.waiting.reset();
        auto writing = awaitOutcome([](ConnectionServiceHolder& holder, std::optional<DeviceModel> device,
                                       Field field, double next) -> QCoro::Task<> {
            const auto service = flowService(holder);
            const auto model = deviceOf(device);
            // The last branch has no test of its own and takes the liner's thickness, so a further
            // field would end up there unless it is given a branch.
            auto write = field == inner   ? service->writeInnerPipeDiameter(model, next)
                         : field == outer ? service->writeOuterPipeDiameter(model, next)
                         : field == wall  ? service->writePipeWallThickness(model, next)
                                          : service->writeLinerThickness(model, next);
            co_await std::move(write);
        }(holder, device, field, next));
        const auto written = co_await std::move(writing);
        if (written) {
            // Only the last write counts. If 100 is refused but 102, which came in meanwhile, is
            // accepted, the instrument holds what was wanted last and the earlier refusal is
            // forgotten.
            failure = nullptr;
            // The field stands for the length the instrument now holds.
            text->number = next;
            text->numberText = text->text;
            text->unread = false;
        } else {
            // Kept while the loop goes on, since a newer value may still be waiting and go
            // through. The model's number is not touched, so it still stands for the last length
            // that was accepted.
            failure = written.failure();
        }
    }
    // No await lies between the loop's last test and this line, so on one thread no value can be
    // left in the slot unseen. Without the reset, later calls for this field would leave their
    // value there and nothing would write it.
    slot.writing = false;
    co_return WriteResult{failure};
}

// Works as the alarm page's loader does, with one failure for the whole set of readings. A length
// the instrument does not give is no failure; it stays an empty optional and is shown as unread.
QCoro::Task<> FlowMeterPipeController::flowMeterPipePageLoader(QPointer<QWidget> context,
                                                               DeviceModel device) {
    // The scope may have closed the controller while the instrument answered.
    const QPointer guard(this);
    auto loading = awaitOutcome([](ConnectionServiceHolder& holder, QPointer<QWidget> context,
                                   DeviceModel device) -> QCoro::Task<PipeSetupLoaded> {
        const auto service = flowService(holder);
        PipeSetupLoaded loaded;
        loaded.device = device;
        auto outerReading = service->outerPipeDiameter(device);
        loaded.outerDiameter = co_await std::move(outerReading);
        auto innerReading = service->readInnerPipeDiameter(device);
        loaded.innerDiameter = co_await std::move(innerReading);
        auto wallReading = service->pipeWallThickness(device);
        loaded.wallThickness = co_await std::move(wallReading);
        auto linerReading = service->linerMaterial(device);
        loaded.linerMaterialName = co_await std::move(linerReading);
        auto pipeReading = service->pipeMaterial(device);
        loaded.pipeMaterialName = co_await std::move(pipeReading);
        auto thicknessReading = service->linerThickness(device);
        loaded.linerThickness = co_await std::move(thicknessReading);
        // Both materials were stored as the service named them and are replaced by display names
        // only while the widget is there to provide them.
        if (isMounted(context)) {
            loaded.linerMaterialName = displayNameOf(linerDisplayNames(context), loaded.linerMaterialName);
            loaded.pipeMaterialName =
                displayNameOf(pipeMaterialDisplayNames(context), loaded.pipeMaterialName);
        }
        co_return loaded;
    }(m_holder, context, device));
    const auto loaded = co_await std::move(loading);
    if (!guard) {
        co_return;
    }
    if (loaded) {
        add(*loaded);
    } else {
        add(SetupLoadFailed{});
    }
}

// ---- Fluid ----

FlowMeterFluidController::FlowMeterFluidController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<FlowMeterFluidState>(FlowMeterFluidState{}, parent), m_holder(holder) {
    using State = FlowMeterFluidState;

    // The threshold arrives already converted to the velocity unit loaded with it, so the number,
    // its text and the unit have to be replaced together, as they are here.
    on<FluidSetupLoaded>([this](FluidSetupLoaded event) -> Handler {
        update([&](State& s) {
            s.status = ProcessStatus::success;
            s.device = event.device;
            s.transducerType = event.transducerType;
            s.fluidName = event.fluidName;
            s.measurementMethod = event.measurementMethod;
            s.thresholdText = loadedModel(event.thresholdText, event.threshold);
            s.dampingText = loadedModel(event.dampingText, event.damping);
            s.velocityUnit = event.velocityUnit;
        });
        co_return;
    });

    on<SetupLoadFailed>([this](SetupLoadFailed event) -> Handler {
        update([&](State& s) { s.status = event.status; });
        co_return;
    });

    on<TransducerTypeSelected>([this](TransducerTypeSelected event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.transducerType = value; }); },
            state().transducerType, event.type,
            [this, event] {
                // The type goes to the service just as the event brings it, without the lookup the
                // fluid's name needs, so the page has to offer the service's own names.
                return [](ConnectionServiceHolder& holder, State current, std::string type) -> QCoro::Task<> {
                    auto write = flowService(holder)->writeTransducerType(deviceOf(current.device), type);
                    co_await std::move(write);
                }(m_holder, state(), event.type);
            },
            "transducer type", LogLevel::error);
    });

    on<MeasurementMethodSelected>([this](MeasurementMethodSelected event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.measurementMethod = value; }); },
            state().measurementMethod, event.method,
            [this, event] {
                return
                    [](ConnectionServiceHolder& holder, State current, std::string method) -> QCoro::Task<> {
                        auto write =
                            flowService(holder)->writeMeasurementMethod(deviceOf(current.device), method);
                        co_await std::move(write);
                    }(m_holder, state(), event.method);
            },
            "measurement method", LogLevel::error);
    });

    on<FluidSelected>([this](FluidSelected event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.fluidName = value; }); },
            state().fluidName, event.name,
            [this, event] {
                return [](ConnectionServiceHolder& holder, State current,
                          FluidSelected chosen) -> QCoro::Task<> {
                    // The fluid is shown in the user's language, so it is turned back into the
                    // service's key before it is written.
                    const auto key = keyOfDisplayName(fluidDisplayNames(chosen.context), chosen.name);
                    auto write = flowService(holder)->writeFluidType(deviceOf(current.device), key);
                    co_await std::move(write);
                }(m_holder, state(), event);
            },
            "fluid", LogLevel::error);
    });

    // Writes the damping and then the threshold, each only if there is a number for it. The writes
    // stand alone: when the second fails the first remains in the instrument, and its model
    // already says so.
    on<SetupSaveRequested>([this](SetupSaveRequested) -> Handler {
        auto saving = awaitOutcome([](ConnectionServiceHolder& holder, State current) -> QCoro::Task<> {
            const auto device = deviceOf(current.device);
            const std::optional<double> damping = numberToWrite(*current.dampingText);
            const std::optional<double> threshold = numberToWrite(*current.thresholdText);
            const auto service = flowService(holder);
            if (damping) {
                auto dampingWrite = service->writeDampingTime(device, *damping);
                co_await std::move(dampingWrite);
                holdWritten(*current.dampingText, *damping);
            }
            if (threshold) {
                // The instrument keeps the threshold in m/s.
                auto thresholdWrite = service->writeFlowVelocityThreshold(
                    device, current.velocityUnit == "ft/s" ? *threshold / 3.28084 : *threshold);
                co_await std::move(thresholdWrite);
                // The model keeps the number in the unit the page shows, not the one that was
                // sent. A threshold of 1.5 ft/s goes out as about 0.457 m/s but is held as 1.5, so
                // the field and its number still agree.
                holdWritten(*current.thresholdText, *threshold);
            }
        }(m_holder, state()));
        const auto saved = co_await std::move(saving);
        if (!saved) {
            // Both texts are taken back, not just the one that failed. A value that had been
            // written before the failure comes back as the new one, because its model was updated
            // right after its write.
            update([](State& s) {
                s.dampingText = instrumentText(s.dampingText);
                s.thresholdText = instrumentText(s.thresholdText);
            });
            reportSaveFailure("fluid settings", saved.failure());
            co_return;
        }
        update([](State& s) { s.saved = true; });
    });

    on<SetupEdited>([this](SetupEdited) -> Handler {
        update([](State& s) { s.saved = false; });
        co_return;
    });
}

QCoro::Task<> FlowMeterFluidController::flowMeterFluidPageLoader(QPointer<QWidget> context,
                                                                 DeviceModel device) {
    // The scope may have closed the controller while the instrument answered.
    const QPointer guard(this);
    auto loading = awaitOutcome([](ConnectionServiceHolder& holder, QPointer<QWidget> context,
                                   DeviceModel device) -> QCoro::Task<FluidSetupLoaded> {
        const auto service = flowService(holder);
        FluidSetupLoaded loaded;
        loaded.device = device;
        auto methodReading = service->measurementMethod(device);
        loaded.measurementMethod = co_await std::move(methodReading);
        auto transducerReading = service->readTransducerType(device);
        loaded.transducerType = co_await std::move(transducerReading);
        auto fluidReading = service->fluidType(device);
        loaded.fluidName = co_await std::move(fluidReading);
        auto dampingReading = service->dampingTime(device);
        const std::optional<int> damping = co_await std::move(dampingReading);
        auto thresholdReading = service->flowVelocityThreshold(device);
        const std::optional<double> threshold = co_await std::move(thresholdReading);
        auto unitReading = service->unitFlowVelocity(device);
        loaded.velocityUnit = co_await std::move(unitReading);
        if (isMounted(context)) {
            loaded.fluidName = displayNameOf(fluidDisplayNames(context), loaded.fluidName);
        }
        if (threshold) {
            // Needs the velocity unit, which is why that is read before the numbers are prepared.
            // The instrument's 0.1 m/s, for instance, becomes 0.328 on a page in ft/s.
            loaded.threshold = convertFlowVelocity(*threshold, loaded.velocityUnit);
            loaded.thresholdText = fixedNumberText(*loaded.threshold, 3);
        }
        // Without a damping value the number stays empty, and loadedModel then makes an unread
        // text of it instead of showing a 0 the instrument never gave.
        if (damping) {
            loaded.damping = *damping;
            loaded.dampingText = std::to_string(*damping);
        }
        co_return loaded;
    }(m_holder, context, device));
    const auto loaded = co_await std::move(loading);
    if (!guard) {
        co_return;
    }
    if (loaded) {
        add(*loaded);
    } else {
        add(SetupLoadFailed{});
    }
}

// ---- Temperature ----

FlowMeterTemperatureController::FlowMeterTemperatureController(ConnectionServiceHolder& holder,
                                                               QObject* parent)
    : StateController<FlowMeterTemperatureState>(FlowMeterTemperatureState{}, parent), m_holder(holder) {
    using State = FlowMeterTemperatureState;

    // The compensation and the two offsets each get a text model of their own, so one that could
    // not be read does not affect the others.
    on<FlowMeterSetupLoaded>([this](FlowMeterSetupLoaded event) -> Handler {
        update([&](State& s) {
            s.status = ProcessStatus::success;
            s.device = event.device;
            s.ch1Type = event.ch1Type;
            s.ch2Type = event.ch2Type;
            s.manualCompensationText = readNumberModel(event.manualCompensation, fixed(1));
            s.ch1OffsetText = readNumberModel(event.ch1Offset, fixed(1));
            s.ch2OffsetText = readNumberModel(event.ch2Offset, fixed(1));
            s.temperatureUnit = event.temperatureUnit;
        });
        co_return;
    });

    on<SetupLoadFailed>([this](SetupLoadFailed event) -> Handler {
        update([&](State& s) { s.status = event.status; });
        co_return;
    });

    // Channel 0 is input 1.
    auto selectType = [](FlowMeterTemperatureController* self, int channel,
                         ThermometerCouple type) -> Handler {
        // Picks the state's field once, for showing the new type, for reading the old one and for
        // taking the selection back. The channel number itself goes to the instrument, which
        // counts from 0.
        auto field = channel == 0 ? &State::ch1Type : &State::ch2Type;
        return writeChoice(
            [self, field](ThermometerCouple value) { self->update([&](State& s) { s.*field = value; }); },
            self->state().*field, type,
            [self, channel, type] {
                return [](ConnectionServiceHolder& holder, State current, int channel,
                          ThermometerCouple type) -> QCoro::Task<> {
                    auto write =
                        flowService(holder)->writeThermocoupleType(deviceOf(current.device), channel, type);
                    co_await std::move(write);
                }(self->m_holder, self->state(), channel, type);
            },
            "thermocouple type", LogLevel::error);
    };
    // The handlers keep a copy of selectType, because the original is a local of the constructor
    // and is gone by the time an event arrives. It gets the controller as an argument for the same
    // reason that it captures nothing.
    on<Ch1ThermocoupleSelected>([this, selectType](Ch1ThermocoupleSelected event) -> Handler {
        return selectType(this, 0, event.type);
    });
    on<Ch2ThermocoupleSelected>([this, selectType](Ch2ThermocoupleSelected event) -> Handler {
        return selectType(this, 1, event.type);
    });

    // The numbers are all taken before the first write, so text typed while the instrument is
    // answering does not get into this save. Each value is recorded after its own write, which
    // keeps the models right if a later one fails.
    on<SetupSaveRequested>([this](SetupSaveRequested) -> Handler {
        auto saving = awaitOutcome([](ConnectionServiceHolder& holder, State current) -> QCoro::Task<> {
            const auto device = deviceOf(current.device);
            const std::optional<double> compensation = numberToWrite(*current.manualCompensationText);
            const std::optional<double> ch1 = numberToWrite(*current.ch1OffsetText);
            const std::optional<double> ch2 = numberToWrite(*current.ch2OffsetText);
            const auto service = flowService(holder);
            if (compensation) {
                auto compensationWrite = service->writeManualCompensationTemp(device, *compensation);
                co_await std::move(compensationWrite);
                holdWritten(*current.manualCompensationText, *compensation);
            }
            if (ch1) {
                auto ch1Write = service->writeTemperatureChannelOffset(device, 0, *ch1);
                co_await std::move(ch1Write);
                holdWritten(*current.ch1OffsetText, *ch1);
            }
            if (ch2) {
                auto ch2Write = service->writeTemperatureChannelOffset(device, 1, *ch2);
                co_await std::move(ch2Write);
                holdWritten(*current.ch2OffsetText, *ch2);
            }
        }(m_holder, state()));
        const auto saved = co_await std::move(saving);
        if (!saved) {
            // Values written before the failure show their new number and the others what the
            // instrument had, so the page agrees with the instrument after a save that got only
            // part of the way.
            update([](State& s) {
                s.manualCompensationText = instrumentText(s.manualCompensationText);
                s.ch1OffsetText = instrumentText(s.ch1OffsetText);
                s.ch2OffsetText = instrumentText(s.ch2OffsetText);
            });
            reportSaveFailure("temperature settings", saved.failure());
            co_return;
        }
        update([](State& s) { s.saved = true; });
    });

    on<SetupEdited>([this](SetupEdited) -> Handler {
        update([](State& s) { s.saved = false; });
        co_return;
    });

    on<TemperatureUnitReceived>([this](TemperatureUnitReceived event) -> Handler {
        update([&](State& s) { s.temperatureUnit = event.unit; });
        co_return;
    });
}

// The widget is not used, as the thermocouple types travel as enum values and no display names
// have to be looked up while loading.
QCoro::Task<> FlowMeterTemperatureController::flowMeterTemperaturePageLoader(QPointer<QWidget>,
                                                                             DeviceModel device) {
    // The scope may have closed the controller while the instrument answered.
    const QPointer guard(this);
    auto loading = awaitOutcome(
        [](ConnectionServiceHolder& holder, DeviceModel device) -> QCoro::Task<FlowMeterSetupLoaded> {
            const auto service = flowService(holder);
            FlowMeterSetupLoaded loaded;
            loaded.device = device;
            auto compensationReading = service->manualCompensationTemp(device);
            loaded.manualCompensation = co_await std::move(compensationReading);
            auto ch1TypeReading = service->thermocoupleType(device, 0);
            loaded.ch1Type = co_await std::move(ch1TypeReading);
            auto ch2TypeReading = service->thermocoupleType(device, 1);
            loaded.ch2Type = co_await std::move(ch2TypeReading);
            auto ch1OffsetReading = service->temperatureChannelOffset(device, 0);
            loaded.ch1Offset = co_await std::move(ch1OffsetReading);
            auto ch2OffsetReading = service->temperatureChannelOffset(device, 1);
            loaded.ch2Offset = co_await std::move(ch2OffsetReading);
            auto unitReading = service->temperatureUnits(device);
            loaded.temperatureUnit = co_await std::move(unitReading);
            co_return loaded;
        }(m_holder, device));
    const auto loaded = co_await std::move(loading);
    if (!guard) {
        co_return;
    }
    if (loaded) {
        add(*loaded);
    } else {
        add(SetupLoadFailed{});
    }
}

// ---- Units ----

FlowHeatUnitsController::FlowHeatUnitsController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<FlowHeatUnitsState>(FlowHeatUnitsState{}, parent), m_holder(holder) {
    using State = FlowHeatUnitsState;

    // Reads straight into a fresh state and not into an event of its own. The page's state is
    // replaced only when every reading has succeeded; after a failure the units shown before stay
    // and only the status changes.
    on<UnitsLoadRequested>([this](UnitsLoadRequested event) -> Handler {
        auto loading =
            awaitOutcome([](ConnectionServiceHolder& holder, DeviceModel device) -> QCoro::Task<State> {
                const auto service = flowService(holder);
                State read;
                auto velocity = service->unitFlowVelocity(device);
                read.flowVelocityUnit = co_await std::move(velocity);
                auto rate = service->unitFlowRate(device);
                read.flowRateUnit = co_await std::move(rate);
                auto volume = service->unitVolume(device);
                read.volumeUnit = co_await std::move(volume);
                auto temperature = service->temperatureUnits(device);
                read.temperatureUnit = co_await std::move(temperature);
                auto power = service->unitPower(device);
                read.powerUnit = co_await std::move(power);
                auto heat = service->unitQuantityOfHeat(device);
                read.heatUnit = co_await std::move(heat);
                auto distance = service->distanceUnit(device);
                read.dimensionUnit = co_await std::move(distance);
                auto currency = service->currencyUnit(device);
                read.currencyUnit = co_await std::move(currency);
                auto costs = service->costsPerUnit(device);
                const std::optional<double> costsPerUnit = co_await std::move(costs);
                // An amount the instrument did not give is passed on as an empty optional, so it
                // differs from costs of 0, which are shown as "0.00".
                read.costsPerUnitText = readNumberModel(costsPerUnit, fixed(2));
                co_return read;
            }(m_holder, event.device));
        const auto read = co_await std::move(loading);
        if (!read) {
            update([](State& s) { s.status = ProcessStatus::failure; });
            co_return;
        }
        update([&](State& s) {
            // The whole state is overwritten next, and the fresh one knows nothing of the saved
            // mark, the device or the status. The mark is carried over and the other two are set
            // again; a new field that is not read from the instrument has to be treated the same
            // way.
            const bool saved = s.saved;
            s = *read;
            s.saved = saved;
            s.device = event.device;
            s.status = ProcessStatus::success;
        });
    });

    // Pairs each kind of unit with the service call that writes it and the state's field that
    // shows it, so the two cannot be mixed up further down. A new unit needs one more case and
    // nothing else in this handler.
    on<UnitSelected>([this](UnitSelected event) -> Handler {
        using Write = QCoro::Task<> (SerialConnectionService::*)(DeviceModel, std::string);
        struct Target {
            Write write;
            std::string State::*field;
        };
        std::optional<Target> target;
        switch (event.type) {
        case ChannelType::flowRate:
            target = Target{&SerialConnectionService::writeUnitFlowRate, &State::flowRateUnit};
            break;
        case ChannelType::flowVelocity:
            target = Target{&SerialConnectionService::writeUnitFlowVelocity, &State::flowVelocityUnit};
            break;
        case ChannelType::volume:
            target = Target{&SerialConnectionService::writeUnitVolume, &State::volumeUnit};
            break;
        case ChannelType::temperature:
            target = Target{&SerialConnectionService::writeUnitTemperature, &State::temperatureUnit};
            break;
        case ChannelType::power:
            target = Target{&SerialConnectionService::writeUnitPower, &State::powerUnit};
            break;
        case ChannelType::quantityOfHeat:
            target = Target{&SerialConnectionService::writeUnitQuantityOfHeat, &State::heatUnit};
            break;
        case ChannelType::currency:
            target = Target{&SerialConnectionService::writeCurrencyUnit, &State::currencyUnit};
            break;
        case ChannelType::dimension:
            target = Target{&SerialConnectionService::writeDistanceUnit, &State::dimensionUnit};
            break;
        default:
            break;
        }
        if (!target) {
            // A channel type without a unit setting here ends the handler with nothing written and
            // nothing reported.
            co_return;
        }
        auto writing = awaitOutcome([](ConnectionServiceHolder& holder, State current, Write write,
                                       std::string unit) -> QCoro::Task<> {
            const auto service = flowService(holder);
            // Calls the writer chosen above through its member pointer. The service is held in a
            // local so that it stays alive until the write has finished.
            auto task = ((*service).*write)(deviceOf(current.device), unit);
            co_await std::move(task);
        }(m_holder, state(), target->write, event.unit));
        const auto written = co_await std::move(writing);
        if (!written) {
            reportSelectionFailure("unit", written.failure());
            co_return;
        }
        // The unit enters the state only after the instrument has taken it. A refused one was
        // therefore never in the state, and the failure branch has nothing to take back.
        update([&](State& s) { s.*(target->field) = event.unit; });
    });

    on<CostsPerUnitSaveRequested>([this](CostsPerUnitSaveRequested) -> Handler {
        auto saving = awaitOutcome([](ConnectionServiceHolder& holder, State current) -> QCoro::Task<> {
            const std::optional<double> costs = numberToWrite(*current.costsPerUnitText);
            if (!costs) {
                // Leaving without a number is not a failure: the outcome counts as a success, and
                // the state is marked as saved although the instrument was not contacted.
                co_return;
            }
            auto writing = flowService(holder)->writeCostsPerUnit(deviceOf(current.device), *costs);
            co_await std::move(writing);
            holdWritten(*current.costsPerUnitText, *costs);
        }(m_holder, state()));
        const auto saved = co_await std::move(saving);
        if (!saved) {
            // The text goes back before the failure is reported, so by the time the user reads the
            // message the field shows the costs the instrument still has.
            update([](State& s) { s.costsPerUnitText = instrumentText(s.costsPerUnitText); });
            reportSaveFailure("costs per unit", saved.failure());
            co_return;
        }
        update([](State& s) { s.saved = true; });
    });

    // The saved mark belongs to the costs alone, as units are written when they are selected. Only
    // an edit of the costs therefore withdraws it.
    on<CostsPerUnitEdited>([this](CostsPerUnitEdited) -> Handler {
        update([](State& s) { s.saved = false; });
        co_return;
    });
}

} // namespace hc
