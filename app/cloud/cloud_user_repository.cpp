/*
 * Keeps a user's cloud documents: the account document, the saving and login choices and three
 * profile documents, all below the path of the user's uid. A typical operation takes the uid of
 * the signed-in user, awaits a task that works on values and a shared store pointer, and has
 * awaitOutcome turn a failure into a value, which is then wrapped in an AppException or logged and
 * replaced by a default. Profile saves and deletions all pass through changeProfileDocument, which
 * runs them one after another per document.
 */
#include "app/cloud/cloud_user_repository.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/user_collections.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

// Decides at each call whether the edition stores data in the cloud; without a company
// configuration the answer is no. Operations guarded by it then do nothing or return a default,
// without asking who is signed in.
bool exportsToCloud() {
    return hasCompanyConfig() && companyConfig().enableExportToCloud;
}

std::string dataSavingPath(const std::string& uid) {
    return joinCloudPath({user_collection::users, uid, user_collection::dataSaving, "data saving"});
}

std::string loginStatusPath(const std::string& uid) {
    return joinCloudPath({user_collection::users, uid, user_collection::loginSetting, "login status"});
}

// A stored flag: null reads as false; a missing document or field, or a value of another type, fails.
QCoro::Task<bool> readFlag(std::shared_ptr<CloudStorePlugin> store, std::string (*pathOf)(const std::string&),
                           std::string uid, std::string field) {
    const std::string path = pathOf(uid);
    auto reading = store->getDocument(path);
    const std::optional<CloudDocument> document = co_await std::move(reading);
    if (!document) {
        throw StateError("The document " + path + " does not exist");
    }
    const auto it = document->fields.find(field);
    if (it == document->fields.end()) {
        throw StateError("The field \"" + field + "\" does not exist in " + path);
    }
    if (it->second.is<std::nullptr_t>()) {
        co_return false;
    }
    if (!it->second.is<bool>()) {
        throw TypeError("The field \"" + field + "\" of " + path + " holds " + kindName(it->second) +
                        ", not a boolean");
    }
    co_return it->second.as<bool>();
}

QCoro::Task<> writeDataSaving(std::shared_ptr<CloudStorePlugin> store, std::string uid, bool value) {
    auto setting = store->setDocument(dataSavingPath(uid), CloudFields{{"saveDataToCloud", value}}, false);
    co_await std::move(setting);
}

// A choice that is not true ends the session before it is returned.
QCoro::Task<bool> readStayLoggedInOf(std::shared_ptr<CloudAuthPlugin> auth,
                                     std::shared_ptr<CloudStorePlugin> store, std::string uid) {
    // If the read fails, the exception bypasses the sign-out and the session stays; only a stored
    // false or null ends it.
    auto reading = readFlag(std::move(store), loginStatusPath, uid, "stayLoggedIn");
    const bool stay = co_await std::move(reading);
    if (!stay) {
        auto signingOut = auth->signOut();
        co_await std::move(signingOut);
    }
    co_return stay;
}

// These names are the last part of a document's path and also the keys under which
// changeProfileDocument orders its writes.
constexpr const char* kCompanyProfileDocument = "company profile data";
constexpr const char* kUserProfileDocument = "user profile data";
constexpr const char* kProfileSettingsDocument = "profile settings";

std::string profilePath(const std::string& uid, const std::string& document) {
    return joinCloudPath({user_collection::users, uid, user_collection::userProfile, document});
}

// The document converted to its record; a missing document or one that does not convert fails.
template <class Record>
QCoro::Task<Record> readProfileDocument(std::shared_ptr<CloudStorePlugin> store, std::string uid,
                                        std::string document, Record (*convert)(const Json&)) {
    const std::string path = profilePath(uid, document);
    auto reading = store->readDocument(path);
    const std::optional<nlohmann::json> fields = co_await std::move(reading);
    if (!fields) {
        throw StateError("The document " + path + " does not exist");
    }
    co_return convert(Json(*fields));
}

QCoro::Task<> writeProfileDocument(std::shared_ptr<CloudStorePlugin> store, std::string uid,
                                   std::string document, std::optional<Json> fields) {
    const std::string path = profilePath(uid, document);
    if (fields) {
        auto writing = store->writeDocument(path, nlohmann::json(*fields), false);
        co_await std::move(writing);
    } else {
        auto deleting = store->deleteDocument(path);
        co_await std::move(deleting);
    }
}

// Deletes every document of the collection, each with the documents of `subcollection` below it first.
// The missing documents are listed too: an interrupted upload leaves chunks under a record that was
// never written.
QCoro::Task<> deleteCollection(std::shared_ptr<CloudStorePlugin> store, std::string collection,
                               std::optional<std::string> subcollection) {
    auto listing = subcollection ? store->listDocumentsWithMissing(collection) : store->listDocuments(collection);
    const std::vector<CloudDocument> documents = co_await std::move(listing);
    for (const auto& document : documents) {
        const std::string path = collection + "/" + joinCloudPath({document.id});
        if (subcollection) {
            // Passing no subcollection ends the recursion one level down.
            auto clearing = deleteCollection(store, path + "/" + *subcollection, std::nullopt);
            co_await std::move(clearing);
        }
        auto deleting = store->deleteDocument(path);
        co_await std::move(deleting);
    }
}

// The user's collections, then the user document; each deletion completes before the next starts.
QCoro::Task<> deleteUserDocuments(std::shared_ptr<CloudStorePlugin> store, std::string uid) {
    const std::string user = joinCloudPath({user_collection::users, uid});
    for (const char* collection : user_collection::belowUser) {
        // Going through std::string_view compares the text, not the addresses. The records
        // collection alone is cleared together with a level below it.
        const bool records = std::string_view(collection) == user_collection::records;
        auto clearing = deleteCollection(store, user + "/" + collection,
                                         records ? std::optional<std::string>(user_collection::recordData)
                                                 : std::nullopt);
        co_await std::move(clearing);
    }
    // Reached only when the collections are cleared: an earlier failure leaves the user document
    // in place, and a repeated call lists what is left and goes on from there.
    auto deleting = store->deleteDocument(user);
    co_await std::move(deleting);
}

} // namespace

CloudUserRepository& CloudUserRepository::instance() {
    // Created at the first call and never destroyed, so the reference signUp holds across its
    // awaits stays valid. The lambdas look the plug-ins up at each use, not now.
    static CloudUserRepository* repository = new CloudUserRepository(
        [] { return PluginRegistry::instance().get<CloudAuthPlugin>(kCloudAuthPluginName); },
        [] { return PluginRegistry::instance().get<CloudStorePlugin>(kCloudStorePluginName); });
    return *repository;
}

CloudUserRepository::CloudUserRepository(AuthProvider auth, StoreProvider store, QObject* parent)
    : QObject(parent), m_auth(std::move(auth)), m_store(std::move(store)) {}

// Throws instead of returning an empty id, so no document path is built without a user. In the
// coroutines below the exception is kept in the task and reaches the caller when it awaits.
std::string CloudUserRepository::currentUserId() const {
    const auto user = m_auth()->currentUser();
    if (!user) {
        throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "No user is signed in");
    }
    return user->uid;
}

bool CloudUserRepository::isSignedIn() const {
    return m_auth()->currentUser().has_value();
}

void CloudUserRepository::publish(bool value) {
    QMetaObject::invokeMethod(
        this, [this, value] { Q_EMIT saveDataToCloudChanged(value); }, Qt::QueuedConnection);
}

QCoro::Task<> CloudUserRepository::setSaveDataToCloud(bool value) {
    if (!exportsToCloud()) {
        co_return;
    }
    const auto user = m_auth()->currentUser();
    // The choice is announced and remembered before the sign-in check and the write, so it stands
    // for this run even when one of them fails and the caller gets an exception.
    publish(value);
    m_saveDataToCloud = value;
    if (!user) {
        throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "No user is signed in");
    }
    auto writing = awaitOutcome(writeDataSaving(m_store(), user->uid, value));
    const auto written = co_await std::move(writing);
    if (!written) {
        throw AppException("Failed to change saving settings: " + describe(written.failure()));
    }
}

QCoro::Task<bool> CloudUserRepository::readSaveDataToCloud() {
    if (!exportsToCloud()) {
        co_return false;
    }
    const std::string uid = currentUserId();
    auto reading = awaitOutcome(readFlag(m_store(), dataSavingPath, uid, "saveDataToCloud"));
    const auto read = co_await std::move(reading);
    if (!read) {
        logDebug("Failed to read saving settings: " + describe(read.failure()));
        co_return false;
    }
    // The remembered value changes only after a successful read; a failure returns false and
    // leaves it as it was. No signal is sent here, unlike in setSaveDataToCloud.
    m_saveDataToCloud = *read;
    co_return *read;
}

QCoro::Task<bool> CloudUserRepository::readStayLoggedIn() {
    const std::string uid = currentUserId();
    // Covers the read and the sign-out that follows a false choice, so a failed sign-out too is
    // reported as a failure to read the login settings.
    auto reading = awaitOutcome(readStayLoggedInOf(m_auth(), m_store(), uid));
    const auto read = co_await std::move(reading);
    if (!read) {
        throw AppException("Failed to read login settings: " + describe(read.failure()));
    }
    co_return *read;
}

QCoro::Task<> CloudUserRepository::createUserDocument(CloudUser user) {
    // An absent display name or e-mail address is stored as null, so both fields exist in each
    // document written here. The two timestamps are left to the service, not taken from this
    // computer's clock.
    CloudFields fields{
        {"uid", user.uid},
        {"username", user.displayName ? CloudValue(*user.displayName) : CloudValue(nullptr)},
        {"email", user.email ? CloudValue(*user.email) : CloudValue(nullptr)},
        {"plan", "standard"},
        {"createdAt", CloudServerTimestamp{}},
        {"changedAt", CloudServerTimestamp{}},
    };
    auto store = m_store();
    auto setting =
        store->setDocument(joinCloudPath({user_collection::users, user.uid}), std::move(fields), false);
    co_await std::move(setting);
}

QCoro::Task<> CloudUserRepository::writeLoginStatus(bool stayLoggedIn) {
    const std::string uid = currentUserId();
    auto store = m_store();
    auto writing = awaitOutcome(
        store->setDocument(loginStatusPath(uid), CloudFields{{"stayLoggedIn", stayLoggedIn}}, false));
    const auto written = co_await std::move(writing);
    if (!written) {
        throw AppException(describe(written.failure()));
    }
}

QCoro::Task<> CloudUserRepository::deleteAccountDocument() {
    if (!exportsToCloud()) {
        co_return;
    }
    const std::string uid = currentUserId();
    auto deleting = awaitOutcome(deleteUserDocuments(m_store(), uid));
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        const std::string text = "Failed to delete user information: " + describe(deleted.failure());
        logDebug(text);
        throw AppException(text);
    }
}

namespace {

// Holds a document's turn for one write and hands it on when the write ends, however it ends (also when
// its task is destroyed where it waits), on a later turn of the event loop.
class DocumentWriteTurn {
public:
    explicit DocumentWriteTurn(Completion<> ended) : m_ended(std::move(ended)) {}
    // A copy would end the turn a second time, possibly while the write is still running.
    DocumentWriteTurn(const DocumentWriteTurn&) = delete;
    DocumentWriteTurn& operator=(const DocumentWriteTurn&) = delete;
    ~DocumentWriteTurn() {
        // The application object is the context, so the turn is handed on even if the repository
        // is gone. The lambda copies m_ended because this object no longer exists when the timer
        // fires, and the timer keeps the next write from resuming inside this destructor.
        QTimer::singleShot(0, QCoreApplication::instance(), [ended = m_ended] { ended.succeed(); });
    }

private:
    Completion<> m_ended;
};

} // namespace

QCoro::Task<> CloudUserRepository::changeProfileDocument(std::string document, std::optional<Json> fields,
                                                         std::string failureText) {
    if (!exportsToCloud()) {
        co_return;
    }
    // Taken when the change is asked for, so a write that has to wait still goes to the user
    // signed in at that moment.
    const std::string uid = currentUserId();
    // One document's writes go out one after another in the order asked: two in flight at once can land
    // in either order, and the older content would stay.
    const Completion<> ended;
    // Copied out before the entry is replaced. No suspension lies between the lookup and the
    // replacement, so two calls cannot get the same predecessor: with saves A, B and C, B waits
    // for A's completion and C for B's.
    std::optional<Completion<>> previous;
    if (const auto found = m_documentWrites.find(document); found != m_documentWrites.end()) {
        previous = found->second;
    }
    // The entry stays after the write has ended, so the map holds one per document name and a
    // later call may await a completion that has already succeeded.
    m_documentWrites[document] = ended;
    const DocumentWriteTurn turn(ended);
    if (previous) {
        const Completion<> before = *previous;
        co_await before;
    }
    auto changing = awaitOutcome(writeProfileDocument(m_store(), uid, document, std::move(fields)));
    const auto changed = co_await std::move(changing);
    // The failure reaches this caller alone; the turn ends all the same and the next write starts.
    if (!changed) {
        throw AppException(failureText + describe(changed.failure()));
    }
}

QCoro::Task<CompanyProfile> CloudUserRepository::readCompanyProfileCloud() {
    if (!exportsToCloud()) {
        co_return CompanyProfile{};
    }
    const std::string uid = currentUserId();
    // Reads do not wait for writes in progress, so one started during a save may still see the
    // older content.
    auto reading =
        awaitOutcome(readProfileDocument(m_store(), uid, kCompanyProfileDocument, companyProfileFromJson));
    const auto read = co_await std::move(reading);
    // A failure, a missing document included, is thrown here, whereas the user profile and the
    // profile settings fall back to defaults.
    if (!read) {
        throw AppException("Failed to read company profile: " + describe(read.failure()));
    }
    co_return *read;
}

QCoro::Task<> CloudUserRepository::saveCompanyProfileCloud(CompanyProfile profile) {
    // Converted to JSON at the call, so a save waiting for its turn writes the profile as it was
    // then.
    auto saving = changeProfileDocument(kCompanyProfileDocument, companyProfileToJson(profile),
                                        "Failed to save company profile: ");
    co_await std::move(saving);
}

QCoro::Task<> CloudUserRepository::deleteCompanyProfileCloud() {
    // Takes its turn among the saves of the same document, so a save asked for earlier cannot land
    // after the deletion and bring the profile back.
    auto deleting =
        changeProfileDocument(kCompanyProfileDocument, std::nullopt, "Failed to delete company profile: ");
    co_await std::move(deleting);
}

QCoro::Task<UserProfile> CloudUserRepository::readUserProfileFromCloud() {
    // Read whatever the edition: the report shows the user's own profile.
    const std::string uid = currentUserId();
    auto reading =
        awaitOutcome(readProfileDocument(m_store(), uid, kUserProfileDocument, userProfileFromJson));
    const auto read = co_await std::move(reading);
    // The caller cannot tell a failed read from an empty profile; only the debug log has the
    // cause. With nobody signed in, currentUserId has already thrown.
    if (!read) {
        logDebug("Failed to read user profile: " + describe(read.failure()));
        co_return UserProfile{};
    }
    co_return *read;
}

QCoro::Task<> CloudUserRepository::saveUserProfileCloud(UserProfile profile) {
    // Does nothing when the edition does not export, although the read above still goes to the
    // cloud.
    auto saving = changeProfileDocument(kUserProfileDocument, userProfileToJson(profile),
                                        "Failed to save user profile: ");
    co_await std::move(saving);
}

QCoro::Task<> CloudUserRepository::deleteUserProfileCloud() {
    auto deleting =
        changeProfileDocument(kUserProfileDocument, std::nullopt, "Failed to delete user profile: ");
    co_await std::move(deleting);
}

QCoro::Task<ProfileSettings> CloudUserRepository::readProfileSettingsCloud() {
    if (!exportsToCloud()) {
        co_return ProfileSettings{};
    }
    const std::string uid = currentUserId();
    auto reading =
        awaitOutcome(readProfileDocument(m_store(), uid, kProfileSettingsDocument, profileSettingsFromJson));
    const auto read = co_await std::move(reading);
    // A user who has never saved settings has no document; that too arrives here as a failure and
    // gives the defaults.
    if (!read) {
        logDebug("Failed to read profile settings: " + describe(read.failure()));
        co_return ProfileSettings{};
    }
    co_return *read;
}

QCoro::Task<> CloudUserRepository::saveProfileSettingsCloud(ProfileSettings settings) {
    // The settings have a key of their own, so this save does not wait for a write of the company
    // or user profile.
    auto saving = changeProfileDocument(kProfileSettingsDocument, profileSettingsToJson(settings),
                                        "Failed to save profile settings: ");
    co_await std::move(saving);
}

QCoro::Task<> CloudUserRepository::deleteProfileSettingsCloud() {
    // After the deletion readProfileSettingsCloud finds no document and returns default settings.
    auto deleting =
        changeProfileDocument(kProfileSettingsDocument, std::nullopt, "Failed to delete profile settings: ");
    co_await std::move(deleting);
}

} // namespace hc
