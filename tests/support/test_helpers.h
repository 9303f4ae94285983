#pragma once
// Small helpers shared by the test executables.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <memory>
#include <string>

#include "app/base/scheduler.h"

namespace hc::test {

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

// Runs the event loop until the condition holds; false when it did not within the limit.
bool spinUntil(const std::function<bool()>& done, Millis limit = Millis(20000));

// Runs a task to completion on the event loop and returns its result or rethrows its failure.
// A task that does not finish within the limit throws, so a hang fails the test instead of the run.
template <class T>
T runTask(QCoro::Task<T> task, Millis limit = Millis(20000)) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool finished = false;
    auto wrapper = [](QCoro::Task<T> t, auto& result, std::exception_ptr& error, bool& finished) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                result = true;
            } else {
                result = co_await std::move(t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    }(std::move(task), result, error, finished);
    if (!spinUntil([&] { return finished; }, limit)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

} // namespace hc::test
