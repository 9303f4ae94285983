#include "plugins/embedded_database/embedded_database_plugin.h"

namespace hc {
namespace {
// Placeholder until the database binding lands: registered by name, offers nothing.
class EmbeddedDatabasePlaceholder : public Plugin {
public:
    std::string pluginName() const override { return kEmbeddedDatabasePluginName; }
};
} // namespace

std::shared_ptr<Plugin> createEmbeddedDatabasePlugin() {
    return std::make_shared<EmbeddedDatabasePlaceholder>();
}

} // namespace hc
