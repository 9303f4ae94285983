#include "app/base/task_scope.h"

#include <algorithm>

namespace hc {

TaskScope::~TaskScope() {
    // The token first: a handler resumed below finds its scope gone and is destroyed where it waits.
    m_lifetime.reset();
    const auto delays = std::move(m_delays);
    for (const auto& delay : delays) {
        delay.succeed();
    }
}

void TaskScope::launch(HandlerTask task, std::string context) {
    std::move(task).start(m_lifetime, std::move(context));
}

Completion<>::Awaiter TaskScope::delay(Millis duration) {
    std::erase_if(m_delays, [](const Completion<>& delay) { return delay.isSet(); });
    Completion<> ends;
    m_delays.push_back(ends);
    return ends.wait(duration, Outcome<>());
}

} // namespace hc
