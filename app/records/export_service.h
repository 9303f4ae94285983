#pragma once
// What an export is asked to write (`ExportRequest`), the requesting screen's context, and the export
// service the records and live-measurement controllers hand requests to: it writes each chosen format
// in turn, the CSV file here and the PDF report through its own exporter.
#include <QCoro/QCoroTask>
#include <QMetaType>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
#include "app/drivers/date_time.h"
#include "app/records/channel_model.h"
#include "app/records/export_file.h"

namespace hc {

class PreferenceStore;

HC_ENUM(PdfContent, chart, statistics, table)

// One export of a record or a live recording, as the export dialog fills it.
struct ExportRequest {
    std::vector<ExportFormat> formats;
    std::vector<ChannelModel> channels;
    std::string name;
    std::string description;
    std::vector<PdfContent> pdfContents;
    std::string deviceTitle;
    std::string serialNumber;
    // The chosen path without extension.
    std::string targetPath;
    // One per channel: the channel type's display name, " [", the unit, "]".
    std::vector<std::string> columnTitles;

    auto fields() const {
        return tieFields(*this, formats, channels, name, description, pdfContents, deviceTitle, serialNumber,
                         targetPath, columnTitles);
    }
    bool operator==(const ExportRequest&) const = default;

    ExportRequest withTargetPath(std::string path) const {
        ExportRequest copy = *this;
        copy.targetPath = std::move(path);
        return copy;
    }
};

// The texts of the requesting screen's language that the exports write. The screens fill it from their
// message catalog; this layer cannot reach the catalogs.
struct ExportCatalog {
    std::string serialNumberLabel = "Serial number";
    std::string nameLabel = "Name";
    std::string exportDateLabel = "Date";
    std::string startLabel = "Start";
    std::string endLabel = "End";
    std::string numberColumn = "No.";
    std::string dateColumn = "Date";
    std::string timeColumn = "Time";
    // A channel's quantity name in this language, followed by " " and its name when it has one.
    std::function<std::string(const ChannelDescriptor&)> channelName;
};

// The requesting screen as the exporters see it: its catalog, its locale and whether it is still shown.
struct ExportContext {
    ExportCatalog catalog;
    // The screen's locale as AppLocale writes it ("de", "zh_Hans"); the PDF report takes its texts from
    // the catalog and report file of its language.
    std::string localeName;
    std::function<bool()> isShown = [] { return true; };
};

// The display name of a channel in the context's language (empty when the catalog has none).
std::string channelTypeDisplayName(const ChannelDescriptor& descriptor, const ExportContext& context);

// The semicolon-separated text of a record or recording. The first channel leads: it gives the rows and
// each row's index, date and time.
class CsvExporter {
public:
    // `clock` gives the export date written in the header.
    explicit CsvExporter(std::function<DateTime()> clock = [] { return DateTime::now(); })
        : m_clock(std::move(clock)) {}

    // Writes the file at the request's path followed by ".csv". The rows are formatted and the file
    // written on a worker thread, so a recording of millions of points leaves the window answering.
    QCoro::Task<> exportCsv(ExportContext context, ExportRequest request) const;
    // The whole file text.
    std::string csvText(const ExportRequest& request, const ExportContext& context) const;
    // Six lines, each ending in a line feed. Fails when there is no first point to date the record by.
    std::string csvHeaderBlock(const ExportRequest& request, const ExportContext& context) const;

private:
    std::function<DateTime()> m_clock;
};

// The column line, one line per point of the first channel and the closing line " ; ", each ending in a
// line feed.
std::string csvTable(const std::vector<ChannelModel>& channels, const ExportContext& context);
// The column line without its line feed.
std::string csvColumnLine(const std::vector<ChannelModel>& channels, const ExportContext& context);
// The data lines without line feeds. A channel shorter than the first (a data logger sampling its
// channels at different rates) reads as a missing value at the positions it lacks.
std::vector<std::string> csvRows(const std::vector<ChannelModel>& channels);

struct PdfReportData;

// Gathers a report's data on the UI thread. The chart, the catalogs and the user's profile live in the
// layers above, so the application registers the source with the export service.
class PdfReportDataSource {
public:
    virtual ~PdfReportDataSource() = default;
    // `request.targetPath` already ends in ".pdf"; `preferences` serves the reads made while signed out.
    virtual QCoro::Task<PdfReportData> buildPdfReportData(ExportContext context, ExportRequest request,
                                                          PreferenceStore& preferences) = 0;
};

// The PDF report's writer: the data from the registered source, the pages laid out on a worker thread of
// the export's own. Like the CSV file, the report is written even when the requesting screen has closed
// meanwhile, since the export then still reports success. Without a source a PDF request fails.
class PdfExporter {
public:
    explicit PdfExporter(PreferenceStore& preferences, std::shared_ptr<PdfReportDataSource> source = {})
        : m_preferences(&preferences), m_source(std::move(source)) {}

    void setReportDataSource(std::shared_ptr<PdfReportDataSource> source) { m_source = std::move(source); }

    // Writes the report at the request's path followed by ".pdf".
    QCoro::Task<> exportPdf(ExportContext context, ExportRequest request) const;

private:
    PreferenceStore* m_preferences;
    std::shared_ptr<PdfReportDataSource> m_source;
};

class ExportService {
public:
    ExportService(PreferenceStore& preferences, CsvExporter csv, PdfExporter pdf)
        : m_preferences(&preferences), m_csv(std::move(csv)), m_pdf(std::move(pdf)) {}
    virtual ~ExportService() = default;

    // Writes each format of the request in list order, the next only once the previous file is written;
    // fails with the first exporter's failure (files written before it stay). The files are written even
    // when the requesting screen has closed meanwhile.
    virtual QCoro::Task<> runExport(ExportRequest request, ExportContext context);

    // Registered once by the application (before the first PDF export).
    void setPdfReportDataSource(std::shared_ptr<PdfReportDataSource> source);

protected:
    // For stand-ins that replace runExport.
    ExportService() = default;

private:
    [[maybe_unused]] PreferenceStore* m_preferences = nullptr;
    std::optional<CsvExporter> m_csv;
    std::optional<PdfExporter> m_pdf;
};

// The file name the save dialog proposes: name, " - ", d.M.yyyy, "_", H.m.s of `now` (no leading zeros,
// no extension).
std::string defaultExportFileName(const std::string& name, const DateTime& now = DateTime::now());

} // namespace hc

// An export dialog ends its route with the request it built.
Q_DECLARE_METATYPE(hc::ExportRequest)
