#pragma once
// Fire-and-forget work that belongs to an owner (a page, the root's state): started through the
// owner's scope as a handler coroutine (HandlerTask), it holds the scope's lifetime token, so once the
// scope is gone it ends where it waits and never touches its owner. The scope's delays end with it: a
// handler waiting in one is destroyed at once instead of when the time is up, and nothing stays behind
// waiting for a timer that will not fire.
#include <memory>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/handler_task.h"
#include "app/base/scheduler.h"

namespace hc {

class TaskScope {
public:
    TaskScope() = default;
    // Ends every handler that waits in one of the scope's delays.
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts a handler of this scope; what it throws is logged under `context`.
    void launch(HandlerTask task, std::string context);

    // A wait on the Scheduler that also ends when the scope does; for handlers of this scope only (any
    // other coroutine would go on after the scope is gone).
    Completion<>::Awaiter delay(Millis duration);

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
    std::vector<Completion<>> m_delays;
};

} // namespace hc
