#pragma once
// The one access point to the signed-in user's documents under "users/<uid>": the store handle, the
// current user, the user document and login status written at sign-in and registration, the removal of
// the user's documents with the account, and the user's data-saving choice with the stream of its
// changes.
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/base/completion.h"
#include "app/cloud/profile_records.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_store_plugin.h"

namespace hc {

class CloudUserRepository : public QObject {
    Q_OBJECT
public:
    using AuthProvider = std::function<std::shared_ptr<CloudAuthPlugin>()>;
    using StoreProvider = std::function<std::shared_ptr<CloudStorePlugin>()>;

    // The application's repository, created on first use, on the registry's cloud plug-ins.
    static CloudUserRepository& instance();

    CloudUserRepository(AuthProvider auth, StoreProvider store, QObject* parent = nullptr);

    // The document store every user operation goes through.
    std::shared_ptr<CloudStorePlugin> store() const { return m_store(); }
    // The signed-in user's id; a CloudError "permission-denied" of the cloud authentication when nobody
    // is signed in.
    std::string currentUserId() const;
    // Whether the cloud authentication has a current user now.
    bool isSignedIn() const;

    // Whether the user wants the profiles kept in the cloud; false until set or read.
    bool saveDataToCloud() const { return m_saveDataToCloud; }

    // Publishes the value (delivered on a later turn of the event loop) and takes it as the flag before
    // it looks for a user; then writes "users/<uid>/data saving/data saving". Does nothing where the
    // edition does not export to the cloud. A failed write: "Failed to change saving settings: " + cause.
    QCoro::Task<> setSaveDataToCloud(bool value);
    // The stored choice, which becomes the flag (not published). False without touching the flag where
    // the edition does not export to the cloud, and when the document cannot be read (logged at debug).
    QCoro::Task<bool> readSaveDataToCloud();
    // The "stayLoggedIn" choice of "users/<uid>/login setting/login status" (null reads as false). A
    // choice that is not true ends the session before it is returned. Failures after the user check:
    // "Failed to read login settings: " + cause.
    QCoro::Task<bool> readStayLoggedIn();

    // Sets "users/<uid>" of a new account (uid, username, email, plan "standard", createdAt and
    // changedAt as server timestamps), replacing it. Whatever the edition; failures pass unchanged.
    QCoro::Task<> createUserDocument(CloudUser user);
    // Sets "users/<uid>/login setting/login status" to {"stayLoggedIn": value}, whatever the edition.
    // "permission-denied" without a user; a failed write carries the store's failure text.
    QCoro::Task<> writeLoginStatus(bool stayLoggedIn);
    // Removes what the application keeps for the signed-in user: every document of the collections
    // under "users/<uid>" (a record with its "RecordData" chunks), then "users/<uid>" itself. Nothing
    // where the edition does not export to the cloud. "permission-denied" without a user; a failure
    // stops at once and fails with "Failed to delete user information: " + cause (logged at debug).
    QCoro::Task<> deleteAccountDocument();

    // The profile documents under "users/<uid>/user profile". Where the edition does not export to the
    // cloud, writes and deletes do nothing and reads give an empty profile or settings with false
    // without reading, except readUserProfileFromCloud, which always reads. Without a signed-in user each
    // fails with "permission-denied" first. A failure after that: the company-profile read, the writes
    // and the deletes fail with "Failed to <read|save|delete> <what>: " + cause; the user-profile and the
    // settings reads log that text at debug level and give their default.
    QCoro::Task<CompanyProfile> readCompanyProfileCloud();
    QCoro::Task<> saveCompanyProfileCloud(CompanyProfile profile);
    QCoro::Task<> deleteCompanyProfileCloud();
    QCoro::Task<UserProfile> readUserProfileFromCloud();
    QCoro::Task<> saveUserProfileCloud(UserProfile profile);
    QCoro::Task<> deleteUserProfileCloud();
    QCoro::Task<ProfileSettings> readProfileSettingsCloud();
    QCoro::Task<> saveProfileSettingsCloud(ProfileSettings settings);
    QCoro::Task<> deleteProfileSettingsCloud();

    // Ends the deliveries to every current listener of the data-saving stream (the root's shutdown).
    // Later listeners are served: the instance outlives the root.
    void closeDataSavingStream() {
        disconnect(this, &CloudUserRepository::saveDataToCloudChanged, nullptr, nullptr);
    }

Q_SIGNALS:
    // The data-saving stream: every value given to setSaveDataToCloud, in order, each on a later turn of
    // the event loop than the call.
    void saveDataToCloudChanged(bool value);

private:
    void publish(bool value);
    // Writes the fields to (or, without fields, deletes) the profile document, behind the edition guard
    // and the user check; a store failure becomes `failureText` + cause.
    QCoro::Task<> changeProfileDocument(std::string document, std::optional<Json> fields,
                                        std::string failureText);

    AuthProvider m_auth;
    StoreProvider m_store;
    bool m_saveDataToCloud = false;
    // Per profile document, the end of the write asked last.
    std::map<std::string, Completion<>> m_documentWrites;
};

} // namespace hc
