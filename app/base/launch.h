#pragma once
// Starts a fire-and-forget task (an event handler, a timer tick). Whatever it throws is caught and
// logged at error level with the given context; nothing reaches the event loop.
#include <QCoro/QCoroTask>
#include <exception>
#include <string>

namespace hc {

void launch(QCoro::Task<> task, std::string context);

// How a fire-and-forget task's failure is logged: "<context>: <text form>" at error level.
void logUnhandledFailure(const std::string& context, const std::exception_ptr& failure);

} // namespace hc
