#pragma once
// The company tab's state: the company profile as stored and the working copy the form edits, kept in
// the cloud for a signed-in user who chose data saving and in the "companyProfile" preference while
// nobody is signed in. Follows the data-saving stream: switched on, the stored profile is uploaded;
// switched off, the cloud copy is deleted.
#include <QMetaObject>
#include <string>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/cloud/profile_records.h"

namespace hc {

class CloudUserRepository;
class PreferenceStore;

struct CompanyProfileState {
    CompanyProfile storedProfile;
    CompanyProfile editedProfile;
    bool isEditing = false;
    // The last picture pick: success or failure for one state, then initial again.
    ProcessStatus status = ProcessStatus::initial;
    // A cloud save of the stored profile that failed: failure for one state, then initial again.
    ProcessStatus saveStatus = ProcessStatus::initial;

    auto fields() const { return tieFields(*this, storedProfile, editedProfile, isEditing, status, saveStatus); }
    bool operator==(const CompanyProfileState&) const = default;
};

struct CompanyProfileLoadRequested {};
struct CompanyProfileEditStarted {};
struct CompanyProfileEditCancelled {};
struct CompanyProfileSaveRequested {};
struct CompanyProfileDeleteRequested {};
struct CompanyProfileResetRequested {};
// The user tab hands its contact data over (reuse) or takes it back (no reuse).
struct ContactPersonSyncRequested {
    UserProfile contactPerson;
    bool reuse = false;
};
struct CompanyLogoPickRequested {};
struct CompanyLogoRemoved {};

// One edited field each.
struct CompanyNameChanged {
    std::string value;
};
struct CompanyCustomerNumberChanged {
    std::string value;
};
struct CompanyStreetChanged {
    std::string value;
};
struct CompanyZipCodeChanged {
    std::string value;
};
struct CompanyCityChanged {
    std::string value;
};
struct CompanyCountryChanged {
    std::string value;
};
struct CompanyWebsiteChanged {
    std::string value;
};
// One edited field of the contact person each.
struct ContactTitleChanged {
    std::string value;
};
struct ContactNameChanged {
    std::string value;
};
struct ContactProfessionChanged {
    std::string value;
};
struct ContactDepartmentChanged {
    std::string value;
};
struct ContactStreetChanged {
    std::string value;
};
struct ContactCityChanged {
    std::string value;
};
struct ContactCountryChanged {
    std::string value;
};
struct ContactZipCodeChanged {
    std::string value;
};
struct ContactEmailChanged {
    std::string value;
};
struct ContactPhoneNumberChanged {
    std::string value;
};
struct ContactMobilePhoneNumberChanged {
    std::string value;
};
struct ContactFaxChanged {
    std::string value;
};

class CompanyProfileController : public StateController<CompanyProfileState> {
public:
    CompanyProfileController(CloudUserRepository& users, PreferenceStore& preferences,
                             QObject* parent = nullptr);
    ~CompanyProfileController() override;

    // Stops following the data-saving stream.
    void close();

private:
    template <class Event> void onCompanyField(std::string CompanyProfile::*field);
    template <class Event> void onContactField(std::string UserProfile::*field);

    Handler onDataSavingChanged(bool value);
    // Uploads the stored profile and shows a failure through saveStatus.
    Handler syncAndReport();
    // Uploads the stored profile when the repository's data-saving flag is set; failures are logged and
    // give false.
    QCoro::Task<bool> syncCompanyProfileToCloud();
    void reportSaveFailure();
    // Deletes the cloud copy; failures are logged.
    QCoro::Task<> dropCompanyProfileFromCloud();

    CloudUserRepository& m_users;
    PreferenceStore& m_preferences;
    QMetaObject::Connection m_dataSaving;
};

} // namespace hc
