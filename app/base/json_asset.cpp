/*
 * Loads a whole asset file into a string, falling back to the default folder when none is given,
 * and throws an AppException naming the full path when it cannot be opened.
 */
#include "app/base/json_asset.h"

#include <QFile>

#include "app/base/errors.h"

namespace hc {

std::string readJsonAsset(const std::string& fileName, const std::string& assetFolder) {
    const auto path = (assetFolder.empty() ? std::string(kAssetFolder) : assetFolder) + "/" + fileName;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppException("Error reading JSON file: Unable to load asset: " + path);
    }
    const auto bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace hc
