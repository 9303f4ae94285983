#pragma once
// The coroutine type of a controller's event handlers, with the controller's lifetime guard. A handler
// runs detached (the controller starts it and nothing awaits it; a failure is logged like a launched
// task's) and holds its controller's lifetime token weakly. Every co_await in the handler goes through
// a gate: when the awaited operation ends after the controller was destroyed, the gate destroys the
// handler where it waits, so nothing after that await runs and the controller is never touched.
// The guard covers the handler's own body: a coroutine it awaits must not touch the controller after
// an await of its own (make such steps part of the handler).
#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/base/awaitable.h"
#include "app/base/launch.h"

namespace hc {

class HandlerTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    HandlerTask(HandlerTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    HandlerTask& operator=(HandlerTask&&) = delete;
    ~HandlerTask() {
        if (m_handle) {
            m_handle.destroy();
        }
    }

    // Runs the handler up to its first wait and lets it go; it frees itself when it ends. A handler
    // that resumes after `owner` expired ends there.
    void start(std::weak_ptr<const void> owner, std::string failureContext) && {
        const Handle handle = std::exchange(m_handle, {});
        handle.promise().owner = std::move(owner);
        handle.promise().failureContext = std::move(failureContext);
        handle.resume();
    }

private:
    explicit HandlerTask(Handle handle) : m_handle(handle) {}

    // Resumed by the awaited operation in place of the handler; passes control on to the handler, or
    // destroys it when its owner is gone.
    struct Gate {
        struct promise_type {
            Handle handler;

            Gate get_return_object() noexcept {
                return Gate{std::coroutine_handle<promise_type>::from_promise(*this)};
            }
            std::suspend_always initial_suspend() noexcept { return {}; }
            auto final_suspend() noexcept {
                struct PassOn {
                    bool await_ready() const noexcept { return false; }
                    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> gate) noexcept {
                        const Handle handler = gate.promise().handler;
                        gate.destroy();
                        if (handler.promise().owner.expired()) {
                            handler.destroy();
                            return std::noop_coroutine();
                        }
                        return handler;
                    }
                    void await_resume() const noexcept {}
                };
                return PassOn{};
            }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { std::terminate(); }
        };
        std::coroutine_handle<promise_type> handle;
    };
    static Gate makeGate() { co_return; }

    // Wraps an awaiter so that the awaited operation resumes a gate instead of the handler.
    template <class Inner> class GatedAwaiter {
    public:
        explicit GatedAwaiter(Inner&& inner) : m_inner(std::forward<Inner>(inner)) {}

        bool await_ready() { return m_inner.await_ready(); }
        auto await_suspend(Handle handler) {
            auto gate = makeGate().handle;
            gate.promise().handler = handler;
            using Result = decltype(m_inner.await_suspend(std::coroutine_handle<>(gate)));
            try {
                if constexpr (std::is_void_v<Result>) {
                    m_inner.await_suspend(gate);
                } else if constexpr (std::is_same_v<Result, bool>) {
                    const bool suspended = m_inner.await_suspend(gate);
                    if (!suspended) {
                        gate.destroy();
                    }
                    return suspended;
                } else {
                    return m_inner.await_suspend(gate);
                }
            } catch (...) {
                gate.destroy();
                throw;
            }
        }
        decltype(auto) await_resume() { return m_inner.await_resume(); }

    private:
        Inner m_inner;
    };

public:
    struct promise_type {
        std::weak_ptr<const void> owner;
        std::string failureContext;

        HandlerTask get_return_object() noexcept { return HandlerTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { logUnhandledFailure(failureContext, std::current_exception()); }

        template <class Awaitable> auto await_transform(Awaitable&& awaitable) {
            using Inner = decltype(detail::awaiterOf(std::forward<Awaitable>(awaitable)));
            return GatedAwaiter<Inner>(detail::awaiterOf(std::forward<Awaitable>(awaitable)));
        }
    };

private:
    Handle m_handle;
};

} // namespace hc
