#pragma once
// A controller holds one immutable state value. add(event) starts the event's handler at once;
// handlers that wait interleave with later events (no queue). emit(state) publishes a copy and skips a
// state equal to the current one, except the first publication after creation.
#include <QObject>
#include <QCoro/QCoroTask>
#include <any>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "app/base/launch.h"
#include "app/base/log.h"

namespace hc {

class StateControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void stateChanged();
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
        launch(it->second(std::any(std::move(event))), std::string("Unhandled error in event handler"));
    }

protected:
    template <class Event>
    void on(std::function<QCoro::Task<>(Event)> handler) {
        m_handlers[std::type_index(typeid(Event))] = [handler = std::move(handler)](std::any event) {
            return handler(std::any_cast<Event>(std::move(event)));
        };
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
    std::unordered_map<std::type_index, std::function<QCoro::Task<>(std::any)>> m_handlers;
};

} // namespace hc
