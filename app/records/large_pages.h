#pragma once
// Room for the lists and texts of a record of millions of points, written once from start to end. Each
// 4 KiB page of fresh memory costs a page fault, which costs more than decoding or writing the points
// that fill it; asking the system for large pages (Linux: transparent huge pages) saves most of them.
#include <cstddef>
#include <string>
#include <vector>

#include "app/drivers/record.h"

namespace hc {

// Asks for large pages for the whole 2 MiB pages inside the range; nothing else changes.
void adviseLargePages(const void* data, std::size_t size);

void reservePoints(std::vector<RecordDataPoint>& points, std::size_t count);
void reserveText(std::string& text, std::size_t size);

} // namespace hc
