#pragma once
// The base of every stored document: its identity (the document id in both stores) and its type, on
// which the local query filters.
#include <string>

#include "app/base/json_read.h"

namespace hc {

inline constexpr const char* kRecordDocumentType = "record";
inline constexpr const char* kLiveMeasurementDocumentType = "liveMeasurement";

struct DocumentModel {
    std::string uuid;
    std::string type;

    bool operator==(const DocumentModel&) const = default;

    // {"uuid", "type"}
    Json toJson() const;
};

// Reads "uuid" and "type" as the text form of whatever they hold; a missing key gives "null".
DocumentModel documentFromJson(const Json& json);

} // namespace hc
