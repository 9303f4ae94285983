#pragma once
// The data-logger settings of the flow meters and thermometers: start and stop mode with their time or
// duration, the sampling interval, and the start or stop button by the logger's status. Every control
// sends its event to the dialog's controller, which writes the change to the instrument at once; a
// change the instrument refuses shows the connection message and leaves what the instrument holds.
#include <QWidget>
#include <memory>

#include "app/records/data_logger_conditions_controller.h"
#include "app/ui/navigation.h"

class QVBoxLayout;

class QComboBox;

namespace hc {

class NumberField;

class AppLocalizations;

class DataLoggerConditionsDialog : public QWidget {
    Q_OBJECT
public:
    // Takes the controller, which the opener has sent its first event; closes it when the dialog goes.
    explicit DataLoggerConditionsDialog(std::unique_ptr<DataLoggerConditionsController> controller,
                                        QWidget* parent = nullptr);
    ~DataLoggerConditionsDialog() override;

    DataLoggerConditionsController& controller() const { return *m_controller; }

    // Creates the controller on the holder, asks it for the device's settings and shows the dialog over
    // the context's page.
    static RouteResult open(const QObject* context, ConnectionServiceHolder& holder,
                            const DeviceModel& device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* rows(const AppLocalizations& l10n);
    // The start or stop details by the mode: the date-time button, the duration row or nothing.
    QWidget* details(DataLoggerMode mode, DataLoggerCondition condition, const AppLocalizations& l10n);
    // A field on the interval's text model with its unit drop-down; kind `interval` or `duration`.
    QWidget* numberRow(InputField kind, const AppLocalizations& l10n);
    QWidget* buttons(const AppLocalizations& l10n);
    // Sets the interval fields and units from the state; the rows stay, and so does the keyboard.
    void showIntervals();

    struct NumberRow {
        bool sampling;
        NumberField* field;
        QComboBox* units;
    };

    std::unique_ptr<DataLoggerConditionsController> m_controller;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    bool m_built = false;
    // The state the rows were last built from, without what is set on them in place.
    DataLoggerConditionsState m_shown;
    std::vector<NumberRow> m_numberRows;
};

} // namespace hc
