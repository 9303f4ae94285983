#pragma once
// The device-settings dialog: a nested scope for the family controllers, the narrow-window notice at
// 600 and narrower, else the tabbed pages of the selected instrument's family, whose first tab is the
// general page with the instrument drop-down, the general settings' editors and the firmware, storage
// and reset rows. Also the display maps of the flow meter's instrument-side keys and the framed look of
// the settings inputs.
#include <QFrame>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/device_settings/device_settings_controller.h"
#include "app/drivers/value_maps.h"

class QComboBox;
class QPushButton;
class QTabBar;
class QVBoxLayout;

namespace hc {

class AppScope;
class ConnectionServiceHolder;

// How the general page opens the application's updates page, which lives in a layer above; the root
// component provides it.
struct UpdatesPageOpener {
    std::function<void(const QObject* context)> open;
};

// The families that have pages of their own; `other` shows the general page alone.
enum class SettingsFamily { flowMeter, forceGauge, thermometer, moistureMeter, cableTester, other };

enum class DeviceSettingsPageKind {
    general,
    flowMeterPipe,
    flowMeterFluid,
    flowMeterTemperature,
    flowHeatUnits,
    flowMeterAlarm,
    forceGaugeMeasuringOptions,
    forceGaugeUnits,
    forceGaugeAlarm,
    thermometerChannels,
    thermometerAlarms,
    moistureMeasuringOptions,
    moistureMaterial,
    cable,
};

// The family of the selected instrument (by its name); `other` with none selected.
SettingsFamily settingsFamilyOf(const DeviceSettingsState& state);
// The family's pages in tab order, and their tab labels.
std::vector<DeviceSettingsPageKind> choosePageList(const DeviceSettingsState& state);
QStringList deviceSettingsTabLabels(const QObject* context, SettingsFamily family);
// True for the pages this build has; the tab bar leaves the others out.
bool deviceSettingsPageBuilt(DeviceSettingsPageKind kind);

// Instrument-side key -> catalog text; keys without a message map to themselves.
std::map<std::string, QString> fluidDisplayNames(const QObject* context);
std::map<std::string, QString> pipeMaterialDisplayNames(const QObject* context);
std::map<std::string, QString> linerDisplayNames(const QObject* context);
std::map<AlarmMeasurand, QString> alarmMeasurandDisplayNames(const QObject* context);
std::map<std::string, QString> alarmModeDisplayNames(const QObject* context);

// The framed look of the device-settings inputs as a style sheet for the given selector: a thin border in
// the outline colour, corner radius 2.5, the input fill.
QString settingsInputDecoration(const QWidget* context, const QString& selector);

// The label an option is shown with: "Off", "Comma [,]" and "Dot [.]" through the catalog, others as is.
QString deviceSettingOptionLabel(const QObject* context, const std::string& option);

// The dialog's content, opened by the side menu; the family controllers live in its scope.
class DeviceSettingsScope : public QFrame {
    Q_OBJECT
public:
    explicit DeviceSettingsScope(ConnectionServiceHolder& holder, QWidget* parent = nullptr);
    AppScope& scope() const { return *m_scope; }

private:
    AppScope* m_scope;
};

// A titled panel with the family's tabs; asks for the instruments and their settings when created and
// starts the family loads on each state with the refresh flag.
class DeviceSettingsPages : public QFrame {
    Q_OBJECT
public:
    explicit DeviceSettingsPages(QWidget* parent = nullptr);

    int selectedPage() const { return m_selectedPage; }
    QTabBar* tabBar() const { return m_tabs; }
    QWidget* page() const { return m_page; }

private:
    void rebuild();
    void selectPage(int index);
    void loadFamily(SettingsFamily family, const DeviceModel& device);

    QTabBar* m_tabs;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_page = nullptr;
    int m_selectedPage = 0;
    std::vector<DeviceSettingsPageKind> m_pages;
};

// The general page, rebuilt on every change of the settings state.
class DeviceSettingEditor;

// Built once per instrument and status; a choice or a value the instrument gives is set on the rows in
// place, so the list keeps its scroll and the keyboard its row.
class GeneralDeviceSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralDeviceSettingsPage(QWidget* parent = nullptr);

private:
    // What decides which widgets the page has.
    struct Shape {
        std::vector<DeviceModel> devices;
        std::optional<DeviceModel> selected;
        ProcessStatus status = ProcessStatus::loading;
        bool storageAction = false;
        bool resetAction = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeOf() const;
    void follow();
    void rebuild();
    QWidget* m_content = nullptr;
    std::optional<Shape> m_shape;
    std::vector<QPointer<DeviceSettingEditor>> m_editors;
};

// One configured setting: its label (two fifths) and its editor (three fifths), which follows the status.
class DeviceSettingEditor : public QWidget {
    Q_OBJECT
public:
    DeviceSettingEditor(std::string attribute, std::vector<std::string> options, DeviceModel device,
                        QWidget* parent = nullptr);

    const std::string& attribute() const { return m_attribute; }
    // Shows the value the state holds now.
    void refresh();
    // The option drop-down, or none.
    QComboBox* dropdown() const { return m_dropdown; }
    // The date-time button, or none.
    QPushButton* dateTimeButton() const { return m_dateTimeButton; }

private:
    QCoro::Task<> pickDateTime();
    // The state's value of the setting ("" for none).
    std::string shownValue() const;

    std::string m_attribute;
    std::vector<std::string> m_options;
    DeviceModel m_device;
    QComboBox* m_dropdown = nullptr;
    QPushButton* m_dateTimeButton = nullptr;
};

} // namespace hc
