#pragma once
// Fills the registry with the host's nine plug-ins, once, in their fixed order: embedded database,
// cloud store, file selector, cloud auth, cloud core, serial port, screen information, URL launcher,
// window manager.
#include "plugins/plugin_registry.h"

class QWidget;

namespace hc {

// The window is the host's top-level window, which the window manager and the dialogs belong to.
void registerAllPlugins(PluginRegistry& registry, QWidget* hostWindow);

} // namespace hc
