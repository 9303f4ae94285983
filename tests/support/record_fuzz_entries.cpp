#include "tests/support/record_fuzz_entries.h"

#include <span>

#include "app/base/errors.h"
#include "app/drivers/record_decoding.h"

namespace hc::test {
namespace {

// The first byte chooses the decoder's parameters, the rest is the payload.
template <class Decode> int run(const std::uint8_t* data, std::size_t size, Decode decode) {
    if (size == 0) {
        return 0;
    }
    try {
        decode(data[0], std::span<const std::uint8_t>(data + 1, size - 1));
    } catch (const Failure&) {
        // A malformed payload fails with the application's own failure: that is the expected outcome.
    }
    return 0;
}

int commonList(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t, auto payload) { decodeCommonRecordList(payload); });
}

int forceGaugeList(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t selector, auto payload) {
        decodeForceGaugeRecordList(payload, selector & 1, "kg");
    });
}

int loggerList(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t selector, auto payload) {
        decodeLoggerRecordList(payload, selector & 1 ? "Norvell-Moro 6" : "Norvell-Moro 8");
    });
}

int moistureEntries(const std::uint8_t* data, std::size_t size) {
    return run(data, size,
               [](std::uint8_t selector, auto payload) { parseMoistureRecord(selector % 4, payload); });
}

int commonData(const std::uint8_t* data, std::size_t size) {
    return run(data, size,
               [](std::uint8_t selector, auto payload) { decodeCommonRecordData(payload, selector % 13); });
}

int fixedData(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t selector, auto payload) {
        const FixedGroupRule rule{(selector & 0x80) != 0, {}};
        decodeFixedRecordData(payload, selector % 9, rule);
    });
}

int radiationUnits(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t, auto payload) { decodeRadiationUnitTexts(payload); });
}

} // namespace

const std::vector<RecordFuzzTarget>& recordFuzzTargets() {
    static const std::vector<RecordFuzzTarget> targets = {
        {"common_list", commonList},         {"force_gauge_list", forceGaugeList},
        {"logger_list", loggerList},         {"moisture_entries", moistureEntries},
        {"common_data", commonData},         {"fixed_data", fixedData},
        {"radiation_units", radiationUnits},
    };
    return targets;
}

} // namespace hc::test
