#pragma once
// The data-logger settings of the force gauges: the start and stop condition with their date-time or
// limit, and the sampling rate. The rate is written as soon as it is chosen; the conditions are written
// by the save button, which then closes the dialog. A gauge takes no duration condition (one written
// becomes manual), so none is offered; one the gauge reports shows as not supported and keeps the save
// from writing until another mode is chosen.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/records/data_logger_sampling_controller.h"
#include "app/ui/navigation.h"

class QVBoxLayout;

namespace hc {

class AppLocalizations;
class NumberField;

// A rate the force gauges log at and the instrument's own code for it.
struct SamplingRateCode {
    int rate = 0;
    int code = 0;
    bool operator==(const SamplingRateCode&) const = default;
};

// The rates in code order for the firmware: firmware later than 1.9.9 numbers them 0 to 10, 1.9.9 and
// earlier 1, 2, 4 to 9 and 16 to 18. A text that is no Major.Minor.Patch version fails with the
// version's FormatException.
std::vector<SamplingRateCode> samplingRateTable(const std::string& firmware);

class DataLoggerSamplingDialog : public QWidget {
    Q_OBJECT
public:
    // Takes the controller, which the opener has sent its first event; closes it when the dialog goes.
    explicit DataLoggerSamplingDialog(std::unique_ptr<DataLoggerSamplingController> controller,
                                      QWidget* parent = nullptr);
    ~DataLoggerSamplingDialog() override;

    DataLoggerSamplingController& controller() const { return *m_controller; }

    static RouteResult open(const QObject* context, ConnectionServiceHolder& holder,
                            const DeviceModel& device);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* rows(const AppLocalizations& l10n);
    // The condition's details: the date-time button, the limit field with the unit, the not-supported
    // text of a duration, or nothing; its field, when it has one, goes to `form`.
    QWidget* details(DataLoggerCondition which, const AppLocalizations& l10n, QPointer<NumberField>& form);
    QWidget* rateRow(const AppLocalizations& l10n);
    void save();

    std::unique_ptr<DataLoggerSamplingController> m_controller;
    QVBoxLayout* m_layout;
    QPointer<NumberField> m_startForm;
    QPointer<NumberField> m_stopForm;
    // The state the shown rows were built from, less the texts typed into them.
    std::optional<DataLoggerSamplingState> m_shown;
    bool m_built = false;
    bool m_saving = false;
};

} // namespace hc
