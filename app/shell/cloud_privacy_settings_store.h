#pragma once
// The privacy consents of the signed-in user in the cloud: the user and the document
// "users/<uid>/settings/data privacy settings" through the cloud user repository's store handle.
#include "app/cloud/cloud_user_repository.h"
#include "app/ui/privacy_settings.h"

namespace hc {

class CloudPrivacySettingsStore : public PrivacySettingsStore {
public:
    explicit CloudPrivacySettingsStore(CloudUserRepository& users = CloudUserRepository::instance())
        : m_users(users) {}

    std::string signedInUserId() const override;
    QCoro::Task<std::optional<nlohmann::json>> readPrivacySettings(std::string uid) override;
    QCoro::Task<> writePrivacySettings(std::string uid, nlohmann::json consents) override;

private:
    CloudUserRepository& m_users;
};

} // namespace hc
