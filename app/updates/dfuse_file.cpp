/*
 * Turns the bytes of a DfuSe file into memory elements to write, and a bootloader's layout string
 * into flash segments. parseDfuseFile walks prefix, targets and suffix in file order and prints
 * what it reads; checkDfuseFile runs it with a printer that keeps only the CRC complaint, then
 * applies the rules for a flashable file. Structural faults are thrown, while a wrong CRC yields
 * an empty list, so the two outcomes need separate handling. Nothing is kept between calls except
 * the CRC table, built on first use.
 */
#include "app/updates/dfuse_file.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstdio>

#include "app/base/text_forms.h"
#include "app/updates/utf8_check.h"

namespace hc {
namespace {

// The last of these 11 bytes is the target count, which is why the parse starts at kPrefixSize -
// 1.
constexpr std::size_t kPrefixSize = 11;
// The sum of the fields read per target: 6 signature + 1 alt setting + 4 name flag + 255 name + 4
// size + 4 element count = 274.
constexpr std::size_t kTargetPrefixSize = 274;
constexpr std::size_t kTargetNameSize = 255;
// Four 16-bit fields, 3 signature bytes, 1 length byte and the 4-byte CRC: 8 + 3 + 1 + 4 = 16.
constexpr std::size_t kSuffixSize = 16;
constexpr std::string_view kPrefixSignature = "DfuSe";
constexpr std::string_view kTargetSignature = "Target";
constexpr std::string_view kSuffixSignature = "UFD";
// The suffix of a plain DFU 1.0 file, which has no DfuSe prefix and no addresses.
constexpr std::uint16_t kPlainDfuVersion = 0x0100;

// Each entry is the result of pushing one byte through eight shift steps of the reflected
// polynomial, so dfuCrc32 can take a whole byte per lookup. For i = 128, seven plain shifts bring
// the set bit down to 1 and the eighth applies the polynomial, giving 0xEDB88320.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

// Signature texts are bytes, shown one character per byte.
std::string latin1Text(std::span<const std::uint8_t> bytes) {
    // Latin-1 gives every byte value a character, so even a garbage signature becomes valid UTF-8
    // for messages. Bytes from 0x80 up take two bytes in the result, so its length can exceed the
    // input's.
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size()))
        .toStdString();
}

std::string strictUtf8(std::span<const std::uint8_t> bytes, const std::string& what) {
    if (!isStrictUtf8(bytes)) {
        throw DfuFormatError("Invalid UTF-8 in " + what);
    }
    return std::string(bytes.begin(), bytes.end());
}

// The name ends at the first zero byte, or fills the whole field if there is none. Bytes after
// that zero are ignored, so only the name itself has to be valid UTF-8.
std::string targetName(std::span<const std::uint8_t> field) {
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) {
        ++length;
    }
    return strictUtf8(field.first(length), "target name");
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isAsciiSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Returns at least one part, even for empty text, so callers may use front(). Empty parts are
// kept: "a//b" split at '/' gives "a", "" and "b". The parts are views into the text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits as a number; false when it does not fit.
bool digitsValue(std::string_view digits, int base, std::uint64_t& value) {
    value = 0;
    for (char c : digits) {
        int d = 0;
        if (isDigit(c)) {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        // Tests before multiplying whether value * base + d would pass 64 bits. In base 10,
        // 1844674407370955161 may still be followed by a 5, which gives UINT64_MAX, but not by a
        // 6.
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
            return false;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    // An empty run passes the loop untouched, so it has to be refused here.
    return !digits.empty();
}

// Reads hexadecimal after 0x or 0X and decimal otherwise, so "08000000" without the prefix means
// eight million. A bare "0x" is too short to count as hexadecimal and fails as decimal at the 'x'.
// Signs and inner spaces are refused too.
std::uint64_t parseAddress(std::string_view text) {
    const auto t = trimmed(text);
    std::uint64_t value = 0;
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (!digitsValue(hex ? t.substr(2) : t, hex ? 16 : 10, value)) {
        throw DfuFormatError("Invalid start address: " + std::string(text));
    }
    return value;
}

// The parts of one matched entry, as views into the layout text. The pattern demands a further
// character after the unit, but it is not kept.
struct SectorEntry {
    std::string_view count;
    std::string_view pageSize;
    char unit = 0;
};

// What `.` of a regular expression matches: any character but a line terminator.
bool anyCharacter(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] != '\n' && text[at] != '\r';
}

// The first match of (\d+)\*(\d+)(.)(.) in the entry, with the greedy digit runs giving back digits the
// way a backtracking matcher does when the entry ends too soon after the page size.
bool matchSectorEntry(std::string_view entry, SectorEntry& match) {
    for (std::size_t start = 0; start < entry.size(); ++start) {
        std::size_t star = start;
        while (star < entry.size() && isDigit(entry[star])) {
            ++star;
        }
        // No match can begin here, so the search moves on by one character. Text before the first
        // match is thereby skipped: " 04*016Kg" matches from the '0'.
        if (star == start || star >= entry.size() || entry[star] != '*') {
            continue;
        }
        const std::size_t sizeStart = star + 1;
        std::size_t sizeEnd = sizeStart;
        while (sizeEnd < entry.size() && isDigit(entry[sizeEnd])) {
            ++sizeEnd;
        }
        // Tries the longest page size first and gives back one digit at a time until two
        // characters remain for the unit and its follower. "04*016Kg" matches at once with size
        // "016" and unit 'K'; "4*128" matches only after two steps back, with size "1" and unit
        // '2'. At least one size digit must remain.
        for (std::size_t end = sizeEnd; end > sizeStart; --end) {
            if (anyCharacter(entry, end) && anyCharacter(entry, end + 1)) {
                match = {entry.substr(start, star - start), entry.substr(sizeStart, end - sizeStart),
                         entry[end]};
                return true;
            }
        }
    }
    return false;
}

// Dividing first detects overflow without causing it, and the test for zero keeps the division
// defined. Both factors are taken by value, so the product may be written over a variable that was
// passed as a factor.
bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    if (a != 0 && b > UINT64_MAX / a) {
        return false;
    }
    product = a * b;
    return true;
}

} // namespace

void printToConsole(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line makes it appear at once even when stdout is buffered, as it is with
    // a pipe.
    std::fflush(stdout);
}

std::uint32_t dfuCrc32(std::span<const std::uint8_t> data) {
    // Built by the first call and only read afterwards; the language makes this initialisation
    // happen once even with several threads.
    static const auto table = makeCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        // The low byte of the register, mixed with the input byte, picks the table entry, and the
        // other 24 bits move down. Without input the start value 0xFFFFFFFF is returned.
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

std::string hexText(std::uint64_t value) {
    // A 64-bit value has at most 16 hexadecimal digits, plus the terminating zero.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::vector<DfuseElement> parseDfuseFile(std::span<const std::uint8_t> file, const ConsolePrinter& print) {
    // Must come before the subtraction below, which would wrap around for a file shorter than the
    // CRC. The CRC covers everything except the four bytes that store it.
    if (file.size() < 4) {
        throw RangeError("A DfuSe file of " + std::to_string(file.size()) + " bytes has no CRC");
    }
    const std::uint32_t computedCrc = dfuCrc32(file.first(file.size() - 4));
    const std::string prefixSignature =
        latin1Text(file.first(std::min(file.size(), kPrefixSignature.size())));
    // Caught early because the walk below would take byte 10 of a plain file's firmware for a
    // target count and end in a misleading error. A file too short to hold a suffix skips this
    // test and is left to the reader's bounds checks.
    if (prefixSignature != kPrefixSignature && file.size() >= kSuffixSize) {
        ByteReader suffix(file.last(kSuffixSize));
        suffix.skip(6);
        const std::uint16_t bcdDfu = suffix.u16le();
        if (bcdDfu == kPlainDfuVersion && latin1Text(suffix.view(3)) == kSuffixSignature) {
            throw DfuFormatError("A plain DFU file (bcdDFU 0x0100), not a DfuSe file: it does not say "
                                 "where in the flash its bytes belong");
        }
    }

    ByteReader reader(file);
    // Reading the count at byte 10 leaves the reader at byte 11, where the first target's prefix
    // starts.
    reader.seek(kPrefixSize - 1);
    const int targetCount = reader.u8();

    std::vector<DfuseElement> elements;
    std::vector<std::string> targetSignatures;
    for (int target = 0; target < targetCount; ++target) {
        // The prefix gets its own reader, while the outer one already moves on to the element data
        // that follows.
        ByteReader prefix(reader.view(kTargetPrefixSize));
        const std::string signature = latin1Text(prefix.view(6));
        targetSignatures.push_back(signature);
        const int altSetting = prefix.u8();
        const std::uint32_t named = prefix.u32le();
        const auto nameField = prefix.view(kTargetNameSize);
        const std::uint32_t targetSize = prefix.u32le();
        const std::uint32_t elementCount = prefix.u32le();
        // The name field counts only when the flag is exactly 1; otherwise its bytes are not
        // decoded and cannot fail the parse.
        const std::string name = named == 1 ? targetName(nameField) : std::string();
        print(" " + signature + " " + std::to_string(target) +
              ", alt setting: " + std::to_string(altSetting) + ", name: " + name +
              ", size: " + std::to_string(targetSize) + ", elements: " + std::to_string(elementCount));

        // A reader limited to the declared target size keeps an element from running into the next
        // target. It also bounds the loop: every element takes at least 8 bytes, so an inflated
        // count soon runs out of data and throws. Bytes left after the last element are skipped.
        ByteReader data(reader.view(targetSize));
        for (std::uint32_t index = 0; index < elementCount; ++index) {
            DfuseElement element;
            element.num = static_cast<int>(index);
            element.addr = data.u32le();
            element.size = data.u32le();
            element.data = data.bytes(element.size);
            print(std::to_string(index) + ", address: 0x" + hexText(element.addr) +
                  ", size: " + std::to_string(element.size));
            elements.push_back(std::move(element));
        }
    }

    // The suffix is read where the last target ended, so the stored CRC is found only if the
    // declared target sizes add up.
    ByteReader suffix(reader.view(kSuffixSize));
    const std::uint16_t bcdDevice = suffix.u16le();
    const std::uint16_t idProduct = suffix.u16le();
    const std::uint16_t idVendor = suffix.u16le();
    const std::uint16_t bcdDfu = suffix.u16le();
    const std::string suffixSignature = latin1Text(suffix.view(3));
    const int suffixLength = suffix.u8();
    const std::uint32_t storedCrc = suffix.u32le();
    print("usb: " + hexText(idVendor) + ":" + hexText(idProduct) + ", device: 0x" + hexText(bcdDevice) +
          ", dfu: 0x" + hexText(bcdDfu) + ", " + suffixSignature + ", " + std::to_string(suffixLength) +
          ", 0x" + hexText(storedCrc));

    // Compared before the signatures, so a damaged signature is reported as a CRC error and not as
    // the wrong kind of file. checkDfuseFile recognises this case by the text "CRC ERROR" at the
    // start of the line, so the two must change together.
    if (storedCrc != computedCrc) {
        print("CRC ERROR: computed crc32 is 0x" + hexText(computedCrc));
        return {};
    }
    // A sound CRC over the wrong kind of file is no reason to flash it.
    const auto refuse = [](const std::string& what, const std::string& found, std::string_view expected) {
        throw DfuFormatError("Not a DfuSe file: " + what + " signature is \"" + found + "\", not \"" +
                             std::string(expected) + "\"");
    };
    if (prefixSignature != kPrefixSignature) {
        refuse("the prefix", prefixSignature, kPrefixSignature);
    }
    for (std::size_t target = 0; target < targetSignatures.size(); ++target) {
        if (targetSignatures[target] != kTargetSignature) {
            refuse("target " + std::to_string(target) + "'s", targetSignatures[target], kTargetSignature);
        }
    }
    if (suffixSignature != kSuffixSignature) {
        refuse("the suffix", suffixSignature, kSuffixSignature);
    }
    return elements;
}

std::vector<DfuseElement> checkDfuseFile(std::span<const std::uint8_t> file) {
    std::string crcLine;
    std::vector<DfuseElement> elements;
    try {
        elements = parseDfuseFile(file, [&crcLine](const std::string& line) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. All other lines of the parse are dropped.
            if (line.rfind("CRC ERROR", 0) == 0) {
                crcLine = line;
            }
        });
        dfuseFileIds(file);
    } catch (const Failure& failure) {
        throw DfuseFileRejected("The firmware file cannot be flashed: " + failure.textForm());
    }
    // Has to precede the test for no elements, since a CRC error also returns an empty list and
    // would be reported with the wrong reason. Four bytes surely exist here, because the parse
    // throws for shorter files.
    if (!crcLine.empty()) {
        throw DfuseFileRejected("The firmware file cannot be flashed: " + crcLine + ", stored 0x" +
                                hexText(ByteReader(file.last(4)).u32le()));
    }
    if (elements.empty()) {
        throw DfuseFileRejected("The firmware file cannot be flashed: it holds no element to write");
    }
    // The flash is erased before anything is written: a file of empty elements would only erase it.
    if (std::all_of(elements.begin(), elements.end(), [](const DfuseElement& e) { return e.size == 0; })) {
        throw DfuseFileRejected("The firmware file cannot be flashed: its elements hold no byte to write");
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& element : elements) {
        // Added in 64 bits so the sum cannot wrap. The end is exclusive and may equal 0x100000000:
        // 256 bytes at 0xFFFFFF00 just fit.
        const std::uint64_t end = std::uint64_t(element.addr) + element.size;
        if (end > 0x100000000ull) {
            throw DfuseFileRejected("The firmware file cannot be flashed: element " +
                                    std::to_string(element.num) + " at 0x" + hexText(element.addr) + " of " +
                                    std::to_string(element.size) +
                                    " bytes runs past the 32-bit address space");
        }
        for (const auto& [from, to] : spans) {
            // Ranges are half-open, so an element may start exactly where another ends. An empty
            // element strictly inside another one still counts as overlapping. Every earlier
            // element is compared, so the file need not list them by address.
            if (element.addr < to && from < end) {
                throw DfuseFileRejected("The firmware file cannot be flashed: element " +
                                        std::to_string(element.num) + " at 0x" + hexText(element.addr) +
                                        " overlaps the bytes of another element");
            }
        }
        spans.emplace_back(element.addr, end);
    }
    return elements;
}

// Reads straight from the end of the file without looking at signature or CRC, so the ids mean
// something only for a file checked separately. The product id is stored before the vendor id.
DfuseFileIds dfuseFileIds(std::span<const std::uint8_t> file) {
    if (file.size() < kSuffixSize) {
        throw RangeError("A DfuSe file of " + std::to_string(file.size()) + " bytes has no suffix");
    }
    ByteReader suffix(file.last(kSuffixSize));
    suffix.skip(2); // bcdDevice
    DfuseFileIds ids;
    ids.idProduct = suffix.u16le();
    ids.idVendor = suffix.u16le();
    return ids;
}

// Each id is a wildcard on its own: vendor 0x1234 with product 0xFFFF accepts every product of
// that vendor.
bool dfuseIdsMatch(const DfuseFileIds& ids, std::uint16_t idVendor, std::uint16_t idProduct) {
    return (ids.idVendor == kDfuseAnyId || ids.idVendor == idVendor) &&
           (ids.idProduct == kDfuseAnyId || ids.idProduct == idProduct);
}

std::string toString(const MemorySegment& segment) {
    char addr[32];
    char lastAddr[32];
    // Pads to eight digits, the width of a 32-bit address; larger values print up to 16 digits,
    // which the buffers still hold.
    std::snprintf(addr, sizeof addr, "%08llx", static_cast<unsigned long long>(segment.addr));
    std::snprintf(lastAddr, sizeof lastAddr, "%08llx", static_cast<unsigned long long>(segment.lastAddr));
    return "MemorySegment(meta: " + segment.meta + ", addr: 0x" + addr + ", lastAddr: 0x" + lastAddr +
           ", size: " + std::to_string(segment.size) + ", numPages: " + std::to_string(segment.numPages) +
           ", pageSize: " + std::to_string(segment.pageSize) + ")";
}

std::string toString(const std::vector<MemorySegment>& segments) {
    return bracketedList(segments, [](const MemorySegment& segment) { return toString(segment); });
}

// The first part is the name, followed by pairs of start address and sector list.
// "@Flash/0x08000000/04*016Kg,01*064Kg" gives 4 pages of 16384 bytes from 0x08000000 to
// 0x0800ffff, then one page of 65536 bytes from 0x08010000. Text without a '/' gives no segments.
std::vector<MemorySegment> parseDfuseMemoryLayout(std::string_view layout) {
    const auto parts = split(layout, '/');
    const std::string meta(trimmed(parts.front()));
    std::vector<MemorySegment> segments;
    for (std::size_t i = 1; i < parts.size(); i += 2) {
        // A trailing '/' also ends here, since it leaves an empty start address without a list.
        if (i + 1 >= parts.size()) {
            throw DfuFormatError("No sector list after the start address: " + std::string(parts[i]));
        }
        std::uint64_t address = parseAddress(parts[i]);
        for (const auto entry : split(parts[i + 1], ',')) {
            SectorEntry match;
            if (!matchSectorEntry(entry, match)) {
                throw DfuFormatError("Invalid segment format: " + std::string(entry));
            }
            MemorySegment segment;
            segment.meta = meta;
            segment.addr = address;
            // Only capital K and M scale the page size; any other character leaves it in bytes.
            const std::uint64_t unit = match.unit == 'K' ? 1024 : match.unit == 'M' ? 1048576 : 1;
            std::uint64_t size = 0;
            // The steps depend on their order: the page size must be in bytes before it is
            // multiplied by the page count. The last test keeps the next start address from
            // wrapping past 64 bits.
            const bool fits = digitsValue(match.count, 10, segment.numPages) &&
                              digitsValue(match.pageSize, 10, segment.pageSize) &&
                              multiply(segment.pageSize, unit, segment.pageSize) &&
                              multiply(segment.numPages, segment.pageSize, size) &&
                              size <= UINT64_MAX - address;
            if (!fits) {
                throw DfuFormatError("Invalid segment format: " + std::string(entry));
            }
            segment.size = size;
            segment.lastAddr = address + size - 1;
            // Entries of one list lie back to back, so each starts where the previous one ended.
            address += size;
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

} // namespace hc
