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

private:
    struct Entry {
        int id;
        std::string name;
        Step step;
    };
    std::vector<Entry> m_steps;
    int m_nextId = 1;
};

} // namespace hc
