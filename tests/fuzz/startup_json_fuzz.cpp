// The start-up JSON files, whatever they hold: the loaders that log their failures never fail, the
// others fail only with an exception the start-up reports; the edition configuration is set exactly
// when its text parses.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/protocol/startup_assets.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

struct StartupFile {
    const char* name;
    void (*load)(const std::string& folder);
    bool logsFailures;
};

void loadCompany(const std::string& folder) {
    loadCompanyConfig(folder);
}
void loadConfigurations(const std::string& folder) {
    deviceConfigurations().clear();
    loadDeviceConfigurations(folder);
}
void loadSupported(const std::string& folder) {
    loadSupportedDevices(folder);
}

const StartupFile kFiles[] = {
    {"supported_company.json", &loadCompany, true},
    {"device_configurations.json", &loadConfigurations, true},
    {"supported_devices.json", &loadSupported, true},
    {"firmware_update_devices.json", &loadFirmwareUpdateDevices, false},
    {"disabled_features_by_device.json", &loadDisabledFeatures, false},
};

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: which file (the first byte, modulo the number of files), then its text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    if (size == 0) {
        return 0;
    }
    const auto& file = kFiles[data[0] % std::size(kFiles)];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const fs::path folder = fuzz::scratchFolder() / "assets";
    fs::create_directories(folder);
    {
        std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
        out << text;
    }
    resetCompanyConfigForTests();
    try {
        file.load(folder.string());
    } catch (const std::exception& e) {
        fuzz::require(!file.logsFailures, std::string(file.name) + ": the loader logs its failures",
                      fuzz::describeFailure(e));
    }
    if (file.load == &loadCompany) {
        bool parses = true;
        try {
            parseCompanyConfig(text);
        } catch (const std::exception&) {
            parses = false;
        }
        fuzz::require(hasCompanyConfig() == parses, "the edition configuration is set when its text parses");
        resetCompanyConfigForTests();
    }
    return 0;
}
