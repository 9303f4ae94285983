#pragma once
// Small helpers shared by the test executables.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "app/base/scheduler.h"

class QWidget;

namespace hc::test {

// The source tree, as ctest passes it (HC_SOURCE_DIR); fixtures are read from it at run time, so that no
// compile carries an absolute path and a clone in another folder hits the compiler cache.
inline std::filesystem::path sourceRoot() {
    const char* root = std::getenv("HC_SOURCE_DIR");
    if (root == nullptr) {
        throw std::runtime_error("HC_SOURCE_DIR is not set; run the tests through ctest");
    }
    return root;
}

// A fresh, empty folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Installs a virtual-time scheduler for the life of the object.
class VirtualTime {
public:
    VirtualTime();
    ~VirtualTime();
    VirtualScheduler& scheduler() { return *m_scheduler; }
    void advance(Millis duration) { m_scheduler->advance(duration); }

private:
    std::shared_ptr<VirtualScheduler> m_scheduler;
};

// Runs the event loop until the condition holds; false when it did not within the limit. `idle` runs
// whenever the loop has nothing left to do.
bool spinUntil(const std::function<bool()>& done, Millis limit = Millis(20000),
               const std::function<void()>& idle = {});

// Moves virtual time on by exactly `span`, a millisecond at a time, handling every posted event before
// each step: a fixed stretch of the instrument's or the user's time, however fast the machine turns its
// event loop. Work of other threads is not waited for; wait for it with a condition.
void passVirtualTime(VirtualTime& time, Millis span);
// What the fixtures pass to let started handlers finish their exchanges with simulators that answer at
// once: well short of any notice's display time, so a test still finds a notice its step showed.
inline constexpr Millis kSettleSpan{200};

// Runs the event loop until the condition holds, moving virtual time on by a millisecond whenever the
// loop has nothing left to do, but by no more than `virtualLimit` in all (past it, only other threads'
// work can still make it hold); false when it did not hold within `realLimit`, which only catches a hang.
bool advanceUntil(const std::function<bool()>& done, VirtualTime& time, Millis virtualLimit,
                  Millis realLimit = Millis(20000));

// Runs a task to completion on the event loop and returns its result or rethrows its failure.
// `idle` runs whenever the loop has nothing left to do (for example, to move virtual time on).
// A task that does not finish within the limit throws, so a hang fails the test instead of the run.
template <class T>
T runTask(QCoro::Task<T> task, const std::function<void()>& idle, Millis limit = Millis(20000)) {
    // Shared with the running task: after a hang throws, the task may still finish and write it.
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        bool finished = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->result = true;
            } else {
                out->result = co_await std::move(t);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), outcome);
    if (!spinUntil([&] { return outcome->finished; }, limit, idle)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->result);
    }
}

template <class T> T runTask(QCoro::Task<T> task, Millis limit = Millis(20000)) {
    return runTask(std::move(task), std::function<void()>(), limit);
}

// Runs a task to completion while virtual time moves on by a millisecond whenever the event loop has
// nothing left to do: waits on the virtual clock (a silent line, the idle wait) pass, real time does not.
template <class T> T runTask(QCoro::Task<T> task, VirtualTime& time) {
    return runTask(std::move(task), [&time] { time.advance(Millis(1)); });
}

// Loose ends: what a fake leaves waiting when a test ends (a call the test did not answer, a wait on
// the virtual clock it did not run out) fails once the test's fixture is gone, so the application's tasks
// waiting on it end instead of staying behind. The test mains call `endLooseEnds` after every test.
// `pending` (when given) says whether the end still has something to end; one that has not is dropped
// before the test ends, so the list does not grow with every settled wait.
void endAtTestEnd(std::function<void()> end, std::function<bool()> pending = {});
void endLooseEnds();
// Registers a test listener that calls `endLooseEnds` after each test, its fixture destroyed.
void endLooseEndsAfterEachTest();
// A wait on the virtual clock for fakes: it fails when the test ends first.
QCoro::Task<> fakeDelay(Millis duration);

std::string readFile(const std::filesystem::path& path);

// Names a widget and its nearest ancestors for a failure message: "QPushButton#name < QWidget < ...",
// "nothing" for none.
std::string widgetPath(const QWidget* widget);
void writeFile(const std::filesystem::path& path, const std::string& content);

// While it lives, no file of the process can be written at or past `bytes` (RLIMIT_FSIZE, which root
// cannot ignore as it can permissions): such a write fails with "File too large", as a full disk fails
// one, instead of the signal ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t m_previous = 0;
    void (*m_previousSignal)(int) = nullptr;
};

} // namespace hc::test
