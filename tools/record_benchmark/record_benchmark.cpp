// Time and peak memory of a record of 2 million points: writing its stored text, reading it back, and
// the round trip through the local database on a real SQLite file. Peak memory is the process's
// resident high-water mark, reset before each benchmark, so it includes the record held as input.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>

#include "app/base/known_folders.h"
#include "app/records/document_json.h"
#include "app/records/local_database.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"

namespace {

using namespace hc;

constexpr std::size_t kPoints = 2'000'000;

std::int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoll(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// Hands freed heap back to the system and resets the resident high-water mark (Linux), so each
// benchmark reports its own peak over what it holds as input.
std::int64_t startMeasuring() {
    malloc_trim(0);
    const std::int64_t before = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    return before;
}

void reportMemory(benchmark::State& state, std::int64_t baselineKiB) {
    state.counters["rss_before_MiB"] = static_cast<double>(baselineKiB) / 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
    malloc_trim(0);
    state.counters["rss_after_MiB"] = static_cast<double>(statusKiB("VmRSS:")) / 1024.0;
}

const RecordModel& bigRecord() {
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

const std::string& bigText() {
    static const std::string text = documentJsonText(bigRecord());
    return text;
}

template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

class FolderOf : public StandardKnownFolders {
public:
    explicit FolderOf(std::filesystem::path path) : m_path(std::move(path)) {}
    std::optional<std::filesystem::path> documents() const override { return m_path; }

private:
    std::filesystem::path m_path;
};

void BM_WriteText(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    const std::int64_t before = startMeasuring();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = documentJsonText(model);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    reportMemory(state, before);
}

// For comparison: the same text through a JSON tree of the whole record.
void BM_WriteThroughTree(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        std::string text = model.toJson().dump();
        benchmark::DoNotOptimize(text);
    }
    reportMemory(state, before);
}

void BM_ReadText(benchmark::State& state) {
    const std::string& text = bigText();
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        RecordModel model = recordModelFromJsonText(text);
        benchmark::DoNotOptimize(model);
    }
    reportMemory(state, before);
}

// A database in a temporary folder, open for one benchmark.
class BenchmarkDatabase {
public:
    BenchmarkDatabase() {
        KnownFolders::setInstance(std::make_shared<FolderOf>(m_folder.path().toStdString()));
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        await([this]() -> QCoro::Task<bool> {
            auto opening = m_database.open("halden");
            co_await std::move(opening);
            co_return true;
        }());
    }
    LocalDatabase& operator*() { return m_database; }
    LocalDatabase* operator->() { return &m_database; }

private:
    QTemporaryDir m_folder;
    LocalDatabase m_database;
};

void BM_SaveInDatabase(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    BenchmarkDatabase database;
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(database->saveDocument(model, LocalCollection::DataLogger)));
    }
    reportMemory(state, before);
}

void BM_QueryAndReadFromDatabase(benchmark::State& state) {
    BenchmarkDatabase database;
    await(database->saveDocument(bigRecord(), LocalCollection::DataLogger));
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        auto rows = await(database->queryDocumentsByType("record", LocalCollection::DataLogger));
        RecordModel back = recordModelFromJsonText(rows.value().at(0).body);
        benchmark::DoNotOptimize(back);
    }
    reportMemory(state, before);
}

} // namespace

BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveInDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_QueryAndReadFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Last: the tree's many small blocks stay in the heap after it is freed.
BENCHMARK(BM_WriteThroughTree)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Built before any measurement, so every benchmark starts from the same resident set.
    bigText();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
