/*
 * Writes and reads a document's identity fields; reading gives text for a missing, null or
 * non-string value too.
 */
#include "app/records/document_model.h"

namespace hc {
namespace {
std::string textOf(const Json& object, const char* key) {
    const Json* value = nullptr;
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end()) {
            value = &*it;
        }
    }
    if (value == nullptr || value->is_null()) {
        return "null";
    }
    // dump() would wrap a string in quotes; a number such as 5 reads as "5".
    return value->is_string() ? value->get<std::string>() : value->dump();
}
} // namespace

Json DocumentModel::toJson() const {
    return {{"uuid", uuid}, {"type", type}};
}

DocumentModel documentFromJson(const Json& json) {
    return {textOf(json, "uuid"), textOf(json, "type")};
}

} // namespace hc
