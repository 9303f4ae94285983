/*
 * Keeps a list of instruments as one JSON file in the configuration folder and reads it back. A
 * write replaces the whole list and an empty list means no file, so a caller that changes one
 * entry reads, edits and writes everything. Both directions find the path through the same helper
 * and turn JSON and file failures into a log line, so a caller cannot tell a failed read from an
 * empty list.
 */
#include "app/updates/bootloader_instruments.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "app/base/atomic_file.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"

namespace hc {
namespace {

// Empty when no configuration folder is known: the reader takes that as an empty list, the writer
// logs it and gives up.
std::optional<std::filesystem::path> instrumentsFile() {
    const auto folder = KnownFolders::instance().configuration();
    if (!folder) {
        return std::nullopt;
    }
    return *folder / kBootloaderInstrumentsFileName;
}

} // namespace

std::vector<BootloaderInstrument> readBootloaderInstruments() {
    const auto path = instrumentsFile();
    std::error_code missing;
    // The error_code overload keeps a failed look-up from throwing, as this test stands outside
    // the try block.
    if (!path || !std::filesystem::exists(*path, missing)) {
        return {};
    }
    std::vector<BootloaderInstrument> instruments;
    try {
        std::ifstream in(*path, std::ios::binary);
        const auto json = nlohmann::ordered_json::parse(in);
        // at() and get() throw on a missing key or a wrong type, which leads to the handler below.
        for (const auto& item : json.at("instruments")) {
            BootloaderInstrument instrument;
            instrument.device = deviceModelFromJson(item.at("device"));
            instrument.idVendor = item.at("idVendor").get<std::uint16_t>();
            instrument.idProduct = item.at("idProduct").get<std::uint16_t>();
            instrument.erased = item.at("erased").get<bool>();
            instruments.push_back(std::move(instrument));
        }
    } catch (const std::exception& error) {
        logError("The instruments in their bootloader could not be read from " + path->string() + ": " +
                 describe(error));
        // One bad entry drops the whole list, also the entries already read, so callers get all or
        // nothing.
        return {};
    }
    return instruments;
}

void writeBootloaderInstruments(const std::vector<BootloaderInstrument>& instruments) {
    const auto path = instrumentsFile();
    if (!path) {
        logError("No configuration folder to keep the instruments in their bootloader");
        return;
    }
    try {
        if (instruments.empty()) {
            // Removing a file that does not exist is no error, so an empty list may be written
            // repeatedly.
            std::filesystem::remove(*path);
            return;
        }
        auto list = nlohmann::ordered_json::array();
        for (const auto& instrument : instruments) {
            list.push_back({{"device", deviceModelToJson(instrument.device)},
                            {"idVendor", instrument.idVendor},
                            {"idProduct", instrument.idProduct},
                            {"erased", instrument.erased}});
        }
        // The folder may not exist yet at the first write; an existing one is left as it is.
        std::filesystem::create_directories(path->parent_path());
        const std::string text = nlohmann::ordered_json{{"instruments", list}}.dump(2);
        writeFileAtomically(*path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                            FileAccess::ownerOnly);
    } catch (const std::exception& error) {
        logError("The instruments in their bootloader could not be kept in " + path->string() + ": " +
                 describe(error));
    }
}

} // namespace hc
