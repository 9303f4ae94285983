/*
 * Pins the names and the order in which registerAllPlugins fills a registry, and how a lookup
 * fails. Both tests use a registry of their own, not the process-wide one, so they leave nothing
 * behind.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/base/errors.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/all/register_all.h"
#include "plugins/screen_info/screen_info.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/window_manager/window_manager.h"

namespace hc {
namespace {

TEST(PluginRegistration, TheNinePluginsAreRegisteredInTheirFixedOrder) {
    PluginRegistry registry;
    QWidget window;
    registerAllPlugins(registry, &window);
    // Compared as an ordered list, so a plug-in added, dropped or moved fails here.
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"embedded_database", "cloud_store", "file_selector",
                                                          "cloud_auth", "cloud_core", "serial_port",
                                                          "screen_info", "url_launcher", "window_manager"}));
    // The ones the application drives through an interface answer to it.
    EXPECT_NE(registry.get<WindowManager>("window_manager"), nullptr);
    EXPECT_NE(registry.get<ScreenInfo>("screen_info"), nullptr);
    EXPECT_NE(registry.get<UrlLauncher>("url_launcher"), nullptr);
    EXPECT_NE(registry.get<FileSelector>("file_selector"), nullptr);
    EXPECT_NE(registry.get<CloudStorePlugin>("cloud_store"), nullptr);
    EXPECT_NE(registry.get<CloudAuthPlugin>("cloud_auth"), nullptr);
    EXPECT_NE(registry.get<CloudCorePlugin>("cloud_core"), nullptr);
}

TEST(PluginRegistration, AMissingOrMistypedPluginFailsClearly) {
    PluginRegistry registry;
    try {
        // Plugin is the base type, so only the missing name can make this lookup fail.
        registry.get<Plugin>("window_manager");
        FAIL() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(e.textForm(), "Bad state: Plug-in \"window_manager\" is not registered");
    }
    // add() is given no name; the plug-in brings "screen_info" itself. Asking for that entry as a
    // WindowManager then fails on the type, with an exception instead of a null pointer.
    registry.add(std::make_shared<QtScreenInfo>());
    EXPECT_THROW(registry.get<WindowManager>("screen_info"), StateError);
    EXPECT_FALSE(registry.contains("window_manager"));
}

} // namespace
} // namespace hc
