#include "app/base/atomic_file.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/base/errors.h"

namespace hc {

void writeFileAtomically(const std::filesystem::path& path, QByteArrayView bytes, FileAccess access) {
    QSaveFile out(QString::fromStdString(path.string()));
    const auto fail = [&out](const std::string& cause) {
        out.cancelWriting();
        throw AppException(cause);
    };
    // Unbuffered, so that every write reports its own failure. Through the buffer, a small file is
    // written only by commit()'s final flush, and commit() renames the file over the target even when
    // that flush failed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw AppException(out.errorString().toStdString());
    }
    if (access == FileAccess::ownerOnly &&
        !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(out.errorString().toStdString());
    }
    // A short write (the disk filled up during it) is followed by another, which reports the cause.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 part = out.write(bytes.data() + written, bytes.size() - written);
        if (part <= 0) {
            fail(out.errorString().toStdString());
        }
        written += part;
    }
    // Some file systems report a lack of space only when the data is synced; commit() ignores that.
    if (::fsync(out.handle()) != 0) {
        fail(std::strerror(errno));
    }
    if (!out.commit()) {
        throw AppException(out.errorString().toStdString());
    }
}

} // namespace hc
