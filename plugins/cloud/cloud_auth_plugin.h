#pragma once
// The cloud authentication plug-in of the default app: who is signed in, a signal after every sign-in
// and sign-out, the e-mail-and-password account operations and the id token that the document store
// sends. Every operation fails with a CloudError of the plug-in "cloud_auth".
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "plugins/cloud/cloud_error.h"
#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kCloudAuthPluginName = "cloud_auth";

// A signed-in cloud account; `uid` names the user's document in "users".
struct CloudUser {
    std::string uid;
    std::optional<std::string> displayName;
    std::optional<std::string> email;

    bool operator==(const CloudUser&) const = default;
};

// The error codes of the account operations.
namespace auth_code {
inline constexpr const char* emailAlreadyInUse = "email-already-in-use";
inline constexpr const char* userNotFound = "user-not-found";
inline constexpr const char* wrongPassword = "wrong-password";
inline constexpr const char* invalidCredential = "invalid-credential";
inline constexpr const char* userDisabled = "user-disabled";
inline constexpr const char* weakPassword = "weak-password";
inline constexpr const char* invalidEmail = "invalid-email";
inline constexpr const char* tooManyRequests = "too-many-requests";
inline constexpr const char* operationNotAllowed = "operation-not-allowed";
inline constexpr const char* networkRequestFailed = kCloudNetworkFailedCode;
// Nobody is signed in for an operation that needs a user.
inline constexpr const char* permissionDenied = "permission-denied";
// The kept sign-in was refused when its token was renewed; the user has been signed out.
inline constexpr const char* userTokenExpired = "user-token-expired";
// Reauthentication with the credential of another account.
inline constexpr const char* userMismatch = "user-mismatch";
// Any other answer of the service; the error's message is the service's own.
inline constexpr const char* internalError = "internal-error";
} // namespace auth_code

// The defaults answer as a cloud without a configured project: nobody is signed in and every operation
// fails with the code "not-configured".
class CloudAuthPlugin : public QObject, public Plugin {
    Q_OBJECT
public:
    std::string pluginName() const override { return kCloudAuthPluginName; }

    // The signed-in user, or none; read without waiting. A sign-in kept from an earlier run is the
    // current user from the start, before any notification.
    virtual std::optional<CloudUser> currentUser() const = 0;

    // Create an account and sign in to it; the result is the signed-in user (none when the service
    // gave none).
    virtual QCoro::Task<std::optional<CloudUser>> signUp(std::string email, std::string password);
    virtual QCoro::Task<std::optional<CloudUser>> signIn(std::string email, std::string password);
    // The service mails a password-reset link, written in the language of `languageCode` ("de").
    virtual QCoro::Task<> sendPasswordResetEmail(std::string email, std::string languageCode);
    virtual QCoro::Task<> signOut();
    // Confirms the signed-in user's password; none when nobody is signed in. The credential of another
    // account fails with "user-mismatch".
    virtual QCoro::Task<std::optional<CloudUser>> reauthenticate(std::string email, std::string password);
    virtual QCoro::Task<> updatePassword(std::string newPassword);
    // The service mails a verification link to the new address; the address changes when it is followed.
    virtual QCoro::Task<> verifyBeforeUpdateEmail(std::string newEmail, std::string languageCode);
    // Deletes the signed-in account and signs out.
    virtual QCoro::Task<> deleteUser();
    // A valid id token of the signed-in user, renewed when it expires or when `forceRefresh` is set
    // (the store rejected it).
    virtual QCoro::Task<std::string> idToken(bool forceRefresh);
    // Leaves the signed-in session unused for the rest of this run without ending it: nobody counts as
    // signed in from then on (with the notification), while what lets the next start sign in again is
    // kept. A sign-in during the run replaces it as usual. Without a session nothing happens.
    virtual void setSessionAside();

Q_SIGNALS:
    // After every sign-in, sign-out and account deletion, with the user signed in from then on (or none).
    // The state at start is not announced: a listener reads currentUser() when it subscribes.
    void authStateChanged(const std::optional<hc::CloudUser>& user);
};

std::shared_ptr<CloudAuthPlugin> createCloudAuthPlugin();

} // namespace hc
