#pragma once
// The contact data the PDF report may show: the user's profile, only when the user allowed personal
// data in export files.
#include <QCoro/QCoroTask>
#include <optional>

#include "app/cloud/profile_records.h"

namespace hc {

class CloudUserRepository;
class PreferenceStore;
class PrivacySettingsStore;

// The consents come from the cloud, or from the "dataPrivacySettings" preference when nobody is signed in
// (absent: all false). With the consent, a signed-in user's stored profile (empty when its read fails);
// signed out, the "userProfile" preference, none when absent. Without the consent, none.
QCoro::Task<std::optional<UserProfile>> readReportUserProfile(PrivacySettingsStore& privacy,
                                                              CloudUserRepository& users,
                                                              PreferenceStore& preferences);

} // namespace hc
