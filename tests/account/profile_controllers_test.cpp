// The company- and user-profile controllers: signed out on a real preferences file, signed in against
// the cloud stand-in (the real account and document-store clients over HTTP), and the picture pick
// through a file selector the test answers for.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/account/company_profile_controller.h"
#include "app/account/user_profile_controller.h"
#include "app/base/preference_store.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/plugin_registry.h"
#include "tests/account/cloud_account_fixture.h"

namespace hc {
namespace {

using namespace test;
using nlohmann::json;

class ScriptedPictureSelector : public FileSelector {
public:
    // Empty stands for a dialog closed without a choice. The next openFile reads it, so it is set
    // before the pick is requested.
    std::optional<std::filesystem::path> choice;
    // Grows with each openFile call and is not emptied between picks, so its size tells how many
    // dialogs were asked for.
    std::vector<FileDialogOptions> asked;

    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions options) override {
        asked.push_back(options);
        const auto picked = choice; // co_return of a member would move from it
        co_return picked;
    }
    // This and the folder dialog answer as if cancelled and leave no entry in asked.
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions) override {
        co_return std::nullopt;
    }
};

UserProfile person(const std::string& name) {
    UserProfile profile;
    profile.title = "Dr";
    profile.name = name;
    profile.email = name + "@example.com";
    profile.city = "Zürich";
    // The length is given because the bytes include a zero, at which a plain C string would end
    // after four bytes. The picture is there so that a takeover can be seen to drop it.
    profile.profilePicture = QByteArray("\x89PNG\x00\x01", 6);
    return profile;
}

// Fields of the store's typed form ({"name": {"stringValue": "Ada"}}) as plain JSON; the profiles hold
// texts, truth values and maps only.
Json plain(const json& fields) {
    Json result = Json::object();
    for (const auto& [key, value] : fields.items()) {
        // The entry is kept: a binding to *items().begin() refers into a temporary.
        const auto entry = value.items().begin();
        // A typed value is an object with one entry whose key names the kind. For {"city":
        // {"stringValue": "Bern"}} the kind is stringValue and the result gets "city": "Bern".
        const std::string kind = entry.key();
        const json& held = entry.value();
        if (kind == "mapValue") {
            // Nested maps, such as the contact person of a company, are unwrapped the same way. A
            // map without a fields entry becomes an empty object.
            result[key] = plain(held.value("fields", json::object()));
        } else {
            result[key] = Json(held);
        }
    }
    return result;
}

// Every state a controller publishes, in order.
template <class Controller> class Publications {
public:
    // The connection keeps this recorder's address and a reference to the controller. The recorder
    // must therefore stay where it is, uncopied, and exist for as long as the controller can still
    // publish.
    explicit Publications(Controller& controller) {
        QObject::connect(&controller, &StateControllerBase::stateChanged,
                         [this, &controller] { states.push_back(controller.state()); });
    }
    // States are stored by value, so an entry keeps what was published even after the controller
    // has moved on.
    std::vector<std::decay_t<decltype(std::declval<Controller>().state())>> states;
};

class ProfileControllersTest : public CloudAccountTest {
protected:
    void SetUp() override {
        CloudAccountTest::SetUp();
        // The registry is shared by the whole process, so the selector is added for each test and
        // cleared again in TearDown. The fixture keeps its own pointer, through which a test sets
        // the choice.
        PluginRegistry::instance().add(selector);
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        CloudAccountTest::TearDown();
    }

    std::string profilePath(const char* document) const {
        return "users/" + uid + "/user profile/" + document;
    }
    std::optional<json> document(const char* name) const { return store.documentFields(profilePath(name)); }
    // Reads the file to the end of the task and gives no value when the key is missing, which is
    // how the tests tell a deleted preference from a stored one.
    std::optional<std::string> preference(const char* key) { return runTask(preferences.readString(key)); }
    // The writes and deletes of the profile documents.
    std::vector<std::string> profileChanges() const {
        std::vector<std::string> changes;
        for (const auto& request : store.requestLog()) {
            // Searching backwards from position 0 tests for a prefix. A load leaves a GET entry
            // and is skipped; an entry such as "PATCH users/<uid>/user profile/user profile data"
            // is kept.
            if (request.find("/user profile/") != std::string::npos && request.rfind("GET", 0) != 0) {
                changes.push_back(request);
            }
        }
        return changes;
    }
    // A profile document's fields as plain JSON, when it exists.
    std::optional<Json> documentJson(const char* name) const {
        const auto fields = document(name);
        return fields ? std::optional<Json>(plain(*fields)) : std::nullopt;
    }
    bool logHas(const std::string& text) const { return logText().find(text) != std::string::npos; }
    // Lets queued deliveries and cloud answers in flight arrive.
    void settle() {
        // The condition never holds, so this runs the event loop for the full 60 ms and drops the
        // result. Where a test expects nothing to happen, it shows that nothing arrived within
        // that time.
        spinUntil([] { return false; }, Millis(60));
    }

    TempDir preferencesFolder;
    // Built from the folder's path, so the folder has to be declared first; it is also destroyed
    // after the store that uses it.
    PreferenceStore preferences{preferencesFolder.path() / kPreferencesFileName};
    std::shared_ptr<ScriptedPictureSelector> selector = std::make_shared<ScriptedPictureSelector>();
};

// One complete edit: start, two changes, save. The city is fixed and serves as the mark by which a
// reloaded profile is recognised.
void editUser(UserProfileController& controller, const std::string& name) {
    controller.add(UserProfileEditStarted{});
    controller.add(UserNameChanged{name});
    controller.add(UserCityChanged{"Bern"});
    controller.add(UserProfileSaveRequested{});
}

// Takes its argument by value, so the caller's profile keeps its picture.
UserProfile withoutPicture(UserProfile profile) {
    profile.profilePicture.clear();
    return profile;
}

// The company counterpart of editUser. It also changes the name of the contact person, a profile
// nested in the company's, so that the nested part is stored and loaded too.
void editCompany(CompanyProfileController& controller, const std::string& name) {
    controller.add(CompanyProfileEditStarted{});
    controller.add(CompanyNameChanged{name});
    controller.add(CompanyWebsiteChanged{"lind.example"});
    controller.add(ContactNameChanged{"Ada"});
    controller.add(CompanyProfileSaveRequested{});
}

TEST_F(ProfileControllersTest, SignedOutTheProfilesAreLoadedSavedAndDeletedInThePreferences) {
    {
        // These controllers end with the block. The ones made after it start empty and can know
        // the profiles from the file alone.
        CompanyProfileController company(users, preferences);
        UserProfileController user(users, preferences);
        Publications companyStates(company);
        Publications userStates(user);
        company.add(CompanyProfileLoadRequested{});
        user.add(UserProfileLoadRequested{});
        settle();
        EXPECT_TRUE(companyStates.states.empty()) << "no preference: the initial state stays";
        EXPECT_TRUE(userStates.states.empty());

        // No event loop runs between the edits and the checks below: signed out, the save is
        // finished when add returns.
        editCompany(company, "Lind AG");
        editUser(user, "Ben");
        EXPECT_EQ(company.state().storedProfile.name, "Lind AG");
        EXPECT_EQ(company.state().storedProfile.contactPerson.name, "Ada");
        EXPECT_FALSE(company.state().isEditing);
        // The stored text is compared as a whole with the dump of the profile, so a change in the
        // stored form shows up as well as a wrong value.
        EXPECT_EQ(preference(kCompanyProfilePreference),
                  companyProfileToJson(company.state().storedProfile).dump());
        EXPECT_EQ(preference(kUserProfilePreference), userProfileToJson(user.state().storedProfile).dump());
    }
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    company.add(CompanyProfileLoadRequested{});
    user.add(UserProfileLoadRequested{});
    EXPECT_EQ(company.state().storedProfile.website, "lind.example");
    EXPECT_EQ(company.state().editedProfile, CompanyProfile{}) << "the load leaves the working copy";
    EXPECT_EQ(user.state().storedProfile.city, "Bern");

    company.add(CompanyProfileDeleteRequested{});
    user.add(UserProfileDeleteRequested{});
    EXPECT_EQ(company.state(), CompanyProfileState{});
    EXPECT_EQ(user.state(), UserProfileState{});
    EXPECT_FALSE(preference(kCompanyProfilePreference));
    EXPECT_FALSE(preference(kUserProfilePreference));
    // Signed out, not even a read may reach the store; the log is still empty after loading,
    // saving and deleting.
    EXPECT_TRUE(store.requestLog().empty()) << joined(store.requestLog());
}

TEST_F(ProfileControllersTest, SignedInWithDataSavingTheProfilesAreLoadedSavedAndDeletedInTheCloud) {
    signIn();
    // Switched on before the controllers exist, so that their load finds the choice in the cloud
    // and the first save already goes there.
    runTask(users.setSaveDataToCloud(true));
    settle();
    // The one setting here is the reuse of the contact data, which the user controller must show
    // after its load.
    runTask(users.saveProfileSettingsCloud({true}));
    // Preferences of an earlier signed-out use: saves leave them, deletes remove them.
    runTask(preferences.writeValue(kCompanyProfilePreference, "left"));
    runTask(preferences.writeValue(kUserProfilePreference, "left"));
    {
        CompanyProfileController company(users, preferences);
        UserProfileController user(users, preferences);
        company.add(CompanyProfileLoadRequested{});
        user.add(UserProfileLoadRequested{});
        ASSERT_TRUE(spinUntil([&] { return user.state().saveDataToCloud; }));
        EXPECT_TRUE(user.state().reuseContactDataForCompanyTab);
        // A failed company load publishes nothing the test could wait for, so the log line is the
        // sign that it has ended. The edits start after both loads are over.
        ASSERT_TRUE(spinUntil([&] {
            return logHas("DEBUG: Error reading company profile from firebase: Exception: "
                          "Failed to read company profile: ");
        })) << "no company document yet";

        editCompany(company, "Lind AG");
        editUser(user, "Ben");
        ASSERT_TRUE(
            spinUntil([&] { return document("company profile data") && document("user profile data"); }));
        // The documents have arrived, but a stray write to the preferences might still be on its
        // way; it gets time to land before the check for "left".
        settle();
        // Both sides are converted to json, which keeps its keys sorted, so the order in which the
        // fields were written plays no part.
        EXPECT_EQ(json(documentJson("company profile data").value()),
                  json(companyProfileToJson(company.state().storedProfile)));
        EXPECT_EQ(json(documentJson("user profile data").value()),
                  json(userProfileToJson(user.state().storedProfile)));
        EXPECT_EQ(preference(kCompanyProfilePreference), "left");
        EXPECT_EQ(preference(kUserProfilePreference), "left");
    }
    // Fresh controllers again: with unreadable preferences the names awaited below can come from
    // nowhere but the cloud.
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    company.add(CompanyProfileLoadRequested{});
    user.add(UserProfileLoadRequested{});
    ASSERT_TRUE(spinUntil([&] {
        return company.state().storedProfile.name == "Lind AG" && user.state().storedProfile.name == "Ben";
    }));
    EXPECT_EQ(company.state().storedProfile.contactPerson.name, "Ada");

    company.add(CompanyProfileDeleteRequested{});
    user.add(UserProfileDeleteRequested{});
    // The state is emptied at once, while the removal of the document and the preference follows
    // later and is awaited below.
    EXPECT_EQ(company.state().storedProfile, CompanyProfile{});
    ASSERT_TRUE(spinUntil([&] {
        return !document("company profile data") && !document("user profile data") &&
               !preference(kCompanyProfilePreference) && !preference(kUserProfilePreference);
    }));
    EXPECT_TRUE(document("profile settings")) << "the user delete leaves the settings";
    EXPECT_TRUE(store.documentFields(dataSavingPath(uid))) << "and the data-saving choice";
}

TEST_F(ProfileControllersTest, SavingSignedInWithDataSavingOffWritesNothingAnywhere) {
    signIn();
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    Publications userStates(user);
    company.add(CompanyProfileLoadRequested{});
    user.add(UserProfileLoadRequested{});
    // The published state marks the end of the user load, so the edits below cannot be overwritten
    // by it.
    ASSERT_TRUE(spinUntil([&] { return !userStates.states.empty(); }));
    EXPECT_FALSE(user.state().saveDataToCloud) << "no data-saving document";

    editCompany(company, "Lind AG");
    editUser(user, "Ben");
    // With the takeover that follows, each kind of change that would be uploaded with data saving
    // on has been made here: both saves, the setting and the contact person.
    user.add(ReuseContactDataChanged{true});
    company.add(ContactPersonSyncRequested{user.state().editedProfile, true});
    settle();
    EXPECT_EQ(company.state().storedProfile.name, "Lind AG");
    EXPECT_EQ(user.state().storedProfile.name, "Ben");
    // The full request log would not do here, because the loads have left reads in it.
    EXPECT_TRUE(profileChanges().empty()) << joined(profileChanges());
    // A signed-in user's profile does not fall back to the preferences when data saving is off; it
    // lives in the state alone.
    EXPECT_FALSE(preference(kCompanyProfilePreference));
    EXPECT_FALSE(preference(kUserProfilePreference));
}

TEST_F(ProfileControllersTest, DataSavingSwitchedOnUploadsBothProfilesAndTheSettingsOffDeletesThem) {
    signIn();
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    Publications userStates(user);
    company.add(CompanyProfileLoadRequested{});
    user.add(UserProfileLoadRequested{});
    // A user-profile load ending after the edits would put the stored settings back over them.
    ASSERT_TRUE(spinUntil([&] { return !userStates.states.empty(); }));
    // With no company document the company load publishes no state to wait for, so it is given
    // time to end.
    settle();
    editCompany(company, "Lind AG");
    editUser(user, "Ben");
    user.add(ReuseContactDataChanged{true});
    settle();
    // The documents awaited further down must come from the switch, so nothing may have been
    // written by the edits before it.
    ASSERT_TRUE(profileChanges().empty());

    // The settings step reads the state's choice when it runs, so which write ends first decides whether
    // the settings go up; the profile upload is held back until the choice is set, as on a slow link.
    server.injectFault({.kind = StandInServer::Fault::deferred,
                        .method = "PATCH",
                        .pathContains = QString::fromStdString(profilePath("user profile data"))});
    user.add(SaveDataToCloudChanged{true});
    // Both conditions are needed before the release: the choice has reached the state, and the
    // profile upload is really being held at the store.
    ASSERT_TRUE(spinUntil([&] { return user.state().saveDataToCloud && server.deferredRequests() == 1; }));
    server.releaseDeferred();
    ASSERT_TRUE(spinUntil([&] {
        return document("company profile data") && document("user profile data") &&
               document("profile settings");
    })) << joined(store.requestLog());
    EXPECT_TRUE(user.state().saveDataToCloud);
    EXPECT_EQ(json(documentJson("company profile data").value()),
              json(companyProfileToJson(company.state().storedProfile)));
    EXPECT_EQ(json(documentJson("user profile data").value()),
              json(userProfileToJson(user.state().storedProfile)));
    EXPECT_EQ(json(documentJson("profile settings").value()), json(profileSettingsToJson({true})));
    EXPECT_EQ(store.documentFields(dataSavingPath(uid)),
              (json{{"saveDataToCloud", {{"booleanValue", true}}}}));
    const auto changes = profileChanges();
    // Both searches run over the one list taken above, so their positions can be compared. A
    // missing entry would give the end of the list, but both are present because both documents
    // were awaited.
    const auto at = [&](const std::string& what) { return std::find(changes.begin(), changes.end(), what); };
    EXPECT_LT(at("PATCH " + profilePath("user profile data")), at("PATCH " + profilePath("profile settings")))
        << "the profile first, then the settings";

    user.add(SaveDataToCloudChanged{false});
    // The deletions run beside the data-saving write; the state changes when that write has ended.
    ASSERT_TRUE(spinUntil([&] {
        return !document("company profile data") && !document("user profile data") &&
               !document("profile settings") && !user.state().saveDataToCloud;
    }));
    EXPECT_EQ(store.documentFields(dataSavingPath(uid)),
              (json{{"saveDataToCloud", {{"booleanValue", false}}}}));
    EXPECT_FALSE(preference(kCompanyProfilePreference)) << "the preferences are not touched";
    EXPECT_FALSE(preference(kUserProfilePreference));
}

TEST_F(ProfileControllersTest, TheContactPersonIsTakenOverIntoTheStoredProfileAndItsCloudCopy) {
    signIn();
    runTask(users.setSaveDataToCloud(true));
    settle();
    CompanyProfileController company(users, preferences);
    company.add(CompanyProfileLoadRequested{});
    editCompany(company, "Lind AG");
    ASSERT_TRUE(spinUntil([&] { return document("company profile data").has_value(); }));
    // The takeover is to change the stored profile and not the working copy, so the working copy's
    // contact person, Ada, is kept for comparison.
    const UserProfile edited = company.state().editedProfile.contactPerson;

    company.add(ContactPersonSyncRequested{person("Cleo"), true});
    EXPECT_EQ(company.state().storedProfile.contactPerson, withoutPicture(person("Cleo")));
    EXPECT_EQ(company.state().editedProfile.contactPerson, edited) << "the working copy stays";
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = documentJson("company profile data");
        // The document exists from the earlier save, so waiting for it to exist would end at once
        // with the old contact. The wait is for the content, read anew on each turn.
        return stored && companyProfileFromJson(*stored).contactPerson == withoutPicture(person("Cleo"));
    }));

    // With false the same event takes the contact person out again, whatever profile it carries.
    // The rest of the company, such as its name, stays.
    company.add(ContactPersonSyncRequested{person("Cleo"), false});
    EXPECT_EQ(company.state().storedProfile.contactPerson, UserProfile{});
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = documentJson("company profile data");
        return stored && companyProfileFromJson(*stored).contactPerson == UserProfile{};
    }));
    EXPECT_EQ(companyProfileFromJson(*documentJson("company profile data")).name, "Lind AG");

    // Signed out with the flag still set from the session: the state changes, the write is denied.
    runTask(auth->signOut());
    // Signing out leaves the repository's flag set. Without it the takeover would try no write,
    // and the denied one awaited below would not occur.
    ASSERT_TRUE(users.saveDataToCloud());
    const auto changes = profileChanges().size();
    company.add(ContactPersonSyncRequested{person("Dora"), true});
    EXPECT_EQ(company.state().storedProfile.contactPerson, withoutPicture(person("Dora")));
    ASSERT_TRUE(spinUntil([&] {
        return logHas("DEBUG: Error saving company profile to Firestore: [cloud_auth/permission-denied]");
    })) << logText();
    // The count is the same as before the takeover, so the write was refused before it reached the
    // store.
    EXPECT_EQ(profileChanges().size(), changes);
    EXPECT_FALSE(preference(kCompanyProfilePreference)) << "a takeover stores nothing while signed out";
}

TEST_F(ProfileControllersTest, ATakeoverKeepsTheCompanyDocumentWithinTheLimitAndRefusedSavesShow) {
    signIn();
    runTask(users.setSaveDataToCloud(true));
    settle();
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    user.add(UserProfileLoadRequested{});
    ASSERT_TRUE(spinUntil([&] { return user.state().saveDataToCloud; }));
    // The recorders start after the user load, so they hold the states of the steps below and
    // nothing of the load.
    Publications companyStates(company);
    Publications userStates(user);
    // A logo and a user picture, each accepted alone, that together would pass the store's limit.
    TempDir pictures;
    writeFile(pictures.path() / "logo.png", std::string(500000, 'l'));
    // The content is no real image; the pick takes the bytes as they are, which makes a file of an
    // exact size easy to produce.
    selector->choice = pictures.path() / "logo.png";
    company.add(CompanyProfileEditStarted{});
    company.add(CompanyLogoPickRequested{});
    // The pick ends in a later turn of the event loop. A save sent before that would store the
    // company without its logo.
    ASSERT_TRUE(spinUntil([&] { return company.state().editedProfile.profilePicture.size() == 500000; }));
    company.add(CompanyProfileSaveRequested{});
    UserProfile contact = person("Cleo");
    contact.profilePicture = QByteArray(500000, 'u');
    // The contact has to fit by itself, so that the two pictures together, 1,000,000 bytes, are
    // what makes the difference.
    ASSERT_TRUE(fitsCloudDocument(contact));

    company.add(ContactPersonSyncRequested{contact, true});
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = documentJson("company profile data");
        return stored && companyProfileFromJson(*stored).contactPerson.name == "Cleo";
    }));
    const auto stored = companyProfileFromJson(*documentJson("company profile data"));
    EXPECT_EQ(stored.profilePicture.size(), 500000);
    EXPECT_EQ(stored.contactPerson, withoutPicture(contact)) << "the tab never shows the contact's picture";
    settle();
    // Refusals are shown through saveStatus, so no published state may have left initial while the
    // large company was saved and the contact taken over.
    for (const auto& state : companyStates.states) {
        EXPECT_EQ(state.saveStatus, ProcessStatus::initial);
    }

    // Every way a profile reaches the cloud shows a refusal once, then initial again.
    // The changes of saveStatus, from the first failure on.
    const auto failures = [](const auto& states) {
        std::vector<ProcessStatus> shown;
        for (const auto& state : states) {
            // Entries before the first failure are skipped and repeats are dropped: initial,
            // failure, failure, initial, initial gives failure, initial. A second failure would
            // make the list longer and the comparison with once would fail.
            if ((shown.empty() && state.saveStatus == ProcessStatus::failure) ||
                (!shown.empty() && shown.back() != state.saveStatus)) {
                shown.push_back(state.saveStatus);
            }
        }
        return shown;
    };
    const std::vector<ProcessStatus> once{ProcessStatus::failure, ProcessStatus::initial};
    struct Case {
        const char* what;
        const char* document;
        std::function<void()> act;
        bool companySide;
    };
    // The four rows are the two saves, the takeover and the switch of data saving. In the last one
    // the choice is already on, and sending it again still uploads the user profile.
    const Case cases[] = {
        {"company save", "company profile data", [&] { editCompany(company, "Lind AG"); }, true},
        {"takeover", "company profile data", [&] { company.add(ContactPersonSyncRequested{person("Dora"), true}); },
         true},
        {"user save", "user profile data", [&] { editUser(user, "Ben"); }, false},
        {"data saving switched on", "user profile data", [&] { user.add(SaveDataToCloudChanged{true}); }, false},
    };
    for (const auto& c : cases) {
        // Earlier rows have left a failure in the lists, which would end the wait below at once.
        companyStates.states.clear();
        userStates.states.clear();
        // The method and path limit the fault to the one document of the row, so that other
        // requests of the same action, such as reads, do not use it up.
        server.injectFault({StandInServer::Fault::status, 500, {}, "PATCH",
                            QString::fromStdString(profilePath(c.document))});
        c.act();
        // The list is worked out again on each call, because the recorders go on growing while the
        // test waits.
        const auto shown = [&] {
            return c.companySide ? failures(companyStates.states) : failures(userStates.states);
        };
        ASSERT_TRUE(spinUntil([&] { return !shown().empty(); })) << c.what;
        // The wait above ends at the first failure; this gives the status time to go back to
        // initial, and a wrong second failure time to appear.
        settle();
        EXPECT_EQ(shown(), once) << c.what;
    }
}

TEST_F(ProfileControllersTest, WritesOfOneProfileDocumentLandInTheOrderTheyWereAsked) {
    signIn();
    runTask(users.setSaveDataToCloud(true));
    settle();
    CompanyProfileController company(users, preferences);
    // The save's write is held at the store while the takeover's is asked: sent at once, the later write
    // would land first and the held one would bring back the older content.
    server.injectFault({StandInServer::Fault::deferred, 500, {}, "PATCH",
                        QString::fromStdString(profilePath("company profile data"))});
    const auto patches = [&] {
        // The list is kept in a variable because two separate calls would return two vectors, and
        // a begin and an end from different vectors must not be paired.
        const auto changes = profileChanges();
        return std::count_if(changes.begin(), changes.end(),
                             [](const std::string& r) { return r.find("company profile data") != std::string::npos; });
    };
    editCompany(company, "Lind AG");
    // The takeover may be sent once the save has reached the store and is held there; before that,
    // nothing would show that the order is kept.
    ASSERT_TRUE(spinUntil([&] { return patches() == 1; }));
    company.add(ContactPersonSyncRequested{person("Cleo"), true});
    // Gives a takeover that did not wait the time to reach the store, where the count would become
    // 2.
    settle();
    EXPECT_EQ(patches(), 1) << "the takeover waits for the held save";
    server.releaseDeferred();
    ASSERT_TRUE(spinUntil([&] { return patches() == 2; }));
    ASSERT_TRUE(spinUntil([&] {
        const auto stored = documentJson("company profile data");
        return stored && companyProfileFromJson(*stored).contactPerson.name == "Cleo";
    }));
    // The second write must carry the content of both events: the contact person of the takeover
    // and the company name of the save before it.
    EXPECT_EQ(companyProfileFromJson(*documentJson("company profile data")).name, "Lind AG");
}

TEST_F(ProfileControllersTest, ResetEmptiesTheProfilesAndLeavesTheRepositorysFlag) {
    signIn();
    runTask(users.setSaveDataToCloud(true));
    settle();
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    user.add(UserProfileLoadRequested{});
    ASSERT_TRUE(spinUntil([&] { return user.state().saveDataToCloud; }));
    editCompany(company, "Lind AG");
    editUser(user, "Ben");
    // The two changes of view and setting, here and two lines down, are the ones that must survive
    // the reset.
    user.add(SecondFaxToggled{});
    // Opens an edit on purpose, so that the reset has an edit mode to end.
    user.add(UserProfileEditStarted{});
    user.add(ReuseContactDataChanged{true});
    // The uploads of the edits must have arrived before the count is taken.
    ASSERT_TRUE(spinUntil([&] {
        return document("company profile data") && document("user profile data") &&
               document("profile settings");
    }));
    settle();
    const auto requests = store.requestLog().size();

    user.add(UserProfileResetRequested{});
    company.add(CompanyProfileResetRequested{});
    // Starts from a default state and sets the two values that are kept. The state's own
    // data-saving value therefore goes back to its default, while the repository's flag, checked
    // further down, stays on.
    UserProfileState expected;
    expected.showSecondFax = true;
    expected.reuseContactDataForCompanyTab = true;
    EXPECT_EQ(user.state(), expected);
    EXPECT_EQ(company.state(), CompanyProfileState{});
    // A write or delete started by the reset would need a turn of the event loop to show in the
    // log.
    settle();
    EXPECT_TRUE(users.saveDataToCloud());
    EXPECT_EQ(store.requestLog().size(), requests) << "nothing stored, removed or sent";
    EXPECT_TRUE(document("company profile data"));
}

TEST_F(ProfileControllersTest, EditModeAndTheSecondFieldsChangeOnlyTheWorkingCopy) {
    CompanyProfileController company(users, preferences);
    editCompany(company, "Lind AG");
    company.add(CompanyProfileEditStarted{});
    company.add(CompanyCityChanged{"Chur"});
    company.add(ContactFaxChanged{"+41 9"});
    // Removing the logo is one more change to the working copy; like the city and the fax number
    // it must not reach the stored profile before a save.
    company.add(CompanyLogoRemoved{});
    company.add(CompanyProfileEditCancelled{});
    EXPECT_FALSE(company.state().isEditing);
    EXPECT_EQ(company.state().editedProfile.city, "Chur") << "a cancelled company edit keeps its edits";
    EXPECT_EQ(company.state().storedProfile.city, "");
    company.add(CompanyProfileEditStarted{});
    // A new edit begins with a copy of the stored profile, so the city Chur, which outlived the
    // cancelling, is gone now.
    EXPECT_EQ(company.state().editedProfile, company.state().storedProfile);

    UserProfileController user(users, preferences);
    user.add(UserProfileEditStarted{});
    // The toggle flips the field's visibility, which outlasts the save and the next edit: shown
    // here, hidden by the second toggle and shown again by the third.
    user.add(SecondEmailToggled{});
    user.add(SecondEmailChanged{"b@x.y"});
    user.add(UserProfileSaveRequested{});
    user.add(UserProfileEditStarted{});
    user.add(SecondEmailToggled{});
    EXPECT_FALSE(user.state().showSecondEmail);
    EXPECT_EQ(user.state().editedProfile.secondEmail, "") << "hiding empties the field";
    // Hiding empties the working copy alone; the address saved before is replaced by the next
    // save.
    EXPECT_EQ(user.state().storedProfile.secondEmail, "b@x.y");
    user.add(SecondEmailToggled{});
    EXPECT_EQ(user.state().editedProfile.secondEmail, "") << "showing it again shows it empty";
    user.add(UserEmailChanged{"a@x.y"});
    user.add(UserProfileEditCancelled{});
    // Unlike the company controller, the user controller puts the stored profile back at once when
    // an edit is cancelled.
    EXPECT_EQ(user.state().editedProfile, user.state().storedProfile) << "a cancelled user edit is undone";
}

TEST_F(ProfileControllersTest, APickedPictureIsTakenAsReadOrRefusedAndTheStatusGoesBackToInitial) {
    const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 14);
    TempDir pictures;
    // Both names get the same bytes, so the different outcomes of the two files come from their
    // names: lower-case svg is refused even before another ending, while the upper-case form is
    // accepted.
    writeFile(pictures.path() / "logo.svg.png", png.toStdString());
    writeFile(pictures.path() / "LOGO.SVG", png.toStdString());
    // A picture of 500000 bytes is accepted in the test of the document limit above; this one of
    // 800000 is refused when picked.
    writeFile(pictures.path() / "big.png", std::string(800000, 'x'));
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> choice;
        std::optional<ProcessStatus> shown; // none: nothing published
        QByteArray taken;
    };
    const Case cases[] = {
        {"an SVG by its name", pictures.path() / "logo.svg.png", ProcessStatus::failure, {}},
        {"upper-case SVG", pictures.path() / "LOGO.SVG", ProcessStatus::success, png},
        {"an unreadable file", pictures.path() / "gone.png", ProcessStatus::failure, {}},
        {"a folder", pictures.path(), ProcessStatus::failure, {}},
        {"too large for the cloud document", pictures.path() / "big.png", ProcessStatus::failure, {}},
        {"nothing picked", std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        selector->choice = c.choice;
        // New controllers for each row, so that a picture taken in one row cannot pass for the
        // result of another.
        CompanyProfileController company(users, preferences);
        UserProfileController user(users, preferences);
        company.add(CompanyProfileEditStarted{});
        company.add(CompanyNameChanged{"Lind AG"});
        user.add(UserProfileEditStarted{});
        // Attached after the edits, so the recorded states belong to the pick alone and can be
        // compared as a complete list.
        Publications companyStates(company);
        Publications userStates(user);
        company.add(CompanyLogoPickRequested{});
        user.add(UserPicturePickRequested{});
        // The selector is shared by all rows and gains two entries in each, one for either
        // controller, which makes 12 after the six rows.
        ASSERT_TRUE(spinUntil([&] { return selector->asked.size() % 2 == 0; }));
        settle();

        std::vector<ProcessStatus> companyStatuses;
        for (const auto& state : companyStates.states) {
            companyStatuses.push_back(state.status);
        }
        std::vector<ProcessStatus> userStatuses;
        for (const auto& state : userStates.states) {
            userStatuses.push_back(state.status);
        }
        // A finished pick publishes its result and then initial, two states in all. A cancelled
        // one publishes none, so the list must be empty.
        const auto expected = c.shown ? std::vector<ProcessStatus>{*c.shown, ProcessStatus::initial}
                                      : std::vector<ProcessStatus>{};
        EXPECT_EQ(companyStatuses, expected) << c.what;
        EXPECT_EQ(userStatuses, expected) << c.what;
        EXPECT_EQ(company.state().editedProfile.profilePicture, c.taken) << c.what;
        // The pick ends while an edit is open and must change the picture without putting back the
        // name typed before.
        EXPECT_EQ(company.state().editedProfile.name, "Lind AG") << c.what;
        EXPECT_EQ(user.state().editedProfile.profilePicture, c.taken) << c.what;
        EXPECT_EQ(company.state().storedProfile, CompanyProfile{}) << c.what;
    }
    ASSERT_FALSE(selector->asked.empty());
    // The first request stands for all of them. Its single filter has to list png exactly once.
    const auto& filters = selector->asked.front().filters;
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(std::count(filters[0].extensions.begin(), filters[0].extensions.end(), "png"), 1)
        << "an image filter";
}

TEST_F(ProfileControllersTest, UncaughtHandlerErrorsAreLoggedAndLeaveTheState) {
    // This text is valid JSON and fails on the missing key, while the user's text fails in the
    // parser. The two log lines below tell the cases apart.
    runTask(preferences.writeValue(kCompanyProfilePreference, "{\"name\": \"Lind\"}")); // no contact person
    runTask(preferences.writeValue(kUserProfilePreference, "not JSON"));
    CompanyProfileController company(users, preferences);
    UserProfileController user(users, preferences);
    company.add(CompanyProfileLoadRequested{});
    user.add(UserProfileLoadRequested{});
    // The error does not come out of add: the test goes on, and the states are the same as before
    // the load.
    EXPECT_EQ(company.state(), CompanyProfileState{});
    EXPECT_EQ(user.state(), UserProfileState{});
    EXPECT_TRUE(logHas("ERROR: Unhandled error in event handler: Missing key \"contactPerson\""))
        << logText();
    EXPECT_TRUE(logHas("ERROR: Unhandled error in event handler: Invalid JSON at byte")) << logText();

    // Data saving switched while nobody is signed in: the repository publishes and keeps the value, the
    // state keeps its old one.
    user.add(SaveDataToCloudChanged{true});
    // The refusal arrives later, so the test waits for its log line before it looks at the state,
    // which would hold the old value at first in any case.
    ASSERT_TRUE(spinUntil([&] { return logHas("[cloud_auth/permission-denied]"); })) << logText();
    EXPECT_FALSE(user.state().saveDataToCloud);
    EXPECT_TRUE(users.saveDataToCloud());
}

} // namespace
} // namespace hc
