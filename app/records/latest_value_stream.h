#pragma once
// A broadcast stream that remembers its latest value: a new listener first receives that value, then
// every later one. Values reach the listeners from the event loop, after the publishing code has
// returned, in publication order, so a listener never runs inside the publisher.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hc {

// Ends its listener's deliveries when cancelled or destroyed.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<bool> active) : m_active(std::move(active)) {}
    StreamSubscription(StreamSubscription&&) = default;
    StreamSubscription& operator=(StreamSubscription&& other) noexcept {
        cancel();
        m_active = std::move(other.m_active);
        return *this;
    }
    ~StreamSubscription() { cancel(); }
    void cancel() {
        if (m_active) {
            *m_active = false;
            m_active.reset();
        }
    }

private:
    std::shared_ptr<bool> m_active;
};

template <class T> class LatestValueStream {
public:
    using Listener = std::function<void(const T&)>;

    // Deliveries run in `context`'s thread and stop when it is destroyed.
    LatestValueStream(QObject* context, T initial) : m_context(context), m_latest(std::move(initial)) {}

    const T& latest() const { return m_latest; }

    StreamSubscription subscribe(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), std::make_shared<bool>(true)});
        if (!m_closed) {
            m_entries.push_back(entry);
            deliver(entry, m_latest);
        }
        return StreamSubscription(entry->active);
    }

    void publish(T value) {
        if (m_closed) {
            return;
        }
        m_latest = std::move(value);
        std::erase_if(m_entries, [](const std::shared_ptr<Entry>& entry) { return !*entry->active; });
        for (const auto& entry : m_entries) {
            deliver(entry, m_latest);
        }
    }

    // Nothing is delivered afterwards, not even values already on their way.
    void close() {
        m_closed = true;
        for (auto& entry : m_entries) {
            *entry->active = false;
        }
        m_entries.clear();
    }
    bool isClosed() const { return m_closed; }

private:
    struct Entry {
        Listener listener;
        std::shared_ptr<bool> active;
    };

    void deliver(const std::shared_ptr<Entry>& entry, T value) {
        QMetaObject::invokeMethod(
            m_context,
            [entry, value = std::move(value)] {
                if (*entry->active) {
                    entry->listener(value);
                }
            },
            Qt::QueuedConnection);
    }

    QObject* m_context;
    T m_latest;
    std::vector<std::shared_ptr<Entry>> m_entries;
    bool m_closed = false;
};

} // namespace hc
