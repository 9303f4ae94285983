/*
 * Feeds fuzz input to the record decoders. Each entry point hands its bytes to run, which takes
 * the first byte as a selector and passes the rest to a lambda that turns the selector into
 * decoder arguments. The table at the end pairs the entries with their names, and callers reach
 * them only through it. The entries themselves keep no state between inputs.
 */
#include "tests/support/record_fuzz_entries.h"

#include <span>

#include "app/base/errors.h"
#include "app/drivers/record_decoding.h"

namespace hc::test {
namespace {

// The first byte chooses the decoder's parameters, the rest is the payload.
template <class Decode> int run(const std::uint8_t* data, std::size_t size, Decode decode) {
    // Without a selector byte there is nothing to decode, and size - 1 below would wrap around to
    // a huge length.
    if (size == 0) {
        return 0;
    }
    try {
        // An input of one byte gives an empty payload, so the decoders meet that case too.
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
    // The remainder keeps the first argument within 0 to 3: selector 7 gives 3.
    return run(data, size,
               [](std::uint8_t selector, auto payload) { parseMoistureRecord(selector % 4, payload); });
}

int commonData(const std::uint8_t* data, std::size_t size) {
    return run(data, size,
               [](std::uint8_t selector, auto payload) { decodeCommonRecordData(payload, selector % 13); });
}

int fixedData(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t selector, auto payload) {
        // The top bit and the remainder come from the same byte: 0x80 gives true with 128 % 9 = 2,
        // while 0x02 gives false with the same 2.
        const FixedGroupRule rule{(selector & 0x80) != 0, {}};
        decodeFixedRecordData(payload, selector % 9, rule);
    });
}

int radiationUnits(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t, auto payload) { decodeRadiationUnitTexts(payload); });
}

// Selector bit 0: generation; bits 1-4: the claimed point count; bit 5: a record without a rate.
int forceGaugeData(const std::uint8_t* data, std::size_t size) {
    // Selector 0x27, for example, has bit 0 set, claims 3 points and leaves sampleRate unset.
    return run(data, size, [](std::uint8_t selector, auto payload) {
        Record record;
        record.numberOfPoints = (selector >> 1) & 0x0F;
        if ((selector & 0x20) == 0) {
            record.sampleRate = 400;
        }
        if (selector & 1) {
            decodeForceGaugeFirstData(payload, 1, record);
        } else {
            decodeForceGaugeSecondData(payload, 1, record, "kg", 9.81);
        }
    });
}

int loggerBlocks(const std::uint8_t* data, std::size_t size) {
    return run(data, size, [](std::uint8_t selector, auto payload) {
        // The header is decoded from the same payload as the blocks, so a Failure here ends the
        // input before either block decoder runs.
        LoggerFileHeader header = decodeLoggerFileList(payload);
        if (selector & 1) {
            decodeLoggerSensorBlocksCompact(payload, std::move(header));
        } else {
            decodeLoggerSensorBlocks(payload, std::move(header));
        }
    });
}

} // namespace

const std::vector<RecordFuzzTarget>& recordFuzzTargets() {
    static const std::vector<RecordFuzzTarget> targets = {
        {"common_list", commonList},         {"force_gauge_list", forceGaugeList},
        {"logger_list", loggerList},         {"moisture_entries", moistureEntries},
        {"common_data", commonData},         {"fixed_data", fixedData},
        {"radiation_units", radiationUnits}, {"force_gauge_data", forceGaugeData},
        {"logger_blocks", loggerBlocks},
    };
    return targets;
}

} // namespace hc::test
