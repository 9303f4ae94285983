/*
 * Fills a registry with the application's plug-ins in a fixed order, which the registry's names()
 * then reports. The host window is handed to the file selector and the window manager.
 */
#include "plugins/register_all.h"

#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/screen_info/screen_info.h"
#include "plugins/serial_port/serial_port_plugin.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/window_manager/qt_window_manager.h"

namespace hc {
namespace {

// Stands in for a cloud bridge until the cloud clients are registered here.
class CloudPlaceholder : public Plugin {
public:
    // The name is all a placeholder offers. It derives from Plugin alone, so contains() finds it,
    // but get() with a specific cloud type throws a StateError about an unexpected type.
    explicit CloudPlaceholder(std::string name) : m_name(std::move(name)) {}
    std::string pluginName() const override { return m_name; }

private:
    std::string m_name;
};

} // namespace

void registerAllPlugins(PluginRegistry& registry, QWidget* hostWindow) {
    registry.add(createEmbeddedDatabasePlugin());
    registry.add(std::make_shared<CloudPlaceholder>("cloud_store"));
    registry.add(std::make_shared<QtFileSelector>(hostWindow));
    registry.add(std::make_shared<CloudPlaceholder>("cloud_auth"));
    registry.add(std::make_shared<CloudPlaceholder>("cloud_core"));
    registry.add(createSerialPortPlugin());
    registry.add(std::make_shared<QtScreenInfo>());
    registry.add(std::make_shared<QtUrlLauncher>());
    registry.add(std::make_shared<QtWindowManager>(hostWindow));
}

} // namespace hc
