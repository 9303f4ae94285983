/*
 * Reads the section header table of an ELF file and hands out the bytes of single sections.
 * readElfSections takes width and byte order from the identification bytes, reads all headers
 * through ElfFields, and then looks up the names with elfSectionContents, because the name table
 * is itself a section. Offsets and sizes stay 64 bits wide until they have been compared with the
 * file's size.
 */
#include "app/updates/elf_reader.h"

#include "app/base/byte_io.h"
#include "app/base/errors.h"

namespace hc {
namespace {

constexpr std::uint32_t kSectionNoBits = 8; // SHT_NOBITS: no bytes in the file
constexpr std::size_t kHeader32Size = 40;
constexpr std::size_t kHeader64Size = 64;

// Reads fields of one byte order and width from a bounds-checked reader.
class ElfFields {
public:
    ElfFields(std::span<const std::uint8_t> file, bool bigEndian, bool wide)
        : m_reader(file), m_bigEndian(bigEndian), m_wide(wide) {}

    void seek(std::uint64_t offset) {
        // Compared before the cast, which could cut a huge offset down to a valid one where size_t
        // has 32 bits. An offset equal to the size passes, and the next read then fails.
        if (offset > m_reader.size()) {
            throw RangeError("ELF offset " + std::to_string(offset) + " beyond " +
                             std::to_string(m_reader.size()));
        }
        m_reader.seek(static_cast<std::size_t>(offset));
    }
    std::uint16_t u16() { return m_bigEndian ? m_reader.u16be() : m_reader.u16le(); }
    std::uint32_t u32() { return m_bigEndian ? m_reader.u32be() : m_reader.u32le(); }
    std::uint64_t u64() {
        // Two separate statements fix the order of the reads; the byte order decides which half is
        // the high one.
        const std::uint64_t first = u32();
        const std::uint64_t second = u32();
        return m_bigEndian ? (first << 32) | second : (second << 32) | first;
    }
    // A field that is 32 bits wide in 32-bit files and 64 bits wide in 64-bit ones.
    std::uint64_t word() { return m_wide ? u64() : u32(); }

private:
    ByteReader m_reader;
    bool m_bigEndian;
    bool m_wide;
};

// A name runs from its offset to the next zero byte. In a table of a zero byte, ".text" and
// another zero, offset 1 gives ".text" and offset 0 an empty name.
std::string nameAt(std::span<const std::uint8_t> table, std::uint32_t offset) {
    if (offset >= table.size()) {
        throw AppException("Invalid ELF file: section name offset " + std::to_string(offset) +
                           " outside the name table");
    }
    std::size_t end = offset;
    while (end < table.size() && table[end] != 0) {
        ++end;
    }
    if (end == table.size()) {
        throw AppException("Invalid ELF file: unterminated section name");
    }
    return std::string(table.begin() + offset, table.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

std::vector<ElfSection> readElfSections(std::span<const std::uint8_t> file) {
    ByteReader ident(file);
    // Leaves the reader at byte 4, so the next two reads are the class and the encoding.
    const auto magic = ident.view(4);
    if (magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F') {
        throw AppException("Invalid ELF file: no ELF signature");
    }
    const int elfClass = ident.u8();
    const int encoding = ident.u8();
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2)) {
        throw AppException("Invalid ELF file: class " + std::to_string(elfClass) + ", encoding " +
                           std::to_string(encoding));
    }
    const bool wide = elfClass == 2;
    ElfFields fields(file, encoding == 2, wide);

    // The section fields sit at different places in the two classes, because the address-sized
    // fields before them differ in width.
    fields.seek(wide ? 0x28 : 0x20);
    const std::uint64_t headerOffset = fields.word();
    fields.seek(wide ? 0x3A : 0x2E);
    const std::uint16_t headerSize = fields.u16();
    const std::uint16_t headerCount = fields.u16();
    const std::uint16_t namesIndex = fields.u16();
    if (headerCount == 0) {
        return {};
    }
    // A larger header is accepted, as the loop steps by the declared size and ignores the extra
    // bytes.
    if (headerSize < (wide ? kHeader64Size : kHeader32Size)) {
        throw AppException("Invalid ELF file: section header size " + std::to_string(headerSize));
    }
    if (headerOffset > file.size()) {
        throw AppException("Invalid ELF file: section headers outside the file");
    }

    std::vector<ElfSection> sections;
    std::vector<std::uint32_t> nameOffsets;
    for (std::uint16_t i = 0; i < headerCount; ++i) {
        // Two 16-bit factors stay below 2^32 and the offset is within the file, so the sum cannot
        // wrap. With offset 1000 and size 40, header 3 is at 1120.
        fields.seek(headerOffset + static_cast<std::uint64_t>(i) * headerSize);
        nameOffsets.push_back(fields.u32());
        ElfSection section;
        section.type = fields.u32();
        fields.word(); // flags
        fields.word(); // address
        section.offset = fields.word();
        section.size = fields.word();
        sections.push_back(section);
    }

    // Index 0 means there is no name table, and the names stay empty. The lookup waits for the
    // loop's end because the table can be any of the sections.
    if (namesIndex != 0) {
        if (namesIndex >= headerCount) {
            throw AppException("Invalid ELF file: section name table index " + std::to_string(namesIndex));
        }
        const auto names = elfSectionContents(file, sections[namesIndex]);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            sections[i].name = nameAt(names, nameOffsets[i]);
        }
    }
    return sections;
}

std::span<const std::uint8_t> elfSectionContents(std::span<const std::uint8_t> file,
                                                 const ElfSection& section) {
    // Answered before the range checks, since the offset and size of such a section need not
    // describe bytes in the file.
    if (section.type == kSectionNoBits) {
        return {};
    }
    if (section.offset > file.size()) {
        throw RangeError("ELF section " + section.name + " starts beyond the file");
    }
    ByteReader reader(file);
    reader.seek(static_cast<std::size_t>(section.offset));
    // Comparing with what remains avoids adding offset and size, a sum that could wrap. The
    // returned span points into the file's bytes, which must outlive it.
    if (section.size > reader.remaining()) {
        throw RangeError("ELF section " + section.name + " ends beyond the file");
    }
    return reader.view(static_cast<std::size_t>(section.size));
}

} // namespace hc
