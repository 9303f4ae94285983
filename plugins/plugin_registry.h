#pragma once
// The registry the host fills with the plug-ins in their fixed order. The application reaches a plug-in
// only through it, so tests can register fakes or the real ones.
#include <memory>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "plugins/plugin.h"

namespace hc {

class PluginRegistry {
public:
    static PluginRegistry& instance();

    // Registers (or, with the same name, replaces) a plug-in.
    void add(std::shared_ptr<Plugin> plugin);
    void clear();
    bool contains(const std::string& name) const;
    std::vector<std::string> names() const;

    // The plug-in of that name and type; a missing one is a StateError naming it.
    template <class T>
    std::shared_ptr<T> get(const std::string& name) const {
        auto plugin = find(name);
        auto typed = std::dynamic_pointer_cast<T>(plugin);
        if (!typed) {
            throw StateError("Plug-in \"" + name + "\" has an unexpected type");
        }
        return typed;
    }

private:
    std::shared_ptr<Plugin> find(const std::string& name) const;
    std::vector<std::shared_ptr<Plugin>> m_plugins;
};

} // namespace hc
