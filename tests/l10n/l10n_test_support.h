#pragma once
// Reading the message source files as the tests see them: compiled-in resources, parsed as JSON.
#include <QFile>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace hc::test {

inline nlohmann::ordered_json readJsonResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    return nlohmann::ordered_json::parse(file.readAll().toStdString());
}

// The message source file of a catalog ("en", "zh_Hans") as compiled into the application.
inline nlohmann::ordered_json readArb(const std::string& code) {
    return readJsonResource(QString::fromStdString(":/lib/locale/l10n/app_" + code + ".arb"));
}

} // namespace hc::test
