#pragma once
// What the record benchmarks share: the record of 2 million points, the resident-memory figures and a
// way to await a task outside of one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <cstdint>
#include <exception>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>

#include "app/records/record_model.h"

namespace hc::bench {

inline constexpr std::size_t kPoints = 2'000'000;

inline std::int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoll(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// Hands freed heap back to the system and resets the resident high-water mark (Linux).
inline std::int64_t startMeasuring() {
    malloc_trim(0);
    const std::int64_t before = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    return before;
}

inline void reportMemory(benchmark::State& state, std::int64_t baselineKiB) {
    state.counters["peak_over_input_MiB"] = static_cast<double>(statusKiB("VmHWM:") - baselineKiB) / 1024.0;
    malloc_trim(0);
}

// One force channel at 400 Hz.
inline const RecordModel& bigRecord() {
    static const RecordModel model = [] {
        auto header = std::make_shared<Record>();
        header->start = DateTime(2024, 5, 6, 7, 8, 9);
        header->numberOfPoints = kPoints;
        header->units = {"N"};
        header->channelInfo = {"Force;400Hz"};
        header->sampleRate = 400;
        header->numberOfChannels = 1;
        std::vector<RecordDataPoint> points;
        points.reserve(kPoints);
        for (std::size_t i = 0; i < kPoints; ++i) {
            points.push_back({header->start.addMicroseconds(static_cast<std::int64_t>(i) * 2500),
                              12.5 + static_cast<double>(i % 1000) / 7.0, SampleError::ok,
                              static_cast<std::int64_t>(i + 1), true});
        }
        header->end = points.back().dateTime;
        RecordModel record = recordModelFromDeviceRecord(
            header, DeviceModel("Halden Calder", "2.0.0", "HC-1", "protocol", false, 1));
        record.channels = {ChannelModel::plain("N", 1, std::move(points), {ChannelType::force, ""})};
        return record;
    }();
    return model;
}

template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // Blocks until the task is done. processEvents with a time limit drops WaitForMoreEvents and would
    // spin the thread at full load beside the work being timed.
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) {
        loop.exec();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

inline void await(QCoro::Task<> task) {
    await([&]() -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }());
}

} // namespace hc::bench
