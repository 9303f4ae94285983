#pragma once
// Fuzz entry points of the record decoders: each feeds arbitrary bytes to one decoder (its parameters
// taken from the first byte) and accepts a decoded result or one of the application's own failures.
// Anything else (a crash, a sanitizer report, a foreign exception) is a fault. The seed corpora are
// replayed by the driver tests; tools/record_fuzz runs the entry points under libFuzzer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hc::test {

using RecordFuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

struct RecordFuzzTarget {
    std::string name; // also the folder of its seed corpus
    RecordFuzzEntry entry;
};

const std::vector<RecordFuzzTarget>& recordFuzzTargets();

} // namespace hc::test
