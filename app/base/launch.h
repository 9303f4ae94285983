#pragma once
// Starts a fire-and-forget task (an event handler, a timer tick). Whatever it throws is caught and
// logged at error level with the given context; nothing reaches the event loop.
#include <QCoro/QCoroTask>
#include <string>

namespace hc {

void launch(QCoro::Task<> task, std::string context);

} // namespace hc
