// The flash layout a bootloader reports, whatever its text: it gives segments or fails with a format
// error; each segment holds its pages and ends at its last byte without wrapping around; and the segments
// written back as a layout read back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "app/updates/dfuse_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

std::optional<std::vector<MemorySegment>> parsed(std::string_view layout) {
    try {
        return parseDfuseMemoryLayout(layout);
    } catch (const DfuFormatError&) {
    } catch (const std::exception& e) {
        fuzz::require(false, "a layout fails only with a format error", fuzz::describeFailure(e));
    }
    return std::nullopt;
}

// One start address per segment, its pages in bytes.
std::string layoutOf(const std::vector<MemorySegment>& segments) {
    std::string text = segments.front().meta;
    for (const auto& segment : segments) {
        text += "/0x" + hexText(segment.addr) + "/" + std::to_string(segment.numPages) + "*" +
                std::to_string(segment.pageSize) + "Bg";
    }
    return text;
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: the layout text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    const std::string layout(reinterpret_cast<const char*>(data), size);
    const auto segments = parsed(layout);
    if (!segments || segments->empty()) {
        return 0;
    }
    for (const auto& segment : *segments) {
        const std::string text = toString(segment);
        std::uint64_t pages = 0;
        fuzz::require(!__builtin_mul_overflow(segment.numPages, segment.pageSize, &pages) &&
                          pages == segment.size,
                      "a segment is its pages", text);
        fuzz::require(segment.size == 0 || segment.lastAddr - segment.addr == segment.size - 1,
                      "a segment ends at its last byte", text);
        fuzz::require(segment.addr <= UINT64_MAX - segment.size, "a segment does not wrap around", text);
    }
    fuzz::require(parsed(layoutOf(*segments)) == segments, "the segments written back read back the same",
                  layout);
    return 0;
}
