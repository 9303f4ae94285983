// A firmware flash from end to end: a thermometer on a pseudo-terminal, found through the serial
// connection service and the real libserialport, is sent to its bootloader by the firmware update
// controller; its jump command makes a simulated DfuSe bootloader appear, which the flash worker writes.
#include <gtest/gtest.h>

#include <QThread>

#include "app/base/log.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/updates/firmware_update_controller.h"
#include "plugins/plugin_registry.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

constexpr std::uint32_t kFlash = 0x08000000;
const Bytes kJumpToBootloader = {0x01, 0x1A};

// One simulated USB backend is shared by the factory and the thermometer's jump handler, which
// ties the serial half of the flash to the USB half. Member order matters: the instrument is built
// from the thermometer and the holder from the service, so each must be declared after what it
// uses.
class FirmwareEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WatchedSerialPorts::install();
        createLogFile(m_logDir.path());
        // The model list is global and changed in place, so the old one is kept here and put back
        // in TearDown; otherwise later tests in this process would see a single model.
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellKado2};
        // The factory returns the same backend on each call, so a device attached by the jump is
        // visible to whoever asks for a backend afterwards.
        setUsbBackendFactory([backend = m_backend] { return backend; });
        // The jump: the instrument leaves the line without an answer and shows up as a DFU device.
        m_thermometer->on(kJumpToBootloader,
                          [backend = m_backend](const test::InstrumentSimulator::Request&) {
                              backend->attach();
                              return std::optional<Bytes>();
                          });
    }
    void TearDown() override {
        // Dropping the factory also releases its reference to this test's backend.
        setUsbBackendFactory({});
        firmwareUpdateModels() = m_models;
        resetLogForTests();
        PluginRegistry::instance().clear();
        test::removeSysfsTty();
    }

    bool spin(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [this] {
            QThread::msleep(1);
            m_time.advance(Millis(1));
        });
    }

    // Finds the thermometer and lists it with an archive built for `model` attached.
    FirmwareUpdateEntry listWithArchive(FirmwareUpdateController& controller, const std::string& model) {
        ModelNameSet allowed;
        allowed.add("Norvell-Kado 2");
        auto finding = m_service->findDevices(allowed);
        const auto found = test::runTask(std::move(finding), [this] {
            QThread::msleep(1);
            m_time.advance(Millis(1));
        });
        EXPECT_EQ(found.size(), 1u);
        // The controller reads its devices from this shared set, so the set must be filled before
        // the search for updates is started.
        m_devices.setDevices(found);
        controller.add(SearchFirmwareUpdates{});
        EXPECT_TRUE(spin([&] { return controller.state().status == ProcessStatus::initial; }));
        const auto archive = m_files.path() / (model + ".zip");
        // The image holds one block, the 5000 bytes of m_firmware placed at kFlash.
        test::writeFirmwareArchive(archive, model,
                                   test::buildDfuseFile({{0, std::nullopt, {{kFlash, m_firmware}}}}));
        // The entry is read straight after the event without a spin, so the selection must take
        // effect within add(). The returned entry is a copy that already carries the archive.
        controller.add(FirmwareFileSelected{archive.string(), controller.state().entries.at(0)});
        return controller.state().entries.at(0);
    }

    bool jumpReceived() const {
        for (const auto& request : m_thermometer->requests()) {
            if (request.code == kJumpToBootloader) {
                return true;
            }
        }
        return false;
    }

    test::VirtualTime m_time;
    test::TempDir m_logDir;
    test::TempDir m_files;
    std::vector<Device> m_models;
    // The byte count and pattern are fixed, so each run builds the same image.
    const Bytes m_firmware = test::pattern(5000, 4);
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    std::shared_ptr<test::ThermometerSimulator> m_thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::PtyInstrument m_instrument{"ttyUSB3", std::string("Kado USB"), m_thermometer};
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    SharedDeviceSet m_devices;
};

TEST_F(FirmwareEndToEndTest, TheInstrumentJumpsToItsBootloaderAndIsFlashed) {
    FirmwareUpdateController controller(m_holder, m_devices);
    std::vector<double> progress;
    // Progress is stored only when it differs from the last stored value, so repeated states
    // collapse: 0, 0, -1, -1, 1 becomes 0, -1, 1. States without entries are skipped, since there
    // is no first entry to read.
    QObject::connect(&controller, &StateControllerBase::stateChanged, &controller, [&] {
        if (controller.state().entries.empty()) {
            return;
        }
        const double p = controller.state().entries[0].progress;
        if (progress.empty() || progress.back() != p) {
            progress.push_back(p);
        }
    });
    const auto entry = listWithArchive(controller, "Norvell-Kado 2");
    ASSERT_TRUE(m_backend->deviceListCalls() == 0);

    // Forgets the values seen while listing. With the list empty, the first state of the update is
    // stored even if its progress is unchanged, which makes index 0 the start of the flash.
    progress.clear();
    controller.add(StartFirmwareUpdate{entry});
    // This relies on busy being set by the time add() returns; otherwise the wait could end before
    // the update has begun.
    ASSERT_TRUE(spin([&] { return !controller.state().busy; }));
    EXPECT_TRUE(jumpReceived());
    const auto done = controller.state().entries.at(0);
    EXPECT_EQ(done.updateStatus, ProcessStatus::success);
    EXPECT_EQ(done.error, std::nullopt);
    // Guards the indexed reads below and requires at least one more change after the 0.0 and the
    // -1.0.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0.0);
    EXPECT_EQ(progress[1], -1.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_NE(test::readFile(m_logDir.path() / kLogFileName)
                  .find("Message from the firmware update worker: Finished"),
              std::string::npos);
    // The count was zero before the start, so these listings belong to the update itself.
    ASSERT_EQ(m_backend->deviceListCalls() > 0, true);
}

TEST_F(FirmwareEndToEndTest, AnArchiveForAnotherModelNeverSendsTheInstrumentToItsBootloader) {
    FirmwareUpdateController controller(m_holder, m_devices);
    // The listed instrument is still the Norvell-Kado 2; only the archive names another model.
    const auto entry = listWithArchive(controller, "Norvell-Riva 5+");
    controller.add(StartFirmwareUpdate{entry});
    ASSERT_TRUE(spin([&] { return !controller.state().busy; }));
    const auto failed = controller.state().entries.at(0);
    EXPECT_EQ(failed.updateStatus, ProcessStatus::failure);
    EXPECT_EQ(failed.error, FirmwareError::wrongFile);
    // The mismatch has to be caught before the jump command goes out, because the instrument
    // leaves the serial line once it receives it. The zero listings below show that the USB side
    // was not touched either.
    EXPECT_FALSE(jumpReceived());
    EXPECT_EQ(m_backend->deviceListCalls(), 0);
}

} // namespace
} // namespace hc
