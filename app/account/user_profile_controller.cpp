/*
 * Turns profile events into changes of one state that holds a stored profile and an edited draft.
 * Field events touch the draft; saving copies it over the stored profile, which then goes to the
 * local preference when signed out, or to the cloud when signed in with data saving on. A change
 * of the repository's data-saving flag uploads or deletes the cloud copies through a separate
 * listener. Cloud failures in the upload and delete steps are logged there, and a failed profile
 * upload also shows briefly in saveStatus.
 */
#include "app/account/user_profile_controller.h"

#include "app/account/profile_picture.h"
#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/preference_store.h"
#include "app/cloud/cloud_user_repository.h"

namespace hc {
namespace {

// Gathers three reads into one result, so the load handler changes the state once, or not at all
// when one of them fails.
struct CloudUserData {
    UserProfile profile;
    ProfileSettings settings;
    bool saveDataToCloud = false;
};

// The profile, the settings and the data-saving choice, read in this order; reading the choice also
// makes it the repository's flag.
QCoro::Task<CloudUserData> readCloudUserData(CloudUserRepository& users) {
    CloudUserData data;
    auto readingProfile = users.readUserProfileFromCloud();
    data.profile = co_await std::move(readingProfile);
    auto readingSettings = users.readProfileSettingsCloud();
    data.settings = co_await std::move(readingSettings);
    auto readingChoice = users.readSaveDataToCloud();
    data.saveDataToCloud = co_await std::move(readingChoice);
    co_return data;
}

} // namespace

// Registers a handler that copies the event's value into one field of the draft. For example,
// UserCityChanged with "Bonn" sets editedProfile.city, while storedProfile keeps the old city
// until a save.
template <class Event> void UserProfileController::onField(std::string UserProfile::*field) {
    on<Event>([this, field](Event event) -> Handler {
        update([&](UserProfileState& s) { s.editedProfile.*field = event.value; });
        co_return;
    });
}

// Registers a handler that shows or hides an optional second field. Hiding also empties it in the
// draft, so a number that is no longer visible is not saved; showing it again starts from an empty
// field.
template <class Event>
void UserProfileController::onToggle(bool UserProfileState::*shown, std::string UserProfile::*field) {
    on<Event>([this, shown, field](Event) -> Handler {
        update([&](UserProfileState& s) {
            // Tests the flag before it is flipped: true here means the field is about to be
            // hidden.
            if (s.*shown) {
                (s.editedProfile.*field).clear();
            }
            s.*shown = !(s.*shown);
        });
        co_return;
    });
}

UserProfileController::UserProfileController(CloudUserRepository& users, PreferenceStore& preferences,
                                             QObject* parent)
    : StateController<UserProfileState>(UserProfileState{}, parent), m_users(users),
      m_preferences(preferences) {
    on<UserProfileLoadRequested>([this](UserProfileLoadRequested) -> Handler {
        if (!m_users.isSignedIn()) {
            auto reading = m_preferences.readString(kUserProfilePreference);
            const std::optional<std::string> text = co_await std::move(reading);
            if (!text) {
                co_return;
            }
            // A stored profile that does not read ends the handler: the error report has it.
            const UserProfile profile = userProfileFromJson(decodeJson(*text));
            // Replaces only the stored profile, so a draft being edited survives a load.
            update([&](UserProfileState& s) { s.storedProfile = profile; });
            co_return;
        }
        // The outcome holds a failure as a value, so a failed cloud read is logged and the state
        // stays as it was.
        auto reading = awaitOutcome(readCloudUserData(m_users));
        const auto read = co_await std::move(reading);
        if (!read) {
            logDebug("Error when reading user profile from firebase: " + describe(read.failure()));
            co_return;
        }
        update([&](UserProfileState& s) {
            s.storedProfile = read->profile;
            s.reuseContactDataForCompanyTab = read->settings.reuseContactDataForCompanyTab;
            s.saveDataToCloud = read->saveDataToCloud;
        });
    });
    on<UserProfileEditStarted>([this](UserProfileEditStarted) -> Handler {
        update([](UserProfileState& s) {
            // Each edit starts from a fresh copy, so nothing of an earlier draft comes back.
            s.editedProfile = s.storedProfile;
            s.isEditing = true;
        });
        co_return;
    });
    on<UserProfileEditCancelled>([this](UserProfileEditCancelled) -> Handler {
        update([](UserProfileState& s) {
            s.editedProfile = s.storedProfile;
            s.isEditing = false;
        });
        co_return;
    });
    on<UserProfileSaveRequested>([this](UserProfileSaveRequested) -> Handler {
        // The state changes before any write: the form closes without waiting, and
        // syncUserProfileToCloud, which sends storedProfile, finds the new data there. A failed
        // write does not undo this.
        update([](UserProfileState& s) {
            s.storedProfile = s.editedProfile;
            s.isEditing = false;
        });
        // Only a signed-out save writes the preference.
        if (!m_users.isSignedIn()) {
            auto writing = awaitOutcome(m_preferences.writeValue(
                kUserProfilePreference, userProfileToJson(state().editedProfile).dump()));
            const auto written = co_await std::move(writing);
            if (!written) {
                logDebug("Failed to save user profile to shared preferences: " + describe(written.failure()));
            }
            co_return;
        }
        if (state().saveDataToCloud) {
            // Runs as a handler of its own, so the save ends without waiting for the upload.
            auto syncing = syncAndReport();
            std::move(syncing).start(lifetime(), "User profile upload");
        }
    });
    on<UserProfileDeleteRequested>([this](UserProfileDeleteRequested) -> Handler {
        update([](UserProfileState& s) {
            s.storedProfile = UserProfile{};
            s.editedProfile = UserProfile{};
            s.isEditing = false;
        });
        // The cloud copy exists only for a signed-in user, but the preference is removed in both
        // cases. A failed cloud deletion is logged inside the step and does not stop the removal
        // below.
        if (m_users.isSignedIn()) {
            auto dropping = dropUserProfileFromCloud();
            co_await std::move(dropping);
        }
        auto removing = m_preferences.removeValue(kUserProfilePreference);
        co_await std::move(removing);
    });
    // Clears the state alone and leaves the preference and the cloud untouched, unlike the delete
    // handler. With saveDataToCloud off, later saves upload nothing until a load or a changed
    // choice turns it on.
    on<UserProfileResetRequested>([this](UserProfileResetRequested) -> Handler {
        update([](UserProfileState& s) {
            s.storedProfile = UserProfile{};
            s.editedProfile = UserProfile{};
            s.isEditing = false;
            s.saveDataToCloud = false;
        });
        co_return;
    });
    on<UserPicturePickRequested>([this](UserPicturePickRequested) -> Handler {
        auto picking = pickProfilePicture();
        const PickedPicture picked = co_await std::move(picking);
        update([&](UserProfileState& s) {
            if (const auto status = takePickedPicture(picked, s.editedProfile)) {
                s.status = *status;
            }
        });
        // Goes back to initial in a second update, so that the same status is a change again after
        // the next pick. Merged into one update, the status would never be seen.
        update([](UserProfileState& s) { s.status = ProcessStatus::initial; });
    });
    on<UserPictureRemoved>([this](UserPictureRemoved) -> Handler {
        // Clears the draft's picture only; cancelling brings the stored one back.
        update([](UserProfileState& s) { s.editedProfile.profilePicture.clear(); });
        co_return;
    });
    on<ReuseContactDataChanged>([this](ReuseContactDataChanged event) -> Handler {
        // Must come before the launch, because the upload reads the choice from the state.
        update([&](UserProfileState& s) { s.reuseContactDataForCompanyTab = event.value; });
        launch(syncProfileSettingsToCloud(), "Profile settings upload");
        co_return;
    });
    on<SaveDataToCloudChanged>([this](SaveDataToCloudChanged event) -> Handler {
        // A failed change ends the handler with the state's old choice: the error report has it.
        auto setting = m_users.setSaveDataToCloud(event.value);
        co_await std::move(setting);
        update([&](UserProfileState& s) { s.saveDataToCloud = event.value; });
    });

    onToggle<SecondEmailToggled>(&UserProfileState::showSecondEmail, &UserProfile::secondEmail);
    onToggle<SecondPhoneNumberToggled>(&UserProfileState::showSecondPhoneNumber,
                                       &UserProfile::secondPhoneNumber);
    onToggle<SecondMobilePhoneNumberToggled>(&UserProfileState::showSecondMobilePhoneNumber,
                                             &UserProfile::secondMobilePhoneNumber);
    onToggle<SecondFaxToggled>(&UserProfileState::showSecondFax, &UserProfile::secondFax);

    onField<UserTitleChanged>(&UserProfile::title);
    onField<UserNameChanged>(&UserProfile::name);
    onField<UserCompanyChanged>(&UserProfile::company);
    onField<UserProfessionChanged>(&UserProfile::profession);
    onField<UserDepartmentChanged>(&UserProfile::department);
    onField<UserEmailChanged>(&UserProfile::email);
    onField<UserPhoneNumberChanged>(&UserProfile::phoneNumber);
    onField<UserMobilePhoneNumberChanged>(&UserProfile::mobilePhoneNumber);
    onField<UserFaxChanged>(&UserProfile::fax);
    onField<UserStreetChanged>(&UserProfile::street);
    onField<UserZipCodeChanged>(&UserProfile::zipCode);
    onField<UserCityChanged>(&UserProfile::city);
    onField<UserCountryChanged>(&UserProfile::country);
    onField<SecondEmailChanged>(&UserProfile::secondEmail);
    onField<SecondPhoneNumberChanged>(&UserProfile::secondPhoneNumber);
    onField<SecondMobilePhoneNumberChanged>(&UserProfile::secondMobilePhoneNumber);
    onField<SecondFaxChanged>(&UserProfile::secondFax);

    // The uploads and deletions hang on the repository's signal, not on the SaveDataToCloudChanged
    // handler, which only sets the choice.
    m_dataSaving = connect(&m_users, &CloudUserRepository::saveDataToCloudChanged, this, [this](bool value) {
        auto listening = onDataSavingChanged(value);
        std::move(listening).start(lifetime(), "User profile data-saving listener");
    });
}

UserProfileController::~UserProfileController() {
    close();
}

// Stops listening for data-saving changes; work already started goes on. A second call, such as
// the destructor's, does no harm, since disconnecting a dead connection has no effect.
void UserProfileController::close() {
    disconnect(m_dataSaving);
}

// Uses the controller after its wait to report a failure, which is why the save handler starts it
// with lifetime().
StateControllerBase::Handler UserProfileController::syncAndReport() {
    auto syncing = syncUserProfileToCloud();
    const bool saved = co_await std::move(syncing);
    if (!saved) {
        reportSaveFailure();
    }
}

// Raises the failure and withdraws it at once, so each failed upload is a new change for whoever
// watches saveStatus.
void UserProfileController::reportSaveFailure() {
    update([](UserProfileState& s) { s.saveStatus = ProcessStatus::failure; });
    update([](UserProfileState& s) { s.saveStatus = ProcessStatus::initial; });
}

// Brings the cloud in line with the new choice: on uploads the profile and then the settings, off
// deletes both. The steps log their cloud failures instead of throwing them, so a failed first
// step does not keep the second from running.
StateControllerBase::Handler UserProfileController::onDataSavingChanged(bool value) {
    if (value) {
        auto syncingProfile = syncUserProfileToCloud();
        const bool saved = co_await std::move(syncingProfile);
        if (!saved) {
            reportSaveFailure();
        }
        // The settings step reads the state's choice as it is now.
        auto syncingSettings = syncProfileSettingsToCloud();
        co_await std::move(syncingSettings);
    } else {
        auto droppingProfile = dropUserProfileFromCloud();
        co_await std::move(droppingProfile);
        auto droppingSettings = dropProfileSettingsFromCloud();
        co_await std::move(droppingSettings);
    }
}

// These steps read the controller before their first wait only: it may be gone after it.

QCoro::Task<bool> UserProfileController::syncUserProfileToCloud() {
    // Sends the stored profile, never the draft, and does not check the sign-in or the choice
    // itself; the save handler tests both before it starts this.
    auto saving = awaitOutcome(m_users.saveUserProfileCloud(state().storedProfile));
    const auto saved = co_await std::move(saving);
    if (!saved) {
        logDebug("Error saving user Profile to Firestore: " + describe(saved.failure()));
        co_return false;
    }
    co_return true;
}

// Returns normally even when the deletion fails, which lets its callers go on to their next step.
QCoro::Task<> UserProfileController::dropUserProfileFromCloud() {
    auto deleting = awaitOutcome(m_users.deleteUserProfileCloud());
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        logDebug("Error deleting user profile from firebase: " + describe(deleted.failure()));
    }
}

QCoro::Task<> UserProfileController::syncProfileSettingsToCloud() {
    // Both conditions are read before the wait. With a signed-in user and saveDataToCloud false,
    // nothing is sent and a changed reuse choice stays in the state only.
    if (!m_users.isSignedIn() || !state().saveDataToCloud) {
        co_return;
    }
    auto saving = awaitOutcome(
        m_users.saveProfileSettingsCloud(ProfileSettings{state().reuseContactDataForCompanyTab}));
    const auto saved = co_await std::move(saving);
    if (!saved) {
        logDebug("Error when saving profile settings to firebase: " + describe(saved.failure()));
    }
}

// Has no check of saveDataToCloud, since it runs when that choice is turned off; the condition
// used for the upload would block the deletion.
QCoro::Task<> UserProfileController::dropProfileSettingsFromCloud() {
    auto deleting = awaitOutcome(m_users.deleteProfileSettingsCloud());
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        logDebug("Error deleting profile settings from firebase: " + describe(deleted.failure()));
    }
}

} // namespace hc
