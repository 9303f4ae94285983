#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {
namespace {
// Placeholder until the serial binding lands: registered by name, offers nothing.
class SerialPortPlaceholder : public Plugin {
public:
    std::string pluginName() const override { return kSerialPortPluginName; }
};
} // namespace

std::shared_ptr<Plugin> createSerialPortPlugin() {
    return std::make_shared<SerialPortPlaceholder>();
}

} // namespace hc
