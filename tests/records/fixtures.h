#pragma once
// The files of tests/records/fixtures, found through the source folder CTest names.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_helpers.h"

namespace hc::test {

inline std::filesystem::path recordsFixture(const std::string& name) {
    const char* source = std::getenv("HC_SOURCE_DIR");
    const std::filesystem::path root = source != nullptr ? std::filesystem::path(source) / "tests" / "records"
                                                         : std::filesystem::path(__FILE__).parent_path();
    return root / "fixtures" / name;
}

inline std::string readRecordsFixture(const std::string& name) {
    return readFile(recordsFixture(name));
}

} // namespace hc::test
