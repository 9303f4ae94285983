#pragma once
// The user tab's state: the user profile as stored and the working copy the form edits, the shown second
// contact fields, the data-saving choice and the choice to reuse the contact data for the company tab.
// The profile is kept in the cloud for a signed-in user who chose data saving and in the "userProfile"
// preference while nobody is signed in; the reuse choice only in the cloud profile settings. Follows the
// data-saving stream: switched on, the profile and then the settings are uploaded; switched off, both
// cloud copies are deleted.
#include <QMetaObject>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/cloud/profile_records.h"

namespace hc {

class CloudUserRepository;
class PreferenceStore;

struct UserProfileState {
    UserProfile storedProfile;
    UserProfile editedProfile;
    bool isEditing = false;
    bool showSecondEmail = false;
    bool showSecondPhoneNumber = false;
    bool showSecondMobilePhoneNumber = false;
    bool showSecondFax = false;
    bool saveDataToCloud = false;
    bool reuseContactDataForCompanyTab = false;
    // The last picture pick: success or failure for one state, then initial again.
    ProcessStatus status = ProcessStatus::initial;
    // A cloud save of the stored profile that failed: failure for one state, then initial again.
    ProcessStatus saveStatus = ProcessStatus::initial;

    auto fields() const {
        return tieFields(*this, storedProfile, editedProfile, isEditing, showSecondEmail,
                         showSecondPhoneNumber, showSecondMobilePhoneNumber, showSecondFax, saveDataToCloud,
                         reuseContactDataForCompanyTab, status, saveStatus);
    }
    bool operator==(const UserProfileState&) const = default;
};

struct UserProfileLoadRequested {};
struct UserProfileEditStarted {};
struct UserProfileEditCancelled {};
struct UserProfileSaveRequested {};
struct UserProfileDeleteRequested {};
struct UserProfileResetRequested {};
struct UserPicturePickRequested {};
struct UserPictureRemoved {};
// Each shows or hides one second contact field; hiding empties it.
struct SecondEmailToggled {};
struct SecondPhoneNumberToggled {};
struct SecondMobilePhoneNumberToggled {};
struct SecondFaxToggled {};
struct ReuseContactDataChanged {
    bool value = false;
};
struct SaveDataToCloudChanged {
    bool value = false;
};

// One edited field each.
struct UserTitleChanged {
    std::string value;
};
struct UserNameChanged {
    std::string value;
};
struct UserCompanyChanged {
    std::string value;
};
struct UserProfessionChanged {
    std::string value;
};
struct UserDepartmentChanged {
    std::string value;
};
struct UserEmailChanged {
    std::string value;
};
struct UserPhoneNumberChanged {
    std::string value;
};
struct UserMobilePhoneNumberChanged {
    std::string value;
};
struct UserFaxChanged {
    std::string value;
};
struct UserStreetChanged {
    std::string value;
};
struct UserZipCodeChanged {
    std::string value;
};
struct UserCityChanged {
    std::string value;
};
struct UserCountryChanged {
    std::string value;
};
struct SecondEmailChanged {
    std::string value;
};
struct SecondPhoneNumberChanged {
    std::string value;
};
struct SecondMobilePhoneNumberChanged {
    std::string value;
};
struct SecondFaxChanged {
    std::string value;
};

class UserProfileController : public StateController<UserProfileState> {
public:
    UserProfileController(CloudUserRepository& users, PreferenceStore& preferences,
                          QObject* parent = nullptr);
    ~UserProfileController() override;

    // Stops following the data-saving stream.
    void close();

private:
    template <class Event> void onField(std::string UserProfile::*field);
    template <class Event> void onToggle(bool UserProfileState::*shown, std::string UserProfile::*field);

    Handler onDataSavingChanged(bool value);
    // Uploads the stored profile (its callers test the data-saving choice); failures are logged and give
    // false.
    QCoro::Task<bool> syncUserProfileToCloud();
    // Uploads the stored profile and shows a failure through saveStatus.
    Handler syncAndReport();
    void reportSaveFailure();
    // Deletes the cloud copy; failures are logged.
    QCoro::Task<> dropUserProfileFromCloud();
    // Uploads the reuse choice when a user is signed in and the state's data-saving choice is set;
    // failures are logged.
    QCoro::Task<> syncProfileSettingsToCloud();
    QCoro::Task<> dropProfileSettingsFromCloud();

    CloudUserRepository& m_users;
    PreferenceStore& m_preferences;
    QMetaObject::Connection m_dataSaving;
};

} // namespace hc
