// The seed corpora of the record decoders' fuzz entry points, replayed as ordinary tests: every seed
// decodes or fails with the application's own failure, and every entry point has seeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/record_fuzz_entries.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

std::filesystem::path corpusRoot() {
    return test::sourceRoot() / "tests" / "drivers" / "record_corpus";
}

TEST(RecordCorpus, EverySeedOfEveryEntryPointReplaysCleanly) {
    for (const auto& target : test::recordFuzzTargets()) {
        SCOPED_TRACE(target.name);
        const auto folder = corpusRoot() / target.name;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        int seeds = 0;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()};
            SCOPED_TRACE(file.path().filename().string());
            EXPECT_NO_THROW(target.entry(bytes.data(), bytes.size()));
            ++seeds;
        }
        EXPECT_GT(seeds, 0);
    }
}

} // namespace
} // namespace hc
