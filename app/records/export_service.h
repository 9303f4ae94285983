#pragma once
// What an export is asked to write (`ExportRequest`), the requesting screen's context, and the export
// service the records and live-measurement controllers hand requests to. The exporters are not built
// yet: `runExport` fails with "Export is not available yet".
#include <QCoro/QCoroTask>
#include <functional>
#include <string>
#include <vector>

#include "app/base/enum_names.h"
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

// The requesting screen as the exporters see it: its locale and whether it is still shown.
struct ExportContext {
    std::string localeName;
    std::function<bool()> isShown = [] { return true; };
};

class CsvExporter {};
class PdfExporter {
public:
    explicit PdfExporter(PreferenceStore&) {}
};

class ExportService {
public:
    ExportService(PreferenceStore&, CsvExporter, PdfExporter) {}
    virtual ~ExportService() = default;

    // Writes each format of the request in turn; fails with the first exporter's failure.
    virtual QCoro::Task<> runExport(ExportRequest request, ExportContext context);

protected:
    ExportService() = default;
};

} // namespace hc
