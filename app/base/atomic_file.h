#pragma once
// Replacing a file whole: the new content goes to a temporary file beside the target, which takes the
// target's place only once every byte has been written and synced. A write that fails in any step (full
// disk, file-size limit, no permission, missing folder) leaves the earlier file as it was and raises.
#include <QByteArrayView>
#include <filesystem>

namespace hc {

enum class FileAccess {
    // The permissions an earlier file had, or the defaults for a new one.
    usual,
    // Readable and writable by the user only, set before any byte is written.
    ownerOnly,
};

// Raises an AppException whose message is the cause ("No space left on device", "File too large", ...).
void writeFileAtomically(const std::filesystem::path& path, QByteArrayView bytes,
                         FileAccess access = FileAccess::usual);

} // namespace hc
