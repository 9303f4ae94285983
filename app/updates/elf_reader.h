#pragma once
// The section headers of an ELF file (32- or 64-bit, either byte order) with their names, read through
// the bounds-checked reader: a truncated or lying file fails, it is never read past.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hc {

struct ElfSection {
    std::string name;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    bool operator==(const ElfSection&) const = default;
};

// The section headers in file order; an AppException for a file that is not ELF or whose headers or
// section-name table lie outside it.
std::vector<ElfSection> readElfSections(std::span<const std::uint8_t> file);

// A section's bytes in the file (none for a section that occupies no file space); a RangeError when
// they lie outside the file.
std::span<const std::uint8_t> elfSectionContents(std::span<const std::uint8_t> file,
                                                 const ElfSection& section);

} // namespace hc
