#pragma once
// What the root component makes available to every screen, found by type: existing objects, and
// controllers created the first time a screen asks for them. Lazily created objects are destroyed (and so
// closed) with the scope, the last created first; existing objects stay with their owner. A scope owned
// by a widget inside another scope's reach is nested: what it does not provide comes from the outer one.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "app/base/errors.h"

namespace hc {

class AppScope : public QObject {
    Q_OBJECT
public:
    explicit AppScope(QObject* owner);
    ~AppScope() override;

    template <class T> void provide(T& instance) {
        m_entries[std::type_index(typeid(T))] = Entry{&instance, {}};
    }

    template <class T> void provideLazy(std::function<std::unique_ptr<T>()> create) {
        m_entries[std::type_index(typeid(T))] =
            Entry{nullptr, [this, create = std::move(create)]() -> void* {
                      std::unique_ptr<T> made = create();
                      T* raw = made.get();
                      m_created.push_back(std::shared_ptr<void>(std::move(made)));
                      return raw;
                  }};
    }

    // The object of that type, created now when its scope is lazy; a type nobody provides is a StateError.
    template <class T> T& get() {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end()) {
            if (AppScope* outer = outerScope()) {
                return outer->get<T>();
            }
            throw StateError(std::string("Nothing provides ") + typeid(T).name());
        }
        if (it->second.instance == nullptr) {
            it->second.instance = it->second.create();
        }
        return *static_cast<T*>(it->second.instance);
    }

    // True once the object exists (always for existing objects).
    template <class T> bool has() const {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.instance != nullptr;
    }

    // The nearest scope owned by the context or an ancestor, else the application's current one; none
    // when no root exists.
    static AppScope* of(const QObject* context);

private:
    // The scope of the owner's nearest ancestor that has one, else the one created before this scope.
    AppScope* outerScope() const;

    struct Entry {
        void* instance = nullptr;
        std::function<void*()> create;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::shared_ptr<void>> m_created;
};

// The provided object of that type for the screen; a StateError outside every scope.
template <class T> T& provided(const QObject* context) {
    AppScope* scope = AppScope::of(context);
    if (scope == nullptr) {
        throw StateError(std::string("No application scope above this context for ") + typeid(T).name());
    }
    return scope->get<T>();
}

} // namespace hc
