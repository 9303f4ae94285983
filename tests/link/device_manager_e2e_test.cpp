// The device manager's search end to end: the real serial connection service, drivers and transport
// against simulated instruments on in-process ports, with a real preference store.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/link/device_manager_controller.h"
#include "app/link/serial_connection_service.h"
#include "plugins/plugin_registry.h"
#include "tests/link/device_fixtures.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {

namespace {

using namespace test_devices;

class DeviceManagerEndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_dir.path());
        m_ports = test::FakeSerialPorts::install();
        // The first port has no instrument: every probe there goes unanswered.
        m_ports->addPort("/dev/ttyUSB0").simulator = std::make_shared<test::InstrumentSimulator>();
        m_ports->addPort("/dev/ttyUSB1").simulator =
            std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 7), 4);
        m_ports->addPort("/dev/ttyUSB2").simulator =
            std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5", 8));
        supportedModelNames().clear();
        supportedModelNames().add("Norvell-Riva");
        supportedModelNames().add("Norvell-Kado 2");
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    // Spins the event loop with virtual time moving on (the sessions' idle polls use it).
    bool runUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 100000; ++step) {
            if (done()) {
                return true;
            }
            QCoreApplication::processEvents();
            m_time.advance(Millis(1));
        }
        return done();
    }

    test::TempDir m_dir;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
};

TEST_F(DeviceManagerEndToEndTest, SearchListsTheFoundInstrumentsAndSelectsTheFirst) {
    const DeviceModel storedKado("Norvell-Kado 2", "2.10.3", "0000000017", "protocol", false, 4, false);
    PreferenceStore preferences(m_dir.path() / kPreferencesFileName);
    test::runTask(preferences.saveLastUsedDevices({deviceModelToJson(storedKado).dump()}));

    auto service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder holder(service);
    SharedDeviceSet shared;
    DeviceManagerController controller(preferences, holder, shared);
    controller.add(LastUsedDevicesLoadRequested{});
    ASSERT_TRUE(runUntil([&] { return controller.state().lastUsedDevices.size() == 1; }));

    controller.add(DevicesSearchRequested{});
    ASSERT_TRUE(controller.state().showProgress);
    ASSERT_TRUE(runUntil([&] { return !controller.state().showProgress; }));

    const auto& state = controller.state();
    ASSERT_FALSE(state.error.has_value()) << state.error->textForm();
    ASSERT_EQ(state.foundDevices.size(), 2u);
    const DeviceModel kado = state.foundDevices[0];
    const DeviceModel riva = state.foundDevices[1];
    EXPECT_EQ(kado, DeviceModel(SerialDeviceModel("/dev/ttyUSB1", "Norvell-Kado 2", "2.10.3", "0000000017",
                                                  "protocol", false, kado.numberOfChannels(), true)));
    EXPECT_EQ(riva.port(), "/dev/ttyUSB2");
    EXPECT_EQ(riva.name(), "Norvell-Riva 5");
    EXPECT_EQ(state.selectedDevices, DeviceList{kado});
    // The last-used entry found again is now the found record, available.
    EXPECT_EQ(state.lastUsedDevices, DeviceList{kado});

    // Connect both, then pull the flow meter's cable: the availability check drops it.
    controller.add(DeviceSelectionToggled{riva});
    controller.add(SelectedDevicesConnectRequested{});
    EXPECT_EQ(controller.state().devices, (DeviceList{kado, riva}));
    m_ports->listing = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    controller.add(DevicesAvailabilityCheckRequested{});
    ASSERT_TRUE(runUntil([&] { return controller.state().devices.size() == 1; }));
    EXPECT_EQ(controller.state().devices, DeviceList{kado});
    EXPECT_EQ(shared.devices(), (DeviceList{kado, riva}));
}

} // namespace
} // namespace hc
