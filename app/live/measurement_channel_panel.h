#pragma once
// The new-recording dialog: title, reading interval with its unit, the (hidden) customer and the
// instrument to poll, chosen among the connected ones that support live measurement. Start closes it with
// the new LiveMeasurementModel as its result; Cancel and the close icon close it without one.
#include <QFrame>
#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/records/live_measurement_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

Q_DECLARE_METATYPE(hc::LiveMeasurementModel)

namespace hc {

class CustomerDropdown;
class ExpansionTile;
class SvgIconButton;

// What is wrong with an interval text in a unit: nothing, missing (empty), or invalid (0, too large to
// read, or a period longer than the polling timer can run: more than 2147483647 ms).
enum class IntervalProblem { none, missing, invalid };
IntervalProblem intervalProblem(const QString& text, const std::string& timeUnit);

// The models listed without live measurement do not support it; every other model does.
bool supportsLiveMeasurement(const DeviceModel& device);

class MeasurementChannelPanel : public QFrame {
    Q_OBJECT
public:
    explicit MeasurementChannelPanel(QWidget* parent = nullptr);

    // Shown only while no instrument is connected.
    QLabel* noDevicesLabel() const { return m_noDevices; }
    QWidget* form() const { return m_form; }
    QLineEdit* titleField() const { return m_title; }
    QLabel* titleMessage() const { return m_titleMessage; }
    QLineEdit* intervalField() const { return m_interval; }
    QLabel* intervalMessage() const { return m_intervalMessage; }
    QComboBox* unitChooser() const { return m_unit; }
    CustomerDropdown* customerSelector() const { return m_customer; }
    // The chosen instrument's tile and its clear button; none while nothing is chosen.
    ExpansionTile* chosenTile() const { return m_chosenTile; }
    SvgIconButton* clearChoiceButton() const { return m_clearChoice; }
    const std::optional<DeviceModel>& chosenDevice() const { return m_chosen; }
    ExpansionTile* deviceListTile() const { return m_listTile; }
    QLabel* deviceListTitle() const { return m_listTitle; }
    // One row per instrument on offer, in the device state's order.
    std::vector<QWidget*> deviceEntries() const { return m_entries; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* startButton() const { return m_start; }

    void choose(const DeviceModel& device);
    void clearChoice();
    // Checks the form and, when it holds, closes the dialog with the new recording.
    void start();

private:
    void showDevices();
    void checkInterval();
    void applyTexts();

    std::string m_timeUnit = "s";
    std::optional<CustomerEntry> m_customerEntry;
    std::optional<DeviceModel> m_chosen;
    // The instruments the list was built for: a change of the device state that leaves them as they are
    // (a search, its progress) keeps the list, its scroll, the open tiles and the focus.
    std::optional<std::vector<DeviceModel>> m_shownDevices;
    QLabel* m_heading;
    QLabel* m_noDevices;
    QWidget* m_form;
    QLineEdit* m_title;
    QLabel* m_titleMessage;
    QLineEdit* m_interval;
    QLabel* m_intervalMessage;
    QComboBox* m_unit;
    CustomerDropdown* m_customer;
    QWidget* m_devicesArea;
    ExpansionTile* m_chosenTile = nullptr;
    SvgIconButton* m_clearChoice = nullptr;
    ExpansionTile* m_listTile = nullptr;
    QLabel* m_listTitle = nullptr;
    std::vector<QWidget*> m_entries;
    QPushButton* m_cancel;
    QPushButton* m_start;
};

// The narrow form of the new-recording dialog: only the not-yet-available message, 450 wide.
class NewMeasurementNarrowPanel : public QFrame {
    Q_OBJECT
public:
    explicit NewMeasurementNarrowPanel(QWidget* parent = nullptr);
};

class LiveMeasurementController;

// Opens the new-recording dialog over the screen. When it has closed, in whatever way, `closed` runs, then
// the controller's prompt is cleared and a recording the dialog returned is added.
void openNewMeasurementDialog(QWidget* from, LiveMeasurementController& controller, bool barrierDismissible,
                              std::function<void()> closed);

// The new-recording dialog: the panel above 600 of window width, else the narrow panel.
class NewMeasurementDialog : public QWidget {
    Q_OBJECT
public:
    explicit NewMeasurementDialog(QWidget* parent = nullptr);
    // None while the window is too narrow.
    MeasurementChannelPanel* panel() const;
};

} // namespace hc
