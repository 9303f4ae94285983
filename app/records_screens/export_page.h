#pragma once
// The export page both export buttons open as a modal dialog: its narrow form (the narrow-layout text)
// and its form `ExportDialog`, which closes with an `ExportRequest` or with nothing. Also the records
// screen's export button (`RecordsExportAction`) and the records screen's narrow form.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app/drivers/date_time.h"
#include "app/live/measurement_export.h"
#include "app/records/export_service.h"
#include "app/records/record_model.h"
#include "app/ui/navigation.h"


class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace hc {

class RecordsController;
struct RecordsState;

// What the export page shows of the item it exports (a record or a live recording).
using ExportPageInput = MeasurementExportInput;

// The channels of a record that hold at least one data point, in record order.
std::vector<ChannelModel> channelsWithData(const std::vector<ChannelModel>& channels);
// A record's export page input; none when no channel holds data.
std::optional<ExportPageInput> exportPageInputOfRecord(const RecordModel& record, const QObject* context);

// Makes the measurement screen's export button open the export page.
void registerMeasurementExportPage();

class ExportDialog : public QFrame {
    Q_OBJECT
public:
    explicit ExportDialog(ExportPageInput input, QWidget* parent = nullptr);

    bool exportEnabled() const;
    // Opens the save dialog of the file-selector plug-in and keeps the chosen path; a cancel keeps the
    // earlier one.
    QCoro::Task<> chooseSaveLocation();

    const std::string& targetPath() const { return m_targetPath; }
    const std::vector<ExportFormat>& formats() const { return m_formats; }
    const std::vector<PdfContent>& pdfContents() const { return m_pdfContents; }
    std::vector<ChannelModel> selectedChannels() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_description; }
    QLabel* nameError() const { return m_nameError; }
    QToolButton* locationRow() const { return m_location; }
    QCheckBox* allChannelsBox() const { return m_allChannels; }
    const std::vector<QCheckBox*>& channelBoxes() const { return m_channelBoxes; }
    QCheckBox* formatBox(ExportFormat format) const;
    QCheckBox* sectionBox(PdfContent content) const;
    QWidget* sectionsArea() const { return m_sections; }
    QPushButton* exportButton() const { return m_export; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }

    // The request the form holds now (the export button's result).
    ExportRequest request() const;

private:
    void updateWidgets();
    void toggleChannel(std::size_t position);
    void toggleAllChannels();
    void pressExport();
    QWidget* buildChannels();
    QWidget* buildFormats();

    ExportPageInput m_input;
    std::string m_targetPath;
    std::vector<ExportFormat> m_formats;
    std::vector<PdfContent> m_pdfContents;
    // Positions in the input's channels, in ticking order.
    std::vector<std::size_t> m_selected;
    bool m_nameChecked = false;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLabel* m_nameError = nullptr;
    QToolButton* m_location = nullptr;
    QCheckBox* m_allChannels = nullptr;
    std::vector<QCheckBox*> m_channelBoxes;
    QCheckBox* m_pdf = nullptr;
    QCheckBox* m_csv = nullptr;
    std::vector<std::pair<PdfContent, QCheckBox*>> m_sectionBoxes;
    QWidget* m_sections = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_close = nullptr;
};

// The narrow form: only the narrow-layout text, centred in a 450-wide area.
class ExportNarrowView : public QFrame {
    Q_OBJECT
public:
    explicit ExportNarrowView(QWidget* parent = nullptr);
};

// Shows the form when the window is wider than 600, else the narrow form.
class ExportPage : public QWidget {
    Q_OBJECT
public:
    explicit ExportPage(ExportPageInput input, QWidget* parent = nullptr);

    // The form; none while the narrow form is shown.
    ExportDialog* dialog() const;

    // Shows the page as a modal dialog; the result holds an ExportRequest, or nothing.
    static RouteResult open(const QObject* context, ExportPageInput input);
};

// The export button over a list of records: enabled for exactly one selected record while no export
// runs; a returned request goes to the records controller.
class RecordsExportAction : public QPushButton {
    Q_OBJECT
public:
    RecordsExportAction(const RecordsState& state, std::vector<RecordModel> records,
                        RecordsController& controller, QWidget* parent = nullptr);

    // Follows the list and the export's status in place.
    void setState(const RecordsState& state, const std::vector<RecordModel>& records);

private:
    void pressed();

    std::optional<RecordModel> m_selected;
    RecordsController& m_controller;
    QWidget* m_busy = nullptr;
    // What the look was drawn for: enabled, exporting.
    std::optional<std::pair<bool, bool>> m_look;
};

// Runs the export of a record: the no-data dialog when no channel holds data, else the export page,
// whose request goes to the records controller.
void exportRecordThroughPage(QWidget* screen, const RecordModel& record, RecordsController& controller);

// The records screen's narrow form: the narrow-layout text, centred.
class RecordsNarrowView : public QWidget {
    Q_OBJECT
public:
    explicit RecordsNarrowView(QWidget* parent = nullptr);
};

} // namespace hc
