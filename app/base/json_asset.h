#pragma once
// The JSON files compiled in as resources (the edition configuration, the start-up assets).
#include <string>

namespace hc {

inline constexpr const char* kAssetFolder = ":/assets";

// The UTF-8 text of a JSON asset; "Error reading JSON file: " + failure when it cannot be read.
std::string readJsonAsset(const std::string& fileName, const std::string& assetFolder = {});

} // namespace hc
