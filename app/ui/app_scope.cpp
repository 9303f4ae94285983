/*
 * Keeps the living scopes in one list, in creation order. Lookups climb the QObject parents first
 * and turn to that list when no ancestor owns a scope. A screen's lookup starts at the context
 * itself, a scope's own above its owner, so it cannot find itself.
 */
#include "app/ui/app_scope.h"

#include <algorithm>

namespace hc {
namespace {

std::vector<AppScope*>& liveScopes() {
    static std::vector<AppScope*> scopes;
    return scopes;
}

} // namespace

AppScope::AppScope(QObject* owner) : QObject(owner) {
    liveScopes().push_back(this);
}

AppScope::~AppScope() {
    std::erase(liveScopes(), this);
    // Emptied from the back because a vector's own destructor promises no order.
    while (!m_created.empty()) {
        m_created.pop_back();
    }
}

AppScope* AppScope::of(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        if (auto* scope = object->findChild<AppScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    return liveScopes().empty() ? nullptr : liveScopes().back();
}

AppScope* AppScope::outerScope() const {
    const QObject* owner = parent();
    for (const QObject* object = owner != nullptr ? owner->parent() : nullptr; object != nullptr;
         object = object->parent()) {
        if (auto* scope = object->findChild<AppScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope;
        }
    }
    // With A, B and C alive, B gets A.
    const auto& scopes = liveScopes();
    const auto self = std::find(scopes.begin(), scopes.end(), this);
    return self == scopes.begin() || self == scopes.end() ? nullptr : *(self - 1);
}

} // namespace hc
