#pragma once
// The privacy consents of the signed-in user in the cloud: the user from the registry's cloud
// authentication, the document "users/<uid>/settings/data privacy settings" through its cloud store.
#include "app/ui/privacy_settings.h"

namespace hc {

class CloudPrivacySettingsStore : public PrivacySettingsStore {
public:
    std::string signedInUserId() const override;
    QCoro::Task<std::optional<nlohmann::json>> readPrivacySettings(std::string uid) override;
    QCoro::Task<> writePrivacySettings(std::string uid, nlohmann::json consents) override;
};

} // namespace hc
