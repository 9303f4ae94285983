// The window's answering time while the real screens, shown offscreen in the root component, handle a
// record of 2 million points with one and with four channels: a CSV export and a PDF export with the
// chart from the open record, opening the record on the data page, a finished recording of the same
// points added to the measuring page, and a change of language with the data page open. A 1 ms timer on
// the UI thread measures each action's longest gap between two ticks (the longest time the window could
// not answer); /proc gives the peak resident memory during the action. Each action runs several times;
// the figures are printed as minimum, median and maximum.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/records/local_database.h"
#include "app/records/records_controller.h"
#include "app/records_screens/records_screen.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/live/live_fakes.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"
#include "tools/offscreen_root.h"

namespace {

using namespace hc;

// Builds a throwaway application in a temporary home, then posts events to its controllers and
// watches their state, or the page's cards, to tell when the work is finished. measure() wraps
// each action and turns it into one Figures; main() collects these per action and channel count,
// and print() summarises them. The runs share one root window, one database and one live
// controller, so each step has to leave the state that the next step's finish condition starts
// from. The record must be open before the exports and closed afterwards, and the measuring page
// must start without cards.
constexpr std::size_t kPoints = 2'000'000;

// Matches the start of the line, so the field is passed with its colon, as in "VmRSS:". std::stol
// skips the blanks after it and stops at the unit: "VmRSS:   51200 kB" gives 51200. Without a
// matching line the result is -1.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

// Channels of 2 million points at 400 Hz, each point with a high-accuracy time.
std::vector<ChannelModel> bigChannels(int count, const DateTime& start) {
    std::vector<ChannelModel> channels;
    for (int c = 0; c < count; ++c) {
        std::vector<RecordDataPoint> points;
        points.reserve(kPoints);
        // Points lie 2500 µs apart, which is 400 per second; the last offset is 4,999,997,500 µs,
        // about 83 minutes, and needs 64 bits. The value is a sawtooth that restarts every 1000
        // points: channel 0 climbs from 12.5 to about 155.2, and each further channel lies 1
        // higher.
        for (std::size_t i = 0; i < kPoints; ++i) {
            points.push_back({start.addMicroseconds(static_cast<std::int64_t>(i) * 2500),
                              12.5 + c + static_cast<double>(i % 1000) / 7.0, SampleError::ok,
                              static_cast<std::int64_t>(i + 1), true});
        }
        channels.push_back(ChannelModel::plain("N", c + 1, std::move(points),
                                               ChannelDescriptor{ChannelType::force, std::to_string(c + 1)}));
    }
    return channels;
}

// Result of one run. The peak over start separates what the action itself needed from what the
// process already held.
struct Figures {
    double gapMs = 0.0;
    double peakMiB = 0.0;
    double peakOverStartMiB = 0.0;
};

// Runs the action and the event loop until `done` holds and then a quiet half second more (for what
// the action leaves queued), with the 1 ms timer ticking throughout.
Figures measure(const std::function<void()>& action, const std::function<bool()>& done) {
    // Works off what earlier steps queued, so that it is not counted as part of this action.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    // processEvents() called by hand does not reliably deliver deleteLater() requests, so they are
    // sent explicitly, here and in the loop below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives freed heap pages back to the system before the start value is read; otherwise memory
    // left from the previous action would hide part of this one's growth.
    malloc_trim(0);
    const long startKiB = statusKiB("VmRSS:");
    // Writing 5 resets the kernel's peak resident size (VmHWM) to the current size. The temporary
    // stream closes at the end of this statement, so the reset is done before the action begins.
    std::ofstream("/proc/self/clear_refs") << "5";
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    // A blocked UI thread delivers no tick, so the block shows up as one long distance between two
    // of them. An idle window still gives about 1 ms, which is the floor of the figure.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    // Starts the first gap right before the action, so the time action() spends before returning
    // to the event loop counts too.
    last = clock.nsecsElapsed();
    action();
    qint64 doneAt = -1;
    const qint64 limit = 600LL * 1'000'000'000;
    while (clock.nsecsElapsed() < limit) {
        // The condition is polled once per round until it first holds and is not asked again after
        // that. Conditions may therefore keep state between polls, as the export one does.
        if (doneAt < 0 && done()) {
            doneAt = clock.nsecsElapsed();
        }
        if (doneAt >= 0 && clock.nsecsElapsed() - doneAt > 500'000'000) {
            break;
        }
        // Sleeps until an event arrives. The running ticker wakes it about every millisecond, so
        // the finish condition and the 600 s limit are still checked when nothing else happens.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ticker.stop();
    // Reached without a finish time only when the limit has passed; the whole program then ends,
    // as a partial figure would be misleading.
    if (doneAt < 0) {
        std::fprintf(stderr, "an action did not finish\n");
        std::exit(1);
    }
    Figures figures;
    figures.gapMs = static_cast<double>(longest) / 1e6;
    // The peak covers the time since the reset above. With 512000 KiB at the start and a peak of
    // 819200 KiB, the figures are 800.0 MiB and 300.0 MiB over start.
    const long peak = statusKiB("VmHWM:");
    figures.peakMiB = static_cast<double>(peak) / 1024.0;
    figures.peakOverStartMiB = static_cast<double>(peak - startKiB) / 1024.0;
    return figures;
}

// Needs at least one run, which main() ensures by raising the repetitions to 1 or more.
void print(const std::string& name, int channels, std::vector<Figures> runs) {
    const auto line = [&](const char* what, auto member) {
        std::vector<double> values;
        for (const Figures& f : runs) {
            values.push_back(f.*member);
        }
        // Each figure is sorted on its own, so the values of one printed row can come from
        // different runs. With an even number of runs the median is the upper middle value: of 4
        // runs, the third smallest.
        std::sort(values.begin(), values.end());
        std::printf("  %-30s %d ch  %-22s min %8.1f  median %8.1f  max %8.1f\n", name.c_str(), channels, what,
                    values.front(), values[values.size() / 2], values.back());
    };
    line("longest gap [ms]", &Figures::gapMs);
    line("peak resident [MiB]", &Figures::peakMiB);
    line("peak over start [MiB]", &Figures::peakOverStartMiB);
    // Shows each finished group at once even when the output goes to a file or pipe, since the
    // whole benchmark can take long.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The first argument is the number of repetitions, the others are channel counts: "3 1 2" runs
    // three times with one channel and then three times with two. Text that is not a number reads
    // as 0 and becomes 1 repetition.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> channelCounts;
    for (int i = 2; i < argc; ++i) {
        channelCounts.push_back(std::atoi(argv[i]));
    }
    if (channelCounts.empty()) {
        channelCounts = {1, 4};
    }
    QTemporaryDir home;
    tools::useTemporaryHome(home);
    QApplication app(argc, argv);
    tools::useStandIns("Screen benchmark");
    PluginRegistry& registry = PluginRegistry::instance();
    registry.add(createEmbeddedDatabasePlugin());
    KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(home.path().toStdString()));
    test::runTask(LocalDatabase::instance().open("halden"));

    auto root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    auto& records = provided<RecordsController>(root.get());
    auto& settings = provided<AppSettingsController>(root.get());
    const DateTime start(2024, 5, 6, 7, 8, 9);
    // The measuring page's controller, reading what the test's stores hold: the recording of the run.
    test::FakeLocalMeasurements local;
    test::FakeCloudMeasurements cloud;
    // The local store's answer reads this variable at the time of the request, so setting or
    // clearing it decides what the next load finds. The cloud store answers with an empty list
    // throughout.
    std::optional<LiveMeasurementModel> stored;
    local.reading.autoAnswer = [&stored](const test::NoArgument&) {
        return stored ? std::vector<LiveMeasurementModel>{*stored} : std::vector<LiveMeasurementModel>{};
    };
    cloud.reading.autoAnswer = [](const test::NoArgument&) { return std::vector<LiveMeasurementModel>{}; };
    auto& s = root->state();
    LiveMeasurementController live(cloud, s.connectionServiceHolder(), LocalDatabase::instance(),
                                   s.exportService(), local);
    // Provided before the first measuring page is created, so that the page works with this
    // controller and its fake stores.
    root->scope().provide<LiveMeasurementController>(live);
    std::printf("screen_benchmark: %d repetitions, %zu points per channel\n", repetitions, kPoints);

    for (const int channelCount : channelCounts) {
        auto header = std::make_shared<Record>();
        header->start = start;
        header->numberOfPoints = static_cast<int>(kPoints);
        header->sampleRate = 400;
        header->numberOfChannels = channelCount;
        RecordModel record = recordModelFromDeviceRecord(
            header, DeviceModel("Norvell-Moro 6", "2.0.0", "HC-1", "protocol", false, channelCount));
        record.channels = bigChannels(channelCount, start);

        std::vector<Figures> opening, csv, pdf, language, adding;
        for (int run = 0; run < repetitions; ++run) {
            auto* data = new DataPage;
            replaceStackWithPage(root->navigator().topWidget(), data);
            // Lets the new page be laid out and painted first, so that its construction does not
            // count towards opening the record.
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            opening.push_back(measure([&] { records.add(StoredRecordOpened{record}); },
                                      [&] { return records.state().recordOpen; }));

            QTemporaryDir exports;
            ExportContext context;
            context.catalog.channelName = [](const ChannelDescriptor&) { return std::string("Force"); };
            context.localeName = "en";
            ExportRequest request;
            request.name = "Benchmark";
            request.deviceTitle = record.deviceModel;
            request.serialNumber = record.deviceSerialNumber;
            request.channels = record.channels;
            // The status still holds the previous export's outcome when a new one is requested, so
            // "not loading" alone would look finished at the first poll. The export counts as done
            // only once loading has been seen and has ended.
            bool sawLoading = false;
            const auto exported = [&] {
                sawLoading = sawLoading || records.state().exportStatus == ProcessStatus::loading;
                return sawLoading && records.state().exportStatus != ProcessStatus::loading;
            };
            request.formats = {ExportFormat::csv};
            request.targetPath = (exports.path() + "/run").toStdString();
            sawLoading = false;
            csv.push_back(measure([&] { records.add(RecordsExportRequested{context, request}); }, exported));
            request.formats = {ExportFormat::pdf};
            request.pdfContents = {PdfContent::chart};
            request.targetPath = (exports.path() + "/report").toStdString();
            // Still true from the CSV export; left so, the PDF run would end before its export had
            // started.
            sawLoading = false;
            pdf.push_back(measure([&] { records.add(RecordsExportRequested{context, request}); }, exported));

            const std::string next = run % 2 == 0 ? "de" : "en";
            language.push_back(measure([&] { settings.add(LanguageCodeChanged{next}); },
                                       [&] { return settings.state().languageCode == next; }));
            // The next run's opening waits for recordOpen to become true, so it has to be false
            // again by then.
            records.add(RecordClosed{});

            // A finished recording of the same points, read from the store while the measuring page shows.
            LiveMeasurementModel recording;
            recording.uuid = "benchmark-" + std::to_string(run);
            recording.title = "Benchmark";
            recording.liveStatus = LiveMeasurementStatus::finished;
            recording.setupStatus = ProcessStatus::success;
            recording.isExpanded = true;
            recording.selectedDevice = DeviceModel("Norvell-Kado 2", "2.0.0", "HC-1", "protocol", false, 4);
            recording.channels = record.channels;
            stored = recording;
            auto* measuring = new MeasurementScreen;
            replaceStackWithPage(root->navigator().topWidget(), measuring);
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            // The page starts empty, so its first card marks the moment the loaded recording is on
            // screen.
            adding.push_back(measure([&] { live.add(MeasurementsLoadRequested{}); },
                                     [&] { return measuring->cards().size() == 1; }));
            // Empties the store and removes the measurement, so the next run's page again starts
            // without cards. front() relies on the load just measured having added one.
            stored.reset();
            live.add(MeasurementRemoved{live.state().measurements.front()});
            replaceStackWithPage(root->navigator().topWidget(), new DataPage);
            for (int i = 0; i < 5; ++i) {
                QApplication::processEvents();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        print("open record", channelCount, opening);
        print("CSV export", channelCount, csv);
        print("PDF export with chart", channelCount, pdf);
        print("language change, data page", channelCount, language);
        print("recording added, measuring", channelCount, adding);
    }
    // The window goes first, while the live controller and the fake stores its pages use still
    // exist; left to the end of main(), it would be destroyed after them, as it was declared
    // earlier.
    root.reset();
    registry.clear();
    return 0;
}
