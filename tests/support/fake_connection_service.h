#pragma once
// A connection service whose calls wait until the test completes them, in whatever order it chooses;
// an operation given an automatic answer completes at once instead.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/link/connection_service.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

// One result a coroutine waits for; completing it resumes the waiter at once, inside the call.
template <class T> class Pending {
public:
    bool done() const { return m_value.has_value() || m_error; }

    void complete(T value) {
        check();
        m_value = std::move(value);
        resume();
    }
    void fail(std::exception_ptr error) {
        check();
        m_error = std::move(error);
        resume();
    }
    template <class E> void fail(E error) { fail(std::make_exception_ptr(std::move(error))); }

    auto operator co_await() {
        struct Awaiter {
            Pending* pending;
            bool await_ready() const { return pending->done(); }
            void await_suspend(std::coroutine_handle<> handle) { pending->m_waiter = handle; }
            T await_resume() {
                if (pending->m_error) {
                    std::rethrow_exception(pending->m_error);
                }
                return *pending->m_value;
            }
        };
        return Awaiter{this};
    }

private:
    void check() const {
        if (done()) {
            throw std::logic_error("result completed twice");
        }
    }
    void resume() {
        if (auto waiter = std::exchange(m_waiter, {})) {
            waiter.resume();
        }
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// A call made to the fake: its argument and the result the test completes.
template <class Arg, class T> struct FakeCall {
    Arg argument;
    std::shared_ptr<Pending<T>> result = std::make_shared<Pending<T>>();
};

// The calls of one operation, with an optional answer given at once.
template <class Arg, class T> class FakeOperation {
public:
    std::vector<FakeCall<Arg, T>> calls;
    std::function<T(const Arg&)> autoAnswer;

    QCoro::Task<T> call(Arg argument) {
        FakeCall<Arg, T> made{argument};
        calls.push_back(made);
        if (autoAnswer) {
            made.result->complete(autoAnswer(argument));
        } else {
            // A call the test leaves unanswered fails when the test ends.
            endAtTestEnd([weak = std::weak_ptr<Pending<T>>(made.result)] {
                const auto pending = weak.lock();
                if (pending && !pending->done()) {
                    pending->fail(std::runtime_error("The test ended before this call was answered"));
                }
            });
        }
        auto result = made.result;
        co_return co_await *result;
    }
    FakeCall<Arg, T>& at(std::size_t index) { return calls.at(index); }
    std::size_t count() const { return calls.size(); }
};

// Stands for the serial or Bluetooth LE service; the live and setting operations keep the interface's
// not-implemented answers.
class FakeConnectionService : public ConnectionService {
public:
    struct None {
        bool operator==(const None&) const = default;
    };

    FakeOperation<ModelNameSet, std::vector<DeviceModel>> find;
    FakeOperation<None, std::vector<DeviceModel>> available;
    FakeOperation<DeviceModel, bool> connecting;
    FakeOperation<DeviceModel, bool> disconnecting;
    FakeOperation<DeviceModel, bool> removing;

    QCoro::Task<std::vector<DeviceModel>> findDevices(ModelNameSet allowedNames) override;
    QCoro::Task<std::vector<DeviceModel>> availableDevices() override;
    QCoro::Task<bool> connect(DeviceModel device) override;
    QCoro::Task<bool> disconnect(DeviceModel device) override;
    QCoro::Task<> removeDevice(DeviceModel device) override;
};

} // namespace hc::test
