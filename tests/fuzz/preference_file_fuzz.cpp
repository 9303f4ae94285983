// The preference file as found on disk, whatever it holds: every read gives the entry, nothing, or a
// type error; a file that is not a JSON object is moved aside; and after a write the file is an object
// again that gives back what was written and keeps the other entries as they were.
#include <QCoro/QCoroTask>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/base/errors.h"
#include "app/base/preference_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// What a read gave: the value, nothing, or the type error's text.
template <class T> struct Read {
    std::optional<T> value;
    std::optional<std::string> typeError;
    bool operator==(const Read&) const = default;
};

template <class T>
Read<T> readOnce(QCoro::Task<std::optional<T>> (*start)(PreferenceStore&), PreferenceStore& store) {
    Read<T> read;
    fuzz::runToEnd([](PreferenceStore& store, auto start, Read<T>& read) -> QCoro::Task<> {
        try {
            auto task = start(store);
            read.value = co_await std::move(task);
        } catch (const TypeError& e) {
            read.typeError = e.textForm();
        } catch (const std::exception& e) {
            fuzz::require(false, "a read fails only with a type error", fuzz::describeFailure(e));
        }
    }(store, start, read));
    return read;
}

QCoro::Task<std::optional<bool>> readFlag(PreferenceStore& store) {
    return store.readBool("Flag");
}
QCoro::Task<std::optional<std::string>> readText(PreferenceStore& store) {
    return store.readString("Text");
}
QCoro::Task<std::optional<std::vector<std::string>>> readDevices(PreferenceStore& store) {
    return store.readLastUsedDevices();
}

struct Reads {
    Read<bool> flag;
    Read<std::string> text;
    Read<std::vector<std::string>> devices;
    bool operator==(const Reads&) const = default;
};

Reads readAll(PreferenceStore& store) {
    return {readOnce(&readFlag, store), readOnce(&readText, store), readOnce(&readDevices, store)};
}

bool isJsonObjectFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    return !json.is_discarded() && json.is_object();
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
    const fs::path folder = fuzz::scratchFolder() / "preferences";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / kPreferencesFileName;
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool readable = isJsonObjectFile(file);
    PreferenceStore store(file);
    const Reads before = readAll(store);
    fuzz::require(fs::exists(file) == readable, "a file that is not a JSON object is moved aside");
    fuzz::require(readAll(store) == before, "reading changes nothing");

    fuzz::runToEnd(store.writeValue("Text", std::string("written")));
    fuzz::require(isJsonObjectFile(file), "a write leaves a JSON object");
    const Reads after = readAll(store);
    fuzz::require(after.text.value == std::string("written") && !after.text.typeError,
                  "a read gives what was written");
    fuzz::require(after.flag == before.flag && after.devices == before.devices,
                  "a write keeps the other entries");
    return 0;
}
