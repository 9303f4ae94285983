#pragma once
// The DfuSe file (memory elements to write, checked by the file's CRC) and the flash layout that a DfuSe
// bootloader reports in its interface string. Pure functions of their input: a file that is too short
// for the sizes it declares fails with a RangeError, it is never read past.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/errors.h"

namespace hc {

// Text that does not have the expected shape: "FormatException: " + message.
class DfuFormatError : public Failure {
public:
    explicit DfuFormatError(std::string message) : Failure(message, "FormatException: " + message) {}
};

// Where the parse writes its lines: the console, without the log prefix.
using ConsolePrinter = std::function<void(const std::string& line)>;
void printToConsole(const std::string& line);

// The CRC a DFU suffix stores: the reflected CRC-32 register without its final inversion, that is the
// complement of the ordinary CRC-32 of the same bytes.
std::uint32_t dfuCrc32(std::span<const std::uint8_t> data);

// One memory element of a DfuSe file, in file order across all targets; `num` counts within its target.
struct DfuseElement {
    int num = 0;
    std::uint32_t addr = 0;
    std::uint32_t size = 0;
    Bytes data;

    bool operator==(const DfuseElement&) const = default;
};

// The elements of all targets, or none when the stored CRC differs from the computed one.
std::vector<DfuseElement> parseDfuseFile(std::span<const std::uint8_t> file,
                                         const ConsolePrinter& print = printToConsole);

// A DfuSe file that must not be flashed, with the reason.
class DfuseFileRejected : public AppException {
public:
    using AppException::AppException;
};

// The elements of a file fit to be flashed: read without running past its end, sound signatures and CRC,
// at least one element and one byte to write, each element within the 32-bit address space and none
// overlapping another. A DfuseFileRejected naming the reason otherwise. Checked before an instrument is sent
// to its bootloader, so a bad file leaves it running its old firmware.
std::vector<DfuseElement> checkDfuseFile(std::span<const std::uint8_t> file);

// The USB ids a DfuSe file's suffix names; 0xFFFF stands for any.
struct DfuseFileIds {
    std::uint16_t idVendor = 0xFFFF;
    std::uint16_t idProduct = 0xFFFF;

    bool operator==(const DfuseFileIds&) const = default;
};
inline constexpr std::uint16_t kDfuseAnyId = 0xFFFF;
// The ids of the suffix (the last 16 bytes); a RangeError for a shorter file.
DfuseFileIds dfuseFileIds(std::span<const std::uint8_t> file);
// Whether a device with these ids is one the file was made for.
bool dfuseIdsMatch(const DfuseFileIds& ids, std::uint16_t idVendor, std::uint16_t idProduct);

// One run of equal flash pages of a bootloader's layout.
struct MemorySegment {
    std::uint64_t addr = 0;
    std::uint64_t lastAddr = 0;
    std::uint64_t size = 0;
    std::uint64_t numPages = 0;
    std::uint64_t pageSize = 0;
    std::string meta;

    bool operator==(const MemorySegment&) const = default;
};

// "MemorySegment(meta: ..., addr: 0x08000000, lastAddr: 0x0800ffff, size: ..., numPages: ..., pageSize:
// ...)".
std::string toString(const MemorySegment& segment);
// The segments' texts separated by ", " inside square brackets.
std::string toString(const std::vector<MemorySegment>& segments);

// "name/start/NN*SSSu,.../start/..." into its segments; a DfuFormatError for an entry that does not match.
std::vector<MemorySegment> parseDfuseMemoryLayout(std::string_view layout);

// Lower-case hexadecimal without padding, as the file's console lines write numbers.
std::string hexText(std::uint64_t value);

} // namespace hc
