#pragma once
// One finished export (or other saved document) and its writer.
#include <QByteArray>
#include <QString>
#include <string>
#include <variant>

#include "app/base/enum_names.h"

namespace hc {

HC_ENUM(ExportFormat, pdf, csv)

struct ExportFile {
    std::variant<QString, QByteArray> content; // text (or its UTF-8 bytes) for csv, bytes for pdf
    std::string name;
    ExportFormat format = ExportFormat::pdf;
    std::string targetPath; // full path, extension included
};

// Creates or replaces (only once fully written) the file at the target path: csv as UTF-8 text without
// byte-order mark, pdf as the bytes unchanged. Any failure is raised as an AppException "Failed to save: " +
// cause.
void saveExportFile(const ExportFile& file);

} // namespace hc
