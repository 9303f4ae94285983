#pragma once
// Turning an instrument's key into the name a page shows and a chosen name back into its key, through a
// key -> catalog text map.
#include <QString>
#include <map>
#include <string>

#include "app/base/errors.h"

namespace hc {

// The first key (in the map's order) shown with the name; StateError for a name no key has.
template <class Key> Key keyOfDisplayName(const std::map<Key, QString>& names, const std::string& name) {
    const QString shown = QString::fromStdString(name);
    for (const auto& [key, display] : names) {
        if (display == shown) {
            return key;
        }
    }
    throw StateError("No entry for " + name);
}

// StateError for a key without a name (such as a reply's "N/A").
template <class Key> std::string displayNameOf(const std::map<Key, QString>& names, const Key& key) {
    const auto it = names.find(key);
    if (it == names.end()) {
        throw StateError("No display name for the instrument's value");
    }
    return it->second.toStdString();
}

} // namespace hc
