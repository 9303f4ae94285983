/*
 * Keeps one refresh token between runs, in the system keyring when that works and in a file
 * otherwise. Each keyring operation builds a job, and a coroutine awaits it under a time limit.
 * The first answer that shows the keyring unusable sets a flag, and from then on the store goes
 * straight to the file. Reads and removals also reach for the file while the keyring works,
 * because an earlier fallback may have left a token there.
 */
#include "plugins/cloud/refresh_token_store.h"

#include <QCoreApplication>
#include <coroutine>
#include <fstream>
#include <qt6keychain/keychain.h>
#include <sstream>

#include "app/base/atomic_file.h"
#include "app/base/errors.h"
#include "app/base/log.h"

namespace hc {
namespace {

constexpr const char* kKeyringService = "halden-calder cloud sign-in";
constexpr const char* kKeyringKey = "refresh token";

// What one keyring job came to. While `answered` is false the other fields hold only their
// defaults, so check it before `error`.
struct KeyringAnswer {
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;

    // The keyring works: it did what was asked, or reported that there is nothing to read or remove.
    bool usable() const {
        return answered && (error == QKeychain::NoError || error == QKeychain::EntryNotFound);
    }
    std::string reason(Millis limit) const {
        if (!answered) {
            // With a limit of 5000 ms this reads "no answer within 5000 ms".
            return "no answer within " + std::to_string(limit.count()) + " ms";
        }
        return errorText.isEmpty() ? "error " + std::to_string(int(error)) : errorText.toStdString();
    }
};

// Starts the job and resumes with its outcome, or with no answer once the limit has passed. A job that
// finishes later deletes itself unheard.
class KeyringJobAwaiter {
public:
    KeyringJobAwaiter(QKeychain::Job* job, Millis limit) : m_job(job), m_limit(limit) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The callbacks hold the state by shared pointer and never touch the awaiter, which may be
        // gone when a late job finishes.
        auto state = m_state;
        // Resuming through the event loop lets the job's signal or the timer's callback return
        // before the coroutine goes on.
        auto resumeLater = [handle] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_job, &QKeychain::Job::finished, m_job, [state, resumeLater](QKeychain::Job* job) {
            // Job and timer race for `done`, and the loser does nothing: a coroutine handle must
            // be resumed only once per suspension.
            if (state->done) {
                return;
            }
            state->done = true;
            state->answer.answered = true;
            state->answer.error = job->error();
            state->answer.errorText = job->errorString();
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(job)) {
                state->answer.data = reader->binaryData();
            }
            resumeLater();
        });
        m_timer = Scheduler::instance().singleShot(m_limit, [state, resumeLater] {
            if (!state->done) {
                state->done = true;
                resumeLater();
            }
        });
        // Started last, so that even a job that finishes at once finds its handler connected.
        m_job->start();
    }
    KeyringAnswer await_resume() {
        m_timer.reset();
        return m_state->answer;
    }

private:
    struct State {
        bool done = false;
        KeyringAnswer answer;
    };
    QKeychain::Job* m_job;
    Millis m_limit;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<TimerHandle> m_timer;
};

template <class Job> Job* keyringJob() {
    auto* job = new Job(QString::fromLatin1(kKeyringService));
    // The job deletes itself after finishing, so nobody here owns the pointer or may use it after
    // the wait.
    job->setAutoDelete(true);
    // Never the library's own plain-text store: our fallback file is the only other place.
    job->setInsecureFallback(false);
    job->setKey(QString::fromLatin1(kKeyringKey));
    return job;
}

} // namespace

QCoro::Task<std::optional<std::string>> FileRefreshTokenStore::read() {
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec)) {
        co_return std::nullopt;
    }
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        throw AppException("Cannot read " + m_file.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    auto token = text.str();
    // An empty file counts as no token, the same as a missing one.
    if (token.empty()) {
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<> FileRefreshTokenStore::write(std::string token) {
    std::error_code ec;
    // The error code is not looked at: if the directory could not be made, the write below fails
    // and reports it.
    std::filesystem::create_directories(m_file.parent_path(), ec);
    try {
        writeFileAtomically(m_file, token, FileAccess::ownerOnly);
    } catch (const AppException& e) {
        throw AppException("Cannot write " + m_file.string() + ": " + e.message());
    }
    co_return;
}

QCoro::Task<> FileRefreshTokenStore::remove() {
    std::error_code ec;
    // A file that is not there sets no error, so removing twice succeeds.
    std::filesystem::remove(m_file, ec);
    if (ec) {
        throw AppException("Cannot remove " + m_file.string() + ": " + ec.message());
    }
    co_return;
}

SystemRefreshTokenStore::SystemRefreshTokenStore(std::filesystem::path fallbackFile, Millis timeLimit)
    : m_file(std::move(fallbackFile)), m_timeLimit(timeLimit) {}

SystemRefreshTokenStore::~SystemRefreshTokenStore() = default;

void SystemRefreshTokenStore::fallBack(const std::string& reason) {
    // Nothing here clears the flag, so one failure spares later calls the wait for the time limit.
    m_useFile = true;
    logInfo("The system keyring is not available (" + reason + "); the cloud sign-in is kept in " +
            m_file.file().string());
}

QCoro::Task<std::optional<std::string>> SystemRefreshTokenStore::read() {
    if (!m_useFile) {
        KeyringJobAwaiter reading(keyringJob<QKeychain::ReadPasswordJob>(), m_timeLimit);
        const auto answer = co_await reading;
        if (!answer.usable()) {
            fallBack(answer.reason(m_timeLimit));
        } else if (answer.error == QKeychain::NoError && !answer.data.isEmpty()) {
            co_return answer.data.toStdString();
        }
    }
    // Also where a token waits that was kept while the keyring did not answer.
    auto reading = m_file.read();
    co_return co_await std::move(reading);
}

QCoro::Task<> SystemRefreshTokenStore::write(std::string token) {
    if (!m_useFile) {
        auto* job = keyringJob<QKeychain::WritePasswordJob>();
        job->setBinaryData(QByteArray::fromStdString(token));
        KeyringJobAwaiter writing(job, m_timeLimit);
        const auto answer = co_await writing;
        // Stricter than usable(): only NoError means that the token was stored.
        if (answer.answered && answer.error == QKeychain::NoError) {
            // Only once the keyring has the token does the file copy go; left behind, an outdated
            // token could be read later.
            auto removing = m_file.remove();
            co_await std::move(removing);
            co_return;
        }
        fallBack(answer.reason(m_timeLimit));
    }
    // The token is still whole here, since the keyring job was given a copy.
    auto writing = m_file.write(std::move(token));
    co_await std::move(writing);
}

QCoro::Task<> SystemRefreshTokenStore::remove() {
    if (!m_useFile) {
        KeyringJobAwaiter removing(keyringJob<QKeychain::DeletePasswordJob>(), m_timeLimit);
        const auto answer = co_await removing;
        if (!answer.usable()) {
            fallBack(answer.reason(m_timeLimit));
        }
    }
    // Done whatever the keyring said, or the next read() would find the old token in the file.
    auto removing = m_file.remove();
    co_await std::move(removing);
}

} // namespace hc
