/*
 * Assembles firmware images byte by byte in memory and writes zip archives to disk. Inner parts
 * are built before the headers that hold their sizes and offsets: DfuSe elements before their
 * target, targets before the file prefix, the ELF layout before its header. The checksum comes
 * last, since it covers all bytes before it. writeFirmwareArchive joins the pieces, packing a
 * small ELF image together with a DfuSe file the caller has built.
 */
#include "tests/support/firmware_fixtures.h"

#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace hc::test {
namespace {

constexpr std::size_t kTargetNameSize = 255;

// Little- or big-endian fields of 16, 32 or 64 bits.
class EndianWriter {
public:
    explicit EndianWriter(bool bigEndian) : m_bigEndian(bigEndian) {}
    void u8(std::uint8_t value) { m_data.push_back(value); }
    void bytes(const Bytes& data) { m_data.insert(m_data.end(), data.begin(), data.end()); }
    // Writes the low `size` bytes of the value; 0x1234 in two bytes becomes 34 12, or 12 34 when
    // big-endian. Higher bits are dropped.
    void field(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (m_bigEndian ? size - 1 - i : i);
            m_data.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    // Only ever grows the data; a size already passed changes nothing.
    void padTo(std::size_t size) { m_data.resize(std::max(size, m_data.size()), 0); }
    std::size_t size() const { return m_data.size(); }
    Bytes take() { return std::move(m_data); }

private:
    bool m_bigEndian;
    Bytes m_data;
};

} // namespace

std::uint32_t plainCrc32(const Bytes& data) {
    return static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Needs a file of at least four bytes. The value is stored as given, so a matching DfuSe checksum
// must be complemented by the caller; 0x11223344 is stored as 44 33 22 11.
Bytes withStoredCrc(Bytes file, std::uint32_t crc) {
    for (int i = 0; i < 4; ++i) {
        file[file.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return file;
}

Bytes pattern(std::size_t length, std::uint8_t seed) {
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Steps by 7 and wraps at 256: seed 3 gives 3, 10, 17 and so on. As 7 is odd, no value
        // repeats within 256 bytes.
        data[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return data;
}

Bytes buildDfuseFile(const std::vector<DfuseTargetSpec>& targets, const DfuseSuffixSpec& suffix) {
    ByteWriter body;
    for (const auto& target : targets) {
        // Collected apart because the target prefix states their total size and count before the
        // first element.
        ByteWriter elements;
        for (const auto& [address, data] : target.elements) {
            elements.u32le(address).u32le(static_cast<std::uint32_t>(data.size())).bytes(data);
        }
        // The name field has a fixed width and is filled up with zeros; a name must fit in its 255
        // bytes, as the copy does not check.
        Bytes name(kTargetNameSize, 0);
        if (target.name) {
            std::copy(target.name->begin(), target.name->end(), name.begin());
        }
        // The prefix of each target takes 6 + 1 + 4 + 255 + 4 + 4 = 274 bytes.
        body.bytes(Bytes{'T', 'a', 'r', 'g', 'e', 't'}).u8(static_cast<std::uint8_t>(target.altSetting));
        body.u32le(target.name ? 1 : 0).bytes(name);
        body.u32le(static_cast<std::uint32_t>(elements.data().size()));
        body.u32le(static_cast<std::uint32_t>(target.elements.size()));
        body.bytes(elements.data());
    }
    ByteWriter file;
    file.bytes(Bytes{'D', 'f', 'u', 'S', 'e'}).u8(1);
    // Counts the 11-byte prefix, the targets and the 16-byte suffix. One target with a single
    // 8-byte element has a body of 274 + 16 = 290 bytes, so 317 is written.
    file.u32le(static_cast<std::uint32_t>(11 + body.data().size() + 16));
    file.u8(static_cast<std::uint8_t>(targets.size())).bytes(body.data());
    file.u16le(suffix.bcdDevice).u16le(suffix.idProduct).u16le(suffix.idVendor).u16le(suffix.bcdDfu);
    file.bytes(Bytes{'U', 'F', 'D'}).u8(16);
    Bytes bytes = file.take();
    // Covers the suffix up to and including its length byte. zlib inverts its result at the end,
    // and the complement undoes that.
    const std::uint32_t crc = ~plainCrc32(bytes);
    ByteWriter crcField;
    crcField.u32le(crc);
    bytes.insert(bytes.end(), crcField.data().begin(), crcField.data().end());
    return bytes;
}

Bytes buildElf(const std::vector<ElfSectionSpec>& sections, bool wide, bool bigEndian) {
    const std::size_t headerSize = wide ? 64 : 52;
    const std::size_t sectionHeaderSize = wide ? 64 : 40;
    // Addresses, offsets and sizes widen with the ELF class, while the other fields keep their
    // width.
    const int word = wide ? 8 : 4;

    // The leading zero byte makes offset 0 the empty name, which the null section uses. With
    // sections ".text" and ".device_name", the names start at 1 and 7, and ".shstrtab" at 20.
    Bytes names = {0};
    std::vector<std::uint32_t> nameOffsets;
    for (const auto& section : sections) {
        nameOffsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), section.name.begin(), section.name.end());
        names.push_back(0);
    }
    const auto namesNameOffset = static_cast<std::uint32_t>(names.size());
    const std::string namesName = ".shstrtab";
    names.insert(names.end(), namesName.begin(), namesName.end());
    names.push_back(0);

    // Contents follow the header; the name table follows them; the section headers come last.
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = headerSize;
    for (const auto& section : sections) {
        offsets.push_back(at);
        // Type 8 (SHT_NOBITS) takes no room in the file, though its header still states its size.
        // The loop that writes the contents must skip the same sections, or every later offset is
        // wrong.
        at += section.type == 8 ? 0 : section.contents.size();
    }
    const std::uint64_t namesOffset = at;
    const std::uint64_t headersOffset = namesOffset + names.size();
    // Two more than given: the null section in front and the name table at the end.
    const auto count = static_cast<std::uint16_t>(sections.size() + 2);

    EndianWriter elf(bigEndian);
    elf.bytes({0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(wide ? 2 : 1),
               static_cast<std::uint8_t>(bigEndian ? 2 : 1), 1, 0});
    elf.padTo(16);
    elf.field(2, 2);             // executable
    elf.field(40, 2);            // ARM
    elf.field(1, 4);             // version
    elf.field(0x08000000, word); // entry
    elf.field(0, word);          // program headers
    elf.field(headersOffset, word);
    elf.field(0, 4); // flags
    elf.field(headerSize, 2);
    elf.field(0, 2);
    elf.field(0, 2);
    elf.field(sectionHeaderSize, 2);
    elf.field(count, 2);
    // Index of the name table, which holds only while its header is written last.
    elf.field(count - 1u, 2);
    for (const auto& section : sections) {
        if (section.type != 8) {
            elf.bytes(section.contents);
        }
    }
    elf.bytes(names);

    // Writes 16 bytes plus six words, which gives the 40 or 64 bytes announced as the section
    // header size.
    auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
        elf.field(name, 4);
        elf.field(type, 4);
        elf.field(0, word); // flags
        elf.field(0, word); // address
        elf.field(offset, word);
        elf.field(size, word);
        elf.field(0, 4); // link
        elf.field(0, 4); // info
        elf.field(1, word);
        elf.field(0, word);
    };
    // The headers go out in the order the indexes assume: null section, given sections, name
    // table.
    header(0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        header(nameOffsets[i], sections[i].type, offsets[i], sections[i].contents.size());
    }
    header(namesNameOffset, 3, namesOffset, names.size());
    return elf.take();
}

void writeZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    int error = 0;
    // An archive already at this path is replaced.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create " + path.string());
    }
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.kind == ZipEntrySpec::directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip does not copy the buffer and reads it only in zip_close, so the entries must
            // stay alive and unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index >= 0 && entry.stored) {
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            }
            if (index >= 0 && entry.kind == ZipEntrySpec::directoryNoSlash) {
                // The Unix mode sits in the upper 16 bits and the DOS directory flag in the lower:
                // 0x41ED0010 in all.
                zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 static_cast<zip_uint32_t>(S_IFDIR | 0755) << 16 | 0x10);
            }
        }
        if (index < 0) {
            zip_discard(archive);
            throw std::runtime_error("cannot add " + entry.name);
        }
    }
    // The data is written only here, so errors in writing show up now. A failed close leaves the
    // archive open, and it must still be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeFirmwareArchive(const std::filesystem::path& path, const std::optional<std::string>& model,
                          const Bytes& dfuseFile) {
    std::vector<ElfSectionSpec> sections = {{".text", pattern(64)}};
    if (model) {
        Bytes name(model->begin(), model->end());
        // The model name is stored with a terminating zero, like a C string.
        name.push_back(0);
        sections.push_back({".device_name", name});
    }
    writeZip(path, {{"firmware.elf", buildElf(sections)}, {"firmware.dfu", dfuseFile}});
}

} // namespace hc::test
