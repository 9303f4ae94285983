/*
 * Reads and writes the settings of one instrument over the active serial service and keeps their
 * shown texts in the controller's state. The free coroutines do the work on the service holder
 * alone: readOne and writeOne convert between the shown texts and the values the service takes,
 * and readAll repeats readOne for a list. The event handlers wrap these calls with awaitOutcome
 * and publish the result as status and values. readSetting, writeSetting and readAllSettings offer
 * the same calls directly and leave the state untouched.
 */
#include "app/device_settings/device_settings_controller.h"

#include <QObject>
#include <cstdio>
#include <memory>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/device_settings/settings_service.h"
#include "app/drivers/value_maps.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/navigation.h"

namespace hc {
namespace {

// Callers keep the returned shared pointer in a local for the whole wait, so the service stays
// alive even if the holder moves on to another one meanwhile.
std::shared_ptr<SerialConnectionService> generalService(ConnectionServiceHolder& holder) {
    return activeSerialService(holder, "general device");
}

// The general settings exist on the serial service only; any other active service fails like a read.
std::vector<std::string> split(const std::string& text, char separator) {
    // Empty pieces are kept, so the piece count shows a malformed text: "8::5" gives "8", "" and
    // "5", and an empty text gives one empty piece.
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Reads the whole text as a base 10 int or throws FormatException. std::stoi alone would accept
// both "12x" and " 12" as 12, so the used length and the first character are checked too; its own
// errors for missing digits and for overflow are turned into the same exception. "08" gives 8 and
// "-5" gives -5.
int integerOf(const std::string& text) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        throw FormatException("Invalid radix-10 number (at character 1)\n" + text);
    }
    if (used != text.size() || text.empty() || text.front() == ' ' || text.front() == '\t') {
        throw FormatException("Invalid radix-10 number (at character 1)\n" + text);
    }
    return value;
}

// One setting's shown value; works on the holder alone, so it never touches a controller after a wait.
QCoro::Task<std::string> readOne(ConnectionServiceHolder& holder, DeviceModel device, std::string name) {
    using namespace attribute;
    if (name == kResetDeviceSettings || name == kDeleteDeviceStorage) {
        co_return std::string();
    }
    const auto service = generalService(holder);
    // "Unknown" is the driver's text for a silent instrument or a code it has no name for: no value.
    const auto known = [](const std::string& text) {
        return text == valuemaps::kUnknown ? std::string(valuemaps::kNotAvailable) : text;
    };
    if (name == kDecimalSeparator) {
        auto reading = service->separator(device);
        const std::string text = co_await std::move(reading);
        co_return known(text);
    }
    if (name == kDateFormat) {
        auto reading = service->dateFormat(device);
        const std::string text = co_await std::move(reading);
        co_return known(text);
    }
    if (name == kTimeFormat) {
        auto reading = service->timeFormat(device);
        const std::string text = co_await std::move(reading);
        co_return known(text);
    }
    if (name == kDateAndTime) {
        auto reading = service->getDate(device);
        co_return co_await std::move(reading);
    }
    if (name == kLanguage) {
        auto reading = service->getLanguage(device);
        const std::string text = co_await std::move(reading);
        co_return known(text);
    }
    // A number the instrument did not give is shown as not available, never as a default.
    const auto shown = [](const std::optional<int>& value, const auto& text) {
        return value ? text(*value) : std::string(valuemaps::kNotAvailable);
    };
    if (name == kDisplayBrightness) {
        auto reading = service->readDisplayBrightness(device);
        const std::optional<int> value = co_await std::move(reading);
        co_return shown(value, percentText);
    }
    if (name == kScreensaverTime) {
        auto reading = service->readScreensaverTimer(device);
        const std::optional<int> value = co_await std::move(reading);
        co_return shown(value, [](int minutes) { return timerLabel(screensaverTimerTable(), minutes); });
    }
    if (name == kScreensaverBrightness) {
        auto reading = service->readScreensaverBrightness(device);
        const std::optional<int> value = co_await std::move(reading);
        co_return shown(value, percentText);
    }
    if (name == kAutoPowerOffTimer) {
        auto reading = service->readAutoPowerOffTimer(device);
        const std::optional<int> value = co_await std::move(reading);
        co_return shown(value, [](int minutes) { return timerLabel(autoPowerOffTimerTable(), minutes); });
    }
    // A name that is not handled above reads as empty, whereas writeOne refuses it with an
    // exception.
    co_return std::string();
}

// The name, value and device are taken by value, so the coroutine owns them across its waits; the
// holder is only referenced and has to outlive the call.
QCoro::Task<> writeOne(ConnectionServiceHolder& holder, std::string name, std::string value,
                       DeviceModel device) {
    using namespace attribute;
    // Checked before the service is fetched, so an unknown name sends nothing. The last else below
    // relies on this list: a name added here without its own branch would be written as the auto
    // power off timer.
    const bool known = name == kDecimalSeparator || name == kDateFormat || name == kTimeFormat ||
                       name == kDateAndTime || name == kLanguage || name == kDisplayBrightness ||
                       name == kScreensaverTime || name == kScreensaverBrightness ||
                       name == kAutoPowerOffTimer;
    if (!known) {
        throw AppException("Unknown attribute: " + name);
    }
    const auto service = generalService(holder);
    if (name == kDecimalSeparator) {
        auto writing = service->setDecimalSeparator(device, value);
        co_await std::move(writing);
    } else if (name == kDateFormat) {
        auto writing = service->setDateFormat(device, value);
        co_await std::move(writing);
    } else if (name == kTimeFormat) {
        auto writing = service->setTimeFormat(device, value);
        co_await std::move(writing);
    } else if (name == kDateAndTime) {
        // The text is parsed before the service is called, so a malformed one throws and nothing
        // is written; the same goes for percentValue below.
        auto writing = service->setDate(device, parseDeviceDateTime(value));
        co_await std::move(writing);
    } else if (name == kLanguage) {
        auto writing = service->language(device, value);
        co_await std::move(writing);
    } else if (name == kDisplayBrightness) {
        auto writing = service->writeDisplayBrightness(device, percentValue(value));
        co_await std::move(writing);
    } else if (name == kScreensaverTime) {
        auto writing = service->writeScreensaverTimer(device, timerMinutes(screensaverTimerTable(), value));
        co_await std::move(writing);
    } else if (name == kScreensaverBrightness) {
        auto writing = service->writeScreensaverBrightness(device, percentValue(value));
        co_await std::move(writing);
    } else {
        auto writing = service->writeAutoPowerOffTimer(device, timerMinutes(autoPowerOffTimerTable(), value));
        co_await std::move(writing);
    }
}

// Reads one setting after the other, each finished before the next starts. If one throws, the
// values collected so far are lost and the caller gets the exception; an empty list gives an empty
// map without needing a service.
QCoro::Task<std::map<std::string, std::string>> readAll(ConnectionServiceHolder& holder, DeviceModel device,
                                                        std::vector<DeviceSetting> settings) {
    std::map<std::string, std::string> values;
    for (const auto& setting : settings) {
        auto reading = readOne(holder, device, setting.attribute);
        values[setting.attribute] = co_await std::move(reading);
    }
    co_return values;
}

// An instrument without a configuration has no settings to read, so this gives an empty map and
// the handlers count it as success.
QCoro::Task<std::map<std::string, std::string>> readAllOf(ConnectionServiceHolder& holder,
                                                          DeviceModel device) {
    auto reading = readAll(holder, device, findDeviceSettings(device.name()));
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<DeviceModel>> listDevices(ConnectionServiceHolder& holder) {
    const auto service = generalService(holder);
    auto listing = service->availableDevices();
    co_return co_await std::move(listing);
}

QCoro::Task<> resetOn(ConnectionServiceHolder& holder, DeviceModel device) {
    const auto service = generalService(holder);
    auto resetting = service->resetDeviceSettings(std::move(device));
    co_await std::move(resetting);
}

QCoro::Task<> deleteRecordsOn(ConnectionServiceHolder& holder, DeviceModel device) {
    const auto service = generalService(holder);
    auto deleting = service->deleteAllRecords(std::move(device));
    co_await std::move(deleting);
}

} // namespace

void showDeviceSettingsFailure() {
    Navigator* navigator = GlobalKeys::navigator();
    if (navigator != nullptr && navigator->topWidget() != nullptr) {
        showErrorSnackBar(navigator->topWidget(), localizationsOf(navigator).errorCheckDeviceConnection());
    }
}

// The labels work both ways: timerLabel shows them and timerMinutes finds the minutes by exact
// label, so a changed label has to change wherever it is offered as a choice.
const TimerTable& screensaverTimerTable() {
    static const TimerTable table{{0, "Off"}, {1, "1 Min"}, {3, "3 Min"}, {5, "5 Min"}};
    return table;
}

const TimerTable& autoPowerOffTimerTable() {
    static const TimerTable table{{0, "Off"}, {1, "1 Min"}, {5, "5 Min"}, {15, "15 Min"}};
    return table;
}

std::string timerLabel(const TimerTable& table, int minutes) {
    for (const auto& [entryMinutes, label] : table) {
        if (entryMinutes == minutes) {
            return label;
        }
    }
    return {};
}

// A label that the table does not hold gives 0, the same number as "Off", so the result alone does
// not tell the two apart.
int timerMinutes(const TimerTable& table, const std::string& label) {
    for (const auto& [minutes, entryLabel] : table) {
        if (entryLabel == label) {
            return minutes;
        }
    }
    return 0;
}

std::string percentText(int value) {
    return std::to_string(value) + " %";
}

// Drops each " %" and reads the rest: in "75 %" the 7 and the 5 are kept, the pair at index 2 is
// skipped by the extra ++i plus the loop's own step, and integerOf gets "75". A text such as "75%"
// keeps its sign and throws FormatException, as does " %" with nothing before it.
int percentValue(const std::string& text) {
    std::string digits;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, " %") == 0) {
            ++i;
            continue;
        }
        digits.push_back(text[i]);
    }
    return integerOf(digits);
}

DateTime parseDeviceDateTime(const std::string& text) {
    const auto halves = split(text, 'T');
    // Exactly one T and two separators in each half are required, so an extra piece fails as well
    // as a missing one. The pieces then go through integerOf: "08:30:05" becomes 8, 30 and 5,
    // while "08:30:05.0" throws because of the fraction. Whether a number is in range for its
    // field is not checked here.
    if (halves.size() != 2) {
        throw FormatException("Invalid date format");
    }
    const auto date = split(halves[0], '-');
    const auto time = split(halves[1], ':');
    if (date.size() != 3 || time.size() != 3) {
        throw FormatException("Invalid date format");
    }
    return DateTime(integerOf(date[0]), integerOf(date[1]), integerOf(date[2]), integerOf(time[0]),
                    integerOf(time[1]), integerOf(time[2]));
}

std::string deviceDateTimeText(const DateTime& value) {
    char text[32];
    // Zero padding gives the form that parseDeviceDateTime reads back. With a four digit year the
    // text has 19 characters, which fits the buffer with its ending null; snprintf would cut a
    // longer one.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", value.year(), value.month(),
                  value.day(), value.hour(), value.minute(), value.second());
    return text;
}

// The first configuration whose name occurs anywhere in the device name wins, so where one name
// contains another the order of deviceConfigurations decides.
std::vector<DeviceSetting> findDeviceSettings(const std::string& deviceName) {
    for (const auto& configuration : deviceConfigurations()) {
        if (deviceName.find(configuration.name) != std::string::npos) {
            return configuration.settings;
        }
    }
    logError("Error getting settings for device " + deviceName + ": Bad state: No element");
    return {};
}

QString deviceSettingLabel(const QObject* context, const std::string& name) {
    using namespace attribute;
    const auto& l10n = localizationsOf(context);
    if (name == kDecimalSeparator) {
        return l10n.decimalSeparator();
    }
    if (name == kDateFormat) {
        return l10n.dateFormatText();
    }
    if (name == kTimeFormat) {
        return l10n.timeFormatText();
    }
    if (name == kDateAndTime) {
        return l10n.dateAndTimeText();
    }
    if (name == kLanguage) {
        return l10n.languageText();
    }
    if (name == kDisplayBrightness) {
        return l10n.displayBrightness();
    }
    if (name == kScreensaverTime) {
        return l10n.screensaverTimer();
    }
    if (name == kScreensaverBrightness) {
        return l10n.screensaverBrightness();
    }
    if (name == kAutoPowerOffTimer) {
        return l10n.autoPowerOff();
    }
    return l10n.settings();
}

// The handlers are coroutines, and the state can change while one of them waits. What is needed
// after a wait, such as the chosen device, is therefore copied to a local first instead of being
// read from the state again.
DeviceSettingsController::DeviceSettingsController(ConnectionServiceHolder& holder, QObject* parent)
    : StateController<DeviceSettingsState>(DeviceSettingsState{}, parent), m_holder(holder) {
    on<DeviceSettingsRequested>([this](DeviceSettingsRequested) -> Handler {
        update([](DeviceSettingsState& s) { s.status = ProcessStatus::loading; });
        auto listing = awaitOutcome(listDevices(m_holder));
        const auto devices = co_await std::move(listing);
        // A failed listing and an empty one end alike: failure status, with the earlier values
        // left in place.
        if (!devices || devices->empty()) {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
            update([](DeviceSettingsState& s) { s.refresh = false; });
            co_return;
        }
        const DeviceModel first = devices->front();
        update([&](DeviceSettingsState& s) {
            s.devices = *devices;
            s.selectedDevice = first;
        });
        auto reading = awaitOutcome(readAllOf(m_holder, first));
        const auto values = co_await std::move(reading);
        if (values) {
            update([&](DeviceSettingsState& s) {
                s.values = *values;
                s.status = ProcessStatus::success;
                s.refresh = true;
            });
        } else {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
        }
        // refresh is true only between the success update, which sets it, and this one, which
        // clears it, so an observer sees a single pulse per completed read.
        update([](DeviceSettingsState& s) { s.refresh = false; });
    });

    on<DeviceSelected>([this](DeviceSelected event) -> Handler {
        const DeviceModel device = event.device;
        update([&](DeviceSettingsState& s) {
            s.selectedDevice = device;
            s.status = ProcessStatus::loading;
            s.refresh = false;
        });
        auto reading = awaitOutcome(readAllOf(m_holder, device));
        const auto values = co_await std::move(reading);
        if (values) {
            update([&](DeviceSettingsState& s) {
                s.values = *values;
                // Set again with the values, so that the two belong together even if the selection
                // was changed during the wait.
                s.selectedDevice = device;
                s.status = ProcessStatus::success;
                s.refresh = true;
            });
        } else {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
        }
        update([](DeviceSettingsState& s) { s.refresh = false; });
    });

    on<DeviceSettingUpdated>([this](DeviceSettingUpdated event) -> Handler {
        // Copied before the update below, since the old text is needed to undo it if the write
        // fails; none means that the row had no value yet.
        const auto before = state().values.find(event.attribute);
        const std::optional<std::string> previous =
            before == state().values.end() ? std::nullopt : std::optional(before->second);
        update([&](DeviceSettingsState& s) { s.values[event.attribute] = event.value; });
        auto writing = awaitOutcome(writeOne(m_holder, event.attribute, event.value, event.device));
        const auto written = co_await std::move(writing);
        if (!written) {
            logError("Error updating device setting: " + describe(written.failure()));
            // The row shows the instrument's value again, unless another choice has replaced it since;
            // the other rows stay as they are.
            update([&](DeviceSettingsState& s) {
                const auto shown = s.values.find(event.attribute);
                // Example: the row showed "50 %", "70 %" is being written and "80 %" is chosen
                // meanwhile. If the first write fails, the shown text is not "70 %", so "80 %"
                // stays; without the second choice it goes back to "50 %".
                if (shown == s.values.end() || shown->second != event.value) {
                    return;
                }
                if (previous) {
                    shown->second = *previous;
                } else {
                    s.values.erase(shown);
                }
            });
            showDeviceSettingsFailure();
        }
    });

    on<ResetDeviceSettingsRequested>([this](ResetDeviceSettingsRequested) -> Handler {
        update([](DeviceSettingsState& s) { s.status = ProcessStatus::loading; });
        const std::optional<DeviceModel> device = state().selectedDevice;
        if (!device) {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
            co_return;
        }
        auto resetting = awaitOutcome(resetOn(m_holder, *device));
        const auto reset = co_await std::move(resetting);
        if (!reset) {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
            co_return;
        }
        // The reset may have changed any setting, so all are read again before the status turns to
        // success; the values shown until then are the old ones.
        auto reading = awaitOutcome(readAllOf(m_holder, *device));
        const auto values = co_await std::move(reading);
        if (values) {
            update([&](DeviceSettingsState& s) {
                s.values = *values;
                s.status = ProcessStatus::success;
            });
        } else {
            update([](DeviceSettingsState& s) { s.status = ProcessStatus::failure; });
        }
    });

    on<DeleteDeviceStorageRequested>([this](DeleteDeviceStorageRequested) -> Handler {
        // This handler leaves the state alone: a failure is told by the message and the log only,
        // and a success publishes nothing.
        const std::optional<DeviceModel> device = state().selectedDevice;
        if (!device) {
            logDebug("Error deleting all records on device: Bad state: No device selected");
            showDeviceSettingsFailure();
            co_return;
        }
        auto deleting = awaitOutcome(deleteRecordsOn(m_holder, *device));
        const auto deleted = co_await std::move(deleting);
        if (!deleted) {
            logDebug("Error deleting all records on device: " + describe(deleted.failure()));
            showDeviceSettingsFailure();
        }
    });
}

// Exceptions from the service reach the awaiting caller here, as no awaitOutcome stands in
// between.
QCoro::Task<std::map<std::string, std::string>>
DeviceSettingsController::readAllSettings(DeviceModel device, std::vector<DeviceSetting> settings) {
    auto reading = readAll(m_holder, std::move(device), std::move(settings));
    co_return co_await std::move(reading);
}

QCoro::Task<std::string> DeviceSettingsController::readSetting(DeviceModel device, std::string name) {
    auto reading = readOne(m_holder, std::move(device), std::move(name));
    co_return co_await std::move(reading);
}

// Writes to the instrument only: the values in the state keep their old text, unlike with
// DeviceSettingUpdated.
QCoro::Task<> DeviceSettingsController::writeSetting(std::string name, std::string value,
                                                     DeviceModel device) {
    auto writing = writeOne(m_holder, std::move(name), std::move(value), std::move(device));
    co_await std::move(writing);
}

} // namespace hc
