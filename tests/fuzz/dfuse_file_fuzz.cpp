// DfuSe files, whatever they hold, as found and with their stored CRC made right (so that the input
// reaches the elements): the parse gives elements or fails with a range or format error, each element
// holds as many bytes as it declares, and the elements written into a file of their own read back the
// same.
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/updates/dfuse_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/firmware_fixtures.h"

namespace hc {
namespace {

std::optional<std::vector<DfuseElement>> parsed(const Bytes& file, std::vector<std::string>& lines) {
    try {
        return parseDfuseFile(file, [&lines](const std::string& line) { lines.push_back(line); });
    } catch (const RangeError&) {
    } catch (const DfuFormatError&) {
    } catch (const std::exception& e) {
        fuzz::require(false, "a DfuSe file fails only with a range or format error",
                      fuzz::describeFailure(e));
    }
    return std::nullopt;
}

// The elements as targets again: a target's elements are numbered from 0.
std::vector<test::DfuseTargetSpec> targetsOf(const std::vector<DfuseElement>& elements) {
    std::vector<test::DfuseTargetSpec> targets;
    for (const auto& element : elements) {
        if (element.num == 0 || targets.empty()) {
            targets.emplace_back();
        }
        targets.back().elements.emplace_back(element.addr, element.data);
    }
    return targets;
}

void check(const Bytes& file) {
    std::vector<std::string> lines;
    const auto elements = parsed(file, lines);
    if (!elements) {
        return;
    }
    fuzz::require(elements->empty() || lines.empty() || lines.back().rfind("CRC ERROR", 0) != 0,
                  "a CRC error gives no elements");
    std::size_t total = 0;
    for (const auto& element : *elements) {
        fuzz::require(element.data.size() == element.size, "an element holds the bytes it declares",
                      std::to_string(element.size));
        total += element.data.size();
    }
    fuzz::require(total <= file.size(), "the elements come from the file");
    if (elements->empty()) {
        return;
    }
    const auto targets = targetsOf(*elements);
    if (targets.size() > 255) {
        return;
    }
    std::vector<std::string> againLines;
    const auto again = parsed(test::buildDfuseFile(targets), againLines);
    fuzz::require(again == elements, "the elements written into a file read back the same");
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    const Bytes file(data, data + size);
    check(file);
    if (size >= 4) {
        const Bytes body(file.begin(), file.end() - 4);
        check(test::withStoredCrc(file, ~test::plainCrc32(body)));
    }
    return 0;
}
