#pragma once
// The embedded document database plug-in.
#include <memory>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kEmbeddedDatabasePluginName = "embedded_database";

std::shared_ptr<Plugin> createEmbeddedDatabasePlugin();

} // namespace hc
