#pragma once
// The typed values of cloud documents: null, bool, 64-bit integer, double, text, bytes, a timestamp with
// microseconds, the server-timestamp placeholder (filled in by the store when it writes), array and map.
// Fields of a document are a map of names to values. Plain JSON converts both ways for callers that
// keep their documents as JSON maps.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/base/errors.h"

namespace hc {

struct CloudBytes {
    std::vector<std::uint8_t> data;
    bool operator==(const CloudBytes&) const = default;
};

// A point in time as the store keeps it: UTC, microseconds.
struct CloudTimestamp {
    std::chrono::sys_time<std::chrono::microseconds> time;
    bool operator==(const CloudTimestamp&) const = default;
    auto operator<=>(const CloudTimestamp&) const = default;
};

// Written in place of a value, the store puts its own time of the write there.
struct CloudServerTimestamp {
    bool operator==(const CloudServerTimestamp&) const = default;
};

class CloudValue {
public:
    using Array = std::vector<CloudValue>;
    using Map = std::map<std::string, CloudValue>;
    using Variant = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, CloudBytes,
                                 CloudTimestamp, CloudServerTimestamp, Array, Map>;

    CloudValue() : m_value(nullptr) {}
    CloudValue(std::nullptr_t) : m_value(nullptr) {}
    CloudValue(bool value) : m_value(value) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, bool>) CloudValue(T value) : m_value(std::int64_t(value)) {}
    CloudValue(double value) : m_value(value) {}
    CloudValue(std::string value) : m_value(std::move(value)) {}
    CloudValue(const char* value) : m_value(std::string(value)) {}
    CloudValue(CloudBytes value) : m_value(std::move(value)) {}
    CloudValue(CloudTimestamp value) : m_value(value) {}
    CloudValue(CloudServerTimestamp value) : m_value(value) {}
    CloudValue(Array value) : m_value(std::move(value)) {}
    CloudValue(Map value) : m_value(std::move(value)) {}

    const Variant& variant() const { return m_value; }
    template <class T> bool is() const { return std::holds_alternative<T>(m_value); }
    // The value as T; a TypeError naming the kind it holds otherwise.
    template <class T> const T& as() const;

    bool operator==(const CloudValue&) const = default;

private:
    Variant m_value;
};

using CloudFields = CloudValue::Map;

// "null", "bool", "integer", "double", "text", "bytes", "timestamp", "server timestamp", "array", "map".
std::string kindName(const CloudValue& value);
// The kind with its article, for messages: "an integer", "a text".
std::string kindWithArticle(const CloudValue& value);

// Whether the value is, or holds anywhere inside, the server-timestamp placeholder.
bool containsServerTimestamp(const CloudValue& value);

// RFC 3339 in UTC with six fraction digits: "2024-05-06T07:08:09.123456Z".
std::string rfc3339(CloudTimestamp timestamp);
// An RFC 3339 date-time with any number of fraction digits (beyond microseconds cut off) and "Z" or an
// offset; a TypeError otherwise.
CloudTimestamp parseRfc3339(std::string_view text);

// The JSON form of a value: bytes as Base64 text, timestamps as rfc3339(), the server-timestamp
// placeholder as null.
nlohmann::json toJson(const CloudValue& value);
nlohmann::json toJson(const CloudFields& fields);
// A value from JSON: integers that fit 64 bits stay integers, other numbers are doubles, objects are maps.
CloudValue cloudValueFromJson(const nlohmann::json& json);
// The fields of a JSON object; a TypeError for anything else.
CloudFields cloudFieldsFromJson(const nlohmann::json& json);

template <class T> const T& CloudValue::as() const {
    if (const auto* value = std::get_if<T>(&m_value)) {
        return *value;
    }
    throw TypeError("The value is " + kindWithArticle(*this) + ", not " + kindWithArticle(CloudValue(T{})));
}

} // namespace hc
