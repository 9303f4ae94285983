#pragma once
// What the two data-logger controllers share: which condition or field a control applies to, the split
// of an interval into a number and a unit and back, and the active connection service they follow.
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/base/enum_names.h"
#include "app/base/errors.h"
#include "app/link/serial_connection_service.h"

namespace hc {

class ConnectionServiceHolder;

// Which of the two conditions (or times) an event or a control applies to.
HC_ENUM(DataLoggerCondition, start, stop)
// Which value a number row edits: the time interval (duration), the sampling interval, or a limit.
HC_ENUM(InputField, duration, interval, limit)

struct SplitInterval {
    int number = 0;
    std::string unit;
    bool operator==(const SplitInterval&) const = default;
};

// Below 60 s in "s", below an hour in whole "min", else in whole "h" (the fraction is dropped).
SplitInterval splitInterval(int seconds);
// The text as a whole number (an optional sign and digits); none for any other text.
std::optional<int> wholeNumberOf(const std::string& text);
// The number in seconds: times 60 for "min", 3600 for "h", unchanged for "s" and any other unit.
int secondsOf(int number, const std::string& unit);
// The seconds of a field's text in its unit; a text that is no whole number counts as 1.
int secondsOfText(const std::string& text, const std::string& unit);

// The active connection service of a controller: the holder's at creation, then each one the holder
// announces, until closed. The logger operations exist on the serial service only; on any other they
// fail with NotImplementedError when awaited.
class LoggerServiceFollower {
public:
    LoggerServiceFollower(ConnectionServiceHolder& holder, QObject* context);
    LoggerServiceFollower(const LoggerServiceFollower&) = delete;
    LoggerServiceFollower& operator=(const LoggerServiceFollower&) = delete;

    // Stops following the holder.
    void close();
    const std::shared_ptr<ConnectionService>& active() const { return m_service; }

    // The operation on the active service. The task keeps that service alive until it ends.
    template <class R, class... Params, class... Args>
    QCoro::Task<R> call(QCoro::Task<R> (SerialConnectionService::*operation)(Params...), Args... args) const {
        return run(m_service, operation, std::move(args)...);
    }

private:
    template <class R, class... Params, class... Args>
    static QCoro::Task<R> run(std::shared_ptr<ConnectionService> active,
                              QCoro::Task<R> (SerialConnectionService::*operation)(Params...), Args... args) {
        const auto service = std::dynamic_pointer_cast<SerialConnectionService>(active);
        if (!service) {
            throw NotImplementedError();
        }
        auto task = ((*service).*operation)(std::move(args)...);
        if constexpr (std::is_void_v<R>) {
            co_await std::move(task);
        } else {
            R value = co_await std::move(task);
            co_return value;
        }
    }

    std::shared_ptr<ConnectionService> m_service;
    QMetaObject::Connection m_subscription;
};

} // namespace hc
