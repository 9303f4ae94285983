#include "app/base/log.h"

#include <fstream>
#include <mutex>
#include <thread>

#include "app/base/errors.h"

namespace hc {
namespace {

struct LogSink {
    std::optional<std::filesystem::path> path;
    // The sink belongs to the UI thread only; lines from other threads reach no file.
    std::thread::id owner;
    std::function<QDateTime()> clock;
};

LogSink& sink() {
    static LogSink instance;
    return instance;
}

bool onOwnerThread() {
    return sink().owner == std::this_thread::get_id();
}

} // namespace

std::string formatLogLine(const QDateTime& localTime, std::string_view label, std::string_view message) {
    std::string line = localTime.toString(QStringLiteral("[dd-MM-yy HH:mm:ss]")).toStdString();
    line += ' ';
    line += label;
    line += ": ";
    line += message;
    return line;
}

void writeLog(std::string_view message, LogLevel, std::string_view label, const std::exception*) {
    const auto now = sink().clock ? sink().clock() : QDateTime::currentDateTime();
    const auto line = formatLogLine(now, label, message);
    if (sink().path && onOwnerThread()) {
        appendLogLine(line);
    }
    // The console logger drops every event in the release configuration.
}

void logDebug(std::string_view message, std::string_view label) {
    writeLog(message, LogLevel::debug, label);
}

void logInfo(std::string_view message, std::string_view label) {
    writeLog(message, LogLevel::info, label);
}

void logWarning(std::string_view message) {
    writeLog(message, LogLevel::warning, "WARNING");
}

void logError(std::string_view message, const std::exception* error, std::string_view label) {
    writeLog(message, LogLevel::error, label, error);
}

void appendLogLine(std::string_view line) {
    if (!sink().path) {
        return;
    }
    std::ofstream out(*sink().path, std::ios::app | std::ios::binary);
    if (out) {
        out << line << '\n';
        out.close();
    }
    // A failed append ("Error writing to log file: ...") is reported only to the console logger,
    // which drops it; the line is lost and the next line tries again.
}

void createLogFile(const std::optional<std::filesystem::path>& downloadsFolder) {
    try {
        if (!downloadsFolder) {
            throw AppException("Downloads directory not found");
        }
        sink().path = *downloadsFolder / kLogFileName;
        sink().owner = std::this_thread::get_id();
        std::error_code ec;
        if (!std::filesystem::exists(*sink().path, ec)) {
            std::ofstream created(*sink().path, std::ios::app | std::ios::binary);
            if (!created) {
                throw AppException("Cannot create file " + sink().path->string());
            }
            created.close();
            logInfo("Log file successfully created.");
        }
    } catch (const std::exception& e) {
        logError("Error creating log file: " + describe(e), &e);
    }
}

std::optional<std::filesystem::path> logFilePath() {
    return sink().path;
}

void setLogClock(std::function<QDateTime()> clock) {
    sink().clock = std::move(clock);
}

void resetLogForTests() {
    sink().path.reset();
    sink().clock = nullptr;
}

} // namespace hc
