/*
 * Reserves room and asks Linux to back it with huge pages; the result of the request is ignored,
 * so a refusal costs only speed.
 */
#include "app/records/large_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace hc {

void adviseLargePages(const void* data, std::size_t size) {
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down: 3 to 9 MiB becomes 4 to 8.
    const auto begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (start + size) & ~(kLargePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

void reservePoints(std::vector<RecordDataPoint>& points, std::size_t count) {
    points.reserve(count);
    adviseLargePages(points.data(), points.capacity() * sizeof(RecordDataPoint));
}

void reserveText(std::string& text, std::size_t size) {
    text.reserve(size);
    adviseLargePages(text.data(), text.capacity());
}

} // namespace hc
