#pragma once
// The registry of the steps a close of the window runs. Lower layers (the device manager) register
// their steps here; the window code in app/ui runs them when the window closes.
#include <QCoro/QCoroTask>
#include <functional>
#include <string>
#include <vector>

namespace hc {

// The steps a close of the window runs (stopping and saving a recording, disconnecting instruments...),
// in the order added. A failing step is logged and the next one runs.
class WindowCloseSteps {
public:
    using Step = std::function<QCoro::Task<>()>;

    static WindowCloseSteps& instance();

    // Returns an id for remove().
    int add(std::string name, Step step);
    void remove(int id);
    std::vector<std::string> names() const;
    QCoro::Task<> runAll();

    // What must be asked before the window closes (a firmware flash that would be cut off): each guard
    // answers whether the close may go on; the first no keeps the window open and asks no further guard.
    using Guard = std::function<QCoro::Task<bool>()>;
    int addGuard(std::string name, Guard guard);
    void removeGuard(int id);
    QCoro::Task<bool> closeAllowed();

private:
    struct Entry {
        int id;
        std::string name;
        Step step;
    };
    struct GuardEntry {
        int id;
        std::string name;
        Guard guard;
    };
    std::vector<Entry> m_steps;
    std::vector<GuardEntry> m_guards;
    int m_nextId = 1;
};

} // namespace hc
