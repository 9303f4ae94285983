#pragma once
// What the tools that run the real screens offscreen set up first: a temporary home for every file the
// program writes, and the halden edition with the stand-ins of the window manager and the cloud.
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/base/company_config.h"
#include "app/ui/theme.h"
#include "plugins/plugin_registry.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"

namespace hc::tools {

// HOME and the XDG folders in `home`, and the offscreen platform unless another is asked for; before the
// application object exists.
inline void useTemporaryHome(const QTemporaryDir& home) {
    ::setenv("HOME", QDir(home.path()).absolutePath().toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// The halden edition titled `title`, its light theme, and the window manager, cloud sign-in and cloud
// store stand-ins.
inline void useStandIns(const char* title) {
    CompanyConfig config;
    config.company = SupportedCompany::halden;
    config.appTitle = title;
    setCompanyConfig(config);
    setCurrentTheme(lightThemeFor(config.company));
    auto& registry = PluginRegistry::instance();
    registry.add(std::make_shared<test::RecordingWindowManager>());
    registry.add(std::make_shared<test::ScriptedCloudAuth>());
    registry.add(std::make_shared<test::MemoryCloudStore>());
}

} // namespace hc::tools
