#pragma once
// A one-shot result: one side sets it once (a value or a failure), other sides await it or register a
// callback. The first setting wins and later ones are ignored, so a reply, a time limit and a cancel may
// race freely. Copies share one result. A time limit runs on the injectable Scheduler: virtual time in
// tests.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/outcome.h"
#include "app/base/scheduler.h"

namespace hc {

template <class T = void> class Completion {
    struct State {
        std::optional<Outcome<T>> outcome;
        std::vector<std::function<void(const Outcome<T>&)>> callbacks;
        std::list<std::pair<std::uint64_t, std::coroutine_handle<>>> waiters;
        std::uint64_t nextWaiter = 0;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool isSet() const { return m_state->outcome.has_value(); }
    // The result; only once set.
    const Outcome<T>& outcome() const { return *m_state->outcome; }

    // Each returns false (and changes nothing) when the completion was set already. Callbacks run first,
    // then the waiters resume, each before the call returns: the caller must expect anything a resumed
    // waiter does, including destroying the caller.
    bool set(Outcome<T> outcome) const { return settle(m_state, std::move(outcome)); }
    template <class U = T>
    requires(!std::is_void_v<U>) bool succeed(U value) const { return set(Outcome<T>(std::move(value))); }
    bool succeed() const requires std::is_void_v<T> { return set(Outcome<T>()); }
    bool fail(std::exception_ptr failure) const { return set(Outcome<T>::failed(std::move(failure))); }

    // Runs the callback with the result once set; at once when it is set already.
    void then(std::function<void(const Outcome<T>&)> callback) const {
        if (m_state->outcome) {
            callback(*m_state->outcome);
            return;
        }
        m_state->callbacks.push_back(std::move(callback));
    }

    // Resumes with the value, or throws the failure.
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::optional<std::pair<Millis, Outcome<T>>> limit,
                Scheduler* scheduler)
            : m_state(std::move(state)), m_limit(std::move(limit)), m_scheduler(scheduler) {}
        Awaiter(Awaiter&& other) noexcept = default;
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter() {
            m_timer.reset();
            // A coroutine destroyed while it waits must not be resumed later.
            if (m_waiter && m_state) {
                m_state->waiters.remove_if([id = *m_waiter](const auto& entry) { return entry.first == id; });
            }
        }

        bool await_ready() const noexcept { return m_state->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) {
            m_waiter = m_state->nextWaiter++;
            m_state->waiters.emplace_back(*m_waiter, handle);
            if (m_limit) {
                m_timer = m_scheduler->singleShot(
                    m_limit->first, [weak = std::weak_ptr<State>(m_state), onTimeout = m_limit->second] {
                        if (auto state = weak.lock()) {
                            settle(state, onTimeout);
                        }
                    });
            }
        }
        T await_resume() {
            m_waiter.reset();
            m_timer.reset();
            if constexpr (std::is_void_v<T>) {
                m_state->outcome->value();
            } else {
                return m_state->outcome->value();
            }
        }

    private:
        std::shared_ptr<State> m_state;
        std::optional<std::pair<Millis, Outcome<T>>> m_limit;
        Scheduler* m_scheduler;
        std::optional<std::uint64_t> m_waiter;
        std::unique_ptr<TimerHandle> m_timer;
    };

    Awaiter operator co_await() const { return Awaiter(m_state, std::nullopt, nullptr); }
    // Waits at most `limit`: when it passes first, the completion is set to `onTimeout`.
    Awaiter wait(Millis limit, Outcome<T> onTimeout, Scheduler& scheduler = Scheduler::instance()) const {
        return Awaiter(m_state, std::make_pair(limit, std::move(onTimeout)), &scheduler);
    }

private:
    static bool settle(const std::shared_ptr<State>& shared, Outcome<T> outcome) {
        if (shared->outcome) {
            return false;
        }
        // Holders may go away while callbacks and waiters run; the state stays until the end.
        const std::shared_ptr<State> state = shared;
        state->outcome = std::move(outcome);
        auto callbacks = std::move(state->callbacks);
        for (auto& callback : callbacks) {
            callback(*state->outcome);
        }
        // One at a time from the list: a resumed waiter may destroy another one, which then leaves it.
        while (!state->waiters.empty()) {
            const auto handle = state->waiters.front().second;
            state->waiters.pop_front();
            handle.resume();
        }
        return true;
    }

    std::shared_ptr<State> m_state;
};

} // namespace hc
