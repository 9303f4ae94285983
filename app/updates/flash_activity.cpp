/*
 * Holds two process-wide states, the owners whose flash runs and the instruments still waiting,
 * and wakes coroutines when what callers can see of them changes. set(), setWaiting() and
 * leaveWaiting() alter them and reach notify() only on such a change. idle() and changed() wait on
 * a Completion that is replaced before it is fulfilled, so one round wakes those already waiting
 * and later callers wait for the next.
 */
#include "app/updates/flash_activity.h"

namespace hc {

FlashActivity& FlashActivity::instance() {
    static FlashActivity activity;
    return activity;
}

void FlashActivity::set(const void* owner, bool running) {
    const bool wasRunning = this->running();
    if (running) {
        m_owners.insert(owner);
    } else {
        m_owners.erase(owner);
    }
    if (wasRunning && !this->running()) {
        // A fresh completion first: a waiter resumed here may find the next flash already started.
        const auto ended = m_idle;
        m_idle = Completion<>();
        ended.succeed();
    }
    if (wasRunning != this->running()) {
        notify();
    }
}

QCoro::Task<> FlashActivity::idle() {
    // Checked again after each wake-up, since another owner may have started a flash before this
    // coroutine resumed.
    while (running()) {
        const auto ended = m_idle;
        co_await ended;
    }
}

void FlashActivity::setWaiting(const void* owner, std::vector<std::string> instruments) {
    const auto before = waiting();
    if (instruments.empty()) {
        m_waiting.erase(owner);
    } else {
        m_waiting[owner] = std::move(instruments);
    }
    // An instrument that came back (flashed) and waits again is asked about again.
    std::set<std::string> now;
    for (const auto& entry : m_waiting) {
        now.insert(entry.second.begin(), entry.second.end());
    }
    // If A and B were left and only B is still listed, A is forgotten, and waiting() names it
    // again once it returns.
    std::erase_if(m_left, [&now](const std::string& name) { return now.count(name) == 0; });
    if (waiting() != before) {
        notify();
    }
}

std::vector<std::string> FlashActivity::waiting() const {
    std::vector<std::string> names;
    for (const auto& entry : m_waiting) {
        for (const auto& name : entry.second) {
            if (m_left.count(name) == 0) {
                names.push_back(name);
            }
        }
    }
    return names;
}

void FlashActivity::leaveWaiting() {
    const auto names = waiting();
    if (names.empty()) {
        return;
    }
    m_left.insert(names.begin(), names.end());
    notify();
}

QCoro::Task<> FlashActivity::changed() {
    if (!holding()) {
        co_return;
    }
    const auto next = m_changed;
    co_await next;
}

void FlashActivity::notify() {
    const auto done = m_changed;
    m_changed = Completion<>();
    done.succeed();
}

} // namespace hc
