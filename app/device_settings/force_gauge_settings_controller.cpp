/*
 * Reads a force gauge's units, measuring options and alarm over the active serial service,
 * converts them for display and writes changes back. A load takes the units first, then the
 * options, then the alarm, because the area's text is built in the area unit; one part may fail
 * while the others succeed. The field texts are shared models edited in place: a save takes its
 * numbers from them and records in them what was written. Direction, alarm mode and both units are
 * written when chosen, while limits and options wait for their save events. Exceptions from the
 * reading and writing coroutines reach the handlers as outcomes through awaitOutcome.
 */
#include "app/device_settings/force_gauge_settings_controller.h"

#include <cmath>
#include <memory>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/display_names.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/driver_decoding.h"
#include "app/drivers/force_conversions.h"
#include "app/drivers/force_gauge_types.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/device_protocol_session.h"
#include "app/ui/navigation.h"

namespace hc {
namespace {

constexpr double kSquareCentimetresPerSquareMetre = 10000;
// A square foot is 929.0304 cm²; this rounded figure serves both directions, so a value that goes
// to ft² and back returns to where it started: 1858 cm² shows as 2 ft² and 2 ft² is written as
// 1858 cm².
constexpr double kSquareCentimetresPerSquareFoot = 929;
std::shared_ptr<SerialConnectionService> gaugeService(ConnectionServiceHolder& holder) {
    return activeSerialService(holder, "force-gauge");
}

// The spellings must match exactly, including case; a unit that is not recognised here and is not
// a newton unit ends up with the mass choices in forceUnitChoices.
bool isTorque(const std::string& unit) {
    return unit == "Nm" || unit == "Ncm" || unit == "lbft";
}

// Whether the unit converts to the generation's base unit through the gravity.
bool gravityConverts(bool firstGeneration, const std::string& unit) {
    // Decides whether a missing gravity blocks a conversion. On a first-generation gauge kg to lb
    // passes without it while kg to N does not; on a later one N to kN passes while N to kg does
    // not. "lb" and the torques are in neither list.
    return firstGeneration ? unit == "N" || unit == "kN" : unit == "kg" || unit == "t" || unit == "g";
}

// Filled completely or not at all: if the second read throws, the caller gets no Units and both
// units in the state stay as they were.
struct Units {
    std::string areaUnit;
    std::string forceUnit;
};

QCoro::Task<Units> readUnits(ConnectionServiceHolder& holder, DeviceModel device) {
    // The shared pointer is held in the coroutine's frame, so the service stays alive over both
    // awaits.
    const auto service = gaugeService(holder);
    Units units;
    auto areaReading = service->getAreaUnit(device);
    units.areaUnit = co_await std::move(areaReading);
    auto forceReading = service->getWeightUnit(device);
    units.forceUnit = co_await std::move(forceReading);
    co_return units;
}

// The three models are shared pointers, so copying this result into the state hands over the very
// objects that the fields go on to edit.
struct MeasuringOptions {
    std::string directionName;
    EditableTextModel zerosThreshold;
    EditableTextModel gravity;
    EditableTextModel area;
};

// The page may be closed while a reply is awaited, hence the guarded pointer for the context; the
// numbers are still returned then. The area unit comes in as a copy, so the text is built in one
// unit even if the state changes between the reads.
QCoro::Task<MeasuringOptions> readMeasuringOptions(ConnectionServiceHolder& holder, DeviceModel device,
                                                   QPointer<QWidget> context, std::string areaUnit) {
    const auto service = gaugeService(holder);
    auto areaReading = service->getAreaValue(device);
    const std::optional<double> area = co_await std::move(areaReading);
    auto gravityReading = service->getGravityValue(device);
    const GravitySetting gravity = co_await std::move(gravityReading);
    auto thresholdReading = service->getZerosThreshold(device);
    const std::optional<double> threshold = co_await std::move(thresholdReading);
    auto directionReading = service->getMeasuringDirection(device);
    const std::optional<MeasuringDirection> direction = co_await std::move(directionReading);
    MeasuringOptions options;
    // A direction the gauge did not give shows the not-available text. A known one is named in the
    // page's language, and if the page has gone by now there is nothing to take the language from,
    // so the name stays unset.
    if (!direction) {
        options.directionName = std::string(valuemaps::kNotAvailable);
    } else if (isMounted(context)) {
        options.directionName = displayNameOf(measuringDirectionDisplayNames(context), *direction);
    }
    const auto fixed4 = [](double value) { return fixedNumberText(value, 4); };
    options.zerosThreshold = readNumberModel(threshold, fixed4);
    // No gauge works with a gravity of 0: that is what a silent or short reply reads as.
    options.gravity = readNumberModel(
        gravity.gravityValue > 0 ? std::optional(gravity.gravityValue) : std::nullopt, fixed4);
    // The area has its own text rule with decimals that depend on the unit, so only a missing one
    // takes the generic path used for the threshold and the gravity.
    options.area = area ? areaModel(areaUnit, *area) : readNumberModel(std::nullopt, fixed4);
    co_return options;
}

struct Alarm {
    std::string modeName;
    EditableTextModel lower;
    EditableTextModel upper;
};

// One text rule for a limit, whether it was read or converted: two decimals and as many more as it needs.
std::string limitShownText(double limit) {
    // So 0.1234 keeps its four decimals. Beyond six the text stops, but the callers store the
    // uncut number beside it.
    return numberTextFor(limit, 2, kMaxLimitDecimals);
}

// Mode and limits are separate reads, and a throw in either loses both, so the page never gets a
// new mode together with old limits from a half-finished load.
QCoro::Task<Alarm> readAlarm(ConnectionServiceHolder& holder, DeviceModel device, QPointer<QWidget> context) {
    const auto service = gaugeService(holder);
    auto modeReading = service->getAlarmMode(device);
    const std::string mode = co_await std::move(modeReading);
    auto limitReading = service->getAlarmLimits(device);
    const std::optional<AlarmLimits> limits = co_await std::move(limitReading);
    Alarm alarm;
    // The limits arrive as texts in one reply, so they are either both present or both marked as
    // not given.
    alarm.upper = readNumberModel(
        limits ? std::optional(parseLimitText(limits->upperLimitValue)) : std::nullopt, limitShownText);
    alarm.lower = readNumberModel(
        limits ? std::optional(parseLimitText(limits->lowerLimitValue)) : std::nullopt, limitShownText);
    // Without a page the raw key is kept in place of its shown name, because the names need the
    // page's language.
    alarm.modeName = isMounted(context) ? displayNameOf(alarmModeDisplayNames(context), mode) : mode;
    co_return alarm;
}

// Both limits in the new unit, converted before anything is written.
struct ConvertedLimits {
    EditableTextModel lower;
    EditableTextModel upper;
};

// Works from what the fields say now, so a limit or gravity that was typed but not yet saved takes
// part in the conversion. A text that is no number throws here, which the caller relies on to stop
// before it writes.
ConvertedLimits convertedLimits(const ForceGaugeSettingsState& state, const std::string& unit) {
    // A value the gauge did not give counts as 0, which a conversion that needs it refuses.
    const auto numberOrZero = [](const EditableText& field) {
        return untouchedUnread(field) ? 0.0 : numberOf(field);
    };
    const double gravity = numberOrZero(*state.gravityText);
    // Major version 1 counts as the first generation and 2 or higher does not; the choice decides
    // which base unit the conversion passes through and which units need the gravity.
    const bool firstGeneration = firmwareMajorVersion(deviceOf(state.device).firmware()) < 2;
    const auto converted = [&](const EditableTextModel& field, double value) {
        // A limit the gauge did not give stays not given in the new unit.
        if (untouchedUnread(*field)) {
            // The same shared model goes back, so the state sees no change in this field, as
            // models compare by identity.
            return field;
        }
        const double limit = convertForceLimit(state.forceUnit, unit, value, gravity, firstGeneration);
        // The model keeps the unrounded result behind the shortened text, so the decimals cut for
        // display are not lost from the number.
        return numberModel(limit, limitShownText(limit));
    };
    return {converted(state.lowerLimitText, numberOrZero(*state.lowerLimitText)),
            converted(state.upperLimitText, numberOrZero(*state.upperLimitText))};
}

// A limit whose row is hidden keeps what the instrument holds, whatever its field says; none for one the
// gauge did not give and nothing was typed into.
std::optional<double> limitToWrite(const EditableText& field, bool shown) {
    // With 5 held from the instrument and 7 typed, a hidden row yields 5 and a shown row goes on
    // to yield 7.
    if (!shown && field.number) {
        return *field.number;
    }
    // An unread field counts as untouched while its text still equals the text it was given. A
    // hidden unread limit is left out even if something was typed into it.
    if (field.unread && (!shown || field.text == field.numberText)) {
        return std::nullopt;
    }
    // A text that is no number fails at this point, before the command with the limits is put
    // together.
    return numberOf(field);
}

// The state is a copy but its text models are shared, so holdWritten reaches the fields on the
// page. Values go out one at a time and are recorded directly after their own write: if the
// threshold fails, the area already counts as the instrument's value and survives the handler's
// reset, while threshold and gravity fall back.
QCoro::Task<> writeMeasuringOptions(ConnectionServiceHolder& holder, ForceGaugeSettingsState state) {
    const DeviceModel device = deviceOf(state.device);
    const auto service = gaugeService(holder);
    // A value the gauge did not give is written only once something was typed for it.
    if (const auto area = numberToWrite(*state.areaText)) {
        // The command takes square centimetres while the model stays in the shown unit: 2 m² is
        // sent as 20000 and recorded as 2.
        auto areaWriting = service->areaValue(device, squareCentimetresFrom(state.areaUnit, *area));
        co_await std::move(areaWriting);
        holdWritten(*state.areaText, *area);
    }
    if (const auto threshold = numberToWrite(*state.zerosThresholdText)) {
        auto thresholdWriting = service->zerosThreshold(device, *threshold);
        co_await std::move(thresholdWriting);
        holdWritten(*state.zerosThresholdText, *threshold);
    }
    if (const auto gravity = numberToWrite(*state.gravityText)) {
        auto gravityWriting = service->gravityModel(device, GravitySetting{0, *gravity});
        co_await std::move(gravityWriting);
        holdWritten(*state.gravityText, *gravity);
    }
}

QCoro::Task<> writeAlarmLimits(ConnectionServiceHolder& holder, ForceGaugeSettingsState state,
                               ForceAlarmLimitsSaveRequested shown) {
    // Both numbers are settled before the first await, so typing during the write cannot change
    // what is sent or recorded.
    const std::optional<double> lower = limitToWrite(*state.lowerLimitText, shown.lowerLimit);
    const std::optional<double> upper = limitToWrite(*state.upperLimitText, shown.upperLimit);
    // With nothing to send the task ends normally, and the handler treats that like a completed
    // save.
    if (!lower && !upper) {
        co_return;
    }
    // Both limits go in one command: one the gauge did not give cannot be sent for it.
    if (!lower || !upper) {
        // Thrown before any command goes out; the handler then resets both fields and reports the
        // failure.
        throw StateError("The gauge did not give its other alarm limit");
    }
    // The upper limit comes before the lower one, and as both are strings a swap would still
    // compile. The texts are made from the exact numbers, not from the shown ones, which stop at
    // six decimals.
    const AlarmLimits limits{true, true, exactNumberText(*upper), exactNumberText(*lower)};
    auto writing = gaugeService(holder)->alarmLimits(deviceOf(state.device), limits);
    co_await std::move(writing);
    // A hidden limit was sent with the instrument's own number, so there is nothing new to record
    // and its field is left alone.
    if (shown.lowerLimit) {
        holdWritten(*state.lowerLimitText, *lower);
    }
    if (shown.upperLimit) {
        holdWritten(*state.upperLimitText, *upper);
    }
}

} // namespace

double shownAreaFrom(const std::string& areaUnit, double squareCentimetres) {
    if (areaUnit == "m²") {
        return squareCentimetres / kSquareCentimetresPerSquareMetre;
    }
    if (areaUnit == "ft²") {
        return squareCentimetres / kSquareCentimetresPerSquareFoot;
    }
    return squareCentimetres;
}

// The inverse of shownAreaFrom. Both must know the same units: one handled on a single side would
// be shown and written at different scales.
double squareCentimetresFrom(const std::string& areaUnit, double shown) {
    if (areaUnit == "m²") {
        return shown * kSquareCentimetresPerSquareMetre;
    }
    if (areaUnit == "ft²") {
        return shown * kSquareCentimetresPerSquareFoot;
    }
    return shown;
}

int areaDecimals(const std::string& areaUnit) {
    return areaUnit == "cm²" ? 2 : 4;
}

std::string shownAreaText(const std::string& areaUnit, double squareCentimetres) {
    // That allows two to six decimals in cm² and four to eight in the other units.
    return numberTextFor(shownAreaFrom(areaUnit, squareCentimetres), areaDecimals(areaUnit),
                         areaDecimals(areaUnit) + kExtraAreaDecimals);
}

EditableTextModel areaModel(const std::string& areaUnit, double squareCentimetres) {
    // The number behind the text is in the shown unit, not in square centimetres, so whoever
    // writes it has to pass it through squareCentimetresFrom first.
    return numberModel(shownAreaFrom(areaUnit, squareCentimetres),
                       shownAreaText(areaUnit, squareCentimetres));
}

double forceFromKilograms(const std::string& unit, double kilograms, double areaSquareCentimetres,
                          double gravity) {
    if (unit == "kPa") {
        // Rounds to four decimals, so 9.81234 becomes 98123.4, then 98123, then 9.8123.
        const double g = std::round(gravity * 10000.0) / 10000.0;
        // Mass times gravity gives newtons, the area becomes square metres, and the last division
        // turns pascals into kilopascals. For 10 kg, 9.81 and 100 cm² that is 98.1 N over 0.01 m²,
        // or 9810 Pa, so 9.81 kPa. The area must not be 0, as the quotient would not be finite.
        return kilograms * g / (areaSquareCentimetres * 0.0001) / 1000;
    }
    return convertForceFromKg(unit, kilograms, gravity);
}

// Both units are checked because the value passes through the base in two steps. On a later gauge
// even kg to t is refused without a gravity, since each step would need it. With a gravity of
// 9.81, 10 kg comes out as about 98.1 N.
double convertForceLimit(const std::string& from, const std::string& to, double value, double gravity,
                         bool firstGeneration) {
    // A gravity the gauge did not give (0) leaves no value where the conversion goes through it.
    if (gravity <= 0 && (gravityConverts(firstGeneration, from) || gravityConverts(firstGeneration, to))) {
        throw StateError("The limit " + fixedNumberText(value, 3) + " " + from + " has no value in " + to +
                         " without the gravity");
    }
    // The inner call leads from the old unit to the base and the outer one from there to the new
    // unit; both must get the same generation, or they would disagree about what the base is.
    const double converted = convertForceFromBase(firstGeneration, to,
                                                  convertForceToBase(firstGeneration, from, value, gravity), gravity);
    // Catches overflow and undefined results, which would otherwise become a limit's text and be
    // sent to the gauge later.
    if (!std::isfinite(converted)) {
        throw StateError("The limit " + fixedNumberText(value, 3) + " " + from + " has no value in " + to);
    }
    return converted;
}

// The groups do not mix, so a choice from this list cannot turn a torque into a mass. For a
// pressure or an unknown unit the mass list is returned, and the current unit is then not among
// its own choices.
std::vector<std::string> forceUnitChoices(const std::string& forceUnit) {
    if (forceUnit == "N" || forceUnit == "kN") {
        return {"N", "kN"};
    }
    if (isTorque(forceUnit)) {
        return {"Nm", "Ncm", "lbft"};
    }
    return {"kg", "t", "lb", "g"};
}

// Built on the first call and kept for the life of the program, so callers may hold on to the
// reference.
const std::vector<std::string>& areaUnitChoices() {
    static const std::vector<std::string> choices = {"m²", "cm²", "ft²"};
    return choices;
}

const std::vector<std::string>& forceAlarmModeKeys() {
    static const std::vector<std::string> keys = {"Off", "Above", "Below", "Window", "Inversed window"};
    return keys;
}

// Built anew at each call so that it follows the current language. The direction handler also
// searches it backwards from name to value, so the two names must differ in every language.
std::map<MeasuringDirection, QString> measuringDirectionDisplayNames(const QObject* context) {
    const auto& l10n = localizationsOf(context);
    return {{MeasuringDirection::tension, l10n.tension()},
            {MeasuringDirection::compression, l10n.compression()}};
}

ForceGaugeSettingsController::ForceGaugeSettingsController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<ForceGaugeSettingsState>(ForceGaugeSettingsState{}, parent), m_holder(holder) {
    using State = ForceGaugeSettingsState;

    on<ForceGaugeSettingsLoadRequested>([this](ForceGaugeSettingsLoadRequested event) -> Handler {
        const DeviceModel device = event.device;
        const QPointer<QWidget> context = event.context;
        // The device is stored here for the later writes, which take it from the state. All three
        // parts turn to loading before the first await, so no page presents old values as loaded
        // while the reads run.
        update([&](State& s) {
            s.device = device;
            s.alarmStatus = ProcessStatus::loading;
            s.unitsStatus = ProcessStatus::loading;
            s.optionsStatus = ProcessStatus::loading;
        });

        auto unitsReading = awaitOutcome(readUnits(m_holder, device));
        const auto units = co_await std::move(unitsReading);
        if (units) {
            update([&](State& s) {
                s.areaUnit = units->areaUnit;
                s.forceUnit = units->forceUnit;
            });
        } else {
            logDebug("Failed to load unit settings: " + describe(units.failure()));
        }

        // Takes the unit stored a moment ago; after a failed units read this is whatever unit the
        // state held before.
        auto optionsReading = awaitOutcome(readMeasuringOptions(m_holder, device, context, state().areaUnit));
        const auto options = co_await std::move(optionsReading);
        if (options) {
            update([&](State& s) {
                s.directionName = options->directionName;
                s.zerosThresholdText = options->zerosThreshold;
                s.gravityText = options->gravity;
                s.areaText = options->area;
            });
        } else {
            logDebug("Failed to load measuring options settings: " + describe(options.failure()));
        }

        auto alarmReading = awaitOutcome(readAlarm(m_holder, device, context));
        const auto alarm = co_await std::move(alarmReading);
        if (alarm) {
            update([&](State& s) {
                s.alarmModeName = alarm->modeName;
                s.lowerLimitText = alarm->lower;
                s.upperLimitText = alarm->upper;
            });
        } else {
            logDebug("Failed to load alarm settings: " + describe(alarm.failure()));
        }

        const auto statusOf = [](bool succeeded) {
            return succeeded ? ProcessStatus::success : ProcessStatus::failure;
        };
        // Set together once all three reads are over, so a page whose part came early still waits
        // for the rest. A failed part keeps its earlier texts behind the failure status.
        update([&](State& s) {
            s.unitsStatus = statusOf(units.succeeded());
            s.alarmStatus = statusOf(alarm.succeeded());
            s.optionsStatus = statusOf(options.succeeded());
        });
    });

    on<ForceAlarmModeChanged>([this](ForceAlarmModeChanged event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.alarmModeName = value; }); },
            state().alarmModeName, event.name,
            [this, event] {
                // The inner lambda captures nothing and gets everything as parameters. A coroutine
                // copies its value parameters into its frame, whereas captures live in the lambda
                // object, which is gone after this expression while the write still runs.
                return [](ConnectionServiceHolder& holder, State current,
                          ForceAlarmModeChanged chosen) -> QCoro::Task<> {
                    // The event carries the shown name, but the gauge understands the key, so the
                    // name is looked up backwards in the table that supplied it.
                    const auto key = keyOfDisplayName(alarmModeDisplayNames(chosen.context), chosen.name);
                    auto write = gaugeService(holder)->alarmMode(deviceOf(current.device), key);
                    co_await std::move(write);
                }(m_holder, state(), event);
            },
            "alarm mode", LogLevel::debug);
    });

    on<ForceAlarmLimitsSaveRequested>([this](ForceAlarmLimitsSaveRequested event) -> Handler {
        const State current = state();
        auto writing = awaitOutcome(writeAlarmLimits(m_holder, current, event));
        const auto written = co_await std::move(writing);
        if (!written) {
            // Both limits travel in one command, so both fields return together to the
            // instrument's values.
            update([&](State& s) {
                s.lowerLimitText = instrumentText(s.lowerLimitText);
                s.upperLimitText = instrumentText(s.upperLimitText);
            });
            reportSaveFailure("alarm limits", written.failure());
            co_return;
        }
        // Stays set until the next edit of a limit clears it through AlarmSettingsEdited.
        update([](State& s) { s.alarmSaved = true; });
    });

    on<AlarmSettingsEdited>([this](AlarmSettingsEdited) -> Handler {
        update([](State& s) { s.alarmSaved = false; });
        co_return;
    });

    on<MeasuringDirectionChanged>([this](MeasuringDirectionChanged event) -> Handler {
        return writeChoice(
            [this](const std::string& value) { update([&](State& s) { s.directionName = value; }); },
            state().directionName, event.name,
            [this, event] {
                return [](ConnectionServiceHolder& holder, State current,
                          MeasuringDirectionChanged chosen) -> QCoro::Task<> {
                    // The lookup has to use the page the choice was made on, since the names are
                    // in that page's language.
                    const auto direction =
                        keyOfDisplayName(measuringDirectionDisplayNames(chosen.context), chosen.name);
                    auto write =
                        gaugeService(holder)->measuringDirection(deviceOf(current.device), direction);
                    co_await std::move(write);
                }(m_holder, state(), event);
            },
            "measuring direction", LogLevel::debug);
    });

    on<MeasuringOptionsSaveRequested>([this](MeasuringOptionsSaveRequested) -> Handler {
        auto writing = awaitOutcome(writeMeasuringOptions(m_holder, state()));
        const auto written = co_await std::move(writing);
        if (!written) {
            // What was written stays; the fields not written show the instrument's values again.
            update([](State& s) {
                s.areaText = instrumentText(s.areaText);
                s.zerosThresholdText = instrumentText(s.zerosThresholdText);
                s.gravityText = instrumentText(s.gravityText);
            });
            reportSaveFailure("measuring options", written.failure());
            co_return;
        }
        // Reached only when none of the three writes threw; a field skipped because the gauge
        // never gave its value does not prevent it.
        update([](State& s) { s.optionsSaved = true; });
    });

    on<MeasuringOptionsEdited>([this](MeasuringOptionsEdited) -> Handler {
        update([](State& s) { s.optionsSaved = false; });
        co_return;
    });

    on<ForceUnitChanged>([this](ForceUnitChanged event) -> Handler {
        const std::string unit = event.unit;
        const State current = state();
        // Everything is read and converted before the unit is written, so a text that is no number, or a
        // limit without a value in the new unit, leaves the instrument and the page as they were.
        auto converting = awaitOutcome([](ConnectionServiceHolder& holder, State before,
                                          std::string chosen) -> QCoro::Task<ConvertedLimits> {
            const DeviceModel device = deviceOf(before.device);
            const ConvertedLimits limits = convertedLimits(before, chosen);
            auto write = gaugeService(holder)->weightUnit(device, chosen);
            co_await std::move(write);
            co_return limits;
        }(m_holder, current, unit));
        const auto converted = co_await std::move(converting);
        if (!converted) {
            // Nothing has to be undone here, because the state is touched only after a successful
            // write.
            reportChoiceFailure("force unit", converted.failure(), LogLevel::debug);
            co_return;
        }
        // Unit and limits change in one update, so the page at no time shows old numbers under the
        // new unit.
        update([&](State& s) {
            s.forceUnit = unit;
            s.lowerLimitText = converted->lower;
            s.upperLimitText = converted->upper;
        });
    });

    on<AreaUnitChanged>([this](AreaUnitChanged event) -> Handler {
        const std::string unit = event.unit;
        const State current = state();
        // An area the gauge did not give stays not given in the new unit.
        const EditableTextModel shown =
            untouchedUnread(*current.areaText)
                ? current.areaText
                : areaModel(unit, squareCentimetresFrom(current.areaUnit, numberOf(*current.areaText)));
        // Unlike the force unit, the area unit is shown before it is written: the conversion needs
        // nothing from the gauge. It goes through square centimetres, so 0.5 m² becomes 5000 cm²
        // and then about 5.3821 ft².
        update([&](State& s) {
            s.areaUnit = unit;
            s.areaText = shown;
        });
        auto writing = awaitOutcome([](ConnectionServiceHolder& holder, std::optional<DeviceModel> device,
                                       std::string chosen) -> QCoro::Task<> {
            auto write = gaugeService(holder)->areaUnit(deviceOf(device), chosen);
            co_await std::move(write);
        }(m_holder, current.device, unit));
        const auto written = co_await std::move(writing);
        if (!written) {
            update([&](State& s) {
                // A converted area is a new model, and models compare by identity, so a match
                // means no load or later unit change has replaced it since. Undoing without this
                // test could overwrite the newer value.
                if (s.areaText == shown) {
                    s.areaUnit = current.areaUnit;
                    s.areaText = current.areaText;
                }
            });
            reportChoiceFailure("area unit", written.failure(), LogLevel::debug);
        }
    });
}

} // namespace hc
