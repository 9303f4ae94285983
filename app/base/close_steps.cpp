/*
 * Keeps two ordered lists, steps and guards, in one process-wide registry and runs each list one
 * entry at a time, awaiting an entry before starting the next. closeAllowed() only asks and
 * runAll() only acts; neither calls the other, so the caller decides their order.
 */
#include "app/base/close_steps.h"

#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {

WindowCloseSteps& WindowCloseSteps::instance() {
    static WindowCloseSteps steps;
    return steps;
}

int WindowCloseSteps::add(std::string name, Step step) {
    const int id = m_nextId++;
    m_steps.push_back({id, std::move(name), std::move(step)});
    return id;
}

void WindowCloseSteps::remove(int id) {
    std::erase_if(m_steps, [id](const Entry& e) { return e.id == id; });
}

std::vector<std::string> WindowCloseSteps::names() const {
    std::vector<std::string> result;
    for (const auto& e : m_steps) {
        result.push_back(e.name);
    }
    return result;
}

QCoro::Task<> WindowCloseSteps::runAll() {
    // Works on a copy, because entries may be added or removed while a step is suspended, which
    // would invalidate the iteration. A step removed during the run is therefore still called.
    const auto steps = m_steps;
    for (const auto& entry : steps) {
        try {
            auto running = entry.step();
            co_await std::move(running);
        } catch (const std::exception& e) {
            logError("Error in window close step " + entry.name + ": " + describe(e), &e);
        }
    }
}

int WindowCloseSteps::addGuard(std::string name, Guard guard) {
    // Shares the counter with add(), so an id is unique across both lists, and remove() called
    // with a guard's id does nothing.
    const int id = m_nextId++;
    m_guards.push_back({id, std::move(name), std::move(guard)});
    return id;
}

void WindowCloseSteps::removeGuard(int id) {
    std::erase_if(m_guards, [id](const GuardEntry& e) { return e.id == id; });
}

QCoro::Task<bool> WindowCloseSteps::closeAllowed() {
    const auto guards = m_guards;
    for (const auto& entry : guards) {
        bool allowed = true;
        try {
            auto asking = entry.guard();
            allowed = co_await std::move(asking);
        } catch (const std::exception& e) {
            // A guard that cannot ask does not keep the user from closing.
            logError("Error in window close guard " + entry.name + ": " + describe(e), &e);
        }
        if (!allowed) {
            logInfo("Window close cancelled: " + entry.name);
            co_return false;
        }
    }
    co_return true;
}

} // namespace hc
