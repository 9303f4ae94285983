// libFuzzer's entry: the record decoder named by RECORD_FUZZ_TARGET.
#include <cstdlib>
#include <string>

#include "tests/support/record_fuzz_entries.h"

// The static initializer looks the decoder up once, on the first input; later inputs reuse it. A
// name that matches no target aborts the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const hc::test::RecordFuzzEntry entry = [] {
        for (const auto& target : hc::test::recordFuzzTargets()) {
            if (target.name == RECORD_FUZZ_TARGET) {
                return target.entry;
            }
        }
        std::abort();
    }();
    return entry(data, size);
}
