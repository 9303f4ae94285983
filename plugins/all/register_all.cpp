/*
 * Creates the plug-ins and adds them to the given registry, passing the host window to those that
 * need it. Host's constructor runs this after creating the native window and then fetches the
 * window manager by name.
 */
#include "plugins/all/register_all.h"

#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/screen_info/screen_info.h"
#include "plugins/serial_port/serial_port_plugin.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/window_manager/qt_window_manager.h"

namespace hc {

void registerAllPlugins(PluginRegistry& registry, QWidget* hostWindow) {
    registry.add(createEmbeddedDatabasePlugin());
    registry.add(createCloudStorePlugin());
    registry.add(std::make_shared<QtFileSelector>(hostWindow));
    // Can precede the cloud core because CloudAuth looks the core up on first use, not in its
    // constructor.
    registry.add(createCloudAuthPlugin());
    registry.add(createCloudCorePlugin());
    registry.add(createSerialPortPlugin());
    registry.add(std::make_shared<QtScreenInfo>());
    registry.add(std::make_shared<QtUrlLauncher>());
    registry.add(std::make_shared<QtWindowManager>(hostWindow));
}

} // namespace hc
