// Time and peak memory of the CSV export of a record of 2 million points (one force channel, every
// point with a high-accuracy time), through the export service into a real file. Peak memory is the
// resident high-water mark over what the process held before (the record).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "app/base/preference_store.h"
#include "app/records/export_service.h"
#include "tools/record_benchmark/benchmark_support.h"

namespace {

using namespace hc;

void BM_ExportCsv(benchmark::State& state) {
    const RecordModel& record = bench::bigRecord();
    QTemporaryDir folder;
    PreferenceStore preferences;
    ExportService service(preferences, CsvExporter(), PdfExporter(preferences));
    ExportRequest request;
    request.formats = {ExportFormat::csv};
    request.channels = record.channels;
    request.name = "Benchmark";
    request.deviceTitle = record.deviceModel;
    request.serialNumber = record.deviceSerialNumber;
    request.targetPath = folder.filePath("run").toStdString();
    ExportContext context;
    context.catalog.channelName = [](const ChannelDescriptor&) { return std::string("Force"); };
    for (auto _ : state) {
        const auto baseline = bench::startMeasuring();
        const auto start = std::chrono::steady_clock::now();
        bench::await(service.runExport(request, context));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bench::reportMemory(state, baseline);
    }
    state.counters["file_MiB"] =
        static_cast<double>(QFileInfo(folder.filePath("run.csv")).size()) / 1048576.0;
}

} // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Built before any measurement, so the peak counts the export alone.
    hc::bench::bigRecord();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
