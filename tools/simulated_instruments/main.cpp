// Starts the application as the desktop host does, with the serial-port plug-in replaced by simulated
// instruments on three in-process ports: a four-channel thermometer, a flow meter and a force gauge, whose
// live values change every half second. Runs on a desktop or under xvfb-run; arguments go to the
// application as with the host.
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

#include "app/shell/startup.h"
#include "host/command_line.h"
#include "host/display_check.h"
#include "host/host.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace {

constexpr int kChangePeriodMs = 500;

struct SimulatedBench {
    std::shared_ptr<hc::test::ThermometerSimulator> thermometer =
        std::make_shared<hc::test::ThermometerSimulator>(hc::test::searchIdentity("Norvell-Kado 2", 1), 4);
    std::shared_ptr<hc::test::FlowMeterSimulator> flowMeter =
        std::make_shared<hc::test::FlowMeterSimulator>(hc::test::searchIdentity("Norvell-Riva 5", 2));
    std::shared_ptr<hc::test::ForceGaugeSimulator> forceGauge =
        std::make_shared<hc::test::ForceGaugeSimulator>(hc::test::searchIdentity("Norvell-Brio Q", 3));

    // Registers the ports in place of the real serial-port plug-in.
    void install() {
        // A session runs for hours: the ports and simulators keep a short history only.
        constexpr std::size_t kHistory = 64;
        auto ports = hc::test::FakeSerialPorts::install();
        const std::pair<const char*, std::shared_ptr<hc::test::InstrumentSimulator>> benches[] = {
            {"/dev/ttySIM0", thermometer}, {"/dev/ttySIM1", flowMeter}, {"/dev/ttySIM2", forceGauge}};
        for (const auto& bench : benches) {
            bench.second->setHistoryLimit(kHistory);
            auto& port = ports->addPort(bench.first);
            port.simulator = bench.second;
            port.historyLimit = kHistory;
        }
    }

    // Slow waves, each channel a little apart, so charts and tables show movement.
    void change(double seconds) {
        const double wave = std::sin(seconds / 10.0);
        thermometer->setSample({21.0 + 2.0 * wave, 35.5 + wave, 60.0 - 3.0 * wave, 18.2 + 0.5 * wave},
                               {0, 0, 0, 0});
        std::vector<double> flow(8, 0.0);
        flow[0] = 12.5 + 1.5 * wave;
        flow[1] = 0.8 + 0.1 * wave;
        flowMeter->setSample(flow);
        forceGauge->setForce(150.0 + 25.0 * wave);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (const auto reason = hc::displayUnavailableReason(argc, argv)) {
        std::cerr << "simulated_instruments: " << *reason << std::endl;
        return 1;
    }
    auto arguments = hc::commandLineArgumentsUtf8(argc, argv);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    int result = 1;
    {
        hc::Host host;
        if (!host.created()) {
            std::cerr << "simulated_instruments: the host window could not be created" << std::endl;
            return 1;
        }
        SimulatedBench bench;
        bench.install();
        double seconds = 0;
        bench.change(seconds);
        QTimer changes;
        QObject::connect(&changes, &QTimer::timeout, [&] {
            seconds += kChangePeriodMs / 1000.0;
            bench.change(seconds);
        });
        changes.start(kChangePeriodMs);

        hc::Startup startup;
        host.start(startup, std::move(arguments));
        result = QApplication::exec();
    }
    hc::PluginRegistry::instance().clear();
    return result;
}
