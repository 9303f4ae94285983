#pragma once
// A cloud authentication service the test controls, for controller and screen tests: the test signs a
// user in and out directly, or keeps accounts whose operations answer as the service does (with its
// error codes). Mails are recorded, every operation is logged, and the next operation can be made to
// fail with a chosen code.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugins/cloud/cloud_auth_plugin.h"

namespace hc::test {

class ScriptedCloudAuth : public CloudAuthPlugin {
public:
    struct Account {
        std::string uid;
        std::string password;
    };
    struct Mail {
        std::string requestType; // "PASSWORD_RESET" or "VERIFY_AND_CHANGE_EMAIL"
        std::string to;
        std::string languageCode;
    };

    std::optional<CloudUser> user;
    std::map<std::string, Account> accounts; // by e-mail address
    std::vector<Mail> mails;
    // Every operation called: "signIn ada@example.com", "idToken", "deleteUser", ...
    std::vector<std::string> calls;
    // The id token handed out for the signed-in user: "id-token-<uid>-<renewals>".
    int tokenRenewals = 0;

    std::optional<CloudUser> currentUser() const override { return user; }

    // Sign in or out at once, with the notification.
    void signIn(CloudUser signedIn);
    void signOutNow();
    // Adds an account; returns its uid.
    std::string addAccount(const std::string& email, const std::string& password);
    // The next account operation fails with a CloudError of the code.
    void failNext(std::string code) { m_failNext = std::move(code); }

    QCoro::Task<std::optional<CloudUser>> signUp(std::string email, std::string password) override;
    QCoro::Task<std::optional<CloudUser>> signIn(std::string email, std::string password) override;
    QCoro::Task<> sendPasswordResetEmail(std::string email, std::string languageCode) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<std::optional<CloudUser>> reauthenticate(std::string email, std::string password) override;
    QCoro::Task<> updatePassword(std::string newPassword) override;
    QCoro::Task<> verifyBeforeUpdateEmail(std::string newEmail, std::string languageCode) override;
    QCoro::Task<> deleteUser() override;
    QCoro::Task<std::string> idToken(bool forceRefresh) override;
    void setSessionAside() override;

private:
    void call(const std::string& operation);
    Account& signedInAccount();

    std::optional<std::string> m_failNext;
    int m_nextUid = 1;
};

} // namespace hc::test
