/*
 * Handles the company tab's events by moving a company profile between an edited copy, a stored
 * copy, the preference store and the cloud. Field and logo events touch only the edited copy; a
 * save copies it over the stored one, and that stored copy is what each upload sends. The sign-in
 * state, asked anew in each load, save or delete, picks the store. Uploads asked for by a save, a
 * contact takeover or the data-saving signal all pass through one sync function, whose false
 * result becomes a short-lived failure status.
 */
#include "app/account/company_profile_controller.h"

#include "app/account/profile_picture.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/preference_store.h"
#include "app/cloud/cloud_user_repository.h"

namespace hc {

// Registers one handler that writes the event's value into the member that the pointer names. For
// example, CompanyCityChanged with "Bonn" sets editedProfile.city to "Bonn" and leaves
// storedProfile alone. The pointer is captured by value because the handler runs long after this
// call has returned.
template <class Event> void CompanyProfileController::onCompanyField(std::string CompanyProfile::*field) {
    on<Event>([this, field](Event event) -> Handler {
        update([&](CompanyProfileState& s) { s.editedProfile.*field = event.value; });
        co_return;
    });
}

template <class Event> void CompanyProfileController::onContactField(std::string UserProfile::*field) {
    on<Event>([this, field](Event event) -> Handler {
        update([&](CompanyProfileState& s) { s.editedProfile.contactPerson.*field = event.value; });
        co_return;
    });
}

CompanyProfileController::CompanyProfileController(CloudUserRepository& users, PreferenceStore& preferences,
                                                   QObject* parent)
    : StateController<CompanyProfileState>(CompanyProfileState{}, parent), m_users(users),
      m_preferences(preferences) {
    on<CompanyProfileLoadRequested>([this](CompanyProfileLoadRequested) -> Handler {
        if (!m_users.isSignedIn()) {
            auto reading = m_preferences.readString(kCompanyProfilePreference);
            const std::optional<std::string> text = co_await std::move(reading);
            // With nothing stored yet, the state keeps the profile it already has.
            if (!text) {
                co_return;
            }
            // A stored profile that does not read ends the handler: the error report has it.
            const CompanyProfile profile = companyProfileFromJson(decodeJson(*text));
            update([&](CompanyProfileState& s) { s.storedProfile = profile; });
            co_return;
        }
        auto reading = awaitOutcome(m_users.readCompanyProfileCloud());
        const auto read = co_await std::move(reading);
        // A failed read is only logged and leaves storedProfile as it was, so a lost connection
        // does not blank the tab.
        if (!read) {
            logDebug("Error reading company profile from firebase: " + describe(read.failure()));
            co_return;
        }
        update([&](CompanyProfileState& s) { s.storedProfile = *read; });
    });
    on<CompanyProfileEditStarted>([this](CompanyProfileEditStarted) -> Handler {
        update([](CompanyProfileState& s) {
            // Starting from the stored copy also discards whatever an earlier cancelled edit left
            // behind, since cancelling only clears isEditing.
            s.editedProfile = s.storedProfile;
            s.isEditing = true;
        });
        co_return;
    });
    on<CompanyProfileEditCancelled>([this](CompanyProfileEditCancelled) -> Handler {
        update([](CompanyProfileState& s) { s.isEditing = false; });
        co_return;
    });
    on<CompanyProfileSaveRequested>([this](CompanyProfileSaveRequested) -> Handler {
        // This has to come before the upload, because the sync sends storedProfile and would
        // otherwise send the old values. The new profile stays in the state even if writing it
        // fails.
        update([](CompanyProfileState& s) {
            s.storedProfile = s.editedProfile;
            s.isEditing = false;
        });
        if (!m_users.isSignedIn()) {
            auto writing = awaitOutcome(m_preferences.writeValue(
                kCompanyProfilePreference, companyProfileToJson(state().editedProfile).dump()));
            const auto written = co_await std::move(writing);
            if (!written) {
                logDebug("Failed to save company profile to shared preferences: " +
                         describe(written.failure()));
            }
            co_return;
        }
        // The result is also true when data saving is off, so a signed-in user who keeps no cloud
        // copy gets no failure message.
        auto syncing = syncCompanyProfileToCloud();
        const bool saved = co_await std::move(syncing);
        if (!saved) {
            reportSaveFailure();
        }
    });
    on<CompanyProfileDeleteRequested>([this](CompanyProfileDeleteRequested) -> Handler {
        update([](CompanyProfileState& s) {
            s.storedProfile = CompanyProfile{};
            s.editedProfile = CompanyProfile{};
            s.isEditing = false;
        });
        // The cloud copy goes only for a signed-in user, but the preference goes in both cases, so
        // a profile saved while signed out does not come back later. A failed cloud deletion is
        // logged inside the helper and does not stop the local removal.
        if (m_users.isSignedIn()) {
            auto dropping = dropCompanyProfileFromCloud();
            co_await std::move(dropping);
        }
        auto removing = m_preferences.removeValue(kCompanyProfilePreference);
        co_await std::move(removing);
    });
    // Empties only the state in memory; unlike a delete, it leaves the preference and the cloud
    // copy in place.
    on<CompanyProfileResetRequested>([this](CompanyProfileResetRequested) -> Handler {
        update([](CompanyProfileState& s) {
            s.storedProfile = CompanyProfile{};
            s.editedProfile = CompanyProfile{};
            s.isEditing = false;
        });
        co_return;
    });
    on<ContactPersonSyncRequested>([this](ContactPersonSyncRequested event) -> Handler {
        update([&](CompanyProfileState& s) {
            // Without reuse the contact person becomes an empty profile, whatever the event
            // carried. Only the stored copy changes, so a running edit keeps its own contact
            // fields.
            s.storedProfile.contactPerson = event.reuse ? event.contactPerson : UserProfile{};
            // The company tab never shows the contact person's picture, and with the company's logo it
            // could make the document larger than the store takes.
            s.storedProfile.contactPerson.profilePicture.clear();
        });
        // Started on its own instead of awaited, so this handler ends without waiting for the
        // upload.
        auto syncing = syncAndReport();
        std::move(syncing).start(lifetime(), "Contact person takeover");
        co_return;
    });
    on<CompanyLogoPickRequested>([this](CompanyLogoPickRequested) -> Handler {
        auto picking = pickProfilePicture();
        const PickedPicture picked = co_await std::move(picking);
        // The result is applied to the state as it is after the picker closes, so fields edited
        // meanwhile are kept. When no status comes back, the previous one stands.
        update([&](CompanyProfileState& s) {
            if (const auto status = takePickedPicture(picked, s.editedProfile)) {
                s.status = *status;
            }
        });
        // A separate update, because merging it with the one above would overwrite the result
        // before it could be seen. Two failed picks in a row thus give failure, initial, failure,
        // initial.
        update([](CompanyProfileState& s) { s.status = ProcessStatus::initial; });
    });
    on<CompanyLogoRemoved>([this](CompanyLogoRemoved) -> Handler {
        update([](CompanyProfileState& s) { s.editedProfile.profilePicture.clear(); });
        co_return;
    });

    // Company and contact person share field names such as street and city; the helper chosen here
    // decides which of the two an event edits.
    onCompanyField<CompanyNameChanged>(&CompanyProfile::name);
    onCompanyField<CompanyCustomerNumberChanged>(&CompanyProfile::customerNumber);
    onCompanyField<CompanyStreetChanged>(&CompanyProfile::street);
    onCompanyField<CompanyZipCodeChanged>(&CompanyProfile::zipCode);
    onCompanyField<CompanyCityChanged>(&CompanyProfile::city);
    onCompanyField<CompanyCountryChanged>(&CompanyProfile::country);
    onCompanyField<CompanyWebsiteChanged>(&CompanyProfile::website);
    onContactField<ContactTitleChanged>(&UserProfile::title);
    onContactField<ContactNameChanged>(&UserProfile::name);
    onContactField<ContactProfessionChanged>(&UserProfile::profession);
    onContactField<ContactDepartmentChanged>(&UserProfile::department);
    onContactField<ContactStreetChanged>(&UserProfile::street);
    onContactField<ContactCityChanged>(&UserProfile::city);
    onContactField<ContactCountryChanged>(&UserProfile::country);
    onContactField<ContactZipCodeChanged>(&UserProfile::zipCode);
    onContactField<ContactEmailChanged>(&UserProfile::email);
    onContactField<ContactPhoneNumberChanged>(&UserProfile::phoneNumber);
    onContactField<ContactMobilePhoneNumberChanged>(&UserProfile::mobilePhoneNumber);
    onContactField<ContactFaxChanged>(&UserProfile::fax);

    // The connection is kept so that close() can end it before the controller is destroyed.
    m_dataSaving = connect(&m_users, &CloudUserRepository::saveDataToCloudChanged, this, [this](bool value) {
        auto listening = onDataSavingChanged(value);
        std::move(listening).start(lifetime(), "Company profile data-saving listener");
    });
}

CompanyProfileController::~CompanyProfileController() {
    close();
}

// May be called early and then again by the destructor: disconnecting an already broken connection
// does nothing.
void CompanyProfileController::close() {
    disconnect(m_dataSaving);
}

StateControllerBase::Handler CompanyProfileController::syncAndReport() {
    auto syncing = syncCompanyProfileToCloud();
    const bool saved = co_await std::move(syncing);
    if (!saved) {
        reportSaveFailure();
    }
}

// Needs two updates, so that failure exists as a state of its own and the next failed save is a
// change again.
void CompanyProfileController::reportSaveFailure() {
    update([](CompanyProfileState& s) { s.saveStatus = ProcessStatus::failure; });
    update([](CompanyProfileState& s) { s.saveStatus = ProcessStatus::initial; });
}

StateControllerBase::Handler CompanyProfileController::onDataSavingChanged(bool value) {
    if (value) {
        auto syncing = syncCompanyProfileToCloud();
        const bool saved = co_await std::move(syncing);
        if (!saved) {
            reportSaveFailure();
        }
    } else {
        // Only the cloud copy is dropped; the profile in the state stays, ready to be uploaded if
        // saving is switched on again.
        auto dropping = dropCompanyProfileFromCloud();
        co_await std::move(dropping);
    }
}

// False means an attempted upload failed; true covers both a finished upload and one that was not
// wanted.
QCoro::Task<bool> CompanyProfileController::syncCompanyProfileToCloud() {
    if (!m_users.saveDataToCloud()) {
        co_return true;
    }
    // Nothing of the controller is touched after the write: it may be gone by then.
    auto saving = awaitOutcome(m_users.saveCompanyProfileCloud(state().storedProfile));
    const auto saved = co_await std::move(saving);
    if (!saved) {
        logDebug("Error saving company profile to Firestore: " + describe(saved.failure()));
        co_return false;
    }
    co_return true;
}

// Gives callers no result, so a failure shows only in the log and they carry on with their next
// step.
QCoro::Task<> CompanyProfileController::dropCompanyProfileFromCloud() {
    auto deleting = awaitOutcome(m_users.deleteCompanyProfileCloud());
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        logDebug("Error deleting company profile from firebase: " + describe(deleted.failure()));
    }
}

} // namespace hc
