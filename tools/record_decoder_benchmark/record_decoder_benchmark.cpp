// Points per second of the record decoders on 2 million points: a first-generation force-gauge record
// through its segment calibration, and a "Norvell-Moro 6" file of temperature, humidity and acceleration
// blocks.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/base/byte_io.h"
#include "app/drivers/record_decoding.h"

namespace {

using namespace hc;

constexpr std::size_t kPoints = 2'000'000;

// Overwrites four existing bytes in the machine's byte order; the caller makes sure they exist.
// The copy through memcpy allows unaligned offsets such as 9.
void putFloat(Bytes& out, std::size_t offset, float value) {
    std::memcpy(out.data() + offset, &value, sizeof value);
}

void appendFloat(Bytes& out, float value) {
    out.resize(out.size() + 4);
    putFloat(out, out.size() - 4, value);
}

// Breakpoints 0, 100, 200, slopes 2 and -3, intercepts 1 and 50, offset 100; raw values from 80 to 379.
Bytes forceRecord() {
    // Bytes not written below stay zero, and the readings are appended directly after these 74.
    Bytes data(74, 0x00);
    data[14] = 3;
    putFloat(data, 2, 1.0F);
    putFloat(data, 9, 2.0F);
    putFloat(data, 18, 0.0F);
    putFloat(data, 22, 100.0F);
    putFloat(data, 26, 200.0F);
    putFloat(data, 44, 2.0F);
    putFloat(data, 48, -3.0F);
    putFloat(data, 53, 1.0F);
    putFloat(data, 57, 50.0F);
    putFloat(data, 62, 100.0F);
    // Room for all 8,000,074 bytes at once, so the appends below do not reallocate.
    data.reserve(data.size() + 4 * kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        // The raw values repeat every 300 points: index 0 gives 80, 299 gives 379 and 300 gives 80
        // again.
        appendFloat(data, static_cast<float>(80 + i % 300));
    }
    return data;
}

// Temperature and humidity at 60 Hz and acceleration at 100 Hz, 2 million blocks in all.
Bytes loggerFile() {
    Bytes file = {0, 0, 0, 0, 0, 124, 3, 5, 14, 30, 0};
    for (const std::uint8_t code : {2, 3}) {
        file.insert(file.end(), {code, 6, 0, 0, 0, 0, 0});
    }
    file.insert(file.end(), {6, 10, 0, 0, 0, 0, 0, 0x00});
    for (std::size_t i = 0; i < kPoints; ++i) {
        // The codes take turns, so 2 and 3 get 666,667 blocks of 7 bytes each and 6 gets 666,666
        // blocks of 9 bytes.
        switch (i % 3) {
        case 0:
            file.insert(file.end(), {2, 21, 0, 0x88, 0x13, 0, 0});
            break;
        case 1:
            file.insert(file.end(), {3, 45, 0, 0x10, 0x27, 0, 0});
            break;
        default:
            file.insert(file.end(), {6, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x01, 0, 0});
            break;
        }
    }
    file.push_back(0x00);
    return file;
}

void forceGaugeFirstGeneration(benchmark::State& state) {
    // Built outside the loop, so only decoding is timed; the record's point count has to match the
    // readings in the payload.
    const Bytes payload = forceRecord();
    Record record;
    record.start = DateTime(2024, 3, 5, 14, 30);
    record.numberOfPoints = kPoints;
    record.sampleRate = 400;
    for (auto _ : state) {
        auto channels = decodeForceGaugeFirstData(payload, 1, record);
        benchmark::DoNotOptimize(channels);
    }
    // The library multiplies by the iterations and divides by the time: 10 iterations in 0.5 s
    // give 40 million points per second.
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

void dataLoggerCompactFile(benchmark::State& state) {
    const Bytes payload = loggerFile();
    for (auto _ : state) {
        // The file list is decoded anew in each iteration, so its cost is part of the figure.
        auto channels = decodeLoggerSensorBlocksCompact(payload, decodeLoggerFileList(payload));
        benchmark::DoNotOptimize(channels);
    }
    // A block counts as one point, an acceleration block too.
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(forceGaugeFirstGeneration)->Unit(benchmark::kMillisecond);
BENCHMARK(dataLoggerCompactFile)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();
