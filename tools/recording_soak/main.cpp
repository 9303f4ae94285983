// Memory over a long live recording. The root component with its real live controller, serial service
// and driver polls a simulated four-channel thermometer every second on virtual time, with the measuring
// page (or the dashboard) open, so hours of samples pass in minutes. Every tenth of the run it prints the
// heap in use and the resident size, what they grew by per sample since the last line, and what the
// recording's own points take; the points are the data and grow by design, the rest should not.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/base/company_config.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/new_live_measurement.h"
#include "app/shell/home_page.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"
#include "plugins/plugin_registry.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tools/offscreen_root.h"

namespace {

using namespace hc;

const std::string kPort = "/dev/ttySOAK0";

double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv) {
    const long samples = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3600;
    const std::string page = argc > 2 ? argv[2] : "measuring";
    QTemporaryDir home;
    tools::useTemporaryHome(home);
    QApplication app(argc, argv);
    tools::useStandIns("Recording soak");

    test::VirtualTime time;
    auto ports = test::FakeSerialPorts::install();
    auto simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    simulator->setSample({20.5, 21.25, 22, 23.75}, {0, 0, 0, 0});
    // The doubles keep a short history only, so what grows is the program's own.
    simulator->setHistoryLimit(64);
    auto& port = ports->addPort(kPort);
    port.simulator = simulator;
    port.historyLimit = 64;
    auto service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder::instance().switchTo(service);

    auto root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    settle();
    auto driver = createDriver(kPort, "Norvell-Kado 2");
    test::runTask(driver->getDeviceInfo(), time);
    service->setPortDriver(kPort, driver);

    auto& live = provided<LiveMeasurementController>(root.get());
    const SerialDeviceModel device(kPort, "Norvell-Kado 2", "2.10.3", "S1", "protocol", false, 4, true);
    live.add(MeasurementAdded{newLiveMeasurement(DateTime(2026, 1, 5, 9, 0, 0), "Soak", std::nullopt, device,
                                                 readingIntervalOf(1, "s"))});
    const auto idle = [&time] { time.advance(Millis(5)); };
    const auto pointCount = [&live]() -> std::size_t {
        const auto& list = live.state().measurements;
        return list.empty() || list.back().channels.empty() ? 0 : list.back().channels[0].points().size();
    };
    if (!test::spinUntil(
            [&] {
                const auto& list = live.state().measurements;
                return !list.empty() && list.back().liveStatus == LiveMeasurementStatus::active;
            },
            Millis(20000), idle)) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
    }
    if (page == "home") {
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
    } else {
        replaceStackWithPage(root->navigator().topWidget(), new MeasurementScreen);
    }
    settle();

    std::printf("%10s %10s %10s %14s %14s %12s\n", "samples", "heap MB", "RSS MB", "heap B/sample",
                "RSS B/sample", "points MB");
    const long step = std::max(1L, samples / 10);
    double lastHeap = heapMegabytes();
    double lastResident = residentMegabytes();
    long lastSample = 0;
    for (long sample = 1; sample <= samples; ++sample) {
        // Values that move, so every tile and table row has something new to show.
        const double swing = static_cast<double>(sample % 60) / 4.0;
        simulator->setSample({20.5 + swing, 21.25 - swing, 22 + swing / 2, 23.75}, {0, 0, 0, 0});
        const std::size_t before = pointCount();
        if (!test::spinUntil([&] { return pointCount() > before; }, Millis(20000), idle)) {
            std::fprintf(stderr, "no sample %ld\n", sample);
            return 1;
        }
        settle();
        if (sample % step == 0 || sample == samples) {
            malloc_trim(0);
            const double heap = heapMegabytes();
            const double resident = residentMegabytes();
            const double count = static_cast<double>(sample - lastSample);
            const double pointBytes =
                static_cast<double>(pointCount() * 4 * sizeof(RecordDataPoint)) / (1024.0 * 1024.0);
            std::printf("%10ld %10.2f %10.2f %14.0f %14.0f %12.2f\n", sample, heap, resident,
                        (heap - lastHeap) * 1024 * 1024 / count, (resident - lastResident) * 1024 * 1024 / count,
                        pointBytes);
            std::fflush(stdout);
            lastHeap = heap;
            lastResident = resident;
            lastSample = sample;
        }
    }
    if (argc > 3 && std::string(argv[3]) == "held") {
        // Ends with everything still held, so a heap profiler lists what the run holds as leaks and two
        // runs of different lengths can be compared.
        std::fflush(stdout);
        std::_Exit(0);
    }
    root.reset();
    PluginRegistry::instance().clear();
    return 0;
}
