#pragma once
// The application log: one plain-text file "norvell_logs.txt" in the Downloads folder, appended line
// by line, synchronously, on the UI thread. Nothing goes to the console. Lines logged before the file
// is set up, or from background workers, are not kept.
#include <QDateTime>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hc {

enum class LogLevel { debug, info, warning, error };

inline constexpr const char* kLogFileName = "norvell_logs.txt";

void writeLog(std::string_view message, LogLevel level, std::string_view label,
              const std::exception* error = nullptr);
void logDebug(std::string_view message, std::string_view label = "DEBUG");
void logInfo(std::string_view message, std::string_view label = "INFO");
void logWarning(std::string_view message);
void logError(std::string_view message, const std::exception* error = nullptr, std::string_view label = "ERROR");

void appendLogLine(std::string_view line);
void createLogFile(const std::optional<std::filesystem::path>& downloadsFolder);

// The formatted line for a moment, label and message: "[dd-MM-yy HH:mm:ss] LABEL: message".
std::string formatLogLine(const QDateTime& localTime, std::string_view label, std::string_view message);

// The current log file, if the sink is set.
std::optional<std::filesystem::path> logFilePath();

// Test seams: a fixed clock, and clearing the process-wide sink between cases.
void setLogClock(std::function<QDateTime()> clock);
void resetLogForTests();

} // namespace hc
