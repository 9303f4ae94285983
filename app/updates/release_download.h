#pragma once
// Downloads of release files (firmware archives, the application's setup program) into the user's
// private release folder, checked against the release's SHA-256 before they carry their final name.
#include <QCoro/QCoroTask>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/scheduler.h"
#include "app/updates/update_manifest.h"

namespace hc {

// A download fails when the server sends nothing (no answer, no further byte) for this long.
inline constexpr Millis kDownloadSilenceLimit{30000};

// The setup program's file name in the release folder.
inline constexpr const char* kSetupFileName = "halden-calder-setup";

// "<user cache>/releases", created with mode 0700 when missing; a folder others may write to is refused.
std::filesystem::path releaseFolder();
// Tests point the release folder elsewhere (none: back to the user's cache folder).
void setReleaseFolderForTests(std::optional<std::filesystem::path> folder);

std::filesystem::path setupFilePath();

struct ReleaseDownload {
    std::filesystem::path target;
    std::string logLabel;
    QString toastText; // "Downloading update"; progress appends ": <percentage>%"
    // The received part (0 to 1) after each chunk, when the length was announced.
    std::function<void(double)> progress;
};

// Reuses a target whose hash matches; else downloads the first mirror under a temporary name, checks its
// hash and only then renames it to the target. A mismatched download is deleted.
QCoro::Task<std::filesystem::path> downloadRelease(UpdateManifest manifest, ReleaseDownload download);

// The setup program of the release (label "Updater").
QCoro::Task<std::filesystem::path> downloadSetup(UpdateManifest manifest,
                                                 std::function<void(double)> progress = {});

struct FirmwareReplyChannel;

// The firmware archive of an instrument's release, under the model's archive name (label
// "firmware_updater"). One per process; the firmware page's progress text is its caller's (catalog).
// It also keeps the reply channel of the flash worker started last.
class FirmwareDownloader {
public:
    static FirmwareDownloader& instance();

    QCoro::Task<std::filesystem::path> downloadFirmware(std::string deviceName, UpdateManifest latest,
                                                        QString toastText);

    void keepReplyChannel(std::shared_ptr<FirmwareReplyChannel> channel) {
        m_replyChannel = std::move(channel);
    }

private:
    FirmwareDownloader() = default;

    std::shared_ptr<FirmwareReplyChannel> m_replyChannel;
};

} // namespace hc
