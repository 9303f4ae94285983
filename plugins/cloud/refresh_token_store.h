#pragma once
// Where the cloud sign-in's refresh token is kept between runs: the system keyring where a Secret
// Service answers, otherwise a file that only the user can read, in the configuration folder. Never in
// the preferences, never in the log.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/base/scheduler.h"

namespace hc {

inline constexpr const char* kRefreshTokenFileName = "cloud_refresh_token";
inline constexpr Millis kKeyringTimeLimit{3000};

class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;
    // The kept token, or none.
    virtual QCoro::Task<std::optional<std::string>> read() = 0;
    virtual QCoro::Task<> write(std::string token) = 0;
    virtual QCoro::Task<> remove() = 0;
};

// A file of mode 0600, replaced atomically.
class FileRefreshTokenStore : public RefreshTokenStore {
public:
    explicit FileRefreshTokenStore(std::filesystem::path file) : m_file(std::move(file)) {}
    QCoro::Task<std::optional<std::string>> read() override;
    QCoro::Task<> write(std::string token) override;
    QCoro::Task<> remove() override;
    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// The system keyring, each call bounded by `timeLimit`: a keyring that does not answer in time (no
// D-Bus session, a Secret Service that never starts) counts as missing, and so does one that refuses.
// From then on this run keeps the token in the file `fallbackFile`.
class SystemRefreshTokenStore : public RefreshTokenStore {
public:
    explicit SystemRefreshTokenStore(std::filesystem::path fallbackFile,
                                     Millis timeLimit = kKeyringTimeLimit);
    ~SystemRefreshTokenStore() override;
    QCoro::Task<std::optional<std::string>> read() override;
    QCoro::Task<> write(std::string token) override;
    QCoro::Task<> remove() override;

    // Whether this run keeps the token in the file (after the keyring failed to answer).
    bool usesFile() const { return m_useFile; }

private:
    void fallBack(const std::string& reason);

    FileRefreshTokenStore m_file;
    Millis m_timeLimit;
    bool m_useFile = false;
};

} // namespace hc
