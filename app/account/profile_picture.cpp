/*
 * Lets the user choose one image through the file selector plugin and returns its bytes together
 * with the outcome of the pick.
 */
#include "app/account/profile_picture.h"

#include <QFile>
#include <filesystem>
#include <string>

#include "plugins/file_selector/file_selector.h"
#include "plugins/plugin_registry.h"

namespace hc {

QCoro::Task<PickedPicture> pickProfilePicture() {
    FileDialogOptions options;
    options.filters = {{"Images", {"png", "jpg", "jpeg", "gif", "bmp", "webp"}}};
    auto selector = PluginRegistry::instance().get<FileSelector>(kFileSelectorPluginName);
    auto choosing = selector->openFile(options);
    const std::optional<std::filesystem::path> path = co_await std::move(choosing);
    if (!path) {
        co_return PickedPicture{};
    }
    // Checks the name apart from the dialog's filter; "logo.svg.png" passes the filter but is
    // refused here.
    if (path->filename().string().find(".svg") != std::string::npos) {
        co_return PickedPicture{PickedPicture::Kind::refused, {}};
    }
    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly)) {
        co_return PickedPicture{PickedPicture::Kind::refused, {}};
    }
    QByteArray bytes = file.readAll();
    // A read that breaks off can leave partial bytes, so the file's error state decides.
    if (file.error() != QFileDevice::NoError) {
        co_return PickedPicture{PickedPicture::Kind::refused, {}};
    }
    co_return PickedPicture{PickedPicture::Kind::picked, bytes};
}

} // namespace hc
