#pragma once
// A value or the failure that took its place, and the one way to await without throwing: code that acts
// on a failure as a value (hands it on, cleans up, then rethrows) awaits `awaitOutcome(task)` and looks
// at the outcome, instead of copying the exception out of a catch block.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/base/awaitable.h"

namespace hc {

template <class T = void> class Outcome {
public:
    Outcome(T value) : m_value(std::move(value)) {}
    static Outcome failed(std::exception_ptr failure) { return Outcome(std::move(failure)); }

    bool succeeded() const { return !m_failure; }
    explicit operator bool() const { return succeeded(); }
    const std::exception_ptr& failure() const { return m_failure; }
    // The value; throws the failure instead.
    const T& value() const& {
        rethrowFailure();
        return *m_value;
    }
    T&& value() && {
        rethrowFailure();
        return std::move(*m_value);
    }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    void rethrowFailure() const {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

private:
    explicit Outcome(std::exception_ptr failure) : m_failure(std::move(failure)) {}

    std::optional<T> m_value;
    std::exception_ptr m_failure;
};

template <> class Outcome<void> {
public:
    Outcome() = default;
    static Outcome failed(std::exception_ptr failure) {
        Outcome outcome;
        outcome.m_failure = std::move(failure);
        return outcome;
    }

    bool succeeded() const { return !m_failure; }
    explicit operator bool() const { return succeeded(); }
    const std::exception_ptr& failure() const { return m_failure; }
    void value() const { rethrowFailure(); }
    void rethrowFailure() const {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

private:
    std::exception_ptr m_failure;
};

// Awaits the task (or any awaitable) and returns its value or its failure; never throws what it throws.
// `auto reading = awaitOutcome(readValues()); const auto values = co_await std::move(reading);`
template <class Awaitable, class T = detail::AwaitedType<Awaitable>>
QCoro::Task<Outcome<T>> awaitOutcome(Awaitable awaitable) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(awaitable);
            co_return Outcome<T>();
        } else {
            T value = co_await std::move(awaitable);
            co_return Outcome<T>(std::move(value));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Outcome<T>::failed(std::move(failure));
}

} // namespace hc
