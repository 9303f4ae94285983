/*
 * Resolves the user's folders through one replaceable process-wide object, which asks
 * QStandardPaths by default. Downloads, documents and temporary pass through a shared check that
 * the folder is really there, while the configuration path is returned unchecked. The application
 * identity has to be set before the configuration folder is asked for, because Qt builds that path
 * from it.
 */
#include "app/base/known_folders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "hc_base/app_version.h"

namespace hc {
namespace {

std::shared_ptr<KnownFolders>& current() {
    static std::shared_ptr<KnownFolders> folders = std::make_shared<StandardKnownFolders>();
    return folders;
}

// Gives a folder only if it is a directory at the end of the call. A failed creation is not
// reported separately: the directory check below then finds nothing and the result is empty. A
// plain file at that path also gives none.
std::optional<std::filesystem::path> existing(QStandardPaths::StandardLocation location,
                                              bool createWhenMissing = false) {
    const auto path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Passing an error code makes the filesystem calls report trouble through it instead of
    // throwing.
    std::error_code ec;
    std::filesystem::path folder(path.toStdString());
    if (createWhenMissing && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

void setApplicationIdentity() {
    // No organisation level: the folder is "<configuration home>/halden-calder", whatever the executable
    // is called.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QString());
    QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kApplicationVersion));
}

KnownFolders& KnownFolders::instance() {
    return *current();
}

void KnownFolders::setInstance(std::shared_ptr<KnownFolders> folders) {
    // Null restores the standard folders, so instance() always has an object to return. Replacing
    // the object may destroy the previous one, so a reference from instance() must not be kept
    // across this call.
    current() = folders ? std::move(folders) : std::make_shared<StandardKnownFolders>();
}

std::optional<std::filesystem::path> StandardKnownFolders::downloads() const {
    return existing(QStandardPaths::DownloadLocation);
}

std::optional<std::filesystem::path> StandardKnownFolders::documents() const {
    // The desktop's documents folder is where the database belongs; a new home may not have it yet.
    return existing(QStandardPaths::DocumentsLocation, /*createWhenMissing=*/true);
}

std::optional<std::filesystem::path> StandardKnownFolders::temporary() const {
    return existing(QStandardPaths::TempLocation);
}

std::optional<std::filesystem::path> StandardKnownFolders::configuration() const {
    const auto path = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(path.toStdString());
}

} // namespace hc
