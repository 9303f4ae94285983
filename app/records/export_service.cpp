/*
 * Writes record and recording exports as CSV or PDF files. runExport takes the requested formats
 * one after another and awaits each exporter; both exporters gather what depends on the screen
 * first, then leave the slow work and the file writing to worker threads. The first channel leads
 * the CSV: it fixes the number of rows and their index, date and time, and the other channels are
 * matched to it by position, not by time. The same row code serves the file, csvText and csvRows,
 * so their data lines agree.
 */
#include "app/records/export_service.h"

#include <algorithm>
#include <charconv>

#include "app/base/errors.h"
#include "app/protocol/value_texts.h"
#include "app/records/export_texts.h"
#include "app/records/pdf_report_data.h"
#include "app/records/pdf_report_layout.h"
#include "app/records/worker_thread.h"

namespace hc {
namespace {

// The result refers into the caller's channels and is valid only while they live. Throwing here
// keeps front() and back() in the header block from running on an empty list.
const std::vector<RecordDataPoint>& leadingPoints(const std::vector<ChannelModel>& channels) {
    if (channels.empty() || channels.front().points().empty()) {
        throw AppException("No data points to export");
    }
    return channels.front().points();
}

// Fills from the right, since value % 10 is the last digit: 7 at width 2 gives "07". Exactly
// `width` characters are written, without a terminator; higher digits would be lost, so appendLead
// checks the ranges first.
char* writeDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

bool within(int value, int last) {
    return value >= 0 && value <= last;
}

// Index, date and time of a row: the same text as formatExportDate and formatExportTime give, written
// without a string per field (a recording has millions of rows).
void appendLead(std::string& out, const RecordDataPoint& lead) {
    const DateTime& t = lead.dateTime;
    // The fast path writes fixed widths, so a negative value or one with too many digits, such as
    // the year 12024, takes the string path instead.
    if (!within(t.year(), 9999) || !within(t.month(), 99) || !within(t.day(), 99) || !within(t.hour(), 99) ||
        !within(t.minute(), 99) || !within(t.second(), 99) || !within(t.millisecond(), 999) ||
        !within(t.microsecond(), 999)) {
        out += std::to_string(lead.index) + "; " + formatExportDate(t) + "; " +
               formatExportTime(t, lead.highAccuracyTime);
        return;
    }
    // At most 24 characters of index, 2 of separator, 10 of date, 2 of separator and 15 of time
    // make 53, so the longest lead fits.
    char buffer[64];
    char* at = std::to_chars(buffer, buffer + 24, lead.index).ptr;
    *at++ = ';';
    *at++ = ' ';
    at = writeDigits(at, t.day(), 2);
    *at++ = '.';
    at = writeDigits(at, t.month(), 2);
    *at++ = '.';
    at = writeDigits(at, t.year(), 4);
    *at++ = ';';
    *at++ = ' ';
    at = writeDigits(at, t.hour(), 2);
    *at++ = ':';
    at = writeDigits(at, t.minute(), 2);
    *at++ = ':';
    at = writeDigits(at, t.second(), 2);
    if (lead.highAccuracyTime) {
        *at++ = '.';
        at = writeDigits(at, t.millisecond(), 3);
        at = writeDigits(at, t.microsecond(), 3);
    }
    out.append(buffer, at);
}

void appendRow(std::string& out, const std::vector<ChannelModel>& channels, std::size_t position) {
    // Needs at least one channel and a position inside the first one; both calling loops count the
    // first channel's points.
    appendLead(out, channels.front().points()[position]);
    for (const ChannelModel& channel : channels) {
        const auto& points = channel.points();
        // The size check must come first, as a shorter channel has no point here. A gap and a
        // point with an error both give ";-", without the space that precedes a value.
        if (position < points.size() && points[position].error == SampleError::ok) {
            out += "; ";
            out += formatFixed(points[position].value, 6);
        } else {
            out += ";-";
        }
    }
}

// The data lines and the closing line, each ending in a line feed.
void appendRows(std::string& text, const std::vector<ChannelModel>& channels) {
    const std::size_t count = channels.empty() ? 0 : channels.front().points().size();
    // About 40 characters a row and 15 a further value: one allocation for a record of millions of points.
    text.reserve(text.size() + count * (40 + 15 * channels.size()) + 8);
    for (std::size_t i = 0; i < count; ++i) {
        appendRow(text, channels, i);
        text += '\n';
    }
    // Written after zero rows as well, so an empty table still has its closing line.
    text += " ; \n";
}

} // namespace

std::string channelTypeDisplayName(const ChannelDescriptor& descriptor, const ExportContext& context) {
    // Calling a std::function without a target throws, so an unset callback is tested first.
    return context.catalog.channelName ? context.catalog.channelName(descriptor) : std::string();
}

std::string CsvExporter::csvHeaderBlock(const ExportRequest& request, const ExportContext& context) const {
    // Fetched first, so a request without points fails before any text is built.
    const auto& points = leadingPoints(request.channels);
    const ExportCatalog& catalog = context.catalog;
    std::string title = request.deviceTitle;
    // A line feed in the title would add a line to the header block.
    std::replace(title.begin(), title.end(), '\n', ' ');
    return title + "\n" + catalog.serialNumberLabel + "; " + request.serialNumber + "\n" + catalog.nameLabel +
           "; " + request.name + "\n" + catalog.exportDateLabel + "; " + formatExportDateTime(m_clock()) +
           "\n" + catalog.startLabel + "; " + formatExportDateTime(points.front().dateTime) + "\n" +
           catalog.endLabel + "; " + formatExportDateTime(points.back().dateTime) + "\n";
}

std::string CsvExporter::csvText(const ExportRequest& request, const ExportContext& context) const {
    // exportCsv assembles the same sequence in parts, so a change to these separators must be made
    // there too.
    return csvHeaderBlock(request, context) + "\n\n" + csvTable(request.channels, context) + "\n\n\n";
}

QCoro::Task<> CsvExporter::exportCsv(ExportContext context, ExportRequest request) const {
    const ExportRequest target = request.withTargetPath(request.targetPath + ".csv");
    // The catalog and the clock answer here; the rows, nearly all of the work, are written on a worker.
    std::string head =
        csvHeaderBlock(target, context) + "\n\n" + csvColumnLine(target.channels, context) + "\n";
    // The lambda owns its text, channels and path, so the worker never refers to the coroutine's
    // locals. Without `mutable` the captured text would be const and could not be extended.
    auto writing = runOnWorkerThread([text = std::move(head), channels = channelsForWorker(target.channels),
                                      path = target.targetPath]() mutable {
        appendRows(text, channels);
        text += "\n\n\n";
        ExportFile file;
        // Already UTF-8: handed over as bytes without a copy of a text of millions of lines.
        file.content = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
        file.format = ExportFormat::csv;
        file.targetPath = path;
        // The byte array refers to the text's own buffer, so the text may be released only after
        // this call returns.
        saveExportFile(file);
        // The text of millions of rows is handed back to the system here, not on the UI thread.
        std::string().swap(text);
    });
    co_await std::move(writing);
}

std::string csvColumnLine(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    const ExportCatalog& catalog = context.catalog;
    std::string line = catalog.numberColumn + "; " + catalog.dateColumn + "; " + catalog.timeColumn;
    for (const ChannelModel& channel : channels) {
        // A channel named "Voltage" with the unit "V" adds "; Voltage [V]".
        line += "; " + channelTypeDisplayName(channel.channelType, context) + " [" + channel.unit + "]";
    }
    return line;
}

std::vector<std::string> csvRows(const std::vector<ChannelModel>& channels) {
    std::vector<std::string> rows;
    const std::size_t count = channels.empty() ? 0 : channels.front().points().size();
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string row;
        appendRow(row, channels, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string csvTable(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    std::string text = csvColumnLine(channels, context) + "\n";
    appendRows(text, channels);
    return text;
}

// Each step is awaited before the next: the source gathers the data, the pages are laid out, the
// file is written. A failure in an earlier step therefore leaves the target file untouched.
QCoro::Task<> PdfExporter::exportPdf(ExportContext context, ExportRequest request) const {
    if (!m_source) {
        throw AppException("PDF export is not available");
    }
    const ExportRequest target = request.withTargetPath(request.targetPath + ".pdf");
    auto building = m_source->buildPdfReportData(context, target, *m_preferences);
    PdfReportData data = co_await std::move(building);
    auto layout = renderReportPdfOnWorker(std::move(data));
    const QByteArray bytes = co_await std::move(layout);
    ExportFile file;
    file.content = bytes;
    file.format = ExportFormat::pdf;
    // The closure takes over the file and its bytes; `file` must not be read here afterwards.
    file.targetPath = target.targetPath;
    // Written and flushed to the disk on a worker, like the CSV.
    auto writing = runOnWorkerThread([file = std::move(file)] { saveExportFile(file); });
    co_await std::move(writing);
}

QCoro::Task<> ExportService::runExport(ExportRequest request, ExportContext context) {
    if (!m_csv || !m_pdf) {
        throw AppException("Export is not available");
    }
    for (const ExportFormat format : request.formats) {
        // Whatever is not csv goes to the PDF exporter, so a further format would need its own
        // branch.
        if (format == ExportFormat::csv) {
            auto writing = m_csv->exportCsv(context, request);
            co_await std::move(writing);
        } else {
            auto writing = m_pdf->exportPdf(context, request);
            co_await std::move(writing);
        }
    }
}

void ExportService::setPdfReportDataSource(std::shared_ptr<PdfReportDataSource> source) {
    if (m_pdf) {
        m_pdf->setReportDataSource(std::move(source));
    }
}

// For 5 March 2024, 09:07:02 and the name "Test" this gives "Test - 5.3.2024_9.7.2".
std::string defaultExportFileName(const std::string& name, const DateTime& now) {
    const auto n = [](int value) { return std::to_string(value); };
    return name + " - " + n(now.day()) + "." + n(now.month()) + "." + n(now.year()) + "_" + n(now.hour()) +
           "." + n(now.minute()) + "." + n(now.second());
}

} // namespace hc
