// Time and peak memory of a record of 2 million points: its text written and read, its stored form
// (points packed) made and read, and the round trip through the local database on a real SQLite file,
// beside two baselines measured in the same run: the same record through a whole nlohmann tree and the
// same database, and through Python's json and sqlite3 modules (python_baseline.py). Peak memory is the
// process's resident high-water mark over what it held before the benchmark (its input).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <map>
#include <optional>
#include <string>

#include "app/base/known_folders.h"
#include "app/records/document_json.h"
#include "app/records/local_database.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tools/record_benchmark/benchmark_support.h"

namespace {

using namespace hc;
using namespace hc::bench;
using Clock = std::chrono::steady_clock;

// Seconds per iteration of each benchmark, for the summary of ratios.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> table;
    return table;
}

double textMiB = 0.0;

// Wall time of the timed part of each iteration; records the mean for the summary.
class Timing {
public:
    explicit Timing(std::string name) : m_name(std::move(name)) {}
    void start() { m_began = Clock::now(); }
    void stop(benchmark::State& state) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - m_began).count();
        state.SetIterationTime(elapsed);
        m_total += elapsed;
        ++m_count;
    }
    void finish(benchmark::State& state, bool perPoint = true) {
        const double mean = m_total / static_cast<double>(m_count);
        seconds()[m_name] = mean;
        if (perPoint) {
            state.counters["Mpoints_per_s"] = static_cast<double>(kPoints) / mean / 1e6;
        }
    }

private:
    std::string m_name;
    Clock::time_point m_began;
    double m_total = 0.0;
    int m_count = 0;
};

class FolderOf : public StandardKnownFolders {
public:
    explicit FolderOf(std::filesystem::path path) : m_path(std::move(path)) {}
    std::optional<std::filesystem::path> documents() const override { return m_path; }

private:
    std::filesystem::path m_path;
};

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
        auto plugin = PluginRegistry::instance().get<EmbeddedDatabasePlugin>(kEmbeddedDatabasePluginName);
        m_raw = await(plugin->open(m_folder.path().toStdString() + "/raw", "raw"));
    }
    LocalDatabase* operator->() { return &m_database; }
    // A second database on the same plug-in, for storing whole texts as the first layout did.
    DocumentDatabase& raw() { return *m_raw; }
    std::string folder() const { return m_folder.path().toStdString(); }

private:
    QTemporaryDir m_folder;
    LocalDatabase m_database;
    std::shared_ptr<DocumentDatabase> m_raw;
};

void BM_WriteText(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    Timing timing("write text");
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        std::string text = documentJsonText(model);
        timing.stop(state);
        textMiB = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_MiB"] = textMiB;
    reportMemory(state, before);
    timing.finish(state);
}

void BM_ReadText(benchmark::State& state) {
    const std::string text = documentJsonText(bigRecord());
    Timing timing("read text");
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        RecordModel model = recordModelFromJsonText(text);
        timing.stop(state);
        benchmark::DoNotOptimize(model);
    }
    reportMemory(state, before);
    timing.finish(state);
}

void BM_WriteStoredForm(benchmark::State& state) {
    const RecordModel& model = bigRecord();
    Timing timing("write stored form");
    const std::int64_t before = startMeasuring();
    std::size_t bytes = 0;
    for (auto _ : state) {
        timing.start();
        StoredForm form = storedForm(model);
        timing.stop(state);
        bytes = form.body.size() + form.points.size();
        benchmark::DoNotOptimize(form);
    }
    state.counters["stored_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    reportMemory(state, before);
    timing.finish(state);
}

void BM_ReadStoredForm(benchmark::State& state) {
    const StoredForm form = storedForm(bigRecord());
    Timing timing("read stored form");
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        RecordModel model = recordModelFrom(parseStoredForm(form.body, form.points));
        timing.stop(state);
        benchmark::DoNotOptimize(model);
    }
    reportMemory(state, before);
    timing.finish(state);
}

// The goal: the record saved in the local database and read back into a model.
void BM_SaveAndReadBack(benchmark::State& state) {
    BenchmarkDatabase database;
    Timing timing("save and read back");
    double saveSeconds = 0.0;
    double readSeconds = 0.0;
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        const auto began = Clock::now();
        benchmark::DoNotOptimize(await(database->saveDocument(bigRecord(), LocalCollection::DataLogger)));
        const auto saved = Clock::now();
        auto rows = await(database->queryDocumentsByType("record", LocalCollection::DataLogger));
        RecordModel back = recordModelFrom(std::move(rows.value().at(0).document));
        timing.stop(state);
        saveSeconds += std::chrono::duration<double>(saved - began).count();
        readSeconds += std::chrono::duration<double>(Clock::now() - saved).count();
        benchmark::DoNotOptimize(back);
    }
    reportMemory(state, before);
    timing.finish(state);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["save_s"] = saveSeconds / iterations;
    state.counters["read_s"] = readSeconds / iterations;
    const auto file =
        std::filesystem::path(database.folder()) / "halden_localDatabase" / "halden_localDatabase.sqlite3";
    auto wal = file;
    wal += "-wal";
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(file) + std::filesystem::file_size(wal)) /
        (1024.0 * 1024.0);
}

// For comparison: the whole text in the database, as the first layout kept it, read with the same reader.
void BM_SaveAndReadBackAsText(benchmark::State& state) {
    BenchmarkDatabase database;
    Timing timing("save and read back as text");
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        const RecordModel& model = bigRecord();
        auto saving = database.raw().save("DataLogger", model.uuid, model.type, documentJsonText(model), {});
        benchmark::DoNotOptimize(await(std::move(saving)));
        auto found = await(database.raw().findByType("DataLogger", "record"));
        RecordModel back = recordModelFromJsonText(found.at(0).body);
        timing.stop(state);
        benchmark::DoNotOptimize(back);
    }
    reportMemory(state, before);
    timing.finish(state);
}

// Baseline: a whole nlohmann tree written to and read from the same database.
void BM_NlohmannTreeSaveAndReadBack(benchmark::State& state) {
    BenchmarkDatabase database;
    Timing timing("nlohmann tree save and read back");
    const std::int64_t before = startMeasuring();
    for (auto _ : state) {
        timing.start();
        const RecordModel& model = bigRecord();
        auto saving = database.raw().save("DataLogger", model.uuid, model.type, model.toJson().dump(), {});
        benchmark::DoNotOptimize(await(std::move(saving)));
        auto found = await(database.raw().findByType("DataLogger", "record"));
        RecordModel back = RecordModel::fromJson(Json::parse(found.at(0).body));
        timing.stop(state);
        benchmark::DoNotOptimize(back);
    }
    reportMemory(state, before);
    timing.finish(state);
}

// Baseline: Python's json and sqlite3 modules, in a process of their own.
void BM_PythonJsonSqlite3SaveAndReadBack(benchmark::State& state) {
    QTemporaryDir folder;
    double peak = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        QProcess python;
        python.start("python3", {QStringLiteral(RECORD_BENCHMARK_DIR "/python_baseline.py"),
                                 QString::number(kPoints), folder.path()});
        python.waitForFinished(-1);
        const Json result = Json::parse(python.readAllStandardOutput().toStdString());
        const double elapsed = result["save_s"].get<double>() + result["read_s"].get<double>();
        state.SetIterationTime(elapsed);
        total += elapsed;
        state.counters["save_s"] = result["save_s"].get<double>();
        state.counters["read_s"] = result["read_s"].get<double>();
        peak = std::max(result["save_peak_over_input_MiB"].get<double>(),
                        result["read_peak_over_input_MiB"].get<double>());
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }
    state.counters["peak_over_input_MiB"] = peak;
    seconds()["python json and sqlite3 save and read back"] = total / static_cast<double>(state.iterations());
}

void printSummary() {
    const auto& table = seconds();
    auto at = [&](const char* name) {
        auto it = table.find(name);
        return it == table.end() ? 0.0 : it->second;
    };
    const double ours = at("save and read back");
    if (ours <= 0.0) {
        return;
    }
    std::printf("\nSummary for %zu points (text %.1f MiB)\n", kPoints, textMiB);
    std::printf("  save and read back: %.3f s (goal: at most 2 s)\n", ours);
    for (const char* other : {"save and read back as text", "nlohmann tree save and read back",
                              "python json and sqlite3 save and read back"}) {
        if (at(other) > 0.0) {
            std::printf("  %s: %.3f s, %.1f times as long\n", other, at(other), at(other) / ours);
        }
    }
    for (const char* decode : {"read stored form", "read text"}) {
        if (at(decode) > 0.0) {
            std::printf("  %s: %.1f million points per second (goal: at least 20)\n", decode,
                        static_cast<double>(kPoints) / at(decode) / 1e6);
        }
    }
}

} // namespace

BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_WriteStoredForm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadStoredForm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SaveAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_SaveAndReadBackAsText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_PythonJsonSqlite3SaveAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
// Last: the tree's many small blocks stay in the heap after it is freed.
BENCHMARK(BM_NlohmannTreeSaveAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Built before any measurement, so every benchmark starts from the same resident set.
    bigRecord();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
