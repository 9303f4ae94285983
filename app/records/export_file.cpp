#include "app/records/export_file.h"

#include <QSaveFile>

#include "app/base/errors.h"

namespace hc {

void saveExportFile(const ExportFile& file) {
    QByteArray bytes;
    if (const auto* text = std::get_if<QString>(&file.content)) {
        bytes = text->toUtf8();
    } else {
        bytes = std::get<QByteArray>(file.content);
    }
    // Written beside the target and renamed at the end: a failed write leaves an earlier file untouched.
    QSaveFile out(QString::fromStdString(file.targetPath));
    if (!out.open(QIODevice::WriteOnly)) {
        throw AppException("Failed to save: " + out.errorString().toStdString());
    }
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        const std::string cause = out.errorString().toStdString();
        out.cancelWriting();
        throw AppException("Failed to save: " + cause);
    }
}

} // namespace hc
