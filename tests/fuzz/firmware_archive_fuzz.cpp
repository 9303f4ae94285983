// Firmware archives as found on disk, whatever they hold: reading an entry gives at most the cap or
// fails as an invalid archive; the firmware check fails only with an exception the update reports, and
// gives the archive's DfuSe file exactly when the ELF image names the model.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/errors.h"
#include "app/updates/elf_reader.h"
#include "app/updates/firmware_archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

const std::string kModel = "Model 5";

std::optional<Bytes> entry(const std::string& archive, const std::string& extension) {
    try {
        auto content = readZipFirmware(archive, extension);
        fuzz::require(content.size() <= kMaxFirmwareEntrySize, "an entry read is within the cap");
        return content;
    } catch (const AppException&) {
    } catch (const std::exception& e) {
        fuzz::require(false, "reading an entry fails only as an invalid archive", fuzz::describeFailure(e));
    }
    return std::nullopt;
}

bool namesTheModel(const Bytes& image) {
    for (const auto& section : readElfSections(image)) {
        if (section.name.ends_with(".device_name")) {
            const auto contents = elfSectionContents(image, section);
            return !contents.empty() && std::string(contents.begin(), contents.end() - 1) == kModel;
        }
    }
    return false;
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: the archive's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    const fs::path path = fuzz::scratchFolder() / "firmware.zip";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto image = entry(path, ".elf");
    const auto dfuse = entry(path, ".dfu");
    std::optional<Bytes> firmware;
    bool failed = false;
    try {
        firmware = getDfuFirmware(path, kModel);
    } catch (const AppException&) {
        failed = true;
    } catch (const RangeError&) {
        failed = true;
    } catch (const std::exception& e) {
        fuzz::require(false, "the firmware check fails only as an invalid archive or image",
                      fuzz::describeFailure(e));
    }
    if (!image) {
        fuzz::require(failed, "an archive without a readable image fails the check");
        return 0;
    }
    bool named = false;
    try {
        named = namesTheModel(*image);
    } catch (const std::exception&) {
        fuzz::require(failed, "an unreadable image fails the check");
        return 0;
    }
    if (named) {
        fuzz::require(firmware == dfuse && failed == !dfuse.has_value(),
                      "an image naming the model gives the archive's DfuSe file");
    } else {
        fuzz::require(!firmware, "an image not naming the model gives no firmware");
    }
    return 0;
}
