#pragma once
// The cloud document store plug-in of the default app: documents addressed by a slash-separated path of
// collection and document names ("users/<uid>/settings/data privacy settings"), each a JSON object of
// fields.
#include <QCoro/QCoroTask>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kCloudStorePluginName = "cloud_store";

class CloudStorePlugin : public Plugin {
public:
    std::string pluginName() const override { return kCloudStorePluginName; }

    // The document's fields, or none when it does not exist; a failed read is a CloudError.
    virtual QCoro::Task<std::optional<nlohmann::json>> readDocument(std::string path) = 0;
    // Writes the document's fields; with `merge`, fields not given keep their stored values.
    virtual QCoro::Task<> writeDocument(std::string path, nlohmann::json fields, bool merge) = 0;
};

std::shared_ptr<CloudStorePlugin> createCloudStorePlugin();

} // namespace hc
