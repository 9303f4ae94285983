/*
 * Turns an export's content into bytes, hands them to the atomic file writer and puts a common
 * prefix on its failures.
 */
#include "app/records/export_file.h"

#include "app/base/atomic_file.h"
#include "app/base/errors.h"

namespace hc {

void saveExportFile(const ExportFile& file) {
    QByteArray bytes;
    if (const auto* text = std::get_if<QString>(&file.content)) {
        bytes = text->toUtf8();
    } else {
        // The variant has two alternatives, so content that is not a QString holds bytes.
        bytes = std::get<QByteArray>(file.content);
    }
    try {
        writeFileAtomically(file.targetPath, bytes);
    } catch (const AppException& e) {
        throw AppException("Failed to save: " + e.message());
    }
}

} // namespace hc
