#pragma once
// The URL-launcher plug-in: opens a web or mail address, or a file the application saved, with the
// system's handler. Only addresses of the allowed schemes are opened; nothing goes through a shell.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <string>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kUrlLauncherPluginName = "url_launcher";

class UrlLauncher : public Plugin {
public:
    std::string pluginName() const override { return kUrlLauncherPluginName; }
    // True for a well-formed address with the scheme http, https, mailto or tel.
    virtual QCoro::Task<bool> canLaunch(std::string url) = 0;
    // False when the address is not allowed or the system could not open it.
    virtual QCoro::Task<bool> launch(std::string url) = 0;
    // Opens a local file with the application registered for its type.
    virtual QCoro::Task<bool> openFile(std::filesystem::path path) = 0;
};

// Opens through QDesktopServices only.
class QtUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(std::string url) override;
    QCoro::Task<bool> launch(std::string url) override;
    QCoro::Task<bool> openFile(std::filesystem::path path) override;

    // The checks canLaunch applies, without the system.
    static bool isLaunchable(const std::string& url);
};

} // namespace hc
