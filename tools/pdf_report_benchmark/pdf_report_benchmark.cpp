// Time of two PDF report exports through the export service as the application wires it, signed out:
// a report of ten pages (statistics, chart and eight table sections of three channels) and a table of
// 15,000 rows (two channels, 938 sections). The targets are printed beside the figures, not checked.
// "process_cpu_ms" is the CPU time of all threads (user and system) per export: the layout runs on a
// worker, so the main thread's CPU column shows little of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <ctime>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/preference_store.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/records/export_service.h"
#include "app/shell/pdf_report_source.h"
#include "app/ui/privacy_settings.h"
#include "tools/record_benchmark/benchmark_support.h"

namespace {

using namespace hc;

// Nobody signed in: the consents come from the (empty) preferences, so no contact block.
class SignedOut : public PrivacySettingsStore {
public:
    std::string signedInUserId() const override { throw AppException("Nobody is signed in"); }
    QCoro::Task<std::optional<nlohmann::json>> readPrivacySettings(std::string) override {
        co_return std::nullopt;
    }
    QCoro::Task<> writePrivacySettings(std::string, nlohmann::json) override { co_return; }
};

// One reading per second from 9:00:00, numbered from 1, so channels built with the same count
// share their timestamps.
ChannelModel channel(ChannelType type, const std::string& unit, int position, int points) {
    std::vector<RecordDataPoint> data;
    data.reserve(static_cast<std::size_t>(points));
    const DateTime start(2024, 3, 5, 9, 0, 0, 0);
    for (int i = 0; i < points; ++i) {
        // The sine swings 5 either side of 20 + position and repeats after about 314 points:
        // position 1 starts at 21 and stays between 16 and 26.
        const double value = 20.0 + position + 5.0 * std::sin(i / 50.0);
        // The index is widened before the multiplication because 15,000 seconds in microseconds do
        // not fit in 32 bits. Samples 5, 102, 199 and so on are marked out of range but keep their
        // sine value; 128 points hold two of them.
        data.push_back({start.addMicroseconds(std::int64_t(i) * 1000000), value,
                        i % 97 == 5 ? SampleError::outOfRange : SampleError::ok, i + 1, false});
    }
    return ChannelModel::plain(unit, position, std::move(data), ChannelDescriptor{type, ""});
}

void runReport(benchmark::State& state, std::vector<ChannelModel> channels, std::vector<PdfContent> contents,
               const char* target) {
    // Declared first, so the folder is removed last, after the preferences and the service that
    // work with files in it.
    QTemporaryDir folder;
    PreferenceStore preferences(std::filesystem::path(folder.filePath("preferences.json").toStdString()));
    SignedOut privacy;
    ExportService service(preferences, CsvExporter(), PdfExporter(preferences));
    service.setPdfReportDataSource(
        std::make_shared<PdfReportSource>(privacy, CloudUserRepository::instance()));
    ExportRequest request;
    request.formats = {ExportFormat::pdf};
    request.name = "Benchmark";
    request.description = "Report timing";
    request.deviceTitle = "K-204";
    request.serialNumber = "SN 77";
    request.pdfContents = std::move(contents);
    // The titles take their units from the channels, so this loop has to run before the channels
    // are moved into the request.
    for (const ChannelModel& c : channels) {
        request.columnTitles.push_back("Temperature [" + c.unit + "]");
    }
    request.channels = std::move(channels);
    // The path has no extension; the size is read from report.pdf in the same folder after the
    // loop.
    request.targetPath = folder.filePath("report").toStdString();
    ExportContext context;
    context.localeName = "en";
    context.catalog.channelName = [](const ChannelDescriptor&) { return std::string("Temperature"); };
    const auto processCpu = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpu();
        // Runs an event loop until the export is done, so the measured time includes the worker's
        // part. An exception from the export is rethrown here.
        bench::await(service.runExport(request, context));
        // The CPU clock is read inside the wall-clock interval, yet its figure can be the larger
        // one when several threads run at once.
        cpu += processCpu() - cpuStart;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Mean per export: 1.5 s of CPU over 5 iterations gives 300 ms.
    state.counters["process_cpu_ms"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    // Each iteration exports to the same path, so this is the size of the file left after the last
    // one.
    state.counters["file_KiB"] =
        static_cast<double>(QFileInfo(folder.filePath("report.pdf")).size()) / 1024.0;
    state.SetLabel(target);
}

// 128 points fill the eight table sections at 16 rows each.
void BM_TenPageReport(benchmark::State& state) {
    std::vector<ChannelModel> channels;
    for (int c = 1; c <= 3; ++c) {
        channels.push_back(channel(ChannelType::temperature, "°C", c, 128));
    }
    runReport(state, std::move(channels), {PdfContent::statistics, PdfContent::chart, PdfContent::table},
              "target 0.5 s");
}

// Both channels share the 15,000 timestamps, so they add columns, not rows; at 16 rows a section
// that is 937.5, hence 938 sections.
void BM_TableOf15000Rows(benchmark::State& state) {
    std::vector<ChannelModel> channels{channel(ChannelType::temperature, "°C", 1, 15000),
                                       channel(ChannelType::temperature, "°C", 2, 15000)};
    runReport(state, std::move(channels), {PdfContent::table}, "target 3 s");
}

} // namespace

// With manual time the library reports what runReport passes to SetIterationTime; the fixed count
// keeps it from choosing its own number of exports.
BENCHMARK(BM_TenPageReport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TableOf15000Rows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    // Qt chooses its platform when the application object is constructed, so this has to come
    // first. A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CompanyConfig edition;
    edition.company = SupportedCompany::halden;
    setCompanyConfig(edition);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
