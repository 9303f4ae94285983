#pragma once
// Whether a firmware flash runs anywhere in the process, and which instruments wait in their bootloader
// without working firmware after a flash that did not end. Ending the application (its own update) in
// either case would leave an instrument erased or half-written with nobody to flash it, so the
// self-update and the window's close ask here first.
#include <QCoro/QCoroTask>
#include <map>
#include <set>
#include <string>
#include <vector>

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

    // The owner's instruments (by name) that wait in their bootloader without working firmware; the
    // owner's earlier list is replaced.
    void setWaiting(const void* owner, std::vector<std::string> instruments);
    // Those the user has not chosen to leave as they are, in the owners' order.
    std::vector<std::string> waiting() const;
    // The user chose to close with the instruments waiting now left as they are; a later one is asked
    // about again.
    void leaveWaiting();
    // A flash runs or an instrument waits: the process must not end by itself.
    bool holding() const { return running() || !waiting().empty(); }
    // Resumes at the next change of either (at once when nothing holds the process).
    QCoro::Task<> changed();

private:
    void notify();

    std::set<const void*> m_owners;
    std::map<const void*, std::vector<std::string>> m_waiting;
    std::set<std::string> m_left;
    Completion<> m_idle;
    Completion<> m_changed;
};

} // namespace hc
