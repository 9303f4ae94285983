#pragma once
// A controller holds one immutable state value. add(event) starts the event's handler at once;
// handlers that wait interleave with later events (no queue). update(change) publishes a copy of the
// state current at that moment with the change applied; emit(state) publishes a whole new state. A
// publication equal to the current state is skipped, except the first one after creation.
// Handlers are HandlerTask coroutines: one that resumes after its controller was destroyed ends there
// quietly, without touching the controller.
#include <QObject>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "app/base/handler_task.h"
#include "app/base/log.h"

namespace hc {

class StateControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Handler = HandlerTask;

Q_SIGNALS:
    void stateChanged();

protected:
    // Expires when the controller is destroyed; its handlers hold it weakly.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

template <class State>
class StateController : public StateControllerBase {
public:
    explicit StateController(State initial, QObject* parent = nullptr)
        : StateControllerBase(parent), m_state(std::move(initial)) {}

    const State& state() const { return m_state; }

    template <class Event>
    void add(Event event) {
        auto it = m_handlers.find(std::type_index(typeid(Event)));
        if (it == m_handlers.end()) {
            logError(std::string("No handler registered for event ") + typeid(Event).name());
            return;
        }
        auto handler = it->second(std::any(std::move(event)));
        std::move(handler).start(lifetime(), "Unhandled error in event handler");
    }

protected:
    template <class Event> void on(std::function<Handler(Event)> handler) {
        m_handlers[std::type_index(typeid(Event))] = [handler = std::move(handler)](std::any event) {
            return handler(std::any_cast<Event>(std::move(event)));
        };
    }

    // Publishes a copy of the current state changed by `change` (a callable taking State&). After an
    // await, the copy is of the state current then, so changes other handlers published meanwhile stay.
    template <class Change> void update(Change&& change) {
        State next = m_state;
        std::forward<Change>(change)(next);
        emit(std::move(next));
    }

    void emit(State next) {
        if (m_published && next == m_state) {
            return;
        }
        m_published = true;
        m_state = std::move(next);
        Q_EMIT stateChanged();
    }

private:
    State m_state;
    bool m_published = false;
    std::unordered_map<std::type_index, std::function<Handler(std::any)>> m_handlers;
};

} // namespace hc
