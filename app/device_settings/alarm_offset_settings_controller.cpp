/*
 * Runs the alarm and temperature pages of a thermometer: events change a state held in memory, and
 * only a load, a save or a change of unit talks to the instrument. Alarm limits stay in the state
 * as Celsius texts, while the page edits separate texts in the chosen unit; a save converts those
 * back. Each exchange runs through awaitOutcome, so an exception arrives as a failed outcome and
 * not in the handler. After a refused save the page's part is read again, because the state must
 * follow what the instrument really holds. Both pages share one device and one selected channel.
 */
#include "app/device_settings/alarm_offset_settings_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/driver_decoding.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"

namespace hc {
namespace {

// Looked up anew for each read or write and not kept in the controller; the caller's shared
// pointer keeps the service alive while its coroutine is suspended.
std::shared_ptr<SerialConnectionService> thermometerService(ConnectionServiceHolder& holder) {
    return activeSerialService(holder, "thermometer");
}

// Limits ready for the page in one unit: the allowed range and one text model per channel for each
// side, in the order of the stored limits.
struct ShownLimits {
    LimitRange range;
    std::vector<EditableTextModel> upper;
    std::vector<EditableTextModel> lower;
};

// The stored Celsius limits as texts of the unit.
ShownLimits shownLimits(const std::vector<AlarmLimits>& limits, const std::string& unit) {
    // Conversion starts from the stored Celsius text: "100" in °F is 100 * 1.8 + 32 = 212, written
    // "212.00". A stored text that is no number throws, and the caller then shows none of the
    // limits.
    ShownLimits shown{limitRangeOf(unit), {}, {}};
    // A limit the instrument did not give (an empty text) is shown as not available.
    const auto shownModel = [&](const std::string& celsius) {
        return readNumberModel(celsius.empty() ? std::nullopt
                                               : std::optional(celsiusToUnit(parseLimitText(celsius), unit)),
                               limitNumberText);
    };
    for (const auto& limit : limits) {
        shown.upper.push_back(shownModel(limit.upperLimitValue));
        shown.lower.push_back(shownModel(limit.lowerLimitValue));
    }
    return shown;
}

// One complete reading for the alarm page. It reaches the state as a whole or not at all, so
// limits, unit and texts match each other.
struct AlarmPart {
    std::vector<AlarmLimits> limits;
    std::string unit;
    ShownLimits shown;
};

// The device is taken by value because the coroutine outlives the call that started it; the holder
// is a reference and has to outlive the reading. The two requests go out one after the other, and
// the texts come last since they need both the limits and the unit.
QCoro::Task<AlarmPart> readAlarmPart(ConnectionServiceHolder& holder, DeviceModel device) {
    const auto service = thermometerService(holder);
    auto limitReading = service->getAlarmStatesAndValues(device);
    AlarmPart part;
    part.limits = co_await std::move(limitReading);
    auto unitReading = service->temperatureUnits(device);
    part.unit = co_await std::move(unitReading);
    part.shown = shownLimits(part.limits, part.unit);
    co_return part;
}

// One complete reading for the temperature page; the offset texts are built from the offsets and
// so have the same count.
struct TemperaturePart {
    std::vector<ChannelState> channelStates;
    std::vector<ChannelOffset> offsets;
    std::vector<EditableTextModel> offsetTexts;
};

QCoro::Task<TemperaturePart> readTemperaturePart(ConnectionServiceHolder& holder, DeviceModel device) {
    const auto service = thermometerService(holder);
    auto stateReading = service->getChannelStatesAndTcTypes(device);
    TemperaturePart part;
    part.channelStates = co_await std::move(stateReading);
    auto offsetReading = service->getOffsetStatesAndValues(device);
    part.offsets = co_await std::move(offsetReading);
    // An instrument that did not answer gives no channels: that is no page of channels to show or save.
    if (part.channelStates.empty() || part.offsets.empty()) {
        throw AppException("the instrument did not give its channel states and offsets");
    }
    for (const auto& offset : part.offsets) {
        part.offsetTexts.push_back(numberModel(offset.value, limitNumberText(offset.value)));
    }
    co_return part;
}

// Offsets go first and the channel states only after they were accepted. If the second write
// fails, the instrument already has the new offsets, which is why the save handler reads
// everything back after a failure.
QCoro::Task<> writeTemperaturePart(ConnectionServiceHolder& holder, DeviceModel device,
                                   std::vector<ChannelOffset> offsets, std::vector<ChannelState> states) {
    const auto service = thermometerService(holder);
    auto offsetWriting = service->setOffsetStatesAndValues(device, std::move(offsets));
    co_await std::move(offsetWriting);
    auto stateWriting = service->setChannelStatesAndTcTypes(device, std::move(states));
    co_await std::move(stateWriting);
}

QCoro::Task<> writeAlarms(ConnectionServiceHolder& holder, DeviceModel device,
                          std::vector<AlarmLimits> limits) {
    const auto service = thermometerService(holder);
    auto writing = service->setAlarmStatesAndValues(device, std::move(limits));
    co_await std::move(writing);
}

// Sends only the unit; the limits are not rewritten, as the service takes them in Celsius whatever
// the unit.
QCoro::Task<> writeUnit(ConnectionServiceHolder& holder, DeviceModel device, std::string unit) {
    const auto service = thermometerService(holder);
    auto writing = service->setTemperatureUnits(device, std::move(unit));
    co_await std::move(writing);
}

// A selection that survives a load of fewer channels.
int clampedChannel(int selected, std::size_t count) {
    // Selection 5 with 4 channels becomes 3. With no channels the inner max keeps the upper bound
    // at 0; a bound of -1 would lie below the lower one, which std::clamp does not allow.
    return std::clamp(selected, 0, std::max(0, static_cast<int>(count) - 1));
}

// The guard before each access by selected channel. The sign is tested before the cast, since -1
// would turn into a huge unsigned number.
bool holds(std::size_t count, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

} // namespace

// The first text is the upper end, the second the lower. All three describe -200 to 1820 °C: 1820
// * 1.8 + 32 = 3308 and -200 * 1.8 + 32 = -328. The exact Kelvin ends, 2093.15 and 73.15, are
// given to one decimal and rounded inwards, so neither end converts to a value outside the Celsius
// range. Any other unit text counts as Celsius.
LimitRange limitRangeOf(const std::string& unit) {
    if (unit == "°F") {
        return {"3308", "-328"};
    }
    if (unit == "K") {
        return {"2093.1", "73.2"};
    }
    return {"1820", "-200"};
}

double celsiusToUnit(double value, const std::string& unit) {
    if (unit == "°F") {
        return value * 1.8 + 32;
    }
    if (unit == "K") {
        return value + 273.15;
    }
    return value;
}

// The inverse of celsiusToUnit, with the same unit texts: 212 °F gives (212 - 32) / 1.8 = 100. A
// unit added to one of the two, or to limitRangeOf, has to be added to the others, or its values
// pass as Celsius.
double unitToCelsius(double value, const std::string& unit) {
    if (unit == "°F") {
        return (value - 32) / 1.8;
    }
    if (unit == "K") {
        return value - 273.15;
    }
    return value;
}

std::string limitNumberText(double value) {
    // Handled apart because printf's spelling of NaN differs between platforms.
    if (std::isnan(value)) {
        return "NaN";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Accepts a decimal comma: "37,5" is parsed as "37.5". The error quotes the text as typed, not the
// altered copy.
double typedNumber(const std::string& text) {
    std::string dotted = text;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    try {
        return parseLimitText(dotted);
    } catch (const FormatException&) {
        throw FormatException("Invalid double: " + text);
    }
}

// The lists are filled by separate readings, and the selection may come from the other page, so
// equal lengths and a valid index are checked before a channel is shown. Empty lists give false.
bool AlarmOffsetSettingsState::channelsShowable() const {
    return channelStates.size() == offsets.size() && offsets.size() == offsetTexts.size() &&
           holds(offsets.size(), selectedChannel);
}

// The same test for the alarm lists. Both pages use one selected channel, so an index valid for
// one may be out of range for the other.
bool AlarmOffsetSettingsState::alarmsShowable() const {
    return alarmLimits.size() == upperLimitTexts.size() && alarmLimits.size() == lowerLimitTexts.size() &&
           holds(alarmLimits.size(), selectedChannel);
}

AlarmOffsetSettingsController::AlarmOffsetSettingsController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<AlarmOffsetSettingsState>(AlarmOffsetSettingsState{}, parent), m_holder(holder) {
    using State = AlarmOffsetSettingsState;

    // A part read from the instrument (at a load, or again after a refused save) replaces what its page
    // shows.
    const auto showAlarms = [this](const DeviceModel& device, const Outcome<AlarmPart>& alarms) {
        // A failed reading changes only the status; device, limits and texts keep their earlier
        // values. The handlers hold copies of this lambda, as the constructor's locals are gone
        // when they run.
        if (!alarms) {
            logDebug("Failed to load alarm settings: " + describe(alarms.failure()));
            update([](State& s) { s.alarmStatus = ProcessStatus::failure; });
            return;
        }
        update([&](State& s) {
            s.device = device;
            s.alarmLimits = alarms->limits;
            s.lowerLimitTexts = alarms->shown.lower;
            s.upperLimitTexts = alarms->shown.upper;
            s.unit = alarms->unit;
            s.limitRange = alarms->shown.range;
            // The alarm list may be shorter than the one the selection was made in, so the index
            // is brought back into range in the same update that replaces the lists.
            s.selectedChannel = clampedChannel(s.selectedChannel, alarms->limits.size());
            s.alarmStatus = ProcessStatus::success;
        });
    };
    const auto showTemperature = [this](const DeviceModel& device,
                                        const Outcome<TemperaturePart>& temperature) {
        if (!temperature) {
            logDebug("Failed to load temperature settings: " + describe(temperature.failure()));
            update([](State& s) { s.temperatureStatus = ProcessStatus::failure; });
            return;
        }
        update([&](State& s) {
            s.device = device;
            s.channelStates = temperature->channelStates;
            s.offsets = temperature->offsets;
            s.offsetTexts = temperature->offsetTexts;
            s.selectedChannel = clampedChannel(s.selectedChannel, temperature->offsets.size());
            s.temperatureStatus = ProcessStatus::success;
        });
    };

    on<AlarmOffsetSettingsLoadRequested>(
        [this, showAlarms, showTemperature](AlarmOffsetSettingsLoadRequested event) -> Handler {
            // Kept in the coroutine's frame, since it is used again after each wait.
            const DeviceModel device = event.device;
            update([](State& s) { s.alarmStatus = ProcessStatus::loading; });
            auto alarmReading = awaitOutcome(readAlarmPart(m_holder, device));
            const auto alarms = co_await std::move(alarmReading);
            showAlarms(device, alarms);
            // Read whatever became of the alarms: each part has its own status, so one page can
            // work while the other shows a failure.
            auto temperatureReading = awaitOutcome(readTemperaturePart(m_holder, device));
            const auto temperature = co_await std::move(temperatureReading);
            showTemperature(device, temperature);
        });

    // Changes the switch of the selected channel in the state only; the instrument learns of it
    // with the next alarm save. Without a valid selection nothing happens.
    on<LowerLimitEnabledChanged>([this](LowerLimitEnabledChanged event) -> Handler {
        update([&](State& s) {
            if (holds(s.alarmLimits.size(), s.selectedChannel)) {
                auto limits = s.alarmLimits;
                AlarmLimits changed = limits[s.selectedChannel];
                changed.lowerLimitEnabled = event.enabled;
                limits[s.selectedChannel] = changed;
                s.alarmLimits = limits;
            }
        });
        co_return;
    });

    on<UpperLimitEnabledChanged>([this](UpperLimitEnabledChanged event) -> Handler {
        update([&](State& s) {
            if (holds(s.alarmLimits.size(), s.selectedChannel)) {
                auto limits = s.alarmLimits;
                AlarmLimits changed = limits[s.selectedChannel];
                changed.upperLimitEnabled = event.enabled;
                limits[s.selectedChannel] = changed;
                s.alarmLimits = limits;
            }
        });
        co_return;
    });

    // The index is stored unchecked. Every later use goes through holds, so a wrong one makes the
    // pages not showable and the switch events do nothing.
    on<ChannelSelected>([this](ChannelSelected event) -> Handler {
        update([&](State& s) { s.selectedChannel = event.index; });
        co_return;
    });

    on<AlarmSettingsSaveRequested>([this, showAlarms](AlarmSettingsSaveRequested) -> Handler {
        // Limits, unit and device are fixed here, so the conversion and the write belong to one
        // moment even if the state changes while waiting.
        const State current = state();
        // The lambda captures nothing and takes its data as parameters: the lambda object is a
        // temporary that is gone once this statement ends, while the parameters live on in the
        // coroutine's frame.
        auto saving = awaitOutcome([](ConnectionServiceHolder& holder,
                                      State current) -> QCoro::Task<std::vector<AlarmLimits>> {
            // New records, so a refused write leaves the stored limits as the instrument has them; a
            // text that is no number ends the save here, before anything is written.
            std::vector<AlarmLimits> limits = current.alarmLimits;
            // The shortest of the three lists bounds the loop, so no index runs past a list;
            // limits beyond it are sent as stored.
            const std::size_t count =
                std::min({limits.size(), current.upperLimitTexts.size(), current.lowerLimitTexts.size()});
            // A limit left as shown keeps the instrument's own text; only typed ones are converted.
            // The limits go out in one frame: one the instrument did not give and nothing was typed for
            // cannot be sent, so nothing is.
            const auto celsiusOf = [&](const EditableText& field, const std::string& stored) {
                if (untouchedUnread(field)) {
                    throw StateError("The instrument did not give all its alarm limits");
                }
                // Shown texts have two decimals, so converting an untouched one would alter it: a
                // stored "37.777" is shown in °C as "37.78" and would be saved as that.
                if (field.number && field.text == field.numberText) {
                    return stored;
                }
                // Every digit of the conversion: rounded Celsius would read back as another typed value.
                return exactNumberText(unitToCelsius(typedNumber(field.text), current.unit));
            };
            // Covers every channel, not just the selected one, because one write carries all
            // limits.
            for (std::size_t i = 0; i < count; ++i) {
                limits[i].lowerLimitValue = celsiusOf(*current.lowerLimitTexts[i], limits[i].lowerLimitValue);
                limits[i].upperLimitValue = celsiusOf(*current.upperLimitTexts[i], limits[i].upperLimitValue);
            }
            auto writing = writeAlarms(holder, deviceOf(current.device), limits);
            co_await std::move(writing);
            co_return limits;
        }(m_holder, current));
        const auto saved = co_await std::move(saving);
        if (saved) {
            // The state takes the converted limits only now that the instrument has accepted them.
            update([&](State& s) {
                s.alarmLimits = *saved;
                s.alarmSaved = true;
            });
            co_return;
        }
        logDebug("Failed to update alarm settings: " + describe(saved.failure()));
        showDeviceSettingsFailure();
        // Without a device there is nothing to read back, and the failure has already been shown.
        if (!current.device) {
            co_return;
        }
        // The page shows again what the instrument holds, switches included.
        auto reading = awaitOutcome(readAlarmPart(m_holder, *current.device));
        const auto alarms = co_await std::move(reading);
        showAlarms(*current.device, alarms);
    });

    // The saved flag is set by a successful save and cleared by this event alone; the switch
    // handlers leave it as it is.
    on<AlarmSettingsEdited>([this](AlarmSettingsEdited) -> Handler {
        update([](State& s) { s.alarmSaved = false; });
        co_return;
    });

    on<TemperatureSettingsEdited>([this](TemperatureSettingsEdited) -> Handler {
        update([](State& s) { s.temperatureSaved = false; });
        co_return;
    });

    // Replaces the selected channel's record, carrying its thermocouple type over. It is sent with
    // the next temperature save, like the offset and type changes below.
    on<ChannelEnabledChanged>([this](ChannelEnabledChanged event) -> Handler {
        update([&](State& s) {
            if (holds(s.channelStates.size(), s.selectedChannel)) {
                auto states = s.channelStates;
                states[s.selectedChannel] = ChannelState{event.enabled, states[s.selectedChannel].type};
                s.channelStates = states;
            }
        });
        co_return;
    });

    on<OffsetEnabledChanged>([this](OffsetEnabledChanged event) -> Handler {
        update([&](State& s) {
            if (holds(s.offsets.size(), s.selectedChannel)) {
                auto offsets = s.offsets;
                offsets[s.selectedChannel] = ChannelOffset{event.enabled, offsets[s.selectedChannel].value};
                s.offsets = offsets;
            }
        });
        co_return;
    });

    on<TemperatureSettingsSaveRequested>(
        [this, showTemperature](TemperatureSettingsSaveRequested) -> Handler {
            const State current = state();
            auto saving = awaitOutcome([](ConnectionServiceHolder& holder,
                                          State current) -> QCoro::Task<std::vector<ChannelOffset>> {
                const DeviceModel device = deviceOf(current.device);
                // New records: the state takes them only once the instrument has them.
                std::vector<ChannelOffset> offsets = current.offsets;
                // All texts are read before the write starts, so one that gives no number stops
                // the save with nothing sent. Unlike the limits, offsets go out without any unit
                // conversion.
                for (std::size_t i = 0; i < offsets.size() && i < current.offsetTexts.size(); ++i) {
                    offsets[i].value = numberOf(*current.offsetTexts[i]);
                }
                auto writing = writeTemperaturePart(holder, device, offsets, current.channelStates);
                co_await std::move(writing);
                co_return offsets;
            }(m_holder, current));
            const auto saved = co_await std::move(saving);
            if (saved) {
                update([&](State& s) {
                    s.offsets = *saved;
                    s.temperatureSaved = true;
                });
                co_return;
            }
            logDebug("Failed to update temperature settings: " + describe(saved.failure()));
            showDeviceSettingsFailure();
            if (!current.device) {
                co_return;
            }
            // The refused write may have been carried out in part, with offsets accepted and
            // channel states not, so both are read again; this also replaces the typed offset
            // texts.
            auto reading = awaitOutcome(readTemperaturePart(m_holder, *current.device));
            const auto temperature = co_await std::move(reading);
            showTemperature(*current.device, temperature);
        });

    on<ThermocoupleTypeChanged>([this](ThermocoupleTypeChanged event) -> Handler {
        update([&](State& s) {
            if (holds(s.channelStates.size(), s.selectedChannel)) {
                auto states = s.channelStates;
                states[s.selectedChannel] = ChannelState{states[s.selectedChannel].enabled, event.type};
                s.channelStates = states;
            }
        });
        co_return;
    });

    // Shows the new unit at once and remembers the old one for a failure. Range and texts change
    // only after the write, so undoing means putting back the unit alone.
    on<TemperatureUnitChanged>([this](TemperatureUnitChanged event) -> Handler {
        const std::string unit = event.unit;
        const std::string previous = state().unit;
        update([&](State& s) { s.unit = unit; });
        // Converted before the write, so nothing is written when the stored limits cannot be shown.
        std::optional<ShownLimits> shown;
        try {
            if (!state().device) {
                throw StateError("No device");
            }
            // Built from the stored Celsius limits and not from the texts on the page, so repeated
            // changes of unit add up no rounding. Limits typed but not saved are replaced: with
            // "100" stored, a change to °F shows "212.00".
            shown = shownLimits(state().alarmLimits, unit);
        } catch (const std::exception& error) {
            logDebug("Failed to update temperature unit: " + describe(error));
        }
        if (!shown) {
            update([&](State& s) { s.unit = previous; });
            showDeviceSettingsFailure();
            co_return;
        }
        // The device is known to be present here, since shown is filled only after the check
        // above.
        auto writing = awaitOutcome(writeUnit(m_holder, *state().device, unit));
        const auto written = co_await std::move(writing);
        if (!written) {
            logDebug("Failed to update temperature unit: " + describe(written.failure()));
            update([&](State& s) { s.unit = previous; });
            showDeviceSettingsFailure();
            co_return;
        }
        update([&](State& s) {
            s.limitRange = shown->range;
            s.upperLimitTexts = shown->upper;
            s.lowerLimitTexts = shown->lower;
        });
    });
}

} // namespace hc
