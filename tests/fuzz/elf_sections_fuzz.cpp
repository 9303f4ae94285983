// ELF images, whatever they hold: the section headers read or fail as an invalid file or a range
// error; a section's bytes lie inside the file or fail as a range error; and the sections written into
// an image of the same width and byte order read back with the same names, types and bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/updates/elf_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/firmware_fixtures.h"

namespace hc {
namespace {

template <class T, class F> std::optional<T> readOrFail(F&& read, std::string_view what) {
    try {
        return read();
    } catch (const AppException&) {
    } catch (const RangeError&) {
    } catch (const std::exception& e) {
        fuzz::require(false, std::string(what) + " fails only as an invalid file or a range error",
                      fuzz::describeFailure(e));
    }
    return std::nullopt;
}

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> file) {
    return part.empty() ||
           (part.data() >= file.data() && part.data() + part.size() <= file.data() + file.size());
}

// The sections with their bytes; none when one of them has no bytes in the file.
std::optional<std::vector<test::ElfSectionSpec>> contentsOf(const Bytes& file,
                                                            const std::vector<ElfSection>& sections) {
    std::vector<test::ElfSectionSpec> specs;
    bool complete = true;
    for (const auto& section : sections) {
        const auto contents = readOrFail<std::span<const std::uint8_t>>(
            [&] { return elfSectionContents(file, section); }, "a section's bytes");
        if (!contents) {
            complete = false;
            continue;
        }
        fuzz::require(inside(*contents, file), "a section's bytes lie inside the file", section.name);
        fuzz::require(contents->size() == (section.type == 8 ? 0 : section.size),
                      "a section gives the bytes it declares", section.name);
        specs.push_back({section.name, Bytes(contents->begin(), contents->end()), section.type});
    }
    if (!complete) {
        return std::nullopt;
    }
    return specs;
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: the image's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    const Bytes file(data, data + size);
    const auto sections =
        readOrFail<std::vector<ElfSection>>([&] { return readElfSections(file); }, "reading the sections");
    if (!sections) {
        return 0;
    }
    const auto specs = contentsOf(file, *sections);
    if (!specs || specs->size() > 1000) {
        return 0;
    }
    // The writer adds the null section first and the name table last.
    const bool wide = file[4] == 2;
    const bool bigEndian = file[5] == 2;
    const Bytes image = test::buildElf(*specs, wide, bigEndian);
    const auto again = readOrFail<std::vector<ElfSection>>([&] { return readElfSections(image); },
                                                           "reading written sections");
    fuzz::require(again && again->size() == specs->size() + 2, "the written sections read back");
    const auto againSpecs = contentsOf(image, *again);
    fuzz::require(againSpecs.has_value(), "the written sections have their bytes");
    for (std::size_t i = 0; i < specs->size(); ++i) {
        const auto& before = (*specs)[i];
        const auto& after = (*againSpecs)[i + 1];
        fuzz::require(after.name == before.name && after.type == before.type &&
                          after.contents == before.contents,
                      "a written section reads back the same", before.name);
    }
    return 0;
}
