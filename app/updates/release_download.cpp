/*
 * Fetches a release file and hands it out under its final name only once its hash matches the
 * manifest. downloadRelease() serves both downloadSetup() and FirmwareDownloader: it reuses a
 * matching file, or else streams the body into a uniquely named, locked .part file, checks it and
 * renames it. Qt's signal handlers leave their results in locals of the suspended coroutine and
 * wake it through one Completion. The set of parts in use and the file lock tell running downloads
 * from abandoned ones.
 */
#include "app/updates/release_download.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/base/scheduler.h"
#include "app/ui/components/toast.h"

namespace hc {
namespace {

std::optional<std::filesystem::path>& folderOverride() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// Created by the first download and shared by later ones. Qt ties the manager to the thread that
// first calls this, so downloads have to start on that thread.
QNetworkAccessManager& network() {
    static QNetworkAccessManager manager;
    return manager;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The temporary files of the downloads running in this process.
std::set<std::filesystem::path>& partsInUse() {
    static std::set<std::filesystem::path> parts;
    return parts;
}

// Whatever the download leaves under its temporary name goes with it unless it was renamed.
struct PartialFile {
    explicit PartialFile(std::filesystem::path file) : path(std::move(file)) { partsInUse().insert(path); }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        partsInUse().erase(path);
        std::error_code ignored;
        // After a successful rename nothing is left under this name and the call does nothing. The
        // error code keeps the destructor from throwing.
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
};

// Whether a process holds the temporary file: a running download keeps it locked.
bool heldByADownload(const std::filesystem::path& part) {
    // O_NOFOLLOW makes a symbolic link fail to open, so it counts as not held and the caller may
    // remove the link itself.
    const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // Only EWOULDBLOCK means that someone else has the lock. If the attempt succeeds, the close
    // that follows gives the lock back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Temporary files of earlier downloads of the target that never ended (the process was killed): not
// those of a download of it that runs now, in this process or in another one.
void removeStrayParts(const std::filesystem::path& target) {
    const std::string prefix = target.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // The 5 is the length of ".part", so something must stand between the dots. For the target
        // "setup.run" the prefix has 10 characters: "setup.run.part" has 14 and is spared,
        // "setup.run.a1B2c3.part" has 21 and qualifies.
        if (name.size() > prefix.size() + 5 && name.starts_with(prefix) && name.ends_with(".part") &&
            !partsInUse().contains(entry.path()) && !heldByADownload(entry.path())) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void logDownloadError(const std::exception& error, const std::string& label) {
    logError("Error during download: " + describe(error), nullptr, label);
}

} // namespace

void setReleaseFolderForTests(std::optional<std::filesystem::path> folder) {
    folderOverride() = std::move(folder);
}

// Creates the folder if needed and checks it on each call, so every function that asks for a path
// in it can throw.
std::filesystem::path releaseFolder() {
    std::filesystem::path folder;
    if (folderOverride()) {
        folder = *folderOverride();
    } else {
        const auto cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (cache.isEmpty()) {
            throw AppException("No cache folder for downloads");
        }
        folder = std::filesystem::path(cache.toStdString()) / "releases";
    }
    std::filesystem::create_directories(folder);
    // Downloaded programs are run from here: nobody else may put a file in their place.
    struct stat info {};
    // lstat() does not follow links, so a symbolic link in the folder's place fails the directory
    // test even when it points to a directory.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        throw AppException("The download folder is not a folder of this user: " + folder.string());
    }
    // Replaces the mode instead of adding to it: a folder created as 0755 ends as 0700.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    return folder;
}

std::filesystem::path setupFilePath() {
    return releaseFolder() / kSetupFileName;
}

// Both parameters are taken by value so that they live in the coroutine's frame; the label
// reference and the handlers use them after the first suspension.
QCoro::Task<std::filesystem::path> downloadRelease(UpdateManifest manifest, ReleaseDownload download) {
    const auto& label = download.logLabel;
    std::error_code ignored;
    if (std::filesystem::exists(download.target)) {
        // A file from an earlier run is reused on its hash alone, without any network request. One
        // that does not match is deleted before the new download.
        if (hashMatches(download.target, manifest.hash)) {
            co_return download.target;
        }
        logError("Setup file was found, but hash does not match. Downloading setup now", nullptr, label);
        std::filesystem::remove(download.target);
    }
    if (manifest.mirror.empty()) {
        throw AppException("The release " + manifest.id + " has no download address");
    }
    removeStrayParts(download.target);

    QNetworkRequest request(QUrl(QString::fromStdString(manifest.mirror.front())));
    // Redirects are followed, but not from https down to http, and at most five in a row.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QPointer<QNetworkReply> reply = network().get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        // Its handlers see this call's locals: none may run once it ends.
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        if (!r->isFinished()) {
            r->abort();
        }
        r->deleteLater();
    });

    // A name of its own: two downloads of one release at once must not write into one file.
    QTemporaryFile reserved(
        qtPath(download.target.parent_path() / (download.target.filename().string() + ".XXXXXX.part")));
    // PartialFile does the deleting; this object stays open only to keep the unique name and the
    // lock, while the body is written through a second QFile.
    reserved.setAutoRemove(false);
    if (!reserved.open()) {
        throw AppException("Cannot write in " + download.target.parent_path().string() + ": " +
                           reserved.errorString().toStdString());
    }
    // Locked while it is open here (until this call ends): another process's download of the same
    // release leaves it alone.
    ::flock(reserved.handle(), LOCK_EX | LOCK_NB);
    PartialFile partial(reserved.fileName().toStdString());
    QFile file(qtPath(partial.path));
    std::shared_ptr<Toast> toast;
    qint64 total = 0;
    qint64 received = 0;
    bool started = false;
    std::exception_ptr failure;
    Completion<> finished;
    // A server that accepts and then sends nothing would hold the download (and whoever waits for it)
    // for good: every sign of life restarts the limit.
    bool silent = false;
    std::unique_ptr<TimerHandle> silence;
    auto watchSilence = [&] {
        silence = Scheduler::instance().singleShot(kDownloadSilenceLimit, [&] {
            silent = true;
            finished.succeed();
        });
    };

    // The body is taken as it arrives, once the answer proved to be the file.
    auto take = [&] {
        // abort() makes the reply finish, and the finished handler may call take() again; this
        // keeps the second pass from touching the file after a failure.
        if (failure) {
            return;
        }
        if (!started) {
            // Nothing is written for another status; the code after the wait turns it into an
            // exception.
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                return;
            }
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                failure = std::make_exception_ptr(AppException("Cannot write " + partial.path.string() +
                                                               ": " + file.errorString().toStdString()));
                reply->abort();
                return;
            }
            started = true;
            toast = showToast(download.toastText);
            // A missing or unusable length becomes 0, which switches off the percentage and the
            // progress calls below.
            total = std::max<qint64>(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        }
        const auto chunk = reply->readAll();
        // Catches both -1 and a short write, as on a full disk.
        if (file.write(chunk) != chunk.size()) {
            failure = std::make_exception_ptr(AppException("Cannot write " + partial.path.string()));
            reply->abort();
            return;
        }
        received += chunk.size();
        // With 512 of 2048 bytes received the toast shows 25.00% and progress gets 0.25. The cap
        // at 1.0 covers a body longer than announced.
        if (total != 0) {
            const auto percentage = QString::number(double(received) * 100.0 / double(total), 'f', 2);
            logDebug("Update download progress: " + percentage.toStdString() + "% (" +
                         std::to_string(received) + " / " + std::to_string(total) + " bytes)",
                     label);
            toast->replaceText(download.toastText + ": " + percentage + "%");
            if (download.progress) {
                download.progress(std::min(1.0, double(received) / double(total)));
            }
        }
    };
    QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&] {
        watchSilence();
        take();
    });
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), watchSilence);
    QObject::connect(reply.data(), &QNetworkReply::redirected, reply.data(), watchSilence);
    // Starts the limit before any signal has come, so a connection that never answers is covered
    // too.
    watchSilence();
    QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(), [&] {
        // Takes what arrived since the last readyRead. A failure without any HTTP status has no
        // body to take.
        if (reply->error() == QNetworkReply::NoError ||
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            take();
        }
        finished.succeed();
    });
    // The handlers refer to this frame's locals, which stay alive while the coroutine is suspended
    // here.
    co_await finished;
    silence.reset();
    if (silent) {
        const AppException error("The download server sent nothing for " +
                                 std::to_string(kDownloadSilenceLimit.count() / 1000) + " s");
        logDownloadError(error, label);
        throw error;
    }
    // Comes before the reply's own error: after our abort() that would only say the operation was
    // canceled and hide the failed write.
    if (failure) {
        std::rethrow_exception(failure);
    }

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came at all, as when the host cannot be reached.
    if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        const AppException error(reply->errorString().toStdString());
        logDownloadError(error, label);
        throw error;
    }
    if (status.toInt() != 200) {
        throw AppException("Failed to download file: " + std::to_string(status.toInt()));
    }
    // Reached with status 200, so the transfer broke off after the answer had begun.
    if (reply->error() != QNetworkReply::NoError) {
        const AppException error(reply->errorString().toStdString());
        logDownloadError(error, label);
        throw error;
    }
    if (!started) {
        file.open(QIODevice::WriteOnly | QIODevice::Truncate); // an empty body
    }
    // Flushes buffered bytes to disk; the hash below is read from the file by its path.
    file.close();
    logInfo("Update download complete", label);
    if (!hashMatches(partial.path, manifest.hash)) {
        throw AppException("Downloaded setup hash does not match");
    }
    // Both names lie in one folder, so the rename replaces the target in one step and nobody sees
    // a half-written file there.
    std::filesystem::rename(partial.path, download.target);
    co_return download.target;
}

QCoro::Task<std::filesystem::path> downloadSetup(UpdateManifest manifest,
                                                 std::function<void(double)> progress) {
    // Comes before setupFilePath(), which would already create the release folder.
    ensureUpdateSupported();
    auto downloading = downloadRelease(
        std::move(manifest), {setupFilePath(), "Updater", "Downloading update", std::move(progress)});
    co_return co_await std::move(downloading);
}

FirmwareDownloader& FirmwareDownloader::instance() {
    static FirmwareDownloader downloader;
    return downloader;
}

QCoro::Task<std::filesystem::path>
FirmwareDownloader::downloadFirmware(std::string deviceName, UpdateManifest latest, QString toastText) {
    ensureUpdateSupported();
    const auto target = releaseFolder() / firmwareArchiveName(deviceName);
    // The empty last field means no progress callback; take() tests for that, and the toast alone
    // shows how far the firmware is.
    auto downloading =
        downloadRelease(std::move(latest), {target, "firmware_updater", std::move(toastText), {}});
    co_return co_await std::move(downloading);
}

} // namespace hc
