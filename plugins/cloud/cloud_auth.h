#pragma once
// The cloud authentication plug-in as a REST client of the vendor's account service (identitytoolkit
// and securetoken). It takes the default app's options from the cloud core when first used, because the
// host registers the plug-ins before the options are read; while there are none it answers as a cloud
// without a project. A sign-in is kept between runs: the user (uid, e-mail, display name) in
// "cloud_session.json" and the refresh token in a RefreshTokenStore, both beside the options. The uid
// and token lifetimes come from the service's answers; tokens are never decoded. Log lines name the
// operation and the outcome's code, nothing of a request or an answer.
#include <QNetworkRequest>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/json_read.h"
#include "app/base/scheduler.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/refresh_token_store.h"

class QNetworkAccessManager;

namespace hc {

inline constexpr const char* kCloudSessionFileName = "cloud_session.json";
// An id token is renewed this long before the service's end of its lifetime, so that a request sent
// with it does not arrive after that end.
inline constexpr Millis kIdTokenRenewalMargin{5 * 60 * 1000};

class CloudAuth : public CloudAuthPlugin {
    Q_OBJECT
public:
    using CoreSource = std::function<std::shared_ptr<CloudCorePlugin>()>;
    using FolderSource = std::function<std::optional<std::filesystem::path>()>;
    using TokenStoreFactory =
        std::function<std::unique_ptr<RefreshTokenStore>(const std::filesystem::path& folder)>;

    // The registry's cloud core, the user's configuration folder and the system keyring (with its file).
    CloudAuth();
    CloudAuth(CoreSource core, FolderSource configurationFolder, TokenStoreFactory tokenStore);
    ~CloudAuth() override;

    void setRequestTimeout(Millis timeout) { m_timeout = timeout; }

    std::optional<CloudUser> currentUser() const override;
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
    struct Tokens {
        std::string idToken;
        std::string refreshToken;
        Millis expiresIn{0};
    };
    struct Session {
        CloudUser user;
        // Read from the store at the first renewal after a restart.
        std::optional<std::string> refreshToken;
        std::string idToken;
        Millis idTokenExpiry{0};
        // Restored from an earlier run: the e-mail and name are asked for again at the first renewal.
        bool reloadUser = false;
    };

    bool configure() const;
    void requireConfigured(const std::string& action) const;
    Session& requireSession() const;

    QUrl accountsUrl(const std::string& method) const;
    QUrl tokenUrl() const;
    QCoro::Task<Json> call(QUrl url, QByteArray body, QByteArray contentType, std::string languageCode);
    QCoro::Task<Json> accountsCall(std::string method, Json body, std::string languageCode = {});
    template <class T> QCoro::Task<T> logged(std::string operation, QCoro::Task<T> task);

    QCoro::Task<std::optional<CloudUser>> doSignUp(std::string email, std::string password);
    QCoro::Task<std::optional<CloudUser>> doSignIn(std::string email, std::string password);
    QCoro::Task<> doSendPasswordReset(std::string email, std::string languageCode);
    QCoro::Task<std::optional<CloudUser>> doReauthenticate(std::string email, std::string password);
    QCoro::Task<> doUpdatePassword(std::string newPassword);
    QCoro::Task<> doVerifyBeforeUpdateEmail(std::string newEmail, std::string languageCode);
    QCoro::Task<> doDeleteUser();
    QCoro::Task<std::string> doIdToken(bool forceRefresh);
    QCoro::Task<> renew();
    QCoro::Task<> reloadUser(std::uint64_t generation);

    QCoro::Task<> startSession(CloudUser user, Tokens tokens);
    QCoro::Task<> takeTokens(std::uint64_t generation, Tokens tokens);
    QCoro::Task<> endSession();
    QCoro::Task<> keepRefreshToken(std::uint64_t generation, std::string token);
    void restoreSession() const;
    void writeSessionFile(const CloudUser& user) const;
    void removeSessionFile() const;

    CoreSource m_coreSource;
    FolderSource m_folderSource;
    TokenStoreFactory m_tokenStoreFactory;
    QNetworkAccessManager* m_network;
    Millis m_timeout;

    // Set on first use with options; the session is restored then.
    mutable bool m_configured = false;
    mutable CloudOptions m_options;
    mutable std::optional<std::filesystem::path> m_folder;
    mutable std::unique_ptr<RefreshTokenStore> m_tokenStore;
    mutable std::optional<Session> m_session;
    // Counts session changes, so a step that resumes after a sign-out or another sign-in leaves the
    // newer session alone.
    std::uint64_t m_generation = 0;
};

} // namespace hc
