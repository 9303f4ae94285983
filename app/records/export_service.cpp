#include "app/records/export_service.h"

#include <algorithm>

#include "app/base/errors.h"
#include "app/protocol/value_texts.h"
#include "app/records/export_texts.h"
#include "app/records/pdf_report_data.h"
#include "app/records/pdf_report_layout.h"

namespace hc {
namespace {

const std::vector<RecordDataPoint>& leadingPoints(const std::vector<ChannelModel>& channels) {
    if (channels.empty() || channels.front().points().empty()) {
        throw AppException("No data points to export");
    }
    return channels.front().points();
}

void appendRow(std::string& out, const std::vector<ChannelModel>& channels, std::size_t position) {
    const RecordDataPoint& lead = channels.front().points()[position];
    out += std::to_string(lead.index);
    out += "; ";
    out += formatExportDate(lead.dateTime);
    out += "; ";
    out += formatExportTime(lead.dateTime, lead.highAccuracyTime);
    for (const ChannelModel& channel : channels) {
        const auto& points = channel.points();
        if (position < points.size() && points[position].error == SampleError::ok) {
            out += "; ";
            out += formatFixed(points[position].value, 6);
        } else {
            out += ";-";
        }
    }
}

} // namespace

std::string channelTypeDisplayName(const ChannelDescriptor& descriptor, const ExportContext& context) {
    return context.catalog.channelName ? context.catalog.channelName(descriptor) : std::string();
}

std::string CsvExporter::csvHeaderBlock(const ExportRequest& request, const ExportContext& context) const {
    const auto& points = leadingPoints(request.channels);
    const ExportCatalog& catalog = context.catalog;
    std::string title = request.deviceTitle;
    std::replace(title.begin(), title.end(), '\n', ' ');
    return title + "\n" + catalog.serialNumberLabel + "; " + request.serialNumber + "\n" + catalog.nameLabel +
           "; " + request.name + "\n" + catalog.exportDateLabel + "; " + formatExportDateTime(m_clock()) +
           "\n" + catalog.startLabel + "; " + formatExportDateTime(points.front().dateTime) + "\n" +
           catalog.endLabel + "; " + formatExportDateTime(points.back().dateTime) + "\n";
}

std::string CsvExporter::csvText(const ExportRequest& request, const ExportContext& context) const {
    return csvHeaderBlock(request, context) + "\n\n" + csvTable(request.channels, context) + "\n\n\n";
}

void CsvExporter::exportCsv(const ExportContext& context, const ExportRequest& request) const {
    const ExportRequest target = request.withTargetPath(request.targetPath + ".csv");
    ExportFile file;
    // Already UTF-8: handed over as bytes, which spares a UTF-16 copy of a text of millions of lines.
    file.content = QByteArray::fromStdString(csvText(target, context));
    file.format = ExportFormat::csv;
    file.targetPath = target.targetPath;
    saveExportFile(file);
}

std::string csvColumnLine(const std::vector<ChannelModel>& channels, const ExportContext& context) {
    const ExportCatalog& catalog = context.catalog;
    std::string line = catalog.numberColumn + "; " + catalog.dateColumn + "; " + catalog.timeColumn;
    for (const ChannelModel& channel : channels) {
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
    const std::size_t count = channels.empty() ? 0 : channels.front().points().size();
    // About 40 characters a row and 15 a further value: one allocation for a record of millions of points.
    text.reserve(text.size() + count * (40 + 15 * channels.size()) + 4);
    for (std::size_t i = 0; i < count; ++i) {
        appendRow(text, channels, i);
        text += '\n';
    }
    text += " ; \n";
    return text;
}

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
    file.targetPath = target.targetPath;
    saveExportFile(file);
}

QCoro::Task<> ExportService::runExport(ExportRequest request, ExportContext context) {
    if (!m_csv || !m_pdf) {
        throw AppException("Export is not available");
    }
    for (const ExportFormat format : request.formats) {
        if (format == ExportFormat::csv) {
            m_csv->exportCsv(context, request);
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

std::string defaultExportFileName(const std::string& name, const DateTime& now) {
    const auto n = [](int value) { return std::to_string(value); };
    return name + " - " + n(now.day()) + "." + n(now.month()) + "." + n(now.year()) + "_" + n(now.hour()) +
           "." + n(now.minute()) + "." + n(now.second());
}

} // namespace hc
