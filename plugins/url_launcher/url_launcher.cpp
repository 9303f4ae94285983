/*
 * Checks an address against a short list of schemes before handing it to the desktop's handler;
 * local files take a separate path that requires an existing regular file.
 */
#include "plugins/url_launcher/url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace hc {

bool QtUrlLauncher::isLaunchable(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // An address without a scheme, such as "example.org", parses as relative and is refused.
    if (!parsed.isValid() || parsed.isRelative()) {
        return false;
    }
    // Addresses can come from documents; other schemes (file, custom handlers) could start programs.
    const auto scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !parsed.host().isEmpty();
    }
    // These schemes carry no host, so the path is tested: a bare "mailto:" is refused.
    return (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) && !parsed.path().isEmpty();
}

QCoro::Task<bool> QtUrlLauncher::canLaunch(std::string url) {
    co_return isLaunchable(url);
}

QCoro::Task<bool> QtUrlLauncher::launch(std::string url) {
    if (!isLaunchable(url)) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

QCoro::Task<bool> QtUrlLauncher::openFile(std::filesystem::path path) {
    std::error_code ec;
    // With the error code, a failed lookup gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

} // namespace hc
