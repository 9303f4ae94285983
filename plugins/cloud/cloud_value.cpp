/*
 * Converts the typed values of cloud documents to and from plain JSON, and timestamps to and from
 * RFC 3339 text. Values and field maps convert by mutual recursion, so nesting is followed to its
 * end in both directions. The way back is not exact: bytes, timestamps and the server-timestamp
 * placeholder become text or null in JSON, and reading that JSON yields text or null again. Bad
 * date-times and fields that are not a JSON object raise a TypeError.
 */
#include "plugins/cloud/cloud_value.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace hc {
namespace {

using namespace std::chrono;

// Reads exactly count ASCII digits, without sign or blanks; the length is checked before a
// character is read. At most four digits are asked for here, so the int cannot overflow.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) {
        throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
    }
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Once this returns, text[at] exists and is one of the allowed characters, so the caller may index
// it without a check of its own.
void expect(std::string_view text, std::size_t at, std::string_view allowed) {
    if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) {
        throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
    }
}

} // namespace

std::string kindName(const CloudValue& value) {
    // The order must be that of the alternatives in CloudValue::Variant, since index() picks the
    // entry: an std::int64_t has index 2, "integer". A new alternative needs its name at the same
    // place.
    static const char* const names[] = {"null",  "bool",      "integer",          "double", "text",
                                        "bytes", "timestamp", "server timestamp", "array",  "map"};
    return names[value.variant().index()];
}

std::string kindWithArticle(const CloudValue& value) {
    const std::string kind = kindName(value);
    return (kind.find_first_of("aeiou") == 0 ? "an " : "a ") + kind;
}

bool containsServerTimestamp(const CloudValue& value) {
    if (const auto* array = std::get_if<CloudValue::Array>(&value.variant())) {
        // An empty array or map gives false, and the search stops at the first placeholder found.
        return std::any_of(array->begin(), array->end(), containsServerTimestamp);
    }
    if (const auto* map = std::get_if<CloudValue::Map>(&value.variant())) {
        return std::any_of(map->begin(), map->end(),
                           [](const auto& field) { return containsServerTimestamp(field.second); });
    }
    return value.is<CloudServerTimestamp>();
}

std::string rfc3339(CloudTimestamp timestamp) {
    // floor rounds towards the past, which keeps the time of day from going negative before 1970:
    // one microsecond before the epoch is 1969-12-31 with 23:59:59.999999, where truncation would
    // give 1970-01-01 and a negative time.
    const auto day = floor<days>(timestamp.time);
    const year_month_day date{day};
    const hh_mm_ss time{timestamp.time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

CloudTimestamp parseRfc3339(std::string_view text) {
    // The fields sit at fixed positions, year at 0, month at 5, day at 8. The separators between
    // them are checked afterwards; as each failure raises the same error, the order makes no
    // difference to the caller.
    const year_month_day date{year(digits(text, 0, 4)), month(unsigned(digits(text, 5, 2))),
                              day(unsigned(digits(text, 8, 2)))};
    expect(text, 4, "-");
    expect(text, 7, "-");
    expect(text, 10, "Tt");
    expect(text, 13, ":");
    expect(text, 16, ":");
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    // ok() refuses dates the calendar lacks, such as February 30. A leap second written as 60 is
    // refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
    }
    std::size_t at = 19;
    std::int64_t micros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const auto start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits after the sixth are consumed but not counted, so ".1234567" gives 123456
            // microseconds, cut off and not rounded.
            if (at - start < 6) {
                micros = micros * 10 + (text[at] - '0');
            }
            ++at;
        }
        if (at == start) {
            throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
        }
        // A short fraction is scaled up to microseconds: ".5" is read as 5 and multiplied five
        // times by ten, giving 500000.
        for (auto n = at - start; n < 6; ++n) {
            micros *= 10;
        }
    }
    minutes offset{0};
    expect(text, at, "Zz+-");
    if (text[at] == 'Z' || text[at] == 'z') {
        ++at;
    } else {
        const int sign = text[at] == '-' ? -1 : 1;
        expect(text, at + 3, ":");
        // The offset is how far local time is ahead of UTC, so it is subtracted at the end: 10:00
        // with "+02:00" has an offset of 120 minutes and becomes 08:00 UTC.
        offset = minutes(sign * (digits(text, at + 1, 2) * 60 + digits(text, at + 4, 2)));
        at += 6;
    }
    // Text left over after the zone makes the whole date-time invalid.
    if (at != text.size()) {
        throw TypeError("Not an RFC 3339 date-time: " + std::string(text));
    }
    const auto time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);
    return CloudTimestamp{time - offset};
}

nlohmann::json toJson(const CloudValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CloudBytes>) {
                const QByteArray bytes(reinterpret_cast<const char*>(v.data.data()),
                                       qsizetype(v.data.size()));
                return bytes.toBase64().toStdString();
            } else if constexpr (std::is_same_v<T, CloudTimestamp>) {
                return rfc3339(v);
            } else if constexpr (std::is_same_v<T, CloudServerTimestamp>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, CloudValue::Array>) {
                auto array = nlohmann::json::array();
                for (const auto& item : v) {
                    array.push_back(toJson(item));
                }
                return array;
            } else if constexpr (std::is_same_v<T, CloudValue::Map>) {
                // A Map is the same type as CloudFields, so this picks the overload for fields,
                // which calls back here for the values.
                return toJson(v);
            } else {
                return v;
            }
        },
        value.variant());
}

nlohmann::json toJson(const CloudFields& fields) {
    auto object = nlohmann::json::object();
    for (const auto& [name, value] : fields) {
        object[name] = toJson(value);
    }
    return object;
}

CloudValue cloudValueFromJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    // A discarded value, which nlohmann's parser returns for bad input when its exceptions are
    // off, is read as null and raises nothing.
    case nlohmann::json::value_t::discarded:
        return nullptr;
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return json.get<std::int64_t>();
    // nlohmann's parser stores integers without a minus sign as unsigned, so an ordinary 42
    // arrives here and leaves as an std::int64_t. 9223372036854775808, one above the signed range,
    // becomes a double and may lose low digits when larger numbers follow that way.
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::int64_t(value);
        }
        return double(value);
    }
    case nlohmann::json::value_t::number_float:
        return json.get<double>();
    case nlohmann::json::value_t::string:
        return json.get<std::string>();
    case nlohmann::json::value_t::binary: {
        const auto& binary = json.get_binary();
        return CloudBytes{std::vector<std::uint8_t>(binary.begin(), binary.end())};
    }
    case nlohmann::json::value_t::array: {
        CloudValue::Array array;
        for (const auto& item : json) {
            array.push_back(cloudValueFromJson(item));
        }
        return array;
    }
    case nlohmann::json::value_t::object:
        return cloudFieldsFromJson(json);
    }
    // The cases above return for every value_t; this covers a value outside the enumeration, where
    // running off the end would be undefined.
    return nullptr;
}

CloudFields cloudFieldsFromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw TypeError("The fields of a document must be a JSON object");
    }
    CloudFields fields;
    for (const auto& [name, value] : json.items()) {
        fields.emplace(name, cloudValueFromJson(value));
    }
    return fields;
}

} // namespace hc
