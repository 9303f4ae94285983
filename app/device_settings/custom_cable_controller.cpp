/*
 * Carries out the cable page's requests on the tester and keeps the state the page shows. Each
 * handler copies what it needs from the event and the state, awaits the instrument where one is
 * involved, and then updates the state. A successful load comes first, because it alone stores the
 * device that the other requests to the tester need. The offset goes to the tester in metres,
 * while its text is in the chosen unit with one decimal. Deleting the selected custom cable sends
 * a selection event back to this same controller.
 */
#include "app/device_settings/custom_cable_controller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/device_settings/decimal_input.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/settings_service.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"

namespace hc {
namespace {

// The offset as the page shows it in the unit: one decimal.
std::string offsetShown(double metres, const std::string& unit) {
    // An offset of 0.5 m in "ft" is 1.6405 and shows as "1.6".
    return oneDecimal(convertCableLength("m", unit, metres));
}

// The field still shows the tester's offset: nothing was typed into it.
bool offsetUntouched(const CustomCableState& state) {
    // The texts are compared, not the numbers: with 1.234 m held and "1.2" shown, retyping "1.2"
    // still counts as untouched and keeps the hidden digits, while "1,2" counts as typed. Without
    // a known offset the answer is false.
    return state.offsetMetres && state.offsetText == offsetShown(*state.offsetMetres, state.lengthUnit);
}


std::shared_ptr<SerialConnectionService> cableService(ConnectionServiceHolder& holder) {
    // Asked for anew before each request, so no handler carries a service over from one request to
    // the next.
    return activeSerialService(holder, "cable");
}

// Used in both directions, so a length converted there and back returns to its value apart from
// rounding.
constexpr double kFeetPerMetre = 3.281;
// Ends of the sections in the instrument's predefined list: positions 0 to 6 are communication, 7
// to 10 coax, and 11 onward installation.
constexpr std::size_t kCommunicationEnd = 7;
constexpr std::size_t kCoaxEnd = 11;

// One entry per name; the selected cable's entry carries its type and VoP.
std::vector<CableModel> mergeCables(const std::vector<std::string>& names, const CableModel& selected) {
    std::vector<CableModel> cables;
    for (const auto& name : names) {
        // Only the name decides, so the caller can pass the same selected cable for both lists and
        // the one that lacks the name stays without data.
        if (name == selected.Name) {
            cables.push_back({name, selected.Type, selected.VoP});
        } else {
            // The name list brings no type or VoP; the empty type and 0.0 stand for "not read",
            // not for values of the cable.
            cables.push_back({name, "", 0.0});
        }
    }
    return cables;
}

} // namespace

double convertCableLength(const std::string& from, const std::string& to, double value) {
    if (from == "m" && to == "ft") {
        return value * kFeetPerMetre;
    }
    // The units are compared as exact strings: 10 from "m" to "ft" gives 32.81, and 32.81 from
    // "ft" to "m" gives 10.
    if (from == "ft" && to == "m") {
        return value / kFeetPerMetre;
    }
    return value;
}

std::string oneDecimal(double value) {
    char text[64];
    // Rounds to the decimal shown, so 32.81 gives "32.8", and a small negative value keeps its
    // sign: -0.04 gives "-0.0". The size argument keeps a very long number inside the buffer by
    // cutting it.
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::pair<std::size_t, std::size_t> predefinedSection(CableType type, std::size_t listSize) {
    // Keeps both ends inside a list shorter than expected. With 9 entries communication is 0 to 7,
    // coax 7 to 9 and installation 9 to 9, which is empty; the end is exclusive.
    const auto clamp = [listSize](std::size_t at) { return std::min(at, listSize); };
    switch (type) {
    case CableType::communication:
        return {0, clamp(kCommunicationEnd)};
    case CableType::coax:
        return {clamp(kCommunicationEnd), clamp(kCoaxEnd)};
    case CableType::installation:
        // The last section has no fixed end and takes whatever follows the coax cables.
        break;
    }
    return {clamp(kCoaxEnd), listSize};
}

CustomCableController::CustomCableController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<CustomCableState>(CustomCableState{}, parent), m_holder(holder) {
    on<CableSettingsLoadRequested>([this](CableSettingsLoadRequested event) -> Handler {
        const DeviceModel device = event.device;
        update([](CustomCableState& s) { s.status = ProcessStatus::loading; });
        try {
            // The five readings run strictly one after another, and the state is not filled until
            // the last has answered. A failure on the way therefore leaves the earlier values in
            // place and changes only the status.
            auto unitReading = cableService(m_holder)->readUnitsYuna(device);
            const std::string unit = co_await std::move(unitReading);
            auto predefinedReading = cableService(m_holder)->getPredefinedCablesList(device);
            const auto predefined = co_await std::move(predefinedReading);
            auto customReading = cableService(m_holder)->getCustomCablesList(device);
            const auto custom = co_await std::move(customReading);
            auto selectedReading = cableService(m_holder)->getSelectedCableData(device);
            const CableModel selected = co_await std::move(selectedReading);
            auto offsetReading = cableService(m_holder)->getOffsetValueYuna(device);
            // None when the tester did not answer: the field stays empty and nothing is written for it.
            const std::optional<double> offset = co_await std::move(offsetReading);
            update([&](CustomCableState& s) {
                s.status = ProcessStatus::success;
                s.lengthUnit = unit;
                // From here on the other handlers have a tester to address. A later load that
                // fails does not clear it.
                s.device = device;
                s.predefinedCables = mergeCables(predefined, selected);
                s.customCables = mergeCables(custom, selected);
                s.selectedCable = selected;
                s.offsetText = offset ? offsetShown(*offset, unit) : std::string();
                s.offsetMetres = offset;
            });
        } catch (const std::exception& error) {
            logError("Failed to load cable settings: " + describe(error));
            update([](CustomCableState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<CableLengthUnitChanged>([this](CableLengthUnitChanged event) -> Handler {
        const std::string unit = event.unit;
        // Copied before the wait, because other events may change the state while this handler is
        // suspended.
        const std::optional<DeviceModel> device = state().device;
        try {
            if (!device) {
                // Thrown into the handler's own catch, so a missing tester ends the same way as a
                // refused request.
                throw StateError("No cable tester loaded");
            }
            auto writing = cableService(m_holder)->writeUnitsYuna(*device, unit);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            // The state keeps the unit the instrument still has.
            logError("Failed to write the length unit: " + describe(error));
            showDeviceSettingsFailure();
            co_return;
        }
        update([&](CustomCableState& s) {
            // The tester's own offset is shown in the new unit from its every digit, as a reload shows it;
            // only a typed one is converted from its text.
            const auto value = parseDecimalText(s.offsetText);
            // With 1.234 m held, the field goes from "1.2" to "4.0" in feet (4.048754); converting
            // the text "1.2" would give "3.9". A typed "2" in metres becomes "6.6", and a text
            // that is no number becomes empty.
            if (offsetUntouched(s)) {
                s.offsetText = offsetShown(*s.offsetMetres, unit);
            } else {
                s.offsetText = value ? oneDecimal(convertCableLength(s.lengthUnit, unit, *value)) : std::string();
            }
            // Set last: the comparison and the conversion above both need the unit the text was
            // written in.
            s.lengthUnit = unit;
        });
    });

    on<CableOffsetEdited>([this](CableOffsetEdited event) -> Handler {
        const std::string text = event.text;
        // Stored as typed, without a check; the text is parsed only when it is saved or the unit
        // changes.
        update([&](CustomCableState& s) { s.offsetText = text; });
        co_return;
    });

    on<CableOffsetSaveRequested>([this](CableOffsetSaveRequested) -> Handler {
        const std::optional<DeviceModel> device = state().device;
        // Unit and text are read together before the wait, so the number is converted with the
        // unit it was entered in.
        const std::string unit = state().lengthUnit;
        const auto value = parseDecimalText(state().offsetText);
        // An empty or unreadable text ends the save quietly: nothing is sent and the text stays in
        // the field.
        if (!device || !value) {
            co_return;
        }
        // An offset left as shown is the tester's own, every digit of it, not its one-decimal text.
        const double metres = offsetUntouched(state()) ? *state().offsetMetres : convertCableLength(unit, "m", *value);
        bool written = true;
        try {
            auto writing = cableService(m_holder)->setOffsetValueYuna(*device, metres);
            co_await std::move(writing);
        } catch (const std::exception& error) {
            logError("Failed to write the cable offset: " + describe(error));
            written = false;
        }
        if (written) {
            // Only the held offset changes; the field keeps the text as typed. A typed "2" differs
            // from the shown form "2.0", so a second save converts it again and arrives at the
            // same metres.
            update([&](CustomCableState& s) { s.offsetMetres = metres; });
            co_return;
        }
        // The field shows the offset the tester still has.
        update([](CustomCableState& s) {
            // If the tester's offset was never read there is nothing to go back to, and the typed
            // text stays.
            if (s.offsetMetres) {
                s.offsetText = offsetShown(*s.offsetMetres, s.lengthUnit);
            }
        });
        showDeviceSettingsFailure();
    });

    on<PredefinedCableTypeSelected>([this](PredefinedCableTypeSelected event) -> Handler {
        const CableType type = event.type;
        // Does not contact the tester. The type decides which section the positions of later
        // predefined cable events count in.
        update([&](CustomCableState& s) { s.cableType = type; });
        co_return;
    });

    on<PredefinedCableSelected>([this](PredefinedCableSelected event) -> Handler {
        const int position = event.position;
        // Read together with the position, which means nothing without its section; a type chosen
        // during the wait must not be paired with this position.
        const CableType type = state().cableType;
        const std::optional<DeviceModel> device = state().device;
        update([](CustomCableState& s) { s.status = ProcessStatus::loading; });
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            // Selecting returns no cable data, so a second request reads the cable at the same
            // position, and the state takes what the instrument reports.
            auto selecting = cableService(m_holder)->selectPredefinedCable(*device, position, type);
            co_await std::move(selecting);
            auto reading = cableService(m_holder)->getPredefinedCableData(*device, position, type);
            const CableModel cable = co_await std::move(reading);
            update([&](CustomCableState& s) {
                s.selectedCable = cable;
                s.status = ProcessStatus::success;
            });
        } catch (const std::exception& error) {
            logError("Failed to select predefined cable: " + describe(error));
            update([](CustomCableState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<CustomCableSelected>([this](CustomCableSelected event) -> Handler {
        // The position counts in the whole custom list, so no cable type is involved here.
        const int position = event.position;
        const std::optional<DeviceModel> device = state().device;
        update([](CustomCableState& s) { s.status = ProcessStatus::loading; });
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            auto selecting = cableService(m_holder)->selectCustomCable(*device, position);
            co_await std::move(selecting);
            auto reading = cableService(m_holder)->getCustomCableData(*device, position);
            const CableModel cable = co_await std::move(reading);
            update([&](CustomCableState& s) {
                s.selectedCable = cable;
                s.status = ProcessStatus::success;
            });
        } catch (const std::exception& error) {
            logError("Failed to select custom cable: " + describe(error));
            update([](CustomCableState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<PredefinedCableInfoRequested>([this](PredefinedCableInfoRequested event) -> Handler {
        const int position = event.position;
        const CableType type = state().cableType;
        const std::optional<DeviceModel> device = state().device;
        // Uses a status of its own, so looking up a cable's details does not put the whole page
        // into loading.
        update([](CustomCableState& s) { s.infoStatus = ProcessStatus::loading; });
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            // Only reads: the tester's selection and selectedCable stay as they are.
            auto reading = cableService(m_holder)->getPredefinedCableData(*device, position, type);
            const CableModel cable = co_await std::move(reading);
            update([&](CustomCableState& s) {
                s.infoStatus = ProcessStatus::success;
                s.predefinedCableInfo = cable;
            });
        } catch (const std::exception& error) {
            logError("Failed to load cable information: " + describe(error));
            update([](CustomCableState& s) { s.infoStatus = ProcessStatus::failure; });
        }
    });

    on<CustomCableInfoRequested>([this](CustomCableInfoRequested event) -> Handler {
        const int position = event.position;
        const std::optional<DeviceModel> device = state().device;
        // The same infoStatus serves predefined and custom lookups; the cables themselves are kept
        // in separate fields.
        update([](CustomCableState& s) { s.infoStatus = ProcessStatus::loading; });
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            auto reading = cableService(m_holder)->getCustomCableData(*device, position);
            const CableModel cable = co_await std::move(reading);
            update([&](CustomCableState& s) {
                s.infoStatus = ProcessStatus::success;
                s.customCableInfo = cable;
            });
        } catch (const std::exception& error) {
            logError("Failed to load cable information: " + describe(error));
            update([](CustomCableState& s) { s.infoStatus = ProcessStatus::failure; });
        }
    });

    on<CustomCableAddRequested>([this](CustomCableAddRequested event) -> Handler {
        const CableModel cable = event.cable;
        const std::optional<DeviceModel> device = state().device;
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            auto adding = cableService(m_holder)->addCustomCable(*device, cable);
            co_await std::move(adding);
            // Reached only once the request has succeeded. The cable goes to the end, so the
            // positions of the others do not shift. On failure the list stays as it was and the
            // error is only logged.
            update([&](CustomCableState& s) { s.customCables.push_back(cable); });
        } catch (const std::exception& error) {
            logError("Failed to add custom cable: " + describe(error));
        }
    });

    on<CustomCableDeleteRequested>([this](CustomCableDeleteRequested event) -> Handler {
        const int position = event.position;
        const std::optional<DeviceModel> device = state().device;
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            // Checked before sending, so the instrument and the shown list never part ways.
            if (position < 0 || position >= static_cast<int>(state().customCables.size())) {
                // With three cables, positions 0 to 2 pass and 3 is refused with the range "0..2".
                // An empty list refuses every position.
                throw RangeError("Invalid value: Not in inclusive range 0.." +
                                 std::to_string(static_cast<int>(state().customCables.size()) - 1) + ": " +
                                 std::to_string(position));
            }
            auto deleting = cableService(m_holder)->deleteCustomCable(*device, position);
            co_await std::move(deleting);
            // Read again after the wait, since the list may have changed meanwhile; the position
            // is checked against this copy before it is used as an index.
            auto cables = state().customCables;
            if (position >= static_cast<int>(cables.size())) {
                throw RangeError("The custom cables changed while deleting");
            }
            // Must be worked out before the erase, while the position still points at the deleted
            // cable.
            const bool wasSelected =
                state().selectedCable &&
                state().selectedCable->Name == cables[static_cast<std::size_t>(position)].Name;
            // Later cables move up by one: deleting position 1 of three makes the former position
            // 2 the new 1.
            cables.erase(cables.begin() + position);
            update([&](CustomCableState& s) { s.customCables = cables; });
            if (wasSelected) {
                // The selected cable is gone, so the first predefined cable of the type then
                // chosen is selected instead, through the usual handler with its own status and
                // errors.
                add(PredefinedCableSelected{0});
            }
        } catch (const std::exception& error) {
            logError("Failed to delete custom cable: " + describe(error));
        }
    });

    on<AllCustomCablesDeleteRequested>([this](AllCustomCablesDeleteRequested) -> Handler {
        const std::optional<DeviceModel> device = state().device;
        try {
            if (!device) {
                throw StateError("No cable tester loaded");
            }
            auto deleting = cableService(m_holder)->deleteAllCustomCables(*device);
            co_await std::move(deleting);
            // The search has to come before the list is cleared, as it looks for the selected
            // cable's name among the custom ones. With no selection or no custom cables it stays
            // false.
            bool selectedWasCustom = false;
            for (const auto& cable : state().customCables) {
                selectedWasCustom =
                    selectedWasCustom || (state().selectedCable && state().selectedCable->Name == cable.Name);
            }
            update([](CustomCableState& s) { s.customCables.clear(); });
            if (selectedWasCustom) {
                // The same fallback as after deleting one cable; a selected predefined cable is
                // left alone.
                add(PredefinedCableSelected{0});
            }
        } catch (const std::exception& error) {
            logError("Failed to delete all custom cables: " + describe(error));
        }
    });
}

} // namespace hc
