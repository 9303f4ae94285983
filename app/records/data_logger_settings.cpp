/*
 * Converts between seconds and the number-and-unit pairs of the interval fields, and keeps the
 * pointer to the active connection service current. The split keeps whole units only, so 90 s
 * becomes 1 min and converts back to 60 s.
 */
#include "app/records/data_logger_settings.h"

#include <charconv>

#include "app/link/connection_service_holder.h"

namespace hc {

SplitInterval splitInterval(int seconds) {
    if (seconds < 60) {
        return {seconds, "s"};
    }
    if (seconds < 3600) {
        return {seconds / 60, "min"};
    }
    return {seconds / 3600, "h"};
}

std::optional<int> wholeNumberOf(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes a minus but no plus, so the plus is skipped by hand; without the second
    // check "+-5" would pass as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    // "12a" stops short of the end and a number too large for int sets ec, so both give none.
    if (begin == end || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

int secondsOf(int number, const std::string& unit) {
    if (unit == "min") {
        return number * 60;
    }
    if (unit == "h") {
        return number * 3600;
    }
    return number;
}

int secondsOfText(const std::string& text, const std::string& unit) {
    return secondsOf(wholeNumberOf(text).value_or(1), unit);
}

LoggerServiceFollower::LoggerServiceFollower(ConnectionServiceHolder& holder, QObject* context) {
    m_subscription = QObject::connect(
        &holder, &ConnectionServiceHolder::services, context,
        [this](std::shared_ptr<ConnectionService> service) { m_service = std::move(service); });
    m_service = holder.activeService();
}

// The last service stays in m_service, so later calls still go to it.
void LoggerServiceFollower::close() {
    QObject::disconnect(m_subscription);
}

} // namespace hc
