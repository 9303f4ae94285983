#pragma once
// Whether a firmware flash runs anywhere in the process. Ending the application (its own update) while
// one runs would leave the instrument erased and half-written, so the self-update asks here first and
// waits for the flash to end.
#include <QCoro/QCoroTask>
#include <set>

#include "app/base/completion.h"

namespace hc {

class FlashActivity {
public:
    static FlashActivity& instance();

    // The owner's flash started (true) or ended (false); an owner counts once however often it says so.
    void set(const void* owner, bool running);
    bool running() const { return !m_owners.empty(); }
    // Resumes when no flash runs (at once when none does).
    QCoro::Task<> idle();

private:
    std::set<const void*> m_owners;
    Completion<> m_idle;
};

} // namespace hc
