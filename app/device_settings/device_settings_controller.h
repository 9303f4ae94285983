#pragma once
// The general on-device settings of the connected instruments: which ones a model offers (the device
// configurations loaded at start), how each is read and written through the serial connection service,
// and the app-wide controller that holds the instruments, the selected one and its shown values.
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/drivers/date_time.h"
#include "app/protocol/device_model.h"
#include "app/protocol/startup_assets.h"

class QObject;

namespace hc {

class ConnectionServiceHolder;

// The attribute names of the configurations, compared literally.
namespace attribute {
inline constexpr const char* kDecimalSeparator = "Decimal Separator";
inline constexpr const char* kDateFormat = "Date Format";
inline constexpr const char* kTimeFormat = "Time Format";
inline constexpr const char* kDateAndTime = "Set Date and Time";
inline constexpr const char* kLanguage = "Language";
inline constexpr const char* kDisplayBrightness = "Display Brightness";
inline constexpr const char* kScreensaverTime = "Screensaver Time";
inline constexpr const char* kScreensaverBrightness = "Screensaver Brightness";
inline constexpr const char* kAutoPowerOffTimer = "Auto Power Off Timer";
inline constexpr const char* kResetDeviceSettings = "Reset Device Settings";
inline constexpr const char* kDeleteDeviceStorage = "Delete Device Storage";
} // namespace attribute

// Minutes and the labels the timers are shown with, in table order.
using TimerTable = std::vector<std::pair<int, std::string>>;
const TimerTable& screensaverTimerTable();
const TimerTable& autoPowerOffTimerTable();
// The label of the minutes; "" for minutes not in the table.
std::string timerLabel(const TimerTable& table, int minutes);
// The minutes of the first entry with that label; 0 when none has it.
int timerMinutes(const TimerTable& table, const std::string& label);

// 50 is shown as "50 %"; reading removes every " %" and fails with a FormatException on anything but
// an integer then ("70%" fails).
std::string percentText(int value);
int percentValue(const std::string& text);

// "yyyy-MM-ddTHH:mm:ss" as a local date-time; a text of another shape fails with "Invalid date format",
// a part that is no integer with a FormatException.
DateTime parseDeviceDateTime(const std::string& text);
// The date-time as "yyyy-MM-ddTHH:mm:ss".
std::string deviceDateTimeText(const DateTime& value);

// The settings of the first configuration (file order) whose name the instrument's name contains; an
// empty list, with an error log line, when none does.
std::vector<DeviceSetting> findDeviceSettings(const std::string& deviceName);

// A device-settings change that failed would otherwise look done: the snack bar asking to check the
// connection, over the top page.
void showDeviceSettingsFailure();

// The catalog label of an attribute; the general one for attributes without a label of their own.
QString deviceSettingLabel(const QObject* context, const std::string& attribute);

struct DeviceSettingsState {
    std::vector<DeviceModel> devices;
    std::optional<DeviceModel> selectedDevice;
    std::map<std::string, std::string> values;
    ProcessStatus status = ProcessStatus::loading;
    bool refresh = false;

    auto fields() const { return tieFields(*this, devices, selectedDevice, values, status, refresh); }
    bool operator==(const DeviceSettingsState&) const = default;
};

// The screen context is carried but not used.
struct DeviceSettingsRequested {
    const QObject* context = nullptr;
};
struct DeviceSelected {
    DeviceModel device;
};
struct DeviceSettingUpdated {
    DeviceModel device;
    std::string attribute;
    std::string value;
};
struct ResetDeviceSettingsRequested {};
struct DeleteDeviceStorageRequested {};

class DeviceSettingsController : public StateController<DeviceSettingsState> {
public:
    explicit DeviceSettingsController(ConnectionServiceHolder& holder, QObject* parent = nullptr);

    // Attribute -> shown value for each setting in list order, one read after the other; the first
    // failing read fails the whole call.
    QCoro::Task<std::map<std::string, std::string>> readAllSettings(DeviceModel device,
                                                                    std::vector<DeviceSetting> settings);
    QCoro::Task<std::string> readSetting(DeviceModel device, std::string attribute);
    // Fails with "Unknown attribute: <attribute>" for an attribute that cannot be written.
    QCoro::Task<> writeSetting(std::string attribute, std::string value, DeviceModel device);

private:
    ConnectionServiceHolder& m_holder;
};

} // namespace hc
