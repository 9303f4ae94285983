/*
 * Keeps the plug-ins in a list and looks them up by comparing names one after another. The list
 * order is the order of registration, and names() reports it; the typed get in the header builds
 * on find.
 */
#include "plugins/plugin_registry.h"

#include <algorithm>

namespace hc {

PluginRegistry& PluginRegistry::instance() {
    static PluginRegistry registry;
    return registry;
}

void PluginRegistry::add(std::shared_ptr<Plugin> plugin) {
    const auto name = plugin->pluginName();
    auto it = std::find_if(m_plugins.begin(), m_plugins.end(),
                           [&](const auto& p) { return p->pluginName() == name; });
    // Replacing in place keeps the position: adding a new b to a, b, c still gives a, b, c.
    if (it != m_plugins.end()) {
        *it = std::move(plugin);
    } else {
        m_plugins.push_back(std::move(plugin));
    }
}

void PluginRegistry::clear() {
    m_plugins.clear();
}

bool PluginRegistry::contains(const std::string& name) const {
    return std::any_of(m_plugins.begin(), m_plugins.end(), [&](const auto& p) { return p->pluginName() == name; });
}

std::vector<std::string> PluginRegistry::names() const {
    std::vector<std::string> result;
    for (const auto& p : m_plugins) {
        result.push_back(p->pluginName());
    }
    return result;
}

std::shared_ptr<Plugin> PluginRegistry::find(const std::string& name) const {
    for (const auto& p : m_plugins) {
        if (p->pluginName() == name) {
            return p;
        }
    }
    // Throwing here means that callers never receive a null plug-in.
    throw StateError("Plug-in \"" + name + "\" is not registered");
}

} // namespace hc
