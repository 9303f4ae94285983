#pragma once
// Strict reading of decoded JSON: decoding and every typed member read fail with a short, stable text
// that names the key and the expected type, so loaders can wrap it in their own messages.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/errors.h"

namespace hc {

using Json = nlohmann::ordered_json;

// Text that is not JSON: "Invalid JSON at byte N" (N counted from 1).
class JsonFormatError : public Failure {
public:
    explicit JsonFormatError(std::string message) : Failure(message, message) {}
};

// Decodes a JSON text; a JsonFormatError when it is not JSON.
Json decodeJson(std::string_view text);

// The member of an object; a TypeError when the value is not an object or the key is missing.
const Json& requireMember(const Json& object, std::string_view key);
std::string requireString(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);
// An array member whose every element is a string.
std::vector<std::string> requireStringArray(const Json& object, std::string_view key);
// A text member that may be missing or null (then empty); another type is a TypeError.
std::string optionalString(const Json& object, std::string_view key);

} // namespace hc
