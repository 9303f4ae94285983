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
}

QCoro::Task<> FlashActivity::idle() {
    while (running()) {
        const auto ended = m_idle;
        co_await ended;
    }
}

} // namespace hc
