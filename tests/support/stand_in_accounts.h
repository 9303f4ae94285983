#pragma once
// The account part of the cloud stand-in: the vendor's account REST API (identitytoolkit accounts:signUp,
// :signInWithPassword, :sendOobCode, :update, :delete, :lookup and the securetoken refresh) with its
// error messages, over accounts kept in memory with salted password hashes. Tokens are opaque random
// texts with a lifetime on the service's own clock, which the test moves. Mails go to a mailbox that
// records their language. The store part checks bearer tokens through uidOfIdToken().
#include <QByteArray>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/stand_in_server.h"

namespace hc::test {

class StandInAccounts {
public:
    struct Mail {
        std::string requestType; // "PASSWORD_RESET" or "VERIFY_AND_CHANGE_EMAIL"
        std::string to;
        std::string email;    // the account's address
        std::string newEmail; // for an e-mail change
        std::string language; // the X-Firebase-Locale header, "" without one
        std::string oobCode;
    };

    StandInAccounts(StandInServer& server, std::string apiKey);

    // Settings of the service.
    void setIdTokenLifetime(std::chrono::seconds lifetime) { m_lifetime = lifetime; }
    void advanceClock(std::chrono::seconds by) { m_clockOffset += by; }
    void setPasswordSignInEnabled(bool enabled) { m_passwordSignIn = enabled; }
    // With protection on, unknown addresses and wrong passwords both give INVALID_LOGIN_CREDENTIALS.
    void setEmailEnumerationProtection(bool on) { m_enumerationProtection = on; }
    // Wrong passwords in a row, counted from now on, after which an account answers
    // TOO_MANY_ATTEMPTS_TRY_LATER (0: never).
    void setFailedSignInLimit(int limit);

    // Accounts, as the service's console would handle them.
    std::string addAccount(const std::string& email, const std::string& password);
    void setDisabled(const std::string& email, bool disabled);
    void setDisplayName(const std::string& email, const std::string& name);
    void removeAccount(const std::string& email);
    // Ends every session of the account: its refresh tokens are refused from now on.
    void revokeSessions(const std::string& email);
    bool hasAccount(const std::string& email) const;
    bool passwordMatches(const std::string& email, const std::string& password) const;
    // The user follows the link of a mail: an e-mail change takes effect.
    void followLink(const std::string& oobCode);

    const std::vector<Mail>& mailbox() const { return m_mailbox; }
    // Every id and refresh token handed out so far.
    const std::vector<std::string>& issuedTokens() const { return m_issued; }
    // The uid of a current, unexpired id token; none otherwise.
    std::optional<std::string> uidOfIdToken(const std::string& idToken) const;

private:
    struct Account {
        std::string uid;
        std::string email;
        std::string displayName;
        QByteArray salt;
        QByteArray passwordHash;
        bool disabled = false;
        int failedSignIns = 0;
    };
    struct IdToken {
        std::string uid;
        std::chrono::seconds expires;
    };

    std::chrono::seconds now() const;
    Account* byEmail(const std::string& email);
    const Account* byEmail(const std::string& email) const;
    Account* byUid(const std::string& uid);
    Account& existing(const std::string& email);
    void setPassword(Account& account, const std::string& password);
    nlohmann::json issueTokens(const Account& account);
    std::string randomToken(const char* prefix);
    // The account of a valid id token, or the error answer in `refused`.
    Account* accountOfIdToken(const std::string& idToken, std::optional<StandInResponse>& refused);

    StandInResponse signUp(const nlohmann::json& body);
    StandInResponse signInWithPassword(const nlohmann::json& body);
    StandInResponse sendOobCode(const nlohmann::json& body, const std::string& language);
    StandInResponse update(const nlohmann::json& body);
    StandInResponse deleteAccount(const nlohmann::json& body);
    StandInResponse lookup(const nlohmann::json& body);
    StandInResponse token(const StandInRequest& request);

    std::string m_apiKey;
    std::chrono::seconds m_lifetime{3600};
    std::chrono::seconds m_clockOffset{0};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    bool m_passwordSignIn = true;
    bool m_enumerationProtection = false;
    int m_failedSignInLimit = 0;
    int m_nextUid = 1;
    std::vector<Account> m_accounts;
    std::map<std::string, IdToken> m_idTokens;
    std::map<std::string, std::string> m_refreshTokens; // token -> uid
    std::vector<Mail> m_mailbox;
    std::vector<std::string> m_issued;
};

// The error answer of the account service for a message ("EMAIL_EXISTS", "WEAK_PASSWORD : ...").
StandInResponse accountError(const std::string& message, int status = 400);

} // namespace hc::test
