#include "app/records/export_file.h"

#include <QFile>

#include "app/base/errors.h"

namespace hc {

void saveExportFile(const ExportFile& file) {
    QByteArray bytes;
    if (const auto* text = std::get_if<QString>(&file.content)) {
        bytes = text->toUtf8();
    } else {
        bytes = std::get<QByteArray>(file.content);
    }
    QFile out(QString::fromStdString(file.targetPath));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw AppException("Failed to save: " + out.errorString().toStdString());
    }
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        throw AppException("Failed to save: " + out.errorString().toStdString());
    }
}

} // namespace hc
