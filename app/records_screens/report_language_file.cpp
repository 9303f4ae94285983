/*
 * Reads one language's report texts as a JSON object; each failure is thrown inside the function
 * and ends in its one handler, which logs it and returns an empty object.
 */
#include "app/records_screens/report_language_file.h"

#include <QFile>

#include "app/base/log.h"
#include "app/l10n/localizations.h"

namespace hc {

Json loadReportLanguageFile(const std::string& languageCode) {
    try {
        const auto path = reportLanguageFilePath(languageCode);
        if (!path) {
            throw std::runtime_error("No language file for \"" + languageCode + "\"");
        }
        QFile file(QString::fromStdString(*path));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("Cannot open " + *path);
        }
        const QByteArray bytes = file.readAll();
        Json map = Json::parse(bytes.begin(), bytes.end());
        // Parsing accepts any valid JSON, such as [1, 2], so the outer type needs its own check.
        if (!map.is_object()) {
            throw std::runtime_error(*path + " is not a JSON object");
        }
        return map;
    } catch (const std::exception& error) {
        logError(std::string("Error loading language file: ") + error.what());
        return Json::object();
    }
}

} // namespace hc
