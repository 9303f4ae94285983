#pragma once
// Builders of firmware files written from their format descriptions: DfuSe files (with the suffix CRC
// taken from zlib's CRC-32, not from the code under test), ELF images with chosen sections in either
// width and byte order, and zip archives written with libzip.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/base/byte_io.h"

namespace hc::test {

struct DfuseTargetSpec {
    int altSetting = 0;
    std::optional<std::string> name; // none: the named flag is 0
    std::vector<std::pair<std::uint32_t, Bytes>> elements;
};

struct DfuseSuffixSpec {
    std::uint16_t bcdDevice = 0x2200;
    std::uint16_t idProduct = 0xDF11;
    std::uint16_t idVendor = 0x0483;
    std::uint16_t bcdDfu = 0x011A;
};

// The DfuSe file; its CRC field holds the complement of the CRC-32 of everything before it.
Bytes buildDfuseFile(const std::vector<DfuseTargetSpec>& targets, const DfuseSuffixSpec& suffix = {});
// The plain CRC-32 (zlib) of the bytes.
std::uint32_t plainCrc32(const Bytes& data);
// The file with its last four bytes replaced by this CRC, little-endian.
Bytes withStoredCrc(Bytes file, std::uint32_t crc);
// Bytes 0, 1, 2 ... of the given length, shifted by a seed so elements differ.
Bytes pattern(std::size_t length, std::uint8_t seed = 0);

struct ElfSectionSpec {
    std::string name;
    Bytes contents;
    std::uint32_t type = 1; // SHT_PROGBITS
};

// An ELF file with a null section, the given sections and ".shstrtab".
Bytes buildElf(const std::vector<ElfSectionSpec>& sections, bool wide = false, bool bigEndian = false);

struct ZipEntrySpec {
    enum Kind {
        file,
        directory,        // a directory entry: the name gets its trailing '/'
        directoryNoSlash, // a directory marked only by its attributes, named exactly as given
    };
    std::string name;
    Bytes content;
    Kind kind = file;
    bool stored = false; // kept uncompressed, so its header fields and data sit at known places
};

void writeZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

// A firmware archive: an ELF image whose model section names the model (none: no such section) and the
// DfuSe file.
void writeFirmwareArchive(const std::filesystem::path& path, const std::optional<std::string>& model,
                          const Bytes& dfuseFile);

} // namespace hc::test
