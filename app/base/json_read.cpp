/*
 * Decodes JSON text and reads typed members from it, throwing on the first mismatch. The required
 * readers go through requireMember, which checks that the value is an object and holds the key,
 * and then test the type themselves before converting. That order keeps the library's own type
 * errors from surfacing in place of the texts that name the key.
 */
#include "app/base/json_read.h"

namespace hc {
namespace {
std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}
} // namespace

Json decodeJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonFormatError("Invalid JSON at byte " + std::to_string(e.byte));
    }
}

// Returns a reference into the given object, not a copy, so the object must outlive the result;
// the same holds for requireArray.
const Json& requireMember(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw TypeError("Expected a JSON object holding " + quoted(key));
    }
    auto it = object.find(key);
    if (it == object.end()) {
        throw TypeError("Missing key " + quoted(key));
    }
    return *it;
}

std::string requireString(const Json& object, std::string_view key) {
    const auto& value = requireMember(object, key);
    if (!value.is_string()) {
        throw TypeError(quoted(key) + " is not a string");
    }
    return value.get<std::string>();
}

bool requireBool(const Json& object, std::string_view key) {
    const auto& value = requireMember(object, key);
    if (!value.is_boolean()) {
        throw TypeError(quoted(key) + " is not a boolean");
    }
    return value.get<bool>();
}

// Accepts only numbers written as integers: 3 passes, while 3.0 is stored as floating point and
// throws.
std::int64_t requireInt(const Json& object, std::string_view key) {
    const auto& value = requireMember(object, key);
    if (!value.is_number_integer()) {
        throw TypeError(quoted(key) + " is not an integer");
    }
    return value.get<std::int64_t>();
}

const Json& requireArray(const Json& object, std::string_view key) {
    const auto& value = requireMember(object, key);
    if (!value.is_array()) {
        throw TypeError(quoted(key) + " is not an array");
    }
    return value;
}

// An empty array gives an empty list; a single element of another type, null included, fails the
// whole read.
std::vector<std::string> requireStringArray(const Json& object, std::string_view key) {
    std::vector<std::string> result;
    for (const auto& item : requireArray(object, key)) {
        if (!item.is_string()) {
            throw TypeError(quoted(key) + " holds an element that is not a string");
        }
        result.push_back(item.get<std::string>());
    }
    return result;
}

std::string optionalString(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw TypeError("Expected a JSON object holding " + quoted(key));
    }
    auto it = object.find(key);
    // A missing key must be ruled out first, since the end iterator cannot be dereferenced.
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw TypeError(quoted(key) + " is not a string");
    }
    return it->get<std::string>();
}

} // namespace hc
