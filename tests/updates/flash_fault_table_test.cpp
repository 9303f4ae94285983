// The whole flash under injected faults: the simulated bootloader fails (gone, transfer error, stall,
// wrong state, silent) at each step in turn, with and without a self-update waiting, with and without a
// second instrument's row that is closed while the flash runs. Whatever happens, the instrument ends
// flashed, or untouched with a row that says so, or waiting in its bootloader with a row that can flash
// it (after a Search and after a restart too); the program never ends by itself while an instrument
// waits without firmware; and no row says the update succeeded unless the flash holds the file.
#include <gtest/gtest.h>

#include "app/base/close_steps.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/updates/app_update.h"
#include "app/updates/firmware_update_controller.h"
#include "app/updates/flash_activity.h"
#include "tests/support/fake_driver.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

using test::DfuFault;
using test::DfuFaultRule;

constexpr std::uint32_t kTableFlash = 0x08000000;
constexpr std::size_t kTableBlock = 2048;
constexpr int kUsbIo = -1;
constexpr int kUsbNoDevice = -4;
constexpr int kUsbTimeout = -7;
constexpr int kUsbPipe = -9;

enum class Step { switching, find, open, erase, firstBlock, middleBlock, lastBlock, manifest, leave };
enum class Kind { gone, transferError, stall, wrongState, silent };
constexpr Step kSteps[] = {Step::switching,   Step::find,      Step::open,     Step::erase, Step::firstBlock,
                           Step::middleBlock, Step::lastBlock, Step::manifest, Step::leave};
constexpr Kind kKinds[] = {Kind::gone, Kind::transferError, Kind::stall, Kind::wrongState, Kind::silent};

const char* name(Step step) {
    constexpr const char* names[] = {"switch",       "find",       "open",     "erase", "first block",
                                     "middle block", "last block", "manifest", "leave"};
    return names[static_cast<int>(step)];
}
const char* name(Kind kind) {
    constexpr const char* names[] = {"no device", "transfer error", "stall", "wrong state", "silent"};
    return names[static_cast<int>(kind)];
}

// The DNLOAD requests of a three-block flash, counted from 1: the erase, then an address and a data
// block per block, then the jump address and the empty download that leaves.
int downloadNumber(Step step) {
    switch (step) {
    case Step::erase:
        return 1;
    case Step::firstBlock:
        return 3;
    case Step::middleBlock:
        return 5;
    case Step::lastBlock:
        return 7;
    case Step::leave:
        return 9;
    default:
        return 0;
    }
}

// An instrument driver whose jump to the bootloader runs what the row says.
class JumpingDriver : public test::FakeDriver {
public:
    std::function<void()> jump;
    QCoro::Task<> switchToDfu() override {
        if (jump) {
            jump();
        }
        co_return;
    }
};

DeviceModel tableInstrument(const std::string& port, const std::string& name, const std::string& serial) {
    return SerialDeviceModel(port, name, "1.0", serial, "serial", false, 1, true);
}

class FlashFaultTableTest : public test::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        navigator.push(new QWidget, RouteKind::instant);
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellRiva5Plus, Device::norvellKado2};
        setUsbBackendFactory([backend = m_backend] { return backend; });
        setDfuSearchIntervalForTests(std::chrono::milliseconds(1));
        // The user, asked whether to close with an instrument left without firmware, keeps the window.
        m_guard = WindowCloseSteps::instance().addGuard("table", [this]() -> QCoro::Task<bool> {
            ++m_asks;
            co_return false;
        });
        m_service->setPortDriver(m_instrument.port(), m_driver);
        const QByteArray setup("#!/bin/sh\n");
        putDocument("update/halden/linux/latest",
                    releaseFields(kInstalledBuild + 1, "5.1", test::sha256Hex(setup), {files.url("setup")}));
        putDocument("update/halden", {{"latestVersion_linux", text("update/halden/linux/latest")}});
        files.put("setup", setup);
        m_release = test::runTask(readManifest("update/halden/linux/latest"));
        test::writeFirmwareArchive(m_archive, "Norvell-Riva 5+",
                                   test::buildDfuseFile({{0, std::nullopt, {{kTableFlash, m_data}}}}));
    }
    void TearDown() override {
        m_controller.reset();
        WindowCloseSteps::instance().removeGuard(m_guard);
        AppUpdater::resetForTests();
        setUsbBackendFactory({});
        setDfuSearchIntervalForTests(std::nullopt);
        firmwareUpdateModels() = m_models;
        ReleaseFixture::TearDown();
    }

    // The program's state for a row, as after a start.
    void start(bool selfUpdate) {
        m_controller.reset();
        writeBootloaderInstruments({});
        m_backend->detachAll();
        m_backend->deviceListResult = 0;
        m_boot.reset();
        m_asks = 0;
        m_ends = 0;
        AppUpdater::resetForTests();
        auto& updater = AppUpdater::instance();
        updater.setProcessStarter([](const std::filesystem::path&, const QStringList&) { return true; });
        updater.setApplicationEnd([this] { ++m_ends; });
        m_selfUpdate = selfUpdate;
        restart();
    }
    // A new program's controller; the old one goes only once the new one knows what waits (as two runs
    // of the program would).
    void restart() {
        auto next = std::make_unique<FirmwareUpdateController>(m_holder, m_devices);
        m_controller = std::move(next);
    }
    FirmwareUpdateController& controller() { return *m_controller; }

    bool search() {
        controller().add(SearchFirmwareUpdates{});
        return test::spinUntil([&] { return controller().state().status == ProcessStatus::initial; });
    }
    std::optional<FirmwareUpdateEntry> entryOf(const DeviceModel& device) {
        for (const auto& entry : controller().state().entries) {
            if (isSameDevice(entry.device, device)) {
                return entry;
            }
        }
        return std::nullopt;
    }
    // Attaches the archive to the instrument's row and flashes it to the end; false when it never ends.
    bool flash(const std::function<void()>& whileItRuns = {}) {
        const auto entry = entryOf(m_instrument);
        if (!entry) {
            return false;
        }
        controller().add(FirmwareFileSelected{m_archive.string(), *entry});
        controller().add(StartFirmwareUpdate{*entryOf(m_instrument)});
        if (whileItRuns) {
            whileItRuns();
        }
        return test::spinUntil([&] { return !controller().state().busy; }, Millis(20000));
    }

    // The jump of the instrument, and the fault of the row in the bootloader it brings up.
    void injectAt(Step step, Kind kind) {
        m_driver->jump = [this, step, kind] {
            if (step == Step::switching) {
                if (kind == Kind::wrongState || kind == Kind::silent) {
                    return; // the instrument answers, or not, and stays where it is
                }
                throw AppException("The jump command failed");
            }
            m_boot = m_backend->attach();
            auto& boot = *m_boot;
            const int download = downloadNumber(step);
            switch (step) {
            case Step::find:
                if (kind == Kind::gone || kind == Kind::silent) {
                    boot.unplug(); // it never shows up on the bus
                } else {
                    m_backend->deviceListResult = kind == Kind::stall ? kUsbPipe : kUsbIo;
                }
                break;
            case Step::open:
                if (kind == Kind::gone) {
                    boot.failOpen(kUsbNoDevice);
                } else if (kind == Kind::transferError) {
                    boot.failClaim(kUsbIo);
                } else if (kind == Kind::stall) {
                    boot.failSetConfiguration(kUsbPipe);
                } else if (kind == Kind::silent) {
                    boot.failOpen(kUsbTimeout);
                } else {
                    boot.addFault({DfuFault::wrongState, 3, test::dfuError, 0, 100, test::dfuIdle});
                }
                break;
            case Step::manifest: {
                const std::optional<int> state = test::dfuManifestSync;
                const DfuFaultRule rules[] = {{DfuFault::unplugged, 3, 0, 0, 1, state},
                                              {DfuFault::transferError, 3, kUsbIo, 0, 1, state},
                                              {DfuFault::stall, 3, 0, 0, 1, state},
                                              {DfuFault::wrongState, 3, test::dfuError, 0, 1, state},
                                              {DfuFault::transferError, 3, kUsbTimeout, 0, 1, state}};
                boot.addFault(rules[static_cast<int>(kind)]);
                break;
            }
            default: {
                const int skip = download - 1;
                const DfuFaultRule rules[] = {
                    {DfuFault::unplugged, 1, 0, skip},
                    {DfuFault::transferError, 1, kUsbIo, skip},
                    {DfuFault::stall, 1, 0, skip},
                    {DfuFault::wrongState, 3, test::dfuError, skip, 1, test::dfuDownloadSync},
                    {DfuFault::transferError, 1, kUsbTimeout, skip}};
                boot.addFault(rules[static_cast<int>(kind)]);
            }
            }
        };
    }

    // What the instrument holds (whether or not it has started it yet).
    bool flashed() const { return m_boot && m_boot->flash(kTableFlash, m_data.size()) == m_data; }
    bool untouched() const {
        return !m_boot || m_boot->flash(kTableFlash, m_data.size()) ==
                              Bytes(m_data.size(), m_boot->setup().initialFlashByte);
    }
    bool inBootloader() const { return m_boot && !m_boot->hasLeft(); }

    // Runs one row; the broken promises, none when it holds. An update still waiting is let go, as the
    // user would, so that nothing of the row runs on into the next.
    std::vector<std::string> runRow(Step step, Kind kind, bool selfUpdate, bool secondRow) {
        auto broken = checkRow(step, kind, selfUpdate, secondRow);
        if (selfUpdate && m_ends == 0) {
            FlashActivity::instance().leaveWaiting();
            if (!test::spinUntil([&] { return m_ends > 0; }, Millis(10000))) {
                broken.push_back("the self-update never ends");
            }
        }
        return broken;
    }
    std::vector<std::string> checkRow(Step step, Kind kind, bool selfUpdate, bool secondRow) {
        std::vector<std::string> broken;
        const auto expect = [&broken](bool holds, const std::string& promise) {
            if (!holds) {
                broken.push_back(promise);
            }
        };
        start(selfUpdate);
        m_devices.setDevices(secondRow ? std::vector{m_other, m_instrument} : std::vector{m_instrument});
        if (!search() || !entryOf(m_instrument)) {
            return {"the instrument is not listed"};
        }
        injectAt(step, kind);
        const bool ended = flash([&] {
            if (selfUpdate) {
                AppUpdater::instance().runUpdate(m_release);
            }
            // Another instrument's row goes while the flash runs.
            if (secondRow) {
                controller().add(FirmwareEntryRemoved{*entryOf(m_other)});
            }
        });
        // The flash button drops the instrument from the connected ones.
        m_devices.setDevices(secondRow ? std::vector{m_other} : std::vector<DeviceModel>{});
        if (!ended) {
            return {"the flash never ends"};
        }
        const auto row = entryOf(m_instrument);
        if (!row) {
            return {"the instrument's row is gone"};
        }
        expect(row->updateStatus == ProcessStatus::success || row->updateStatus == ProcessStatus::failure,
               "the row ends in success or failure");
        expect(row->updateStatus != ProcessStatus::success || flashed(),
               "no \"Update successful\" unless the flash holds the file");
        const bool stranded = inBootloader() && !flashed();
        expect(stranded || flashed() || untouched(),
               "an instrument that left its bootloader is not half-written");
        expect(!(row->updateStatus == ProcessStatus::failure && !stranded && untouched()) ||
                   row->error != FirmwareError::writingFailed,
               "an untouched instrument is not said to be half-written");
        if (selfUpdate) {
            // The update goes on at once, or asks and waits for an instrument left without firmware.
            test::spinUntil([&] { return m_ends > 0 || m_asks > 0; }, Millis(10000));
            expect(!stranded || untouched() || (m_ends == 0 && m_asks > 0),
                   "the program does not end by itself under an instrument without firmware");
            const bool safe = row->updateStatus == ProcessStatus::success || (untouched() && !inBootloader());
            expect(!safe || m_ends == 1, "the self-update ends the program once the instrument is safe");
        } else {
            expect(m_ends == 0, "nothing ends the program without an update");
        }
        if (!stranded) {
            return broken;
        }

        // Waiting in its bootloader: its row flashes it, now, after a Search and after a restart.
        expect(!row->filePath.empty() && !controller().state().busy, "the failure row offers a retry");
        m_boot->clearFaults();
        m_boot->plugIn();
        m_backend->deviceListResult = 0;
        m_driver->jump = {};
        expect(search() && entryOf(m_instrument).has_value(),
               "a Search lists the instrument in its bootloader");
        restart();
        expect(untouched() || FlashActivity::instance().holding(),
               "after a restart an erased instrument still holds the program");
        expect(search() && entryOf(m_instrument).has_value(),
               "after a restart a Search lists the instrument in its bootloader");
        if (!entryOf(m_instrument)) {
            return broken;
        }
        expect(flash() && entryOf(m_instrument)->updateStatus == ProcessStatus::success && flashed(),
               "the listed row flashes the instrument");
        if (selfUpdate) {
            expect(test::spinUntil([&] { return m_ends == 1; }, Millis(10000)),
                   "the self-update goes on once the instrument is flashed");
        }
        expect(!FlashActivity::instance().holding(), "a flashed instrument holds the program no more");
        return broken;
    }

    std::vector<Device> m_models;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    std::shared_ptr<test::SimulatedDfuBootloader> m_boot;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    std::shared_ptr<JumpingDriver> m_driver = std::make_shared<JumpingDriver>();
    ConnectionServiceHolder m_holder{m_service};
    SharedDeviceSet m_devices;
    std::unique_ptr<FirmwareUpdateController> m_controller;
    DeviceModel m_instrument = tableInstrument("/dev/ttyACM0", "Norvell-Riva 5+", "SN-A");
    DeviceModel m_other = tableInstrument("/dev/ttyACM1", "Norvell-Kado 2", "SN-B");
    const Bytes m_data = test::pattern(3 * kTableBlock, 8);
    test::TempDir m_files;
    std::filesystem::path m_archive = m_files.path() / "riva.zip";
    UpdateManifest m_release;
    bool m_selfUpdate = false;
    int m_guard = 0;
    int m_asks = 0;
    int m_ends = 0;
};

TEST_F(FlashFaultTableTest, EveryFaultAtEveryStepEndsFlashedUntouchedOrFlashableAndNeverEndsTheProgram) {
    int rows = 0;
    std::vector<std::string> failed;
    for (const Step step : kSteps) {
        for (const Kind kind : kKinds) {
            for (const bool selfUpdate : {false, true}) {
                for (const bool secondRow : {false, true}) {
                    const std::string row = std::string(name(step)) + " / " + name(kind) +
                                            (selfUpdate ? " / self-update waiting" : "") +
                                            (secondRow ? " / second row" : "");
                    ++rows;
                    for (const auto& promise : runRow(step, kind, selfUpdate, secondRow)) {
                        failed.push_back(row + ": " + promise);
                    }
                }
            }
        }
    }
    std::string report;
    for (const auto& line : failed) {
        report += line + "\n";
    }
    EXPECT_TRUE(failed.empty()) << failed.size() << " broken promises in " << rows << " rows:\n" << report;
}

} // namespace
} // namespace hc
