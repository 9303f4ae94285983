// The firmware update controller against the cloud stand-in (releases and downloads over real HTTP) and
// simulated DfuSe bootloaders: the search, the entry events, the download and the flash from its start
// to the worker's last message.
#include <gtest/gtest.h>

#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/updates/firmware_update_controller.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

// The images in these tests start at this address, and the simulated flash is read back from it.
constexpr std::uint32_t kControllerFlash = 0x08000000;

// The instruments share one port, so the tests tell their entries apart by name or serial number.
DeviceModel instrument(const std::string& name, const std::string& firmware, const std::string& serial) {
    return SerialDeviceModel("/dev/ttyACM0", name, firmware, serial, "serial", false, 1, true);
}

// Joins the controller to a simulated USB backend and records the states it signals. A test adds
// an event, runs the event loop through spinUntil until the state shows the end, and then checks
// the recorded states, the log and the simulated flash.
class FirmwareUpdateControllerTest : public test::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        // firmwareUpdateModels gives access to a list that outlives the fixture, so it is saved
        // here and put back in TearDown. Otherwise the four models set below would stay in force
        // for later tests.
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellRiva5Plus, Device::norvellKado2, Device::norvellKado9,
                                  Device::norvellBrioQ};
        // The factory hands out the same backend each time, so the devices a test attaches are the
        // ones the controller finds.
        setUsbBackendFactory([backend = m_backend] { return backend; });
        // Copies the state at each signal. The steps of a search or a flash can be read from these
        // copies, while the final state no longer shows them.
        QObject::connect(&m_controller, &StateControllerBase::stateChanged, &m_controller,
                         [this] { m_states.push_back(m_controller.state()); });
    }
    void TearDown() override {
        // Empty functions take back the test's backend and worker starter, which would otherwise
        // remain installed after the fixture is gone.
        setUsbBackendFactory({});
        setWorkerThreadStarterForTests({});
        firmwareUpdateModels() = m_models;
        ReleaseFixture::TearDown();
    }

    void putRelease(const std::string& key, const std::string& id, std::int64_t build,
                    const std::string& version, const std::vector<std::string>& mirror,
                    const std::string& hash = "00") {
        putDocument("firmware_update/" + key + "/customer_release/" + id,
                    releaseFields(build, version, hash, mirror));
    }
    // Stores the path of a release in the model's own document, which makes it the latest one. The
    // release itself is written by putRelease, so a test needs both calls for an update to be
    // offered.
    void putLatest(const std::string& key, const std::string& id) {
        putDocument("firmware_update/" + key, {{"latestVersion_customer_release",
                                                text("firmware_update/" + key + "/customer_release/" + id)}});
    }

    void search(std::vector<DeviceModel> devices) {
        m_devices.setDevices(devices);
        // Cleared before the event is added, so a state of an earlier search cannot end the wait
        // below. A search returns to initial after success and after failure, so the caller has to
        // check statuses() for the outcome. ASSERT_TRUE leaves only this helper, not the test that
        // called it.
        m_states.clear();
        m_controller.add(SearchFirmwareUpdates{});
        ASSERT_TRUE(test::spinUntil(
            [&] { return !m_states.empty() && m_states.back().status == ProcessStatus::initial; }));
    }
    // One entry for a Riva 5+ with the archive attached.
    FirmwareUpdateEntry attach(const std::filesystem::path& archive) {
        search({instrument("Norvell-Riva 5+", "1.0", "SN1")});
        m_controller.add(FirmwareFileSelected{archive.string(), m_controller.state().entries.at(0)});
        // Read again from the state, because a copy taken before the selection would lack the file
        // path.
        return m_controller.state().entries.at(0);
    }
    // busy is false before a flash as well as after it, so this tells of an end only once
    // StartFirmwareUpdate has been added, which sets busy before add returns.
    bool flashEnded() const { return !m_controller.state().busy; }

    // Folds neighbouring states of equal status into one, so a test can list the steps without
    // counting signals.
    std::vector<ProcessStatus> statuses() const {
        std::vector<ProcessStatus> seen;
        for (const auto& s : m_states) {
            if (seen.empty() || seen.back() != s.status) {
                seen.push_back(s.status);
            }
        }
        return seen;
    }
    // Follows the first entry only and skips states without entries, so it suits tests that flash
    // the instrument in row 0. A value is listed again when another came in between, as with the
    // two 0.0 of a flash.
    std::vector<double> progressSeen() const {
        std::vector<double> seen;
        for (const auto& s : m_states) {
            if (!s.entries.empty() && (seen.empty() || seen.back() != s.entries[0].progress)) {
                seen.push_back(s.entries[0].progress);
            }
        }
        return seen;
    }

    std::vector<Device> m_models;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    // The controller is built from the holder and the device set. Members are constructed in the
    // order of their declaration and destroyed in reverse, so these two must stay above it.
    ConnectionServiceHolder m_holder{std::make_shared<SerialConnectionService>()};
    SharedDeviceSet m_devices;
    FirmwareUpdateController m_controller{m_holder, m_devices};
    std::vector<FirmwareUpdateState> m_states;
    test::TempDir m_files;
};

TEST_F(FirmwareUpdateControllerTest, SearchOffersANewerReleaseWithADownloadAddressOnly) {
    putRelease("riva5_plus", "r12", 12, "1.2", {"http://mirror/r12"});
    putLatest("riva5_plus", "r12");
    putRelease("kado2", "r5", 5, "0.5", {"http://mirror/k5"});
    putLatest("kado2", "r5");
    putRelease("kado9", "r3", 3, "0.3", {});
    putLatest("kado9", "r3");

    // The installed version is looked up among the release documents: 1.2 leads to r12 and its
    // build 12, while 0.1 has no document and counts as nothing installed.
    search({instrument("Norvell-Moro 8", "1.0", "M"), instrument("Norvell-Riva 5+", "1.2", "R"),
            instrument("Norvell-Kado 2", "0.1", "K2"), instrument("Norvell-Kado 9", "0.1", "K9"),
            instrument("Norvell-Brio Q", "0.1", "B")});

    EXPECT_EQ(statuses(),
              (std::vector{ProcessStatus::loading, ProcessStatus::success, ProcessStatus::initial}));
    const auto& entries = m_controller.state().entries;
    ASSERT_EQ(entries.size(), 4u) << "the model without firmware updates is skipped";
    struct Expected {
        const char* name;
        bool update;
    };
    const Expected expected[] = {{"Norvell-Riva 5+", false}, // installed build 12, latest 12
                                 {"Norvell-Kado 2", true},   // nothing installed, latest has a mirror
                                 {"Norvell-Kado 9", false},  // no mirror
                                 {"Norvell-Brio Q", false}}; // no release documents at all
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].device.name(), expected[i].name);
        EXPECT_EQ(entries[i].updateAvailable, expected[i].update);
        EXPECT_EQ(entries[i].device.updateAvailableFM(), expected[i].update);
        // The manifest is there exactly when an update is offered, and the entry and its device
        // carry the same flag.
        EXPECT_EQ(entries[i].manifest.has_value(), expected[i].update);
    }
    EXPECT_EQ(entries[1].manifest->id, "r5");
    // A failed read of the release information is logged but does not fail the search, as the
    // statuses above show.
    EXPECT_NE(logText().find("firmware_updater: Failed to read firmware version info from firebase: "),
              std::string::npos)
        << logText();

    // An instrument of no known model fails the search; the entries stay.
    search({instrument("Unknown meter", "1", "U")});
    // A known model without firmware updates was only skipped above, while an unknown name stops
    // the whole search. The four entries are those of the search before.
    EXPECT_EQ(statuses(),
              (std::vector{ProcessStatus::loading, ProcessStatus::failure, ProcessStatus::initial}));
    EXPECT_EQ(m_controller.state().entries.size(), 4u);
    EXPECT_NE(logText().find("Searching for device update "), std::string::npos);
}

TEST_F(FirmwareUpdateControllerTest, EntryEventsChangeOnlyTheirEntry) {
    search({instrument("Norvell-Riva 5+", "1.0", "A"), instrument("Norvell-Kado 2", "1.0", "B")});
    // Kept as it is before the events below, to serve later as an entry that matches none.
    const auto first = m_controller.state().entries.at(0);
    m_controller.add(FirmwareErrorSet{0, FirmwareError::writingFailed});
    ASSERT_EQ(m_controller.state().entries[0].error, FirmwareError::writingFailed);

    // A picked file clears the error.
    m_controller.add(FirmwareFileSelected{"/tmp/a.zip", m_controller.state().entries[0]});
    EXPECT_EQ(m_controller.state().entries[0].filePath, "/tmp/a.zip");
    EXPECT_EQ(m_controller.state().entries[0].error, std::nullopt);

    // Detaching: no file, error noError and both statuses initial; progress stays.
    m_controller.add(FirmwareUpdateProgress{0, ProcessStatus::failure, 0.4});
    m_controller.add(FirmwareFileCleared{m_controller.state().entries[0]});
    const auto cleared = m_controller.state().entries[0];
    EXPECT_EQ(cleared.filePath, "");
    EXPECT_EQ(cleared.error, FirmwareError::noError);
    EXPECT_EQ(cleared.updateStatus, ProcessStatus::initial);
    EXPECT_EQ(cleared.downloadStatus, ProcessStatus::initial);
    EXPECT_EQ(cleared.progress, 0.4);
    EXPECT_EQ(m_controller.state().entries[1].device.serialNumber(), "B");

    // Events for a position that no longer exists change nothing.
    const auto before = m_controller.state();
    // With two entries, 7 lies past the last position and -1 before the first.
    m_controller.add(FirmwareUpdateProgress{7, ProcessStatus::success, 1.0});
    m_controller.add(FirmwareErrorSet{-1, FirmwareError::wrongFile});
    m_controller.add(FirmwareEntryRemoved{first}); // no longer equal to any entry
    EXPECT_EQ(m_controller.state(), before);

    // Removal finds its row by comparing the entry, so the copy must be current: the events above
    // have outdated first, while cleared still equals its row.
    m_controller.add(FirmwareEntryRemoved{cleared});
    ASSERT_EQ(m_controller.state().entries.size(), 1u);
    EXPECT_EQ(m_controller.state().entries[0].device.serialNumber(), "B");
}

TEST_F(FirmwareUpdateControllerTest, ADownloadAttachesTheArchiveAndAFailedOneKeepsTheFilePath) {
    const QByteArray archive("zip bytes of release 5");
    files.put("kado2.zip", archive);
    // The hash stored with the release is the SHA-256 of the very bytes that are served, unlike
    // the default 00 of releases that no test downloads.
    putRelease("kado2", "r5", 5, "0.5", {files.url("kado2.zip")}, test::sha256Hex(archive));
    putLatest("kado2", "r5");
    search({instrument("Norvell-Kado 2", "0.1", "K2")});
    ASSERT_TRUE(m_controller.state().entries.at(0).updateAvailable);

    m_controller.add(DownloadFirmware{&navigator, m_controller.state().entries[0]});
    // The status is already loading when add returns, so the wait below cannot end on the status
    // from before the download.
    EXPECT_EQ(m_controller.state().entries[0].downloadStatus, ProcessStatus::loading);
    ASSERT_TRUE(test::spinUntil(
        [&] { return m_controller.state().entries[0].downloadStatus != ProcessStatus::loading; }));
    const auto downloaded = m_controller.state().entries[0];
    EXPECT_EQ(downloaded.downloadStatus, ProcessStatus::success);
    EXPECT_EQ(QByteArray::fromStdString(test::readFile(downloaded.filePath)), archive);

    // The release now points at an address that has nothing.
    putRelease("kado2", "r5", 5, "0.5", {files.url("missing.zip")}, "11");
    // Searches again so that the entry is built from the changed document. A picked file is then
    // attached, which the failed download must leave in place.
    search({instrument("Norvell-Kado 2", "0.1", "K2")});
    m_controller.add(FirmwareFileSelected{"/tmp/picked.zip", m_controller.state().entries[0]});
    m_controller.add(DownloadFirmware{&navigator, m_controller.state().entries[0]});
    ASSERT_TRUE(test::spinUntil(
        [&] { return m_controller.state().entries[0].downloadStatus != ProcessStatus::loading; }));
    EXPECT_EQ(m_controller.state().entries[0].downloadStatus, ProcessStatus::failure);
    EXPECT_EQ(m_controller.state().entries[0].filePath, "/tmp/picked.zip");
    EXPECT_NE(logText().find("Failed to download firmware file: "), std::string::npos);
}

TEST_F(FirmwareUpdateControllerTest, AFlashRunsFromLookingForTheInstrumentToSuccess) {
    auto boot = m_backend->attach();
    const Bytes data = test::pattern(3 * 2048, 9);
    const auto archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kControllerFlash, data}}}}));
    const auto entry = attach(archive);

    // Drops the states of the search made by attach, so that the recorded progress begins with the
    // flash.
    m_states.clear();
    m_controller.add(StartFirmwareUpdate{entry});
    EXPECT_TRUE(m_controller.state().busy);
    ASSERT_TRUE(test::spinUntil([&] { return flashEnded(); }));
    const auto done = m_controller.state().entries.at(0);
    EXPECT_EQ(done.updateStatus, ProcessStatus::success);
    EXPECT_EQ(done.progress, 1.0);
    // The 6144 bytes advance by 2048 at a time, which gives the thirds. Before them stands -1.0
    // between two 0.0; being negative, it is no share of the data written. The doubles are
    // compared exactly.
    EXPECT_EQ(progressSeen(), (std::vector<double>{0.0, -1.0, 0.0, 1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_EQ(boot->flash(kControllerFlash, data.size()), data);
    EXPECT_NE(logText().find("Message from the firmware update worker: Finished"), std::string::npos);

    // Once more, with the instrument gone: a search while that flash runs is ignored.
    m_backend->detachAll();
    // Takes the entry from the state, since the finished flash changed its status and progress and
    // the copy from attach is out of date.
    m_controller.add(StartFirmwareUpdate{m_controller.state().entries[0]});
    ASSERT_TRUE(m_controller.state().busy);
    m_states.clear();
    m_controller.add(SearchFirmwareUpdates{});
    // Checked before the event loop runs again, so no queued message of the running flash can have
    // added a state.
    EXPECT_TRUE(m_states.empty());
    ASSERT_TRUE(test::spinUntil([&] { return flashEnded(); }, Millis(10000)));
    EXPECT_EQ(m_controller.state().entries.at(0).error, FirmwareError::noDfuDevice)
        << "the bootloader has left";
}

TEST_F(FirmwareUpdateControllerTest, AForeignDfuDeviceAloneReadsAsNoInstrument) {
    // Another DFU device is attached; the file is for the simulated bootloader's default ids, and the
    // instrument never comes up.
    auto foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001});
    const auto archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(
        archive, "Norvell-Riva 5+",
        test::buildDfuseFile({{0, std::nullopt, {{kControllerFlash, test::pattern(64)}}}}));
    m_controller.add(StartFirmwareUpdate{attach(archive)});
    ASSERT_TRUE(test::spinUntil([&] { return flashEnded(); }, Millis(10000)));
    const auto failed = m_controller.state().entries.at(0);
    EXPECT_EQ(failed.updateStatus, ProcessStatus::failure);
    EXPECT_EQ(failed.error, FirmwareError::noDfuDevice);
    // The foreign device did not stand in for the instrument: it was still sent to its bootloader.
    EXPECT_NE(logText().find("No DFU device for this file found (1 DFU device(s) with other ids attached), "
                             "switching to DFU mode"),
              std::string::npos);
    // Not a single DFU request reached the device, so it was not even asked for its state.
    EXPECT_TRUE(foreign->dfuRequests().empty());
}

TEST_F(FirmwareUpdateControllerTest, FailuresBeforeAndAtTheWorkersStart) {
    auto boot = m_backend->attach();
    const Bytes dfu = test::buildDfuseFile({{0, std::nullopt, {{kControllerFlash, test::pattern(64)}}}});
    struct Case {
        const char* name;
        std::optional<std::string> model;
        bool workerFails;
        FirmwareError error;
    };
    // The first two cases fail on the archive. The third must pass the archive check and find the
    // instrument, which is why a bootloader is attached above, and fails only when the worker is
    // started.
    const Case cases[] = {{"archive of another model", "Norvell-Kado 2", false, FirmwareError::wrongFile},
                          {"archive naming no model", std::nullopt, false, FirmwareError::wrongFile},
                          {"worker cannot start", "Norvell-Riva 5+", true, FirmwareError::writingFailed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto archive = m_files.path() / (std::string(c.name) + ".zip");
        test::writeFirmwareArchive(archive, c.model, dfu);
        // The starter throws what std::thread throws when the system cannot provide a thread. In
        // the other cases an empty WorkerThreadStarter installs no replacement.
        setWorkerThreadStarterForTests(c.workerFails ? WorkerThreadStarter([](std::function<void()>) {
            throw std::system_error(EAGAIN, std::generic_category());
        })
                                                     : WorkerThreadStarter());
        const auto entry = attach(archive);
        // Counted after attach and before the start, so only device listings made for the flash
        // itself can raise it.
        const int listsBefore = m_backend->deviceListCalls();
        m_controller.add(StartFirmwareUpdate{entry});
        ASSERT_TRUE(test::spinUntil([&] { return flashEnded(); }));
        const auto failed = m_controller.state().entries.at(0);
        EXPECT_EQ(failed.updateStatus, ProcessStatus::failure);
        EXPECT_EQ(failed.error, c.error);
        EXPECT_EQ(failed.filePath, archive.string());
        // The archive is checked before the instrument is looked for.
        EXPECT_EQ(m_backend->deviceListCalls() > listsBefore, c.workerFails);
    }
    // Holds for the three cases together: with failures this early, the bootloader gets no request
    // at all.
    EXPECT_TRUE(boot->dfuRequests().empty());
}

} // namespace
} // namespace hc

namespace hc {
namespace {

// Another instrument's row closed while a flash runs shifts the flashing row: the worker's messages
// still reach it, up to its success.
TEST_F(FirmwareUpdateControllerTest, ClosingAnotherRowDuringAFlashLeavesItsMessagesOnTheFlashingRow) {
    auto boot = m_backend->attach();
    const Bytes data = test::pattern(3 * 2048, 5);
    const auto archive = m_files.path() / "riva.zip";
    test::writeFirmwareArchive(archive, "Norvell-Riva 5+",
                               test::buildDfuseFile({{0, std::nullopt, {{kControllerFlash, data}}}}));
    // The instrument to flash stands in row 1, so that removing row 0 moves it.
    search({instrument("Norvell-Kado 2", "1.0", "K"), instrument("Norvell-Riva 5+", "1.0", "R")});
    const auto other = m_controller.state().entries.at(0);
    m_controller.add(FirmwareFileSelected{archive.string(), m_controller.state().entries.at(1)});
    std::function<void()> worker;
    // Keeps the worker's body instead of starting a thread, so the test decides when it runs. The
    // row is then sure to be closed before the first message, where a real thread would race with
    // the removal.
    setWorkerThreadStarterForTests([&worker](std::function<void()> body) { worker = std::move(body); });
    m_controller.add(StartFirmwareUpdate{m_controller.state().entries.at(1)});
    // Runs the event loop until the controller has handed over the body; closing the row earlier
    // would test a flash whose worker had not been requested yet.
    ASSERT_TRUE(test::spinUntil([&] { return static_cast<bool>(worker); }));

    m_controller.add(FirmwareEntryRemoved{other});
    ASSERT_EQ(m_controller.state().entries.size(), 1u);
    // The index follows the flashing row from 1 to 0. Messages still meant for position 1 would
    // meet no entry and change nothing, as the test of the entry events shows, and the row would
    // not reach success.
    EXPECT_EQ(m_controller.state().currentIndex, 0);
    worker(); // its messages wait on the event loop
    ASSERT_TRUE(test::spinUntil([&] { return flashEnded(); }));
    const auto flashed = m_controller.state().entries.at(0);
    EXPECT_EQ(flashed.device.serialNumber(), "R");
    EXPECT_EQ(flashed.updateStatus, ProcessStatus::success);
    EXPECT_EQ(flashed.progress, 1.0);
    EXPECT_EQ(boot->flash(kControllerFlash, data.size()), data);
    EXPECT_EQ(logText().find("ignored"), std::string::npos) << logText();
}

} // namespace
} // namespace hc
