/*
 * Turns records and live measurements into JSON text and back, treating the data points apart from
 * the rest because they make up the bulk. Writing appends to one string, which may go to a sink in
 * pieces; for the stored form, a PointsPacker moves packable points into a second string and notes
 * the channel and the offset they belong at. storedFormText puts them back into the text, while
 * parseStoredForm puts them straight into the parsed document. DocumentReader builds a tree
 * without the channels' points, collects those in lists by channel index, and the model's fromJson
 * receives both. A point that cannot be converted is remembered during parsing and thrown only
 * when a model is built.
 */
#include "app/records/document_json.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "app/base/errors.h"
#include "app/drivers/json_number.h"
#include "app/records/large_pages.h"
#include "app/records/packed_points.h"

namespace hc {
namespace {

// ---- Writing -------------------------------------------------------------------------------------------

template <std::size_t N> char* put(char* out, const char (&text)[N]) {
    // N counts the literal's closing NUL, which is not copied; the return value is the place for
    // the next write.
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* putInteger(char* out, std::int64_t value) {
    // Twenty characters are enough for any value: the lowest, -9223372036854775808, takes exactly
    // that many, so to_chars cannot run out of room.
    return std::to_chars(out, out + 20, value).ptr;
}

char* putDigits(char* out, unsigned value, int width) {
    // Filled from the right, so short values get leading zeros: 7 with width 3 gives "007". Digits
    // beyond the width would be lost, so the value must fit.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// What DateTime::toIso8601String gives, without its formatting calls and string.
char* putDateTime(char* out, const DateTime& time) {
    const std::int64_t year = time.year();
    // Years 0 to 9999 take four digits; any other gets a sign and at least six, as in "+012345" or
    // "-000005". writtenDateTime reads back both forms, the signed one with exactly six digits.
    if (year >= 0 && year <= 9999) {
        out = putDigits(out, static_cast<unsigned>(year), 4);
    } else {
        *out++ = year < 0 ? '-' : '+';
        const std::uint64_t magnitude = static_cast<std::uint64_t>(year < 0 ? -year : year);
        char digits[20];
        char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        // Zeros go out before the digits until both together make six; a longer year is written in
        // full.
        for (auto length = end - digits; length < 6; ++length) {
            *out++ = '0';
        }
        std::memcpy(out, digits, static_cast<std::size_t>(end - digits));
        out += end - digits;
    }
    *out++ = '-';
    out = putDigits(out, static_cast<unsigned>(time.month()), 2);
    *out++ = '-';
    out = putDigits(out, static_cast<unsigned>(time.day()), 2);
    *out++ = 'T';
    out = putDigits(out, static_cast<unsigned>(time.hour()), 2);
    *out++ = ':';
    out = putDigits(out, static_cast<unsigned>(time.minute()), 2);
    *out++ = ':';
    out = putDigits(out, static_cast<unsigned>(time.second()), 2);
    *out++ = '.';
    out = putDigits(out, static_cast<unsigned>(time.millisecond()), 3);
    // Microseconds appear only when they are not zero, so the fraction has either three or six
    // digits, the two lengths writtenDateTime accepts.
    if (time.microsecond() != 0) {
        out = putDigits(out, static_cast<unsigned>(time.microsecond()), 3);
    }
    if (time.isUtc()) {
        *out++ = 'Z';
    }
    return out;
}

// Room for the longest text a point can have (20-digit index, the longest number, a ten-digit year with
// microseconds and "Z", the keys).
constexpr std::size_t kMaxPointText = 160;

// Takes the points of a channel out of the text and packs them, when they can be packed.
class PointsPacker {
public:
    // On true the points are in m_points and the caller writes none into the text; on false it
    // must write them itself. The offset is the length of the text right after the opening bracket
    // of "data", which is where storedFormText inserts the points again.
    bool take(const ChannelModel& channel, std::uint32_t position, std::size_t offset) {
        const auto& points = channel.points();
        if (points.empty() || !canPackPoints(points)) {
            return false;
        }
        appendPackedChannel(m_points, position, offset, points);
        return true;
    }
    std::string takePoints() { return std::move(m_points); }

private:
    std::string m_points;
};

// A text handed on in pieces of about this size, each as soon as it is full.
constexpr std::size_t kPieceSize = 256 * 1024;

// Called after each point, so a piece ends between points and may exceed kPieceSize by the last
// point and by whatever was written before it.
void flushIfFull(std::string& out, const TextSink* sink) {
    if (sink != nullptr && out.size() >= kPieceSize) {
        (*sink)(out);
        out.clear();
    }
}

void appendPoints(std::string& out, const std::vector<RecordDataPoint>& points,
                  const TextSink* sink = nullptr) {
    // A flag rather than a look at the text decides about the comma, because the text may be empty
    // after a flush in the middle of the list.
    bool first = true;
    for (const auto& point : points) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendDataPointJson(out, point);
        flushIfFull(out, sink);
    }
}

// A packer and a sink must not be combined: a flush empties the text, and the offsets given to the
// packer would no longer count from the start of the body. The callers here pass one or the other,
// or neither.
void appendChannels(std::string& out, const std::vector<ChannelModel>& channels, PointsPacker* packer,
                    const TextSink* sink = nullptr) {
    out += '[';
    // Counts every channel, packed or not, because the reader uses the same number as the index of
    // the channel in the list.
    std::uint32_t channelPosition = 0;
    for (const auto& channel : channels) {
        if (channelPosition != 0) {
            out += ',';
        }
        out += "{\"unit\":";
        out += Json(channel.unit).dump();
        out += ",\"data\":[";
        // The size is taken after "data":[ has been written, so the offset lies between the
        // brackets. If the packer takes the points, the text keeps an empty list there, and
        // parseStoredForm relies on finding it.
        if (packer == nullptr || !packer->take(channel, channelPosition, out.size())) {
            appendPoints(out, channel.points(), sink);
        }
        out += "],\"channelType\":";
        out += Json{{"channelNumber", channel.channelType.name}, {"type", position(channel.channelType.type)}}
                   .dump();
        // The key is left out altogether when a channel has no settings.
        if (channel.channelSettings) {
            out += ",\"channelSettings\":";
            out += channelSettingsToJson(*channel.channelSettings).dump();
        }
        out += '}';
        ++channelPosition;
    }
    out += ']';
}

// Room for the whole text, so a text of hundreds of megabytes is never copied to grow. Reserved pages
// that are never written stay virtual: reserving the upper bound costs no memory.
std::size_t textCapacity(const std::vector<ChannelModel>& channels, bool packed) {
    // The 64 KiB cover everything except points. Each point adds its longest text and a comma, 161
    // bytes, so a million points reserve 161,000,000 bytes on top. With a packer, points are
    // expected to leave the text and are not counted.
    std::size_t capacity = 64 * 1024;
    if (!packed) {
        for (const auto& channel : channels) {
            capacity += channel.points().size() * (kMaxPointText + 1);
        }
    }
    return capacity;
}

// Starts with a comma, so it can only follow an earlier member. The key goes out unescaped and
// must need no escaping; valueText must already be valid JSON.
void appendMember(std::string& out, const char* key, const std::string& valueText) {
    out += ",\"";
    out += key;
    out += "\":";
    out += valueText;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, putInteger(buffer, value));
}

// With a sink, the text goes to it piece by piece and what is returned is empty.
std::string recordText(const RecordModel& model, PointsPacker* packer, const TextSink* sink = nullptr) {
    std::string out;
    if (sink != nullptr) {
        // The extra 64 KiB take what a piece gains beyond kPieceSize before the next flush, so the
        // string seldom has to grow.
        out.reserve(kPieceSize + 64 * 1024);
    } else {
        reserveText(out, textCapacity(model.channels, packer != nullptr));
    }
    // "uuid" is written by hand because the first member has no comma before it; appendMember
    // supplies one for those that follow.
    out += "{\"uuid\":";
    out += Json(model.uuid).dump();
    appendMember(out, "type", Json(model.type).dump());
    appendMember(out, "record", model.record->toMap().dump());
    out += ",\"channel\":";
    appendChannels(out, model.channels, packer, sink);
    appendMember(out, "deviceModel", Json(model.deviceModel).dump());
    appendMember(out, "deviceSerialNumber", Json(model.deviceSerialNumber).dump());
    out += '}';
    // The rest goes out even when it is smaller than a piece. It holds at least the closing brace,
    // so the sink is called at least once.
    if (sink != nullptr) {
        (*sink)(out);
        out.clear();
    }
    return out;
}

std::string liveMeasurementText(const LiveMeasurementModel& model, PointsPacker* packer) {
    std::string out;
    reserveText(out, textCapacity(model.channels, packer != nullptr));
    out += "{\"uuid\":";
    out += Json(model.uuid).dump();
    appendMember(out, "type", Json(model.type).dump());
    out += ",\"dataPointNumber\":";
    appendInteger(out, model.dataPointNumber);
    out += ",\"channel\":";
    appendChannels(out, model.channels, packer);
    appendMember(out, "readingInterval", model.readingInterval.toJson().dump());
    appendMember(out, "title", Json(model.title).dump());
    // A measurement without a customer is written with a default CustomerEntry, so the key is
    // present either way.
    appendMember(out, "customer", model.customer.value_or(CustomerEntry{}).toJson().dump());
    appendMember(out, "selectedDevice", deviceModelToJson(model.selectedDevice).dump());
    out += ",\"exportingMeasurement\":";
    appendInteger(out, position(model.exportingMeasurement));
    out += '}';
    return out;
}

// The writer must finish before takePoints moves the packed points out, since it fills the packer
// while it writes the body.
template <class Model> StoredForm storedFormOf(const Model& model, auto write) {
    PointsPacker packer;
    StoredForm form;
    form.body = write(model, &packer);
    form.points = packer.takePoints();
    // Asks for the unused part of the generous reservation back, as the form may be kept longer
    // than the writing lasts.
    form.body.shrink_to_fit();
    return form;
}

// ---- Reading -------------------------------------------------------------------------------------------

constexpr int kMaxDepth = 1000;
// The shortest point in the writer's form, with its comma.
constexpr std::size_t kMinPointText =
    sizeof(
        R"({"index":0,"value":0.0,"dateTime":"0000-01-01T00:00:00.000","highAccuracyTime":true,"error":0},)") -
    1;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// By the Gregorian rule 2000 is a leap year and 1900 is not; the remainders also work for negative
// years.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; writtenDateTime checks that before it calls.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads a JSON text with the JSON library's grammar (UTF-8 checked, a leading byte-order mark skipped)
// into a tree, except the data points of the channels, which are read into point lists directly. A
// point in the form the writer gives is read without building anything else; any other point is read
// as a tree and then by the same rules.
class DocumentReader {
public:
    DocumentReader(std::string_view text, ParsedDocument& out)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_out(out) {}

    // Reads the whole text: one value with optional white space around it, and anything after that
    // is an error. Only an object at the top gets the root role; another value is read as a plain
    // tree without points.
    void read() {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) {
            m_p += 3;
        }
        skipSpace();
        m_out.tree = peek() == '{' ? readObject(0, Role::root) : readValue(0);
        skipSpace();
        if (m_p != m_end) {
            fail();
        }
        // Chosen at the end because a repeated key may have dropped failures in the meantime. The
        // lowest channel index wins, and the tree stays usable for a caller that does not build a
        // model.
        for (const auto& failure : m_pointFailures) {
            if (failure) {
                m_out.pointFailure = failure;
                break;
            }
        }
    }

private:
    // Tells readObject which key is special: "channel" in the root, "data" in a channel. Objects
    // nested elsewhere are plain, so the same keys there have no effect on the point lists.
    enum class Role { plain, root, channel };

    // The position counts from 1 and from the start of the text, a skipped byte-order mark
    // included. Callers move the cursor to the offending byte first where it matters.
    [[noreturn]] void fail() const {
        throw JsonFormatError("Invalid JSON at byte " + std::to_string(m_p - m_begin + 1));
    }

    // NUL stands for the end of the text. No token starts with it, so callers that compare with a
    // wanted character reject the end without a check of their own.
    char peek() const { return m_p < m_end ? *m_p : '\0'; }

    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    void expect(char c) {
        if (peek() != c) {
            fail();
        }
        ++m_p;
    }

    // Only the word itself is compared; in "truex" the x is left for the caller, which finds no
    // comma or bracket and fails.
    void literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() ||
            std::memcmp(m_p, word.data(), word.size()) != 0) {
            fail();
        }
        m_p += word.size();
    }

    Json readValue(int depth) {
        // Bounds the recursion, so deeply nested text ends in a JsonFormatError rather than an
        // exhausted stack. readObject and readElements repeat the check because the channel and
        // point paths enter them directly.
        if (depth > kMaxDepth) {
            fail();
        }
        switch (peek()) {
        case '{':
            return readObject(depth, Role::plain);
        case '[':
            return readArray(depth);
        case '"':
            return Json(readString());
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        case 'n':
            literal("null");
            return nullptr;
        // Any other character lands here as well, and the number scanner's null result turns it
        // into a format error.
        default:
            return readNumber();
        }
    }

    Json readNumber() {
        JsonNumber number;
        const char* end = scanJsonNumber(m_p, m_end, number);
        if (end == nullptr) {
            fail();
        }
        m_p = end;
        // The tree keeps the kind of number that was scanned, so integers do not pass through a
        // double and lose digits.
        switch (number.kind) {
        case JsonNumber::Kind::unsignedInteger:
            return Json(static_cast<Json::number_unsigned_t>(number.unsignedValue));
        case JsonNumber::Kind::integer:
            return Json(static_cast<Json::number_integer_t>(number.integer));
        case JsonNumber::Kind::floating:
            break;
        }
        return Json(number.floating);
    }

    // An object; in the root the "channel" list and in a channel of it the "data" list are read by their
    // own rules. A repeated key keeps its first place and takes the last value, as in the JSON library:
    // the points read for a list that a later value replaces are dropped, and so is their failure.
    Json readObject(int depth, Role role, std::size_t channelIndex = 0) {
        if (depth > kMaxDepth) {
            fail();
        }
        // Steps over the opening brace, which the caller has already seen.
        ++m_p;
        Json object = Json::object();
        skipSpace();
        if (peek() == '}') {
            ++m_p;
            return object;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') {
                fail();
            }
            std::string key = readString();
            skipSpace();
            expect(':');
            skipSpace();
            // The member is created before its value is read, which gives a repeated key its first
            // place. The reference holds meanwhile, because nested values are built in objects of
            // their own.
            Json& member = object[key];
            // Dropping comes before the look at the new value, so a second "data" that is null or
            // a number also removes the points of the first.
            if (role == Role::root && key == "channel") {
                dropPoints();
            } else if (role == Role::channel && key == "data") {
                dropPoints(channelIndex);
            }
            if (role == Role::root && key == "channel" && peek() == '[') {
                member = readChannelList(depth + 1);
            } else if (role == Role::channel && key == "data" && peek() == '[') {
                member = readDataList(depth + 1, channelIndex);
            } else {
                member = readValue(depth + 1);
            }
            skipSpace();
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is
            // refused.
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect('}');
            return object;
        }
    }

    // A list whose elements go through `element`, which reads one at the cursor.
    template <class Element> void readElements(int depth, Element element) {
        if (depth > kMaxDepth) {
            fail();
        }
        // The caller has seen the opening bracket. An empty list ends here, so `element` runs only
        // when a value must follow, and a trailing comma makes it fail on the closing bracket.
        ++m_p;
        skipSpace();
        if (peek() == ']') {
            ++m_p;
            return;
        }
        for (;;) {
            skipSpace();
            element();
            skipSpace();
            if (peek() == ',') {
                ++m_p;
                continue;
            }
            expect(']');
            return;
        }
    }

    Json readArray(int depth) {
        Json list = Json::array();
        readElements(depth, [&] { list.push_back(readValue(depth + 1)); });
        return list;
    }

    // The points read so far: all, or those of one channel.
    void dropPoints() {
        // Both lists are cleared together; an index valid in one must be valid in the other.
        m_out.points.clear();
        m_pointFailures.clear();
    }
    void dropPoints(std::size_t channelIndex) {
        // An index beyond the list means no "data" list has been read for this channel yet.
        // Resetting leaves the channel without a list, which differs from having an empty one.
        if (channelIndex < m_out.points.size()) {
            m_out.points[channelIndex].reset();
            m_pointFailures[channelIndex] = nullptr;
        }
    }

    Json readChannelList(int depth) {
        Json list = Json::array();
        readElements(depth, [&] {
            if (peek() == '{') {
                // The size before the push is the index this element will get. Elements that are
                // not objects count too, so point lists and tree entries share the same numbering.
                const std::size_t index = list.size();
                list.push_back(readObject(depth + 1, Role::channel, index));
            } else {
                list.push_back(readValue(depth + 1));
            }
        });
        return list;
    }

    // The points go to the channel's list; what is left in the tree's "data" are its other elements,
    // which reading the channel then refuses.
    Json readDataList(int depth, std::size_t channelIndex) {
        // Grows both lists up to this channel; earlier channels without a "data" list get an entry
        // with no value.
        if (m_out.points.size() <= channelIndex) {
            m_out.points.resize(channelIndex + 1);
            m_pointFailures.resize(channelIndex + 1);
        }
        // The reference stays valid while the list is read, since everything inside is read with
        // the plain role and cannot resize m_out.points.
        auto& points = m_out.points[channelIndex].emplace();
        // Room for as many points as the rest of the text can hold in the writer's form.
        reservePoints(points, static_cast<std::size_t>(m_end - m_p) / kMinPointText);
        Json rest = Json::array();
        readElements(depth, [&] {
            if (peek() == '{') {
                readPoint(points, m_pointFailures[channelIndex], depth + 1);
            } else {
                rest.push_back(readValue(depth + 1));
            }
        });
        return rest;
    }

    void readPoint(std::vector<RecordDataPoint>& points, std::exception_ptr& failure, int depth) {
        RecordDataPoint point;
        // Tries the quick way first. It leaves the cursor on the opening brace when it gives up,
        // so the tree reading below starts at the same place.
        if (readWrittenPoint(point)) {
            points.push_back(point);
            return;
        }
        // Outside the try on purpose: broken JSON ends the whole reading at once, while a
        // well-formed point with unsuitable content is only noted and reading goes on.
        Json object = readObject(depth, Role::plain);
        try {
            points.push_back(dataPointFromJson(object));
        } catch (...) {
            // Keeps the first failure of the channel. The failed point is not added, so the list
            // alone does not show that something was wrong.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }

    // ---- A point in the writer's form ----

    // The size is a constant, so the comparison is a few instructions in place.
    template <std::size_t N> bool word(const char*& q, const char (&text)[N]) const {
        // The cursor moves only on a full match, which lets callers try one word after another,
        // such as "true" and then "false".
        if (static_cast<std::size_t>(m_end - q) < N - 1 || std::memcmp(q, text, N - 1) != 0) {
            return false;
        }
        q += N - 1;
        return true;
    }

    // Does not check for the end of the text; the caller must know that `count` bytes are there.
    // `value` is set only when all of them are digits.
    static bool digits(const char* q, int count, int& value) {
        int result = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigit(q[i])) {
                return false;
            }
            result = result * 10 + (q[i] - '0');
        }
        value = result;
        return true;
    }

    // A JSON integer of up to 18 digits that is not the start of a longer number.
    bool smallInteger(const char*& q, std::int64_t& value) const {
        const char* p = q;
        const bool negative = p < m_end && *p == '-';
        if (negative) {
            ++p;
        }
        const char* start = p;
        std::int64_t result = 0;
        // A leading zero must stand alone: in "01" the digit that follows is refused below, as
        // JSON demands.
        if (p < m_end && *p == '0') {
            ++p;
        } else {
            // Eighteen digits always fit into 64 bits, so no overflow check is needed. A
            // nineteenth stops the loop and is refused below, leaving the number to the slower
            // reading.
            while (p < m_end && isDigit(*p) && p - start < 18) {
                result = result * 10 + (*p++ - '0');
            }
        }
        // Refuses a lone minus sign and any number that goes on, such as 1.5 or 1e3, whose first
        // digits must not pass for the whole value.
        if (p == start || (p < m_end && (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E'))) {
            return false;
        }
        value = negative ? -result : result;
        q = p;
        return true;
    }

    // "YYYY-MM-DDTHH:MM:SS.mmm", optionally three more digits and "Z", up to the closing quote; a year
    // may instead be a sign and six digits. Any other text is left to DateTime::parse.
    bool writtenDateTime(const char*& q, DateTime& time) const {
        const char* p = q;
        int year = 0;
        // Room for the longest form and the closing quote.
        if (m_end - p < 32) {
            // The longest form has 7 characters of year, 19 up to the milliseconds, 3 of
            // microseconds and a "Z", which with the quote makes 31. The fixed offsets below
            // therefore stay inside the text.
            return false;
        }
        if (*p == '+' || *p == '-') {
            if (!digits(p + 1, 6, year)) {
                return false;
            }
            // The sign is still under p here, as p moves past the year only afterwards.
            year = *p == '-' ? -year : year;
            p += 7;
        } else {
            if (!digits(p, 4, year)) {
                return false;
            }
            p += 4;
        }
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int milli = 0;
        int micro = 0;
        // Offsets count from the dash after the year: month at 1, day at 4, hour at 7, minute at
        // 10, second at 13, milliseconds at 16 to 18. That is why p then advances by 19.
        if (p[0] != '-' || !digits(p + 1, 2, month) || p[3] != '-' || !digits(p + 4, 2, day) || p[6] != 'T' ||
            !digits(p + 7, 2, hour) || p[9] != ':' || !digits(p + 10, 2, minute) || p[12] != ':' ||
            !digits(p + 13, 2, second) || p[15] != '.' || !digits(p + 16, 3, milli)) {
            return false;
        }
        p += 19;
        // A digit here means microseconds, and then there must be three; fractions of four or five
        // digits are left to the slower reading.
        if (isDigit(*p)) {
            if (!digits(p, 3, micro)) {
                return false;
            }
            p += 3;
        }
        const bool utc = *p == 'Z';
        if (utc) {
            ++p;
        }
        // The month is checked before daysInMonth uses it, so the order of the conditions matters.
        if (*p != '"' || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
            minute > 59 || second > 59) {
            return false;
        }
        // The fraction is passed in microseconds: .123456 gives 123 * 1000 + 456 = 123456.
        time = DateTime(year, month, day, hour, minute, second, milli * 1000 + micro, utc);
        q = p + 1;
        return true;
    }

    // The form appendDataPointJson writes; false (the cursor unmoved) for anything else.
    bool readWrittenPoint(RecordDataPoint& point) {
        // Works on a copy of the cursor and stores it back only after the closing brace has
        // matched. On false the point may be half filled, and readPoint discards it.
        const char* q = m_p;
        if (!word(q, "{\"index\":") || !smallInteger(q, point.index) || !word(q, ",\"value\":")) {
            return false;
        }
        if (word(q, "null")) {
            point.value = std::numeric_limits<double>::quiet_NaN();
        } else {
            JsonNumber number;
            const char* end = scanJsonNumber(q, m_end, number);
            if (end == nullptr) {
                return false;
            }
            q = end;
            // All kinds end as a double, so a value written as 5 and one written as 5.0 give the
            // same point.
            switch (number.kind) {
            case JsonNumber::Kind::unsignedInteger:
                // As a tree would: an integer beyond the signed range is read as a double.
                point.value = static_cast<double>(number.unsignedValue);
                break;
            case JsonNumber::Kind::integer:
                point.value = static_cast<double>(number.integer);
                break;
            case JsonNumber::Kind::floating:
                point.value = number.floating;
                break;
            }
        }
        if (!word(q, ",\"dateTime\":\"") || !writtenDateTime(q, point.dateTime) ||
            !word(q, ",\"highAccuracyTime\":")) {
            return false;
        }
        if (word(q, "true")) {
            point.highAccuracyTime = true;
        } else if (word(q, "false")) {
            point.highAccuracyTime = false;
        } else {
            return false;
        }
        std::int64_t code = 0;
        if (!word(q, ",\"error\":") || !smallInteger(q, code) || !word(q, "}")) {
            return false;
        }
        // A code without a matching error is not decided here; the point is read again as a tree
        // and dataPointFromJson judges it.
        auto error = sampleErrorOfStoredCode(code);
        if (!error) {
            return false;
        }
        point.error = *error;
        m_p = q;
        return true;
    }

    // ---- Strings ----

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    unsigned readHex4() {
        if (m_end - m_p < 4) {
            fail();
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0) {
                fail();
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        m_p += 4;
        return value;
    }

    // Encodes a code point in one to four bytes: 0xE9 becomes C3 A9. Surrogates must not arrive
    // here; readEscape refuses or combines them first.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    void readEscape(std::string& out) {
        ++m_p; // the backslash
        const char c = peek();
        // At the end of the text this steps one past it, since peek gave NUL; the default branch
        // steps back before it reports the error.
        ++m_p;
        switch (c) {
        case '"':
            out += '"';
            return;
        case '\\':
            out += '\\';
            return;
        case '/':
            out += '/';
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            --m_p;
            fail();
        }
        unsigned code = readHex4();
        // A low half without a high half before it stands for no character.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            fail();
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!(m_end - m_p >= 2 && m_p[0] == '\\' && m_p[1] == 'u')) {
                fail();
            }
            m_p += 2;
            const unsigned low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                fail();
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    // Checks one UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF): the
    // lead byte gives the length and the range of the second byte; later bytes are 80 to BF.
    void skipUtf8() {
        struct Rule {
            unsigned char leadLow, leadHigh, secondLow, secondHigh;
            int length;
        };
        static constexpr Rule kRules[] = {
            {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
            {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
            {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
        };
        const auto lead = static_cast<unsigned char>(*m_p);
        // A lead byte outside every row, such as a stray 80 to C1 or F5 and above, leaves the loop
        // and fails at that byte.
        for (const Rule& rule : kRules) {
            if (lead < rule.leadLow || lead > rule.leadHigh) {
                continue;
            }
            for (int offset = 1; offset < rule.length; ++offset) {
                // A sequence cut off by the end of the text is reported at the end.
                if (m_end - m_p <= offset) {
                    m_p = m_end;
                    fail();
                }
                const auto c = static_cast<unsigned char>(m_p[offset]);
                // Only the second byte has a range that depends on the lead: E0 80 is refused as
                // overlong and ED A0 as a surrogate. The cursor moves to the wrong byte so that
                // the error names it.
                if (c < (offset == 1 ? rule.secondLow : 0x80) || c > (offset == 1 ? rule.secondHigh : 0xBF)) {
                    m_p += offset;
                    fail();
                }
            }
            m_p += rule.length;
            return;
        }
        fail();
    }

    std::string readString() {
        ++m_p; // the opening quote
        std::string out;
        // Start of the bytes not yet copied. Ordinary characters only move the cursor, and a whole
        // stretch is appended at an escape or at the closing quote.
        const char* run = m_p;
        for (;;) {
            if (m_p == m_end) {
                fail();
            }
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out.append(run, m_p);
                ++m_p;
                return out;
            }
            if (c == '\\') {
                // The stretch before the backslash must be copied before the escape adds its
                // character, and the next one starts behind the escape.
                out.append(run, m_p);
                readEscape(out);
                run = m_p;
            } else if (c < 0x20) {
                fail();
            } else if (c < 0x80) {
                ++m_p;
            } else {
                skipUtf8();
            }
        }
    }

    // Kept for the byte position in error messages only; m_p is the cursor that moves.
    const char* m_begin;
    const char* m_p;
    const char* m_end;
    // Belongs to the caller, which must keep it alive while the reader works.
    ParsedDocument& m_out;
    // The first failure among the points of each channel in m_out.points.
    std::vector<std::exception_ptr> m_pointFailures;
};

} // namespace

// Builds the point in a stack buffer and appends it in one go. Key order and spelling must match
// readWrittenPoint; if they drift apart, points are still readable but each takes the slow way
// through a tree.
void appendDataPointJson(std::string& out, const RecordDataPoint& point) {
    char buffer[kMaxPointText];
    char* p = put(buffer, "{\"index\":");
    p = putInteger(p, point.index);
    p = put(p, ",\"value\":");
    p = writeJsonNumber(p, point.value);
    p = put(p, ",\"dateTime\":\"");
    p = putDateTime(p, point.dateTime);
    p = put(p, "\",\"highAccuracyTime\":");
    p = point.highAccuracyTime ? put(p, "true") : put(p, "false");
    p = put(p, ",\"error\":");
    // Written as a number that sampleErrorOfStoredCode maps back when the point is read.
    p = putInteger(p, sampleErrorCode(point.error));
    *p++ = '}';
    out.append(buffer, p);
}

std::string documentJsonText(const RecordModel& model) {
    return recordText(model, nullptr);
}

void writeDocumentJsonText(const RecordModel& model, const TextSink& sink) {
    // The returned string is empty because the sink has received everything.
    recordText(model, nullptr, &sink);
}

std::string documentJsonText(const LiveMeasurementModel& model) {
    return liveMeasurementText(model, nullptr);
}

StoredForm storedForm(const RecordModel& model) {
    // The lambda hides the third parameter of recordText: a default argument does not carry over
    // to a call through a function pointer. liveMeasurementText has just the two and is passed
    // directly.
    return storedFormOf(model,
                        [](const RecordModel& m, PointsPacker* packer) { return recordText(m, packer); });
}

StoredForm storedForm(const LiveMeasurementModel& model) {
    return storedFormOf(model, liveMeasurementText);
}

// Rebuilds the full text by copying the body up to each channel's offset, writing that channel's
// points there, and going on from the same offset. Without packed channels the result is the body
// itself.
std::string storedFormText(std::string_view body, std::string_view points) {
    const auto channels = packedChannels(points);
    std::string text;
    std::size_t copied = 0;
    for (const auto& channel : channels) {
        // Offsets must not decrease and must lie in the body. Otherwise the length of the next
        // substr would wrap around or its start would be out of range.
        if (channel.offset < copied || channel.offset > body.size()) {
            throw PackedPointsError("a channel's place is outside the text");
        }
        text.append(body.substr(copied, channel.offset - copied));
        appendPoints(text, unpackPoints(channel));
        copied = channel.offset;
    }
    text.append(body.substr(copied));
    return text;
}

ParsedDocument parseDocumentText(std::string_view text) {
    ParsedDocument parsed;
    DocumentReader(text, parsed).read();
    return parsed;
}

// Skips the detour through text: the body is parsed with its empty lists, and the unpacked points
// are then set at their channel's index.
ParsedDocument parseStoredForm(std::string_view body, std::string_view points) {
    ParsedDocument parsed = parseDocumentText(body);
    for (const auto& channel : packedChannels(points)) {
        // The channel must exist in the text with a "data" list that is empty. This also refuses a
        // second entry for a channel that already has points, so none are overwritten.
        if (channel.position >= parsed.points.size() || !parsed.points[channel.position] ||
            !parsed.points[channel.position]->empty()) {
            throw PackedPointsError("a channel does not fit the text");
        }
        parsed.points[channel.position] = unpackPoints(channel);
    }
    return parsed;
}

RecordModel recordModelFrom(ParsedDocument parsed) {
    // The failure put aside while parsing surfaces here, before a model is built from lists that
    // lack the failed points.
    if (parsed.pointFailure) {
        std::rethrow_exception(parsed.pointFailure);
    }
    // The points travel beside the tree, whose "data" lists hold only elements that were not
    // objects.
    return RecordModel::fromJson(parsed.tree, &parsed.points);
}

LiveMeasurementModel liveMeasurementFrom(ParsedDocument parsed) {
    if (parsed.pointFailure) {
        std::rethrow_exception(parsed.pointFailure);
    }
    return LiveMeasurementModel::fromJson(parsed.tree, &parsed.points);
}

// Broken JSON throws from the parsing step, an unsuitable point from recordModelFrom; a caller of
// this function sees both as exceptions from one call.
RecordModel recordModelFromJsonText(std::string_view text) {
    return recordModelFrom(parseDocumentText(text));
}

LiveMeasurementModel liveMeasurementFromJsonText(std::string_view text) {
    return liveMeasurementFrom(parseDocumentText(text));
}

} // namespace hc
