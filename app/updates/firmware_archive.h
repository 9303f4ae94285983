#pragma once
// The firmware archive: a zip holding an ELF image that names the instrument model and the DfuSe file
// that gets flashed. The archive and both images are held in memory.
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/byte_io.h"

namespace hc {

// Far above any firmware: an entry that claims more is refused before it is read.
inline constexpr std::uint64_t kMaxFirmwareEntrySize = 64ull * 1024 * 1024;

// The content of the first file in the archive whose name ends with the extension (case-sensitive).
Bytes readZipFirmware(const std::string& archivePath, const std::string& extension);

// The archive's DfuSe file once its ELF image names this model; none when the image has no model
// section. Fails on a model mismatch, a missing file or an unreadable archive or image.
std::optional<Bytes> getDfuFirmware(const std::string& archivePath, const std::string& modelDisplayName);

} // namespace hc
