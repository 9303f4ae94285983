/*
 * Answers the Identity Toolkit account calls and the Secure Token refresh call from accounts held
 * in memory. The constructor registers the routes; each request passes the API key check, then,
 * for account calls, JSON parsing, before its handler runs. Sign-up, sign-in and a password change
 * end in issueTokens, which files an ID token and a refresh token under the account's uid; later
 * calls find the account again through those maps. Tests use the remaining methods to add, disable
 * or remove accounts, end sessions and follow mailed links, working on the same state as the
 * handlers.
 */
#include "tests/support/stand_in_accounts.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <algorithm>
#include <stdexcept>

namespace hc::test {
namespace {

// The service's host name is the first path segment, so one server can answer for both hosts. The
// prefix ends in a colon because the verb follows directly, as in "accounts:signUp".
const QString kAccounts = "/identitytoolkit.googleapis.com/v1/accounts:";
const QString kToken = "/securetoken.googleapis.com/v1/token";

bool validEmail(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && email.find('@', at + 1) == std::string::npos &&
           email.find('.', at) != std::string::npos && email.back() != '.' &&
           email.find_first_of(" \t,;") == std::string::npos;
}

// A missing member and one that is not a string both read as empty, so handlers refuse them
// through their ordinary checks instead of catching a JSON type exception.
std::string text(const nlohmann::json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

// PBKDF2 with SHA-256, 1000 rounds and a 32-byte result. Changing any of these makes hashes
// already stored in accounts stop matching.
QByteArray hashOf(const std::string& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(password),
                                              salt, 1000, 32);
}

} // namespace

StandInResponse accountError(const std::string& message, int status) {
    // The reason is the message up to its first space: "WEAK_PASSWORD : Password should be..."
    // gives "WEAK_PASSWORD". With no space, find returns npos and substr keeps the whole message.
    const auto reason = message.substr(0, message.find(' '));
    return StandInResponse::json(
        status, {{"error",
                  {{"code", status},
                   {"message", message},
                   {"errors", {{{"message", reason}, {"domain", "global"}, {"reason", "invalid"}}}}}}});
}

StandInAccounts::StandInAccounts(StandInServer& server, std::string apiKey) : m_apiKey(std::move(apiKey)) {
    // Wraps a handler so that the key in the query is compared first; with a wrong or missing key
    // neither the body nor any account is looked at. The returned closure copies the handler but
    // holds this object by pointer, so the object must stay in place while the server can still
    // call its routes.
    auto withKey = [this](auto handler) {
        return [this, handler](const StandInRequest& request) {
            if (request.query.queryItemValue("key").toStdString() != m_apiKey) {
                return accountError("API key not valid. Please pass a valid API key.");
            }
            return handler(request);
        };
    };
    auto jsonBody = [withKey](auto handler) {
        return withKey([handler](const StandInRequest& request) {
            // The last argument turns parse exceptions off: malformed or empty input yields a
            // discarded value, which is not an object. Valid JSON of another kind, such as an
            // array, is refused by the same test.
            const auto body = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
            if (!body.is_object()) {
                return accountError("INVALID_JSON_PAYLOAD");
            }
            return handler(body, request);
        });
    };
    server.route(
        "POST", kAccounts + "signUp",
        jsonBody([this](const nlohmann::json& body, const StandInRequest&) { return signUp(body); }));
    server.route("POST", kAccounts + "signInWithPassword",
                 jsonBody([this](const nlohmann::json& body, const StandInRequest&) {
                     return signInWithPassword(body);
                 }));
    server.route("POST", kAccounts + "sendOobCode",
                 jsonBody([this](const nlohmann::json& body, const StandInRequest& r) {
                     return sendOobCode(body, r.header("x-firebase-locale").toStdString());
                 }));
    server.route(
        "POST", kAccounts + "update",
        jsonBody([this](const nlohmann::json& body, const StandInRequest&) { return update(body); }));
    server.route(
        "POST", kAccounts + "delete",
        jsonBody([this](const nlohmann::json& body, const StandInRequest&) { return deleteAccount(body); }));
    server.route(
        "POST", kAccounts + "lookup",
        jsonBody([this](const nlohmann::json& body, const StandInRequest&) { return lookup(body); }));
    // Takes withKey alone because the body of a refresh request is form-encoded, and jsonBody
    // would refuse it.
    server.route("POST", kToken, withKey([this](const StandInRequest& request) { return token(request); }));
}

// Whole seconds since m_start on the steady clock, so changes to the system time don't matter.
// Raising m_clockOffset makes tokens expire without waiting.
std::chrono::seconds StandInAccounts::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start) +
           m_clockOffset;
}

// Compares exactly, including upper and lower case. The pointer refers to the element inside
// m_accounts, so don't keep it across adding or removing accounts.
StandInAccounts::Account* StandInAccounts::byEmail(const std::string& email) {
    auto it = std::find_if(m_accounts.begin(), m_accounts.end(),
                           [&](const Account& a) { return a.email == email; });
    return it == m_accounts.end() ? nullptr : &*it;
}

const StandInAccounts::Account* StandInAccounts::byEmail(const std::string& email) const {
    // The cast only shares the search: the other overload changes nothing, and the result is const
    // again here.
    return const_cast<StandInAccounts*>(this)->byEmail(email);
}

StandInAccounts::Account* StandInAccounts::byUid(const std::string& uid) {
    auto it =
        std::find_if(m_accounts.begin(), m_accounts.end(), [&](const Account& a) { return a.uid == uid; });
    return it == m_accounts.end() ? nullptr : &*it;
}

void StandInAccounts::setPassword(Account& account, const std::string& password) {
    account.salt = QByteArray(16, '\0');
    // Four 32-bit values fill the 16 bytes exactly. Since each call draws a new salt, setting the
    // same password twice gives different hashes.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(account.salt.data()), 4);
    account.passwordHash = hashOf(password, account.salt);
}

std::string StandInAccounts::randomToken(const char* prefix) {
    QByteArray bytes(24, '\0');
    // Six 32-bit values fill the 24 bytes, which encode to 32 URL-safe characters without padding;
    // "id." in front makes 35.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 6);
    auto token =
        prefix + bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
    // Each token and mail code made here is also kept in m_issued, whether or not the request it
    // was made for succeeds.
    m_issued.push_back(token);
    return token;
}

// Adds to the maps without removing earlier entries, so several sessions of one account can exist
// side by side. Only the ID token gets an expiry time; the lifetime is sent as a string of
// seconds.
nlohmann::json StandInAccounts::issueTokens(const Account& account) {
    const auto idToken = randomToken("id.");
    const auto refreshToken = randomToken("rt.");
    m_idTokens[idToken] = IdToken{account.uid, now() + m_lifetime};
    m_refreshTokens[refreshToken] = account.uid;
    return {{"idToken", idToken},
            {"refreshToken", refreshToken},
            {"expiresIn", std::to_string(m_lifetime.count())}};
}

// Applies neither the address check nor the password length rule; those belong to signUp. A
// duplicate address is a mistake in the test and throws. The uid comes from a counter that moves
// on with each account, so a removed account's uid is not handed out again here.
std::string StandInAccounts::addAccount(const std::string& email, const std::string& password) {
    if (byEmail(email)) {
        throw std::logic_error("stand-in account exists: " + email);
    }
    Account account;
    account.uid = "uid" + std::to_string(m_nextUid++);
    account.email = email;
    setPassword(account, password);
    m_accounts.push_back(account);
    return account.uid;
}

void StandInAccounts::setFailedSignInLimit(int limit) {
    m_failedSignInLimit = limit;
    // A new limit starts from zero for existing accounts too, which also unlocks those that had
    // reached the old one. A limit of zero or less turns the lock off in signInWithPassword.
    for (auto& account : m_accounts) {
        account.failedSignIns = 0;
    }
}

// For the test-side setters: an unknown address throws, so a mistyped one fails the test instead
// of being ignored.
StandInAccounts::Account& StandInAccounts::existing(const std::string& email) {
    auto* account = byEmail(email);
    if (!account) {
        throw std::logic_error("no stand-in account " + email);
    }
    return *account;
}

void StandInAccounts::setDisabled(const std::string& email, bool disabled) {
    existing(email).disabled = disabled;
}

void StandInAccounts::setDisplayName(const std::string& email, const std::string& name) {
    existing(email).displayName = name;
}

void StandInAccounts::removeAccount(const std::string& email) {
    // Its tokens now name an account that is gone.
    std::erase_if(m_accounts, [&](const Account& a) { return a.email == email; });
}

void StandInAccounts::revokeSessions(const std::string& email) {
    const auto* account = byEmail(email);
    if (!account) {
        return;
    }
    // Tokens are filed by uid, not by address. Erasing them makes a later use fail as an invalid
    // token, not as an expired one.
    const auto uid = account->uid;
    std::erase_if(m_refreshTokens, [&](const auto& entry) { return entry.second == uid; });
    std::erase_if(m_idTokens, [&](const auto& entry) { return entry.second.uid == uid; });
}

bool StandInAccounts::hasAccount(const std::string& email) const {
    return byEmail(email) != nullptr;
}

// Derives the hash again with the account's own salt. An unknown address gives false;
// failed-attempt counts are neither read nor changed.
bool StandInAccounts::passwordMatches(const std::string& email, const std::string& password) const {
    const auto* account = byEmail(email);
    return account && hashOf(password, account->salt) == account->passwordHash;
}

void StandInAccounts::followLink(const std::string& oobCode) {
    auto mail =
        std::find_if(m_mailbox.begin(), m_mailbox.end(), [&](const Mail& m) { return m.oobCode == oobCode; });
    // Only address changes can be followed; the code of a password reset mail throws just like an
    // unknown one.
    if (mail == m_mailbox.end() || mail->requestType != "VERIFY_AND_CHANGE_EMAIL") {
        throw std::logic_error("no e-mail change with that code");
    }
    // Looks the account up by the address it had when the mail was sent; if no account has it now,
    // nothing happens. The uid stays the same, so existing tokens keep working after the change.
    if (auto* account = byEmail(mail->email)) {
        account->email = mail->newEmail;
    }
}

std::optional<std::string> StandInAccounts::uidOfIdToken(const std::string& idToken) const {
    auto it = m_idTokens.find(idToken);
    // A token ends in the very second of its expiry: issued at 10 with a lifetime of 3600, it
    // holds at 3609 and is refused at 3610. Whether the account still exists or is disabled is not
    // checked here.
    if (it == m_idTokens.end() || it->second.expires <= now()) {
        return std::nullopt;
    }
    return it->second.uid;
}

// Returns null exactly when it has filled refused, which is why callers may dereference refused
// after a null result without testing it.
StandInAccounts::Account* StandInAccounts::accountOfIdToken(const std::string& idToken,
                                                            std::optional<StandInResponse>& refused) {
    auto it = m_idTokens.find(idToken);
    if (it == m_idTokens.end()) {
        refused = accountError("INVALID_ID_TOKEN");
        return nullptr;
    }
    if (it->second.expires <= now()) {
        refused = accountError("TOKEN_EXPIRED");
        return nullptr;
    }
    // The lookup can fail for a valid token because removeAccount leaves tokens in place. That
    // case fills refused and returns the null pointer at the end.
    auto* account = byUid(it->second.uid);
    if (!account) {
        refused = accountError("USER_NOT_FOUND");
    } else if (account->disabled) {
        refused = accountError("USER_DISABLED");
        return nullptr;
    }
    return account;
}

StandInResponse StandInAccounts::signUp(const nlohmann::json& body) {
    const auto email = text(body, "email");
    const auto password = text(body, "password");
    // The order of the checks decides which error a request with several faults receives: a taken
    // address is reported before a weak password.
    if (!m_passwordSignIn) {
        return accountError("OPERATION_NOT_ALLOWED");
    }
    if (email.empty()) {
        return accountError("MISSING_EMAIL");
    }
    if (!validEmail(email)) {
        return accountError("INVALID_EMAIL");
    }
    if (byEmail(email)) {
        return accountError("EMAIL_EXISTS");
    }
    // Counts bytes of UTF-8, not characters.
    if (password.size() < 6) {
        return accountError("WEAK_PASSWORD : Password should be at least 6 characters");
    }
    addAccount(email, password);
    // addAccount appends, so the new account is the last element.
    const auto& account = m_accounts.back();
    auto answer = issueTokens(account);
    answer["kind"] = "identitytoolkit#SignupNewUserResponse";
    answer["email"] = email;
    answer["localId"] = account.uid;
    return StandInResponse::json(200, answer);
}

StandInResponse StandInAccounts::signInWithPassword(const nlohmann::json& body) {
    const auto email = text(body, "email");
    const auto password = text(body, "password");
    if (!m_passwordSignIn) {
        return accountError("OPERATION_NOT_ALLOWED");
    }
    if (!validEmail(email)) {
        return accountError("INVALID_EMAIL");
    }
    auto* account = byEmail(email);
    if (!account) {
        // With enumeration protection an unknown address and a wrong password give the same
        // message, so the caller can't tell which addresses have accounts.
        return accountError(m_enumerationProtection ? "INVALID_LOGIN_CREDENTIALS" : "EMAIL_NOT_FOUND");
    }
    if (account->disabled) {
        return accountError("USER_DISABLED");
    }
    // Checked before the password, so a locked account refuses even the right one. With a limit of
    // 3, three wrong passwords are each answered as such and the fourth attempt gets this error.
    if (m_failedSignInLimit > 0 && account->failedSignIns >= m_failedSignInLimit) {
        return accountError(
            "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled "
            "due to many failed login attempts.");
    }
    if (hashOf(password, account->salt) != account->passwordHash) {
        ++account->failedSignIns;
        return accountError(m_enumerationProtection ? "INVALID_LOGIN_CREDENTIALS" : "INVALID_PASSWORD");
    }
    account->failedSignIns = 0;
    auto answer = issueTokens(*account);
    answer["kind"] = "identitytoolkit#VerifyPasswordResponse";
    answer["localId"] = account->uid;
    answer["email"] = account->email;
    answer["displayName"] = account->displayName;
    answer["registered"] = true;
    return StandInResponse::json(200, answer);
}

StandInResponse StandInAccounts::sendOobCode(const nlohmann::json& body, const std::string& language) {
    const auto requestType = text(body, "requestType");
    // For a reset, email is the account's address and newEmail stays empty. For an address change,
    // email keeps the current address, by which followLink finds the account, while the mail goes
    // to the new one.
    Mail mail{requestType, {}, {}, {}, language, randomToken("oob.")};
    if (requestType == "PASSWORD_RESET") {
        mail.email = text(body, "email");
        if (!validEmail(mail.email)) {
            return accountError("INVALID_EMAIL");
        }
        if (!byEmail(mail.email)) {
            // Under enumeration protection an unknown address is answered with success, but no
            // mail reaches the mailbox.
            if (m_enumerationProtection) {
                return StandInResponse::json(200,
                                             {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}});
            }
            return accountError("EMAIL_NOT_FOUND");
        }
        mail.to = mail.email;
    } else if (requestType == "VERIFY_AND_CHANGE_EMAIL") {
        std::optional<StandInResponse> refused;
        auto* account = accountOfIdToken(text(body, "idToken"), refused);
        if (!account) {
            return *refused;
        }
        mail.email = account->email;
        mail.newEmail = text(body, "newEmail");
        if (!validEmail(mail.newEmail)) {
            return accountError("INVALID_EMAIL");
        }
        if (byEmail(mail.newEmail)) {
            return accountError("EMAIL_EXISTS");
        }
        mail.to = mail.newEmail;
    } else {
        return accountError("INVALID_REQ_TYPE : Unsupported request parameters.");
    }
    m_mailbox.push_back(mail);
    return StandInResponse::json(
        200, {{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", mail.to}});
}

StandInResponse StandInAccounts::update(const nlohmann::json& body) {
    std::optional<StandInResponse> refused;
    auto* account = accountOfIdToken(text(body, "idToken"), refused);
    if (!account) {
        return *refused;
    }
    // Without a password member this only reports the account and leaves its tokens alone. A
    // password that isn't a string reads as empty and is refused as weak.
    if (!body.contains("password")) {
        return StandInResponse::json(200, {{"localId", account->uid}, {"email", account->email}});
    }
    const auto password = text(body, "password");
    if (password.size() < 6) {
        return accountError("WEAK_PASSWORD : Password should be at least 6 characters");
    }
    setPassword(*account, password);
    // A new password ends the account's other sessions.
    revokeSessions(account->email);
    // Must come after revokeSessions, which would otherwise erase the new pair as well. The ID
    // token that made this request is revoked too, so the caller has to go on with the tokens in
    // this answer.
    auto answer = issueTokens(*account);
    answer["kind"] = "identitytoolkit#SetAccountInfoResponse";
    answer["localId"] = account->uid;
    answer["email"] = account->email;
    return StandInResponse::json(200, answer);
}

StandInResponse StandInAccounts::deleteAccount(const nlohmann::json& body) {
    std::optional<StandInResponse> refused;
    auto* account = accountOfIdToken(text(body, "idToken"), refused);
    if (!account) {
        return *refused;
    }
    removeAccount(account->email);
    return StandInResponse::json(200, {{"kind", "identitytoolkit#DeleteAccountResponse"}});
}

StandInResponse StandInAccounts::lookup(const nlohmann::json& body) {
    std::optional<StandInResponse> refused;
    auto* account = accountOfIdToken(text(body, "idToken"), refused);
    if (!account) {
        return *refused;
    }
    nlohmann::json user = {{"localId", account->uid}, {"email", account->email}, {"emailVerified", false}};
    // The member is left out, not sent empty, when no name is set.
    if (!account->displayName.empty()) {
        user["displayName"] = account->displayName;
    }
    return StandInResponse::json(200,
                                 {{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", {user}}});
}

StandInResponse StandInAccounts::token(const StandInRequest& request) {
    const QUrlQuery form(QString::fromUtf8(request.body));
    if (form.queryItemValue("grant_type") != "refresh_token") {
        return accountError("INVALID_GRANT_TYPE");
    }
    // Fully decoded so that percent-encoded characters in the form match the token as it was
    // stored in the map.
    const auto refreshToken = form.queryItemValue("refresh_token", QUrl::FullyDecoded).toStdString();
    if (refreshToken.empty()) {
        return accountError("MISSING_REFRESH_TOKEN");
    }
    auto it = m_refreshTokens.find(refreshToken);
    if (it == m_refreshTokens.end()) {
        return accountError("INVALID_REFRESH_TOKEN");
    }
    // Refresh tokens outlive a removed or disabled account, so both states are checked again here.
    auto* account = byUid(it->second);
    if (!account) {
        return accountError("USER_NOT_FOUND");
    }
    if (account->disabled) {
        return accountError("USER_DISABLED");
    }
    const auto idToken = randomToken("id.");
    // Earlier ID tokens are not withdrawn; each stays valid until its own expiry. The new one is
    // returned as both access_token and id_token.
    m_idTokens[idToken] = IdToken{account->uid, now() + m_lifetime};
    // As the vendor's service: the refresh token stays the same.
    return StandInResponse::json(200, {{"access_token", idToken},
                                       {"expires_in", std::to_string(m_lifetime.count())},
                                       {"token_type", "Bearer"},
                                       {"refresh_token", refreshToken},
                                       {"id_token", idToken},
                                       {"user_id", account->uid},
                                       {"project_id", "stand-in"}});
}

} // namespace hc::test
