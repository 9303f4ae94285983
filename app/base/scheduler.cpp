/*
 * Provides the process-wide scheduler and its two implementations, one driven by the Qt event loop
 * and one by a manually advanced clock. Both return a handle that owns the timer's right to fire,
 * so a caller must keep the handle for as long as it wants callbacks. The virtual scheduler keeps
 * its timers in a map ordered by due time, which advance() works through.
 */
#include "app/base/scheduler.h"

#include <QPointer>
#include <QTimer>

#include "app/base/completion.h"

namespace hc {
namespace {

std::shared_ptr<Scheduler>& currentScheduler() {
    static std::shared_ptr<Scheduler> scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

// The QPointer turns null once Qt deletes the timer, so cancelling after a single shot has fired
// and been deleted does nothing.
class QtTimerHandle : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : m_timer(timer) {}
    ~QtTimerHandle() override { cancel(); }
    void cancel() override {
        if (m_timer) {
            m_timer->stop();
            // Deletion is deferred because cancel() may run inside this timer's own callback,
            // which the timer's connection still holds.
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

Scheduler& Scheduler::instance() {
    return *currentScheduler();
}

void Scheduler::setInstance(std::shared_ptr<Scheduler> scheduler) {
    // Null installs a new real scheduler, whose clock starts again at zero.
    currentScheduler() = scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>();
}

QCoro::Task<> Scheduler::delay(Millis duration) {
    // Nothing sets this completion but its own time limit.
    Completion<> timeUp;
    // Passing this scheduler keeps the wait on its clock, even when another one is installed as
    // the instance.
    auto waiting = timeUp.wait(duration, Outcome<>(), *this);
    co_await std::move(waiting);
}

QtScheduler::QtScheduler() : m_start(std::chrono::steady_clock::now()) {}

Millis QtScheduler::now() const {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - m_start);
}

std::unique_ptr<TimerHandle> QtScheduler::singleShot(Millis delay, std::function<void()> callback) {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
        timer->deleteLater();
        callback();
    });
    timer->start(static_cast<int>(delay.count()));
    return std::make_unique<QtTimerHandle>(timer);
}

std::unique_ptr<TimerHandle> QtScheduler::periodic(Millis period, std::function<void()> callback) {
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(callback));
    timer->start(static_cast<int>(period.count()));
    return std::make_unique<QtTimerHandle>(timer);
}

struct VirtualScheduler::Entry {
    Millis period{0};
    std::function<void()> callback;
    bool cancelled = false;
};

namespace {
class VirtualTimerHandle : public TimerHandle {
public:
    explicit VirtualTimerHandle(std::weak_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    ~VirtualTimerHandle() override { cancel(); }
    void cancel() override {
        if (auto flag = m_cancelled.lock()) {
            *flag = true;
        }
    }

private:
    std::weak_ptr<bool> m_cancelled;
};
} // namespace

std::unique_ptr<TimerHandle> VirtualScheduler::add(Millis delay, Millis period, std::function<void()> callback) {
    auto entry = std::make_shared<Entry>();
    entry->period = period;
    entry->callback = std::move(callback);
    // The sequence number keeps keys unique and breaks ties: two timers due at 50 ms fire in the
    // order they were added.
    m_queue.emplace(std::make_pair(m_now + delay, m_sequence++), entry);
    // The handle reaches the entry's cancelled flag through an aliasing pointer.
    return std::make_unique<VirtualTimerHandle>(std::shared_ptr<bool>(entry, &entry->cancelled));
}

std::unique_ptr<TimerHandle> VirtualScheduler::singleShot(Millis delay, std::function<void()> callback) {
    return add(delay, Millis(0), std::move(callback));
}

std::unique_ptr<TimerHandle> VirtualScheduler::periodic(Millis period, std::function<void()> callback) {
    // Period 0 marks a single shot in advance(), so a zero period repeats every 1 ms after a first
    // firing that is due at once.
    return add(period, period.count() > 0 ? period : Millis(1), std::move(callback));
}

void VirtualScheduler::advance(Millis duration) {
    const Millis target = m_now + duration;
    while (!m_queue.empty()) {
        auto it = m_queue.begin();
        if (it->first.first > target) {
            break;
        }
        auto entry = it->second;
        m_now = it->first.first;
        m_queue.erase(it);
        if (entry->cancelled) {
            continue;
        }
        if (entry->period.count() > 0) {
            // Queued again before the callback runs, so a callback that cancels its own timer also
            // stops this next firing. Counting from the due time avoids drift: with a 30 ms
            // period, advancing from 0 to 100 fires at 30, 60 and 90 and leaves the next at 120.
            m_queue.emplace(std::make_pair(m_now + entry->period, m_sequence++), entry);
        }
        auto callback = entry->callback;
        callback();
    }
    m_now = target;
}

std::size_t VirtualScheduler::pendingTimers() const {
    std::size_t count = 0;
    for (const auto& [key, entry] : m_queue) {
        // Cancelled entries stay queued until their due time is reached, so the queue's size would
        // count too many.
        if (!entry->cancelled) {
            ++count;
        }
    }
    return count;
}

} // namespace hc
