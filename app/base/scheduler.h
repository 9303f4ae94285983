#pragma once
// Timers and delays for the whole application. The real scheduler runs on QTimer; tests install a
// virtual-time scheduler and advance it, so waits of seconds cost no real time.
#include <QCoro/QCoroTask>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace hc {

using Millis = std::chrono::milliseconds;

// Cancels its timer when destroyed.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Monotonic time since the scheduler started.
    virtual Millis now() const = 0;
    virtual std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> callback) = 0;
    virtual std::unique_ptr<TimerHandle> periodic(Millis period, std::function<void()> callback) = 0;

    // Ends after the duration: `auto pause = scheduler.delay(Millis(2000)); co_await std::move(pause);`.
    // The time counts from this call.
    QCoro::Task<> delay(Millis duration);

    // The process-wide scheduler (real unless a test installed another).
    static Scheduler& instance();
    static void setInstance(std::shared_ptr<Scheduler> scheduler);
};

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    Millis now() const override;
    std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> callback) override;
    std::unique_ptr<TimerHandle> periodic(Millis period, std::function<void()> callback) override;

private:
    std::chrono::steady_clock::time_point m_start;
};

// Virtual time: nothing fires until the test advances the clock; timers fire in due order, each at
// its own due time, and callbacks may schedule further timers within the same advance.
class VirtualScheduler : public Scheduler {
public:
    Millis now() const override { return m_now; }
    std::unique_ptr<TimerHandle> singleShot(Millis delay, std::function<void()> callback) override;
    std::unique_ptr<TimerHandle> periodic(Millis period, std::function<void()> callback) override;

    void advance(Millis duration);
    // Runs every timer due now without moving the clock.
    void runDue() { advance(Millis(0)); }
    std::size_t pendingTimers() const;

private:
    struct Entry;
    std::unique_ptr<TimerHandle> add(Millis delay, Millis period, std::function<void()> callback);

    Millis m_now{0};
    std::uint64_t m_sequence = 0;
    std::map<std::pair<Millis, std::uint64_t>, std::shared_ptr<Entry>> m_queue;
};

} // namespace hc
