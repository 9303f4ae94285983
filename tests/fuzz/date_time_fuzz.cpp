// Date-time texts: a text either fails as an argument error or reads as a value whose stored text
// reads back to the same value and writes out the same text; a UTC value survives the epoch round
// trip; moving a value by any amount fails as an argument error or can be undone.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/base/errors.h"
#include "app/drivers/date_time.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

template <class F> std::optional<DateTime> valueOrArgumentFailure(F&& call, std::string_view what) {
    try {
        return call();
    } catch (const ArgumentError&) {
        return std::nullopt;
    } catch (const std::exception& e) {
        fuzz::require(false, std::string(what) + " fails only as an argument error",
                      fuzz::describeFailure(e));
    }
    return std::nullopt;
}

void roundTrips(const DateTime& value) {
    const std::string stored = value.toIso8601String();
    const auto back =
        valueOrArgumentFailure([&] { return DateTime::parse(stored); }, "reading a stored text");
    fuzz::require(back == value && back->toIso8601String() == stored,
                  "a stored text reads back to the same value", stored);
    const auto spaced =
        valueOrArgumentFailure([&] { return DateTime::parse(value.toString()); }, "reading a display text");
    fuzz::require(spaced == value, "the display text reads back to the same value", value.toString());
    if (value.isUtc()) {
        const auto viaEpoch = valueOrArgumentFailure(
            [&] { return DateTime::fromMicrosecondsSinceEpoch(value.microsecondsSinceEpoch(), true); },
            "the epoch round trip");
        fuzz::require(viaEpoch == value, "a UTC value survives the epoch round trip", stored);
    }
    // Near the ends of the range the other zone may fall outside it; that is an argument failure.
    valueOrArgumentFailure([&] { return value.toLocal(); }, "toLocal");
    valueOrArgumentFailure([&] { return value.toUtc(); }, "toUtc");
}

void moves(const DateTime& value, std::int64_t amount) {
    const auto moved =
        valueOrArgumentFailure([&] { return value.addMicroseconds(amount); }, "addMicroseconds");
    if (!moved || amount == INT64_MIN) {
        return;
    }
    roundTrips(*moved);
    const auto back = valueOrArgumentFailure([&] { return moved->addMicroseconds(-amount); }, "moving back");
    fuzz::require(back == value, "a move is undone by the opposite move", value.toIso8601String());
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    // A zone with daylight saving, so local conversions meet missing and repeated hours.
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    return 0;
}

// Input: the text; after a "|" the amount of microseconds to move the value by, in decimal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto bar = input.find('|');
    const std::string text = input.substr(0, bar);
    const auto value = valueOrArgumentFailure([&] { return DateTime::parse(text); }, "parse");
    fuzz::require(value == DateTime::tryParse(text), "tryParse gives what parse gives", text);
    if (!value) {
        return 0;
    }
    roundTrips(*value);
    if (bar != std::string::npos) {
        char* end = nullptr;
        const std::string amountText = input.substr(bar + 1);
        const long long amount = std::strtoll(amountText.c_str(), &end, 10);
        moves(*value, amount);
    }
    return 0;
}
