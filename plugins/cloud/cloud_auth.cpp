/*
 * Signs users in to the cloud account service, renews their id tokens and keeps the sign-in across
 * starts. Operations begin with requireConfigured, which on first success also restores the kept
 * session; their requests go through call, which turns refusals and malformed bodies into errors.
 * The single session is m_session, and m_generation rises whenever a session is started, set aside
 * or ended. Steps that would store or drop tokens after a wait compare that number, so a late
 * answer cannot alter a newer session. The session file holds the user, the token store the
 * refresh token, while id tokens stay in memory.
 */
#include "plugins/cloud/cloud_auth.h"

#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QUrlQuery>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "app/base/atomic_file.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/cloud_request.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

// A refusal by the account service, with the service's own message kept for the decisions that
// depend on it.
class ServiceRefusal : public CloudError {
public:
    ServiceRefusal(std::string code, std::string message, std::string key)
        : CloudError(kCloudAuthPluginName, std::move(code), std::move(message)), m_key(std::move(key)) {}
    const std::string& key() const { return m_key; }

private:
    // The text before the colon in the service's message; empty when the answer had no message. It
    // tells apart refusals that share the code internalError.
    std::string m_key;
};

// Keys not listed here become internalError. TOKEN_EXPIRED and INVALID_REFRESH_TOKEN are among
// those, and signInRefusal relies on it to report them as userTokenExpired; an entry for either
// would change the reported code.
const std::map<std::string, const char*>& serviceMessageCodes() {
    static const std::map<std::string, const char*> codes = {
        {"EMAIL_EXISTS", auth_code::emailAlreadyInUse},
        {"EMAIL_NOT_FOUND", auth_code::userNotFound},
        {"USER_NOT_FOUND", auth_code::userNotFound},
        {"INVALID_PASSWORD", auth_code::wrongPassword},
        {"INVALID_LOGIN_CREDENTIALS", auth_code::invalidCredential},
        {"USER_DISABLED", auth_code::userDisabled},
        {"WEAK_PASSWORD", auth_code::weakPassword},
        {"INVALID_EMAIL", auth_code::invalidEmail},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", auth_code::tooManyRequests},
        {"OPERATION_NOT_ALLOWED", auth_code::operationNotAllowed},
    };
    return codes;
}

// What the token service says when the kept sign-in itself is no longer valid.
bool refusesTheSignIn(const std::string& key) {
    static const std::set<std::string> keys = {"TOKEN_EXPIRED", "INVALID_REFRESH_TOKEN", "USER_DISABLED",
                                               "USER_NOT_FOUND"};
    return keys.contains(key);
}

// The failure to report when the token service refused the kept sign-in itself, which then ends; none
// for any other failure.
std::optional<CloudError> signInRefusal(const std::exception_ptr& failure) {
    // Rethrowing is how the stored exception's type is found. USER_DISABLED keeps its own code,
    // while TOKEN_EXPIRED arrives as internalError and leaves as userTokenExpired; a network
    // failure falls through to none, so the session survives it.
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceRefusal& e) {
        if (refusesTheSignIn(e.key())) {
            return CloudError(kCloudAuthPluginName,
                              e.code() == auth_code::internalError ? auth_code::userTokenExpired : e.code(),
                              e.message());
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The account service's answers are a few kilobytes.
constexpr qint64 kMaxAccountReplyBytes = 1 << 20;

CloudError malformedAnswer() {
    return CloudError(kCloudAuthPluginName, auth_code::internalError,
                      "Malformed answer from the cloud service");
}

// The error of a refused request: the service's message ("WEAK_PASSWORD : Password should be ...") names
// the code by its part before " : ".
ServiceRefusal refusal(int status, const QByteArray& body) {
    // The last argument makes a parse failure return a discarded value instead of throwing; that
    // is no object, so the error then names the HTTP status.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    const nlohmann::json* message = nullptr;
    if (json.is_object() && json.contains("error") && json["error"].is_object() &&
        json["error"].contains("message") && json["error"]["message"].is_string()) {
        message = &json["error"]["message"];
    }
    if (!message) {
        return ServiceRefusal(auth_code::internalError,
                              "The cloud service answered with HTTP status " + std::to_string(status), "");
    }
    const auto text = message->get<std::string>();
    // "WEAK_PASSWORD : Password should be ..." is cut to "WEAK_PASSWORD " and then loses its
    // trailing space, which would otherwise defeat the lookup. Without a colon the whole text is
    // the key.
    auto key = text.substr(0, text.find(':'));
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    auto it = serviceMessageCodes().find(key);
    return ServiceRefusal(it != serviceMessageCodes().end() ? it->second : auth_code::internalError, text,
                          key);
}

std::optional<std::string> nonEmpty(const Json& object, std::string_view key) {
    auto value = optionalString(object, key);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

// "expiresIn" and "expires_in" are texts of seconds ("3600"); a number is taken too.
Millis lifetime(const Json& object, std::string_view key) {
    const auto& value = requireMember(object, key);
    std::int64_t seconds = 0;
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        std::size_t used = 0;
        // stoll throws on text without a leading number or out of range, and stops at the first
        // foreign character: "3600s" uses 4 of 5 characters and is refused. Callers turn each of
        // these exceptions into malformedAnswer.
        seconds = std::stoll(text, &used);
        if (used != text.size()) {
            throw TypeError("bad lifetime");
        }
    } else if (value.is_number_integer()) {
        seconds = value.get<std::int64_t>();
    } else {
        throw TypeError("bad lifetime");
    }
    // Half the range leaves room for adding the lifetime to the present.
    if (seconds <= 0 || seconds > std::numeric_limits<std::int64_t>::max() / 2000) {
        throw TypeError("bad lifetime");
    }
    // Seconds become milliseconds, "3600" giving 3600000; the limit above keeps the product within
    // half the range of the 64-bit type.
    return Millis(seconds * 1000);
}

} // namespace

// The three sources are stored here and called only by configure. At registration the cloud core
// is not yet in the registry, so looking it up during construction would find nothing.
CloudAuth::CloudAuth()
    : CloudAuth([] { return PluginRegistry::instance().get<CloudCorePlugin>(kCloudCorePluginName); },
                [] { return KnownFolders::instance().configuration(); },
                [](const std::filesystem::path& folder) {
                    return std::make_unique<SystemRefreshTokenStore>(folder / kRefreshTokenFileName);
                }) {}

CloudAuth::CloudAuth(CoreSource core, FolderSource configurationFolder, TokenStoreFactory tokenStore)
    : m_coreSource(std::move(core)), m_folderSource(std::move(configurationFolder)),
      m_tokenStoreFactory(std::move(tokenStore)), m_network(new QNetworkAccessManager(this)),
      m_timeout(kCloudRequestTimeout) {}

CloudAuth::~CloudAuth() = default;

// Sets up the options, folder, token store and kept session once. Only success is remembered:
// while the options are absent or unsuitable, each call tries again, so the core may be configured
// later. It is const because currentUser needs it, and therefore changes mutable members.
bool CloudAuth::configure() const {
    if (m_configured) {
        return true;
    }
    std::optional<CloudOptions> options;
    try {
        if (auto core = m_coreSource()) {
            options = core->appOptions(kDefaultCloudAppName);
        }
    } catch (const StateError&) {
        // No cloud core registered: nothing is configured.
    }
    // A stand-in elsewhere would get passwords and tokens in clear.
    if (!options || !options->configured() || !standInsAreLocal(*options)) {
        return false;
    }
    m_options = *options;
    m_folder = m_folderSource();
    // Without a configuration folder there is no token store and no session file; signing in still
    // works, but only for this process.
    if (m_folder) {
        m_tokenStore = m_tokenStoreFactory(*m_folder);
    }
    m_configured = true;
    // Emits no authStateChanged, so a restored user is learned from currentUser.
    restoreSession();
    return true;
}

void CloudAuth::requireConfigured(const std::string& action) const {
    if (!configure()) {
        throw cloudNotConfigured(kCloudAuthPluginName, action);
    }
}

// The reference points into m_session and must not be used after a wait, during which the session
// can be reset or replaced.
CloudAuth::Session& CloudAuth::requireSession() const {
    if (!m_session) {
        throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "Nobody is signed in");
    }
    return *m_session;
}

std::optional<CloudUser> CloudAuth::currentUser() const {
    // The first call may read the session file. The user it gives can be a restored one whose
    // tokens have not yet been renewed.
    if (!configure() || !m_session) {
        return std::nullopt;
    }
    return m_session->user;
}

// ---- requests

QUrl CloudAuth::accountsUrl(const std::string& method) const {
    // With an emulator, the service's host name becomes the first part of the path below the
    // emulator's origin. Method "signUp" ends the path in "/v1/accounts:signUp", with the API key
    // as the query.
    const auto base = m_options.authEmulatorHost.empty() ? std::string("https://")
                                                         : standInOrigin(m_options.authEmulatorHost) + "/";
    QUrl url(QString::fromStdString(base + "identitytoolkit.googleapis.com/v1/accounts:" + method));
    QUrlQuery query;
    query.addQueryItem("key", QString::fromStdString(m_options.apiKey));
    url.setQuery(query);
    return url;
}

QUrl CloudAuth::tokenUrl() const {
    const auto base = m_options.authEmulatorHost.empty() ? std::string("https://")
                                                         : standInOrigin(m_options.authEmulatorHost) + "/";
    QUrl url(QString::fromStdString(base + "securetoken.googleapis.com/v1/token"));
    QUrlQuery query;
    query.addQueryItem("key", QString::fromStdString(m_options.apiKey));
    url.setQuery(query);
    return url;
}

// Posts one request and returns its JSON object. The parameters are taken by value because they
// must live in the coroutine's frame across the wait. Refusals leave as ServiceRefusal, whose key
// renew needs.
QCoro::Task<Json> CloudAuth::call(QUrl url, QByteArray body, QByteArray contentType,
                                  std::string languageCode) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!languageCode.empty()) {
        request.setRawHeader("X-Firebase-Locale", QByteArray::fromStdString(languageCode));
    }
    auto posting = awaitOutcome(postCloudRequest(*m_network, request, std::move(body), m_timeout,
                                                 kCloudAuthPluginName, kMaxAccountReplyBytes));
    const auto posted = co_await std::move(posting);
    if (!posted) {
        // Only an unexpected answer is translated; other failures, such as a lost connection,
        // leave unchanged.
        try {
            posted.rethrowFailure();
        } catch (const CloudUnexpectedAnswer&) {
            throw malformedAnswer();
        }
    }
    const CloudReply& reply = posted.value();
    // Checked before decoding, since a refusal's body is read by refusal, which tolerates bodies
    // that are not JSON.
    if (reply.status < 200 || reply.status >= 300) {
        throw refusal(reply.status, reply.body);
    }
    try {
        auto json = decodeJson(std::string_view(reply.body.constData(), std::size_t(reply.body.size())));
        if (!json.is_object()) {
            throw malformedAnswer();
        }
        co_return json;
    } catch (const JsonFormatError&) {
        throw malformedAnswer();
    }
}

QCoro::Task<Json> CloudAuth::accountsCall(std::string method, Json body, std::string languageCode) {
    auto calling = call(accountsUrl(method), QByteArray::fromStdString(body.dump()), "application/json",
                        std::move(languageCode));
    co_return co_await std::move(calling);
}

// Wraps an operation with a debug line for its outcome and passes result or exception on
// unchanged. QCoro tasks start when called, so the operation has already run to its first wait
// when it arrives here. For a CloudError only the code is logged, not the message.
template <class T> QCoro::Task<T> CloudAuth::logged(std::string operation, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            logDebug("Cloud auth " + operation + ": ok");
        } else {
            auto result = co_await std::move(task);
            logDebug("Cloud auth " + operation + ": ok");
            co_return result;
        }
    } catch (const CloudError& e) {
        logDebug("Cloud auth " + operation + " failed: " + e.code());
        throw;
    } catch (...) {
        logDebug("Cloud auth " + operation + " failed");
        throw;
    }
}

// ---- operations

QCoro::Task<std::optional<CloudUser>> CloudAuth::signUp(std::string email, std::string password) {
    return logged("signUp", doSignUp(std::move(email), std::move(password)));
}

QCoro::Task<std::optional<CloudUser>> CloudAuth::signIn(std::string email, std::string password) {
    return logged("signIn", doSignIn(std::move(email), std::move(password)));
}

QCoro::Task<> CloudAuth::sendPasswordResetEmail(std::string email, std::string languageCode) {
    return logged("sendPasswordResetEmail", doSendPasswordReset(std::move(email), std::move(languageCode)));
}

QCoro::Task<> CloudAuth::signOut() {
    // Makes no request to the service. Failed removals of the kept files become warnings in
    // endSession, so the sign-out itself still succeeds.
    requireConfigured("sign out");
    auto ending = endSession();
    co_await std::move(ending);
    logDebug("Cloud auth signOut: ok");
}

QCoro::Task<std::optional<CloudUser>> CloudAuth::reauthenticate(std::string email, std::string password) {
    return logged("reauthenticate", doReauthenticate(std::move(email), std::move(password)));
}

QCoro::Task<> CloudAuth::updatePassword(std::string newPassword) {
    return logged("updatePassword", doUpdatePassword(std::move(newPassword)));
}

QCoro::Task<> CloudAuth::verifyBeforeUpdateEmail(std::string newEmail, std::string languageCode) {
    return logged("verifyBeforeUpdateEmail",
                  doVerifyBeforeUpdateEmail(std::move(newEmail), std::move(languageCode)));
}

QCoro::Task<> CloudAuth::deleteUser() {
    return logged("deleteUser", doDeleteUser());
}

QCoro::Task<std::string> CloudAuth::idToken(bool forceRefresh) {
    requireConfigured("get an id token");
    const auto& session = requireSession();
    // A token still valid beyond the renewal margin is returned without a request or a log line. A
    // restored session has an empty token and therefore goes on to the renewal.
    if (!forceRefresh && !session.idToken.empty() &&
        Scheduler::instance().now() + kIdTokenRenewalMargin < session.idTokenExpiry) {
        std::string token = session.idToken; // a copy: co_return moves from an lvalue
        co_return token;
    }
    auto getting = logged("idToken", doIdToken(forceRefresh));
    co_return co_await std::move(getting);
}

// Forgets the session in memory but keeps its files for a later start. Since configure restores
// only once, the user does not reappear in this process. Raising the number before the signal lets
// work already under way see that its session is gone.
void CloudAuth::setSessionAside() {
    if (!m_session) {
        return;
    }
    // A renewal or a write still under way belongs to the session set aside and leaves the files alone.
    ++m_generation;
    m_session.reset();
    Q_EMIT authStateChanged(std::nullopt);
}

QCoro::Task<std::optional<CloudUser>> CloudAuth::doSignUp(std::string email, std::string password) {
    requireConfigured("sign up");
    Json body = {{"email", email}, {"password", password}, {"returnSecureToken", true}};
    auto calling = accountsCall("signUp", std::move(body));
    const auto answer = co_await std::move(calling);
    CloudUser user;
    Tokens tokens;
    try {
        // If the answer has no "email" member, the address just sent is used; a member that is
        // present but empty gives a user without one.
        user = CloudUser{requireString(answer, "localId"), nonEmpty(answer, "displayName"),
                         answer.contains("email") ? nonEmpty(answer, "email") : std::optional(email)};
        tokens = Tokens{requireString(answer, "idToken"), requireString(answer, "refreshToken"),
                        lifetime(answer, "expiresIn")};
    } catch (const std::exception&) {
        throw malformedAnswer();
    }
    auto starting = startSession(user, std::move(tokens));
    co_await std::move(starting);
    co_return user;
}

// The current session stays untouched until a well-formed answer has arrived, so a wrong password
// does not sign anybody out.
QCoro::Task<std::optional<CloudUser>> CloudAuth::doSignIn(std::string email, std::string password) {
    requireConfigured("sign in");
    Json body = {{"email", email}, {"password", password}, {"returnSecureToken", true}};
    auto calling = accountsCall("signInWithPassword", std::move(body));
    const auto answer = co_await std::move(calling);
    CloudUser user;
    Tokens tokens;
    try {
        user = CloudUser{requireString(answer, "localId"), nonEmpty(answer, "displayName"),
                         answer.contains("email") ? nonEmpty(answer, "email") : std::optional(email)};
        tokens = Tokens{requireString(answer, "idToken"), requireString(answer, "refreshToken"),
                        lifetime(answer, "expiresIn")};
    } catch (const std::exception&) {
        throw malformedAnswer();
    }
    auto starting = startSession(user, std::move(tokens));
    co_await std::move(starting);
    co_return user;
}

QCoro::Task<> CloudAuth::doSendPasswordReset(std::string email, std::string languageCode) {
    requireConfigured("send a password reset");
    Json body = {{"requestType", "PASSWORD_RESET"}, {"email", email}};
    auto calling = accountsCall("sendOobCode", std::move(body), std::move(languageCode));
    co_await std::move(calling);
}

QCoro::Task<std::optional<CloudUser>> CloudAuth::doReauthenticate(std::string email, std::string password) {
    requireConfigured("reauthenticate");
    // With nobody signed in the result is none rather than an error.
    if (!m_session) {
        co_return std::nullopt;
    }
    const auto generation = m_generation;
    const auto uid = m_session->user.uid;
    Json body = {{"email", email}, {"password", password}, {"returnSecureToken", true}};
    auto calling = accountsCall("signInWithPassword", std::move(body));
    const auto answer = co_await std::move(calling);
    Tokens tokens;
    std::string answeredUid;
    try {
        answeredUid = requireString(answer, "localId");
        tokens = Tokens{requireString(answer, "idToken"), requireString(answer, "refreshToken"),
                        lifetime(answer, "expiresIn")};
    } catch (const std::exception&) {
        throw malformedAnswer();
    }
    // Compared before any token is taken: adopting another account's tokens would leave the
    // session's user and its tokens belonging to different people.
    if (answeredUid != uid) {
        throw CloudError(kCloudAuthPluginName, auth_code::userMismatch,
                         "The credential belongs to another account than the signed-in one");
    }
    auto taking = takeTokens(generation, std::move(tokens));
    co_await std::move(taking);
    // If the user signed out during the request, takeTokens changed nothing and requireSession
    // throws permissionDenied here.
    CloudUser user = requireSession().user;
    co_return user;
}

QCoro::Task<> CloudAuth::doUpdatePassword(std::string newPassword) {
    requireConfigured("change the password");
    // Taken before the first wait, so that new tokens are dropped if the session changes during
    // either request. A token renewal does not raise the number.
    const auto generation = m_generation;
    auto getting = idToken(false);
    auto token = co_await std::move(getting);
    Json body = {{"idToken", token}, {"password", newPassword}, {"returnSecureToken", true}};
    auto calling = accountsCall("update", std::move(body));
    const auto answer = co_await std::move(calling);
    // The service ends the other sessions of the account and answers with new tokens for this one.
    if (answer.contains("idToken")) {
        Tokens tokens;
        try {
            tokens = Tokens{requireString(answer, "idToken"), requireString(answer, "refreshToken"),
                            lifetime(answer, "expiresIn")};
        } catch (const std::exception&) {
            throw malformedAnswer();
        }
        auto taking = takeTokens(generation, std::move(tokens));
        co_await std::move(taking);
    }
}

QCoro::Task<> CloudAuth::doVerifyBeforeUpdateEmail(std::string newEmail, std::string languageCode) {
    requireConfigured("change the e-mail address");
    // The session's address is not changed here; the request only asks for the message that lets
    // the user confirm the new one.
    auto getting = idToken(false);
    auto token = co_await std::move(getting);
    Json body = {{"requestType", "VERIFY_AND_CHANGE_EMAIL"}, {"idToken", token}, {"newEmail", newEmail}};
    auto calling = accountsCall("sendOobCode", std::move(body), std::move(languageCode));
    co_await std::move(calling);
}

QCoro::Task<> CloudAuth::doDeleteUser() {
    requireConfigured("delete the account");
    const auto generation = m_generation;
    auto getting = idToken(false);
    auto token = co_await std::move(getting);
    Json body = {{"idToken", token}};
    auto calling = accountsCall("delete", std::move(body));
    co_await std::move(calling);
    // If another user has signed in while the deletion ran, ending the session now would sign that
    // user out and remove their files.
    if (generation == m_generation) {
        auto ending = endSession();
        co_await std::move(ending);
    }
}

QCoro::Task<std::string> CloudAuth::doIdToken(bool forceRefresh) {
    // The condition mirrors the one in idToken: a token that expires exactly at the margin is
    // renewed. After the wait the session is looked up again, because the reference may no longer
    // be valid.
    const auto& session = requireSession();
    if (forceRefresh || session.idToken.empty() ||
        Scheduler::instance().now() + kIdTokenRenewalMargin >= session.idTokenExpiry) {
        auto renewing = renew();
        co_await std::move(renewing);
    }
    std::string token = requireSession().idToken;
    co_return token;
}

// Exchanges the refresh token for new tokens. The token comes from the session or, after a
// restart, from the token store. Each wait is followed by a generation check, because the user can
// sign out or change meanwhile. A missing or refused token ends the session; other failures leave
// it in place for another attempt.
QCoro::Task<> CloudAuth::renew() {
    const auto generation = m_generation;
    auto refreshToken = requireSession().refreshToken;
    if (!refreshToken && m_tokenStore) {
        try {
            auto reading = m_tokenStore->read();
            refreshToken = co_await std::move(reading);
        } catch (const std::exception& e) {
            throw CloudError(kCloudAuthPluginName, auth_code::internalError,
                             "The kept sign-in could not be read: " + describe(e));
        }
        if (generation != m_generation) {
            throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "Signed out meanwhile");
        }
    }
    if (!refreshToken) {
        auto ending = endSession();
        co_await std::move(ending);
        throw CloudError(kCloudAuthPluginName, auth_code::userTokenExpired,
                         "The kept sign-in has no refresh token; sign in again");
    }
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", QString::fromStdString(*refreshToken));
    auto calling = awaitOutcome(call(tokenUrl(), form.toString(QUrl::FullyEncoded).toUtf8(),
                                     "application/x-www-form-urlencoded", std::string()));
    const auto answered = co_await std::move(calling);
    if (!answered) {
        // The generation is compared first, so a refusal of an old session's token cannot end a
        // newer one. The error is copied before endSession waits and thrown once the files have
        // been dealt with.
        const auto refused = generation == m_generation ? signInRefusal(answered.failure()) : std::nullopt;
        if (!refused) {
            answered.rethrowFailure();
        }
        auto ending = endSession();
        co_await std::move(ending);
        throw *refused;
    }
    const Json& answer = answered.value();
    if (generation != m_generation) {
        throw CloudError(kCloudAuthPluginName, auth_code::permissionDenied, "Signed out meanwhile");
    }
    Tokens tokens;
    try {
        tokens = Tokens{requireString(answer, "id_token"), requireString(answer, "refresh_token"),
                        lifetime(answer, "expires_in")};
        // Guards against a kept token that belongs to another account than the session file names;
        // the session then keeps its old tokens.
        if (requireString(answer, "user_id") != requireSession().user.uid) {
            throw TypeError("another user");
        }
    } catch (const std::exception&) {
        throw malformedAnswer();
    }
    auto taking = takeTokens(generation, std::move(tokens));
    co_await std::move(taking);
    if (m_session && m_session->reloadUser) {
        // Cleared before the request, so a restored session asks for its user's details once, even
        // if the lookup fails.
        m_session->reloadUser = false;
        auto reloading = reloadUser(generation);
        co_await std::move(reloading);
    }
}

// Refreshes the e-mail and name that a restored session took from its file. The renewal has
// already succeeded, so a CloudError from the lookup or an unusable answer just leaves the kept
// details.
QCoro::Task<> CloudAuth::reloadUser(std::uint64_t generation) {
    Json answer;
    try {
        Json body = {{"idToken", requireSession().idToken}};
        auto calling = accountsCall("lookup", std::move(body));
        answer = co_await std::move(calling);
    } catch (const CloudError& e) {
        // The kept e-mail and name serve until the next start.
        logDebug("Cloud auth lookup failed: " + e.code());
        co_return;
    }
    if (generation != m_generation || !m_session || !answer.contains("users") ||
        !answer["users"].is_array() || answer["users"].empty() || !answer["users"][0].is_object()) {
        co_return;
    }
    const auto& entry = answer["users"][0];
    CloudUser user = m_session->user;
    try {
        if (requireString(entry, "localId") != user.uid) {
            co_return;
        }
        user.displayName = nonEmpty(entry, "displayName");
        user.email = nonEmpty(entry, "email");
    } catch (const std::exception&) {
        co_return;
    }
    // Unchanged details cause neither a file write nor a signal.
    if (user == m_session->user) {
        co_return;
    }
    m_session->user = user;
    try {
        writeSessionFile(user);
    } catch (const std::exception& e) {
        logWarning("The cloud sign-in could not be kept for the next start: " + describe(e));
    }
    Q_EMIT authStateChanged(user);
}

// ---- the session

QCoro::Task<> CloudAuth::startSession(CloudUser user, Tokens tokens) {
    // The new number makes work for the previous session stale. The session is in place before the
    // signal, so a listener asking for currentUser sees the new user, and the signal does not wait
    // for the files.
    const auto generation = ++m_generation;
    m_session = Session{user, tokens.refreshToken, tokens.idToken,
                        Scheduler::instance().now() + tokens.expiresIn, false};
    Q_EMIT authStateChanged(user);
    auto keeping = keepRefreshToken(generation, tokens.refreshToken);
    co_await std::move(keeping);
    // A sign-out by a listener or during the write must not be followed by a new session file,
    // which would bring the user back at the next start.
    if (generation != m_generation) {
        co_return;
    }
    try {
        writeSessionFile(user);
    } catch (const std::exception& e) {
        logWarning("The cloud sign-in could not be kept for the next start: " + describe(e));
    }
}

// Replaces the tokens within the same session: the user and the generation stay, and no signal is
// sent. Tokens for a session that has ended are dropped silently.
QCoro::Task<> CloudAuth::takeTokens(std::uint64_t generation, Tokens tokens) {
    if (generation != m_generation || !m_session) {
        co_return;
    }
    // Avoids rewriting a token that is already kept. After a restart the session holds none, so
    // the first renewal counts as a change and writes even an identical token.
    const bool changed = m_session->refreshToken != tokens.refreshToken;
    m_session->refreshToken = tokens.refreshToken;
    m_session->idToken = tokens.idToken;
    m_session->idTokenExpiry = Scheduler::instance().now() + tokens.expiresIn;
    if (changed) {
        auto keeping = keepRefreshToken(generation, tokens.refreshToken);
        co_await std::move(keeping);
    }
}

QCoro::Task<> CloudAuth::keepRefreshToken(std::uint64_t generation, std::string token) {
    // A listener of authStateChanged may have ended the session just before this, in which case
    // its token must not reach the store.
    if (!m_tokenStore || generation != m_generation) {
        co_return;
    }
    try {
        auto writing = m_tokenStore->write(std::move(token));
        co_await std::move(writing);
    } catch (const std::exception& e) {
        logWarning("The cloud sign-in could not be kept for the next start: " + describe(e));
    }
}

QCoro::Task<> CloudAuth::endSession() {
    // Everything up to the token removal happens without a wait. The session file goes first
    // because restoreSession depends on it: if the process stops before the token is removed, the
    // next start still finds nobody signed in.
    ++m_generation;
    const bool signedIn = m_session.has_value();
    m_session.reset();
    try {
        removeSessionFile();
    } catch (const std::exception& e) {
        logWarning("The kept cloud sign-in could not be removed: " + describe(e));
    }
    // The files are removed even without a session, for instance after setSessionAside, but
    // listeners hear only of a real change.
    if (signedIn) {
        Q_EMIT authStateChanged(std::nullopt);
    }
    if (m_tokenStore) {
        try {
            auto removing = m_tokenStore->remove();
            co_await std::move(removing);
        } catch (const std::exception& e) {
            logWarning("The kept cloud sign-in could not be removed: " + describe(e));
        }
    }
}

// Reads only the user; the refresh token stays in its store until the first renewal. A missing
// file means nobody was signed in, and an unreadable one or an empty "uid" is logged and treated
// the same way.
void CloudAuth::restoreSession() const {
    if (!m_folder) {
        return;
    }
    const auto path = *m_folder / kCloudSessionFileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto json = decodeJson(text.str());
        CloudUser user{requireString(json, "uid"), nonEmpty(json, "displayName"), nonEmpty(json, "email")};
        if (user.uid.empty()) {
            throw TypeError("\"uid\" is empty");
        }
        // The empty id token and zero expiry force a renewal on the first request for a token, and
        // the final true makes that renewal look up the user.
        m_session = Session{std::move(user), std::nullopt, {}, Millis(0), true};
    } catch (const std::exception& e) {
        logWarning("The kept cloud sign-in could not be read from " + path.string() + ": " + describe(e));
    }
}

void CloudAuth::writeSessionFile(const CloudUser& user) const {
    if (!m_folder) {
        return;
    }
    // Holds no tokens, only what currentUser needs before the first request; an absent e-mail or
    // name is written as null.
    Json json = {{"uid", user.uid},
                 {"email", user.email ? Json(*user.email) : Json(nullptr)},
                 {"displayName", user.displayName ? Json(*user.displayName) : Json(nullptr)}};
    const auto text = json.dump(2);
    const auto path = *m_folder / kCloudSessionFileName;
    try {
        writeFileAtomically(path, text, FileAccess::ownerOnly);
    } catch (const AppException& e) {
        throw AppException("Cannot write " + path.string() + ": " + e.message());
    }
}

void CloudAuth::removeSessionFile() const {
    if (!m_folder) {
        return;
    }
    std::error_code ec;
    // A file that does not exist sets no error, so signing out twice is fine; only a real failure
    // throws, and endSession logs it.
    std::filesystem::remove(*m_folder / kCloudSessionFileName, ec);
    if (ec) {
        throw AppException("Cannot remove " + (*m_folder / kCloudSessionFileName).string() + ": " +
                           ec.message());
    }
}

std::shared_ptr<CloudAuthPlugin> createCloudAuthPlugin() {
    return std::make_shared<CloudAuth>();
}

} // namespace hc
