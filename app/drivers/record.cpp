/*
 * Turns record headers and data points into ordered JSON maps and log text, and copies and
 * compares headers through their base class. The base builds the shared part of each form, and
 * MoistureRecord adds its four readings to it. Comparison first checks that both objects have the
 * same class and only then calls the virtual field comparison. Numbers in the log text go through
 * numberText, while JSON numbers go through jsonNumber.
 */
#include "app/drivers/record.h"

#include <charconv>
#include <cmath>
#include <typeinfo>

#include "app/base/text_forms.h"
#include "app/drivers/json_number.h"

namespace hc {
nlohmann::ordered_json dataPointToJson(const RecordDataPoint& point) {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["index"] = point.index;
    map["value"] = jsonNumber(point.value);
    map["dateTime"] = point.dateTime.toIso8601String();
    map["highAccuracyTime"] = point.highAccuracyTime;
    map["error"] = sampleErrorCode(point.error);
    return map;
}

// ordered_json keeps the keys as inserted, so the order of these lines is the stored order. An
// unset sample rate is still written, as null, so the key is present in every header map.
nlohmann::ordered_json Record::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["startOfRecord"] = start.toIso8601String();
    map["endOfRecord"] = end.toIso8601String();
    map["numberOfPoints"] = numberOfPoints;
    map["recordIndex"] = recordIndex;
    map["units"] = units;
    map["channelInfo"] = channelInfo;
    map["sampleRateHz"] = sampleRate ? nlohmann::ordered_json(*sampleRate) : nlohmann::ordered_json(nullptr);
    map["numberOfChannels"] = numberOfChannels;
    return map;
}

// Leaves the brace open: each textForm closes it, after adding fields of its own if it has any.
std::string Record::commonText() const {
    return "Record{start: " + start.toString() + ", end: " + end.toString() +
           " numberOfPoints: " + std::to_string(numberOfPoints) +
           ", recordIndex: " + std::to_string(recordIndex) +
           ", unit: " + bracketedList(units, [](const std::string& unit) { return unit; }) +
           ", channelInfo: " + bracketedList(channelInfo, [](const std::string& info) { return info; }) +
           ", sampleRate: " + (sampleRate ? std::to_string(*sampleRate) : std::string("null")) +
           ", numberOfChannels: " + std::to_string(numberOfChannels);
}

std::string Record::textForm() const {
    return commonText() + "}";
}

// Virtual, so that copying through a base pointer keeps the moisture readings. The copy shares
// nothing with the source, and renumbering one leaves the other as it was.
std::shared_ptr<Record> Record::clone() const {
    return std::make_shared<Record>(*this);
}

// The class test must come first: MoistureRecord::sameFields casts `other` without checking it.
bool Record::operator==(const Record& other) const {
    return typeid(*this) == typeid(other) && sameFields(other);
}

bool Record::sameFields(const Record& other) const {
    return start == other.start && end == other.end && numberOfPoints == other.numberOfPoints &&
           recordIndex == other.recordIndex && units == other.units && channelInfo == other.channelInfo &&
           sampleRate == other.sampleRate && numberOfChannels == other.numberOfChannels;
}

nlohmann::ordered_json MoistureRecord::toMap() const {
    auto map = Record::toMap();
    map["temperature"] = jsonNumber(temperature);
    map["relativeHumidity"] = jsonNumber(relativeHumidity);
    map["moistureContent"] = jsonNumber(moistureContent);
    map["waterContent"] = jsonNumber(waterContent);
    return map;
}

std::string MoistureRecord::textForm() const {
    return "ElvaXXX " + commonText() + ", temperature: " + numberText(temperature) +
           ", relativeHumidity: " + numberText(relativeHumidity) +
           ", moistureContent: " + numberText(moistureContent) +
           ", waterContent: " + numberText(waterContent) + "}";
}

std::shared_ptr<Record> MoistureRecord::clone() const {
    return std::make_shared<MoistureRecord>(*this);
}

// The cast holds only because operator== has compared the classes. A NaN reading equals nothing,
// so a record with one differs even from its own clone.
bool MoistureRecord::sameFields(const Record& other) const {
    const auto& moisture = static_cast<const MoistureRecord&>(other);
    return Record::sameFields(other) && temperature == moisture.temperature &&
           relativeHumidity == moisture.relativeHumidity && moistureContent == moisture.moistureContent &&
           waterContent == moisture.waterContent;
}

std::string numberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the exponent form: 0.0 prints as "0.0", 1e-7 as "1e-7" and 1e21 as
    // "1e+21".
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        std::string text(buffer, result.ptr);
        // "1.5e-07" -> "1.5e-7"
        const auto e = text.find('e');
        // Skips the "e" and its sign. The loop below drops leading zeros but leaves at least one
        // digit.
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0') {
            text.erase(digits, 1);
        }
        return text;
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // The shortest fixed form of a whole number has no point: 5 comes out as "5" and becomes
    // "5.0".
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace hc
