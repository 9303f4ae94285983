// The device manager against a fake connection service whose calls the tests complete in a chosen
// order, with a real preference store on a temporary file.
#include <gtest/gtest.h>

#include <map>

#include "app/base/company_config.h"
#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/link/device_manager_controller.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/window_setup.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/link/device_fixtures.h"
#include "tests/support/fake_connection_service.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"

namespace hc {

namespace {

using namespace test_devices;

using test::FakeConnectionService;

// Sends events to a DeviceManagerController and checks its state, what it publishes, the shared
// device set and the log. Service calls land in a FakeConnectionService, which records each one
// with a result that the test completes or fails, so overlapping calls can end in a chosen order.
// makeController stores a copy of the state at each change in m_published, which lets tests count
// publications. Found devices must be selected before they can be connected, and searchAndConnect
// runs that sequence. Last-used lists go through the preference store, so tests wait for them with
// spinUntil. The derived fixture adds cloud data for a signed-in user.
class DeviceManagerControllerTest : public testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        // The list of supported names is shared by the whole process and a cloud configuration can
        // replace its content, so each test starts again from these two names.
        supportedModelNames().clear();
        supportedModelNames().add("Norvell-Kado 2");
        supportedModelNames().add("Norvell-Riva");
        m_controller = makeController(*m_preferences);
    }
    void TearDown() override {
        // The controller goes first, while the log and the services it was given still exist.
        m_controller.reset();
        // An empty factory replaces any that a test registered. The one in the mode-switch test
        // refers to a local variable of that test and must not be called later.
        registerBluetoothServiceFactory({});
        resetLogForTests();
    }

    // The store is a parameter so that a test can build a second controller on a reopened file.
    // The store must outlive the controller made from it.
    std::unique_ptr<DeviceManagerController> makeController(PreferenceStore& preferences) {
        auto controller = std::make_unique<DeviceManagerController>(preferences, m_holder, m_shared);
        // The controller is also the connection's context object, so the connection ends with it
        // and the captured pointer is not used after its destruction. A second controller appends
        // to the same m_published list.
        QObject::connect(controller.get(), &StateControllerBase::stateChanged, controller.get(),
                         [this, c = controller.get()] { m_published.push_back(c->state()); });
        return controller;
    }

    // Gives a reference to the live state, which changes with the next event. A test that wants to
    // compare with an earlier state has to take a copy.
    const DeviceState& state() const { return m_controller->state(); }
    std::string logText() const { return test::readFile(m_logs.path() / kLogFileName); }

    // Search, complete it with the found list, select all of it and connect.
    void searchAndConnect(const DeviceList& found) {
        m_controller->add(DevicesSearchRequested{});
        // The newest call is the one this search just made, whatever number of searches the test
        // ran before.
        m_fake->find.calls.back().result->complete(found);
        // Starts at 1 because the controller selects the first found device itself when nothing
        // was selected, and toggling it would deselect it. For {kadoA, rivaB}, kadoA is already
        // selected, rivaB is toggled on, and both get connected.
        for (std::size_t i = 1; i < found.size(); ++i) {
            m_controller->add(DeviceSelectionToggled{found[i]});
        }
        m_controller->add(SelectedDevicesConnectRequested{});
    }

    test::TempDir m_dir;
    test::TempDir m_logs;
    // Built from m_dir, so it has to stay below that member.
    std::unique_ptr<PreferenceStore> m_preferences =
        std::make_unique<PreferenceStore>(m_dir.path() / kPreferencesFileName);
    std::shared_ptr<FakeConnectionService> m_fake = std::make_shared<FakeConnectionService>();
    ConnectionServiceHolder m_holder{m_fake};
    SharedDeviceSet m_shared;
    std::vector<DeviceState> m_published;
    // Declared last, so the store, the holder and the shared set passed to it outlive it.
    std::unique_ptr<DeviceManagerController> m_controller;
};

TEST_F(DeviceManagerControllerTest, SearchShowsProgressThenFoundListWithTheFirstSelected) {
    m_controller->add(DevicesSearchRequested{});
    // The call is there straight after add(), without an event-loop turn, so the test can answer
    // it at once.
    ASSERT_EQ(m_fake->find.count(), 1u);
    EXPECT_EQ(m_fake->find.at(0).argument.values(),
              (std::vector<std::string>{"Norvell-Kado 2", "Norvell-Riva"}));
    EXPECT_TRUE(state().showProgress);

    // Completing the result resumes the search directly, so the state can be checked on the next
    // line without waiting.
    m_fake->find.at(0).result->complete({kadoA, rivaB});
    EXPECT_FALSE(state().showProgress);
    EXPECT_EQ(state().foundDevices, (DeviceList{kadoA, rivaB}));
    EXPECT_EQ(state().selectedDevices, DeviceList{kadoA});
    // One publication when progress starts and one with the result.
    EXPECT_EQ(m_published.size(), 2u);
}

TEST_F(DeviceManagerControllerTest, InterleavedSearchesMergeIntoTheStateCurrentWhenTheyEnd) {
    m_controller->add(DevicesSearchRequested{});
    m_controller->add(DevicesSearchRequested{});
    // The controller does not join searches: each request makes its own call to the service.
    ASSERT_EQ(m_fake->find.count(), 2u);
    // A toggle while both wait: the searches see this selection, not the one before they started.
    m_controller->add(DeviceSelectionToggled{rivaB});

    // The second search is answered first. Because a selection already exists, the first found
    // device is not selected on top of it.
    m_fake->find.at(1).result->complete({kadoA, rivaB});
    EXPECT_EQ(state().selectedDevices, DeviceList{rivaB});
    EXPECT_EQ(state().foundDevices, (DeviceList{kadoA, rivaB}));

    // The earlier search ends last and wins; rivaB is not a last-used entry, so it stays selected.
    m_fake->find.at(0).result->complete({moroC});
    EXPECT_EQ(state().foundDevices, DeviceList{moroC});
    // rivaB stays selected although the latest found list no longer contains it.
    EXPECT_EQ(state().selectedDevices, DeviceList{rivaB});
    EXPECT_FALSE(state().showProgress);
}

TEST_F(DeviceManagerControllerTest, ConnectDuringASearchIsMergedByThatSearch) {
    searchAndConnect({kadoA, rivaB});
    ASSERT_EQ(state().devices, (DeviceList{kadoA, rivaB}));
    // The shared set follows the connected devices, so other users of it see the same list.
    EXPECT_EQ(m_shared.devices(), (DeviceList{kadoA, rivaB}));

    m_controller->add(DevicesSearchRequested{});
    m_controller->add(DevicesAvailabilityCheckRequested{});
    // The availability check ends first and keeps both.
    m_fake->available.at(0).result->complete({kadoA, rivaB});
    EXPECT_EQ(state().devices, (DeviceList{kadoA, rivaB}));
    // The check's publication ends the progress flag although the search still runs.
    EXPECT_FALSE(state().showProgress);

    // Index 1, because searchAndConnect already used call 0. The result lacks kadoA, so kadoA
    // drops out of the connected devices and the shared set, but it stays selected.
    m_fake->find.at(1).result->complete({rivaB});
    EXPECT_EQ(state().devices, DeviceList{rivaB});
    EXPECT_EQ(m_shared.devices(), DeviceList{rivaB});
    EXPECT_EQ(state().selectedDevices, (DeviceList{kadoA, rivaB}));
}

TEST_F(DeviceManagerControllerTest, EqualStatesAreNotRepublishedExceptTheFirst) {
    // The first publication equals the initial state and is still published.
    m_controller->add(DevicesAvailabilityCheckRequested{});
    ASSERT_EQ(m_published.size(), 1u);
    EXPECT_EQ(m_published[0], DeviceState{});
    // This repeats the same state, and now that a first publication exists it is dropped.
    m_controller->add(DevicesAvailabilityCheckRequested{});
    EXPECT_EQ(m_published.size(), 1u);
    // With no connected instruments there is nothing to check, so neither request reached the
    // service.
    EXPECT_EQ(m_fake->available.count(), 0u);

    // Selecting and deselecting are two real changes, so the count goes from 1 to 3 although the
    // state ends where it began.
    m_controller->add(DeviceSelectionToggled{kadoA});
    m_controller->add(DeviceSelectionToggled{kadoA});
    EXPECT_EQ(m_published.size(), 3u);
    // Connecting an empty selection changes nothing.
    m_controller->add(SelectedDevicesConnectRequested{});
    EXPECT_EQ(m_published.size(), 3u);
}

TEST_F(DeviceManagerControllerTest, SearchFailureEmptiesTheListsAndKeepsTheSerialFailureKind) {
    searchAndConnect({kadoA});
    m_controller->add(LastUsedDevicesSaveRequested{});
    // Saving goes through the store and finishes in a later event-loop turn, so the test has to
    // wait for the list.
    ASSERT_TRUE(test::spinUntil([&] { return state().lastUsedDevices == DeviceList{kadoA}; }));

    m_controller->add(DevicesSearchRequested{});
    m_fake->find.at(1).result->fail(SerialPortError("Device or resource busy", 16, SerialPortFailure::busy));
    // The error keeps the text with its errno and also the failure kind, so a busy port can be
    // told from other failures without reading the text.
    EXPECT_EQ(state().error, (DeviceError{"Device or resource busy, errno = 16", SerialPortFailure::busy}));
    EXPECT_TRUE(state().devices.empty());
    EXPECT_TRUE(state().foundDevices.empty());
    EXPECT_TRUE(state().selectedDevices.empty());
    // The last-used list survives the failed search, but its entries lose their flags, because no
    // instrument is known to be available any more.
    EXPECT_EQ(state().lastUsedDevices, DeviceList{resetDeviceFlags(kadoA)});
    EXPECT_FALSE(state().showProgress);

    // The next publication clears the error and keeps every field it does not change.
    m_controller->add(DevicesSearchRequested{});
    EXPECT_FALSE(state().error.has_value());
    EXPECT_TRUE(state().showProgress);
    EXPECT_EQ(state().lastUsedDevices, DeviceList{resetDeviceFlags(kadoA)});
    m_fake->find.at(2).result->fail(StateError("No devices are connected to any ports."));
    EXPECT_EQ(state().error->textForm(), "Bad state: No devices are connected to any ports.");
    // A StateError has no serial kind, so the field stays empty and does not carry over busy from
    // the earlier failure.
    EXPECT_FALSE(state().error->serialFailure.has_value());
}

TEST_F(DeviceManagerControllerTest, AvailabilityCheckDropsVanishedInstruments) {
    searchAndConnect({kadoA, rivaB});
    m_controller->add(DevicesAvailabilityCheckRequested{});
    m_fake->available.at(0).result->complete({rivaB});
    EXPECT_EQ(state().devices, DeviceList{rivaB});

    m_controller->add(DevicesAvailabilityCheckRequested{});
    m_fake->available.at(1).result->complete({});
    EXPECT_TRUE(state().devices.empty());
    // An empty answer counts as an error for the user, unlike the partial answer above, which just
    // shortens the list.
    EXPECT_EQ(state().error, (DeviceError{"No Available Devices.", std::nullopt}));

    // Without connected instruments the service is not asked and the error is cleared.
    m_controller->add(DevicesAvailabilityCheckRequested{});
    // Still two: this third request found no connected devices and ended without a call.
    EXPECT_EQ(m_fake->available.count(), 2u);
    EXPECT_FALSE(state().error.has_value());

    // A failing check publishes nothing.
    searchAndConnect({kadoA});
    const auto before = m_published.size();
    m_controller->add(DevicesAvailabilityCheckRequested{});
    m_fake->available.calls.back().result->fail(StateError("gone"));
    EXPECT_EQ(m_published.size(), before);
}

TEST_F(DeviceManagerControllerTest, DisconnectRemovesTheInstrumentAndNeverFails) {
    searchAndConnect({kadoA, rivaB});
    m_controller->add(LastUsedDevicesSaveRequested{});
    ASSERT_TRUE(test::spinUntil([&] { return state().lastUsedDevices.size() == 2; }));

    m_controller->add(DeviceDisconnectRequested{kadoA});
    // The lists change while the service's removal is still unanswered, so the disconnection does
    // not wait for it.
    EXPECT_EQ(state().devices, DeviceList{rivaB});
    EXPECT_EQ(state().foundDevices, DeviceList{rivaB});
    EXPECT_EQ(state().selectedDevices, DeviceList{rivaB});
    // The instrument stays among the last used, marked as not available, so it can still be
    // offered later.
    EXPECT_EQ(state().lastUsedDevices, (DeviceList{kadoA.copyWith(false), rivaB}));
    EXPECT_EQ(m_shared.devices(), DeviceList{rivaB});
    ASSERT_EQ(m_fake->removing.count(), 1u);
    EXPECT_EQ(m_fake->removing.at(0).argument, kadoA);
    // The service fails after the lists have already changed.
    m_fake->removing.at(0).result->fail(NotImplementedError());

    // An instrument that is in none of the lists leaves them as they are.
    const auto before = state();
    // The service is asked to remove moroC as well, as the count of 2 below shows, even though no
    // list holds it.
    m_controller->add(DeviceDisconnectRequested{moroC});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(m_fake->removing.count(), 2u);
}

// A test that ends while the search waits on the fake: the call left unanswered fails once the test
// is over (run here by hand, with the controller still there to show it), so the search ends instead of
// staying behind.
TEST_F(DeviceManagerControllerTest, ASearchLeftWaitingOnTheFakeEndsWithTheTest) {
    m_controller->add(DevicesSearchRequested{});
    ASSERT_EQ(m_fake->find.count(), 1u);
    EXPECT_TRUE(state().showProgress);
    // Fails the call that is still open, which is what would happen after the test. The search
    // then ends along its usual failure path: progress off and an error set.
    test::endLooseEnds();
    EXPECT_TRUE(m_fake->find.at(0).result->done());
    EXPECT_FALSE(state().showProgress);
    ASSERT_TRUE(state().error.has_value());
}

TEST_F(DeviceManagerControllerTest, LastUsedListSurvivesARestart) {
    searchAndConnect({kadoA, rivaB});
    m_controller->add(LastUsedDevicesSaveRequested{});
    ASSERT_TRUE(test::spinUntil([&] { return state().lastUsedDevices.size() == 2; }));
    // Taking kadoA out and saving it again later moves it behind rivaB, which fixes the order
    // expected after the restart.
    m_controller->add(LastUsedDeviceRemoved{kadoA});
    ASSERT_TRUE(test::spinUntil([&] { return state().lastUsedDevices == DeviceList{rivaB}; }));
    m_controller->add(DevicesSearchRequested{});
    m_fake->find.calls.back().result->complete({kadoA, moroC});
    m_controller->add(DeviceSelectionToggled{moroC});
    m_controller->add(SelectedDevicesConnectRequested{});
    m_controller->add(LastUsedDevicesSaveRequested{});
    // Three entries: rivaB was kept, and kadoA and moroC were added by this save.
    ASSERT_TRUE(test::spinUntil([&] { return state().lastUsedDevices.size() == 3; }));

    // A new store and controller on the same file: plain records, without port, not available.
    m_controller.reset();
    // Declared before the new controller, so it is destroyed after it. It reads what the first
    // store wrote to the same file.
    PreferenceStore reopened(m_dir.path() / kPreferencesFileName);
    auto restarted = makeController(reopened);
    restarted->add(LastUsedDevicesLoadRequested{ConnectionType::serial});
    ASSERT_TRUE(test::spinUntil([&] { return !restarted->state().lastUsedDevices.empty(); }));
    // A round trip through JSON drops what is not stored, so the expected records match the loaded
    // ones.
    const auto plain = [](const DeviceModel& d) { return deviceModelFromJson(deviceModelToJson(d)); };
    EXPECT_EQ(restarted->state().lastUsedDevices, (DeviceList{plain(rivaB), plain(kadoA), plain(moroC)}));
    EXPECT_FALSE(restarted->state().lastUsedDevices[0].isAvailable());
    EXPECT_TRUE(restarted->state().lastUsedDevices[0].port().empty());

    const auto stored = nlohmann::json::parse(test::readFile(m_dir.path() / kPreferencesFileName));
    // The list is stored as a JSON array under the store's prefixed key, the same key the
    // unreadable-list test writes by hand.
    EXPECT_TRUE(stored.at(reopened.prefixedKey(kLastUsedDevicesKey)).is_array());
}

TEST_F(DeviceManagerControllerTest, StoredListWithDuplicatesLoadsTheFirstOfEach) {
    const auto kadoText = deviceModelToJson(kadoA).dump();
    // Same name and serial number as kadoA but with another port and not available, so it counts
    // as a duplicate of the first entry.
    const auto otherKado =
        deviceModelToJson(serial("ttyUSB9", "Norvell-Kado 2", "A1").copyWith(false)).dump();
    test::runTask(m_preferences->saveLastUsedDevices({kadoText, deviceModelToJson(rivaB).dump(), otherKado}));
    m_controller->add(LastUsedDevicesLoadRequested{});
    // Two publications: one with the loading flag set and one with the list.
    ASSERT_TRUE(test::spinUntil([&] { return m_published.size() == 2; }));
    EXPECT_TRUE(m_published[0].loadingLastUsed);
    // Three stored texts give two devices. The later duplicate is dropped and the first entry
    // keeps its place.
    EXPECT_EQ(state().lastUsedDevices.size(), 2u);
    EXPECT_EQ(state().lastUsedDevices[0], deviceModelFromJson(deviceModelToJson(kadoA)));
}

TEST_F(DeviceManagerControllerTest, UnreadableStoredListLoadsEmptyAndLogs) {
    struct Case {
        const char* name;
        nlohmann::json stored;
    };
    // Each case breaks a different step: the value is no array, an entry is no JSON text, or an
    // entry parses but lacks a field the device needs.
    const Case cases[] = {
        {"not a list", 5},
        {"not JSON", nlohmann::json::array({"{name"})},
        {"missing number of channels", nlohmann::json::array({R"({"name":"x","updateAvailableFM":false})"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json file = {{m_preferences->prefixedKey(kLastUsedDevicesKey), c.stored}};
        // Writes the file directly, because the store's own save takes a list of texts and could
        // not produce the first case.
        test::writeFile(m_preferences->file(), file.dump());
        m_published.clear();
        m_controller->add(LastUsedDevicesLoadRequested{});
        // Both conditions are needed. The loading flag is already false before the request is
        // handled, so without a publication from this case the wait could end too early.
        ASSERT_TRUE(test::spinUntil([&] { return !state().loadingLastUsed && !m_published.empty(); }));
        EXPECT_TRUE(state().lastUsedDevices.empty());
        // The stored value is left for the next save to overwrite.
        EXPECT_EQ(nlohmann::json::parse(test::readFile(m_preferences->file())), file);
    }
    EXPECT_NE(logText().find("DEBUG: Failed to read last used devices: "), std::string::npos);
}

TEST_F(DeviceManagerControllerTest, ModeSwitchGoesThroughTheHolderAndResetsTheLists) {
    std::vector<std::shared_ptr<FakeConnectionService>> bleServices;
    // Makes a new service for each call and keeps it, so the test can tell which one is in use.
    registerBluetoothServiceFactory([&] {
        bleServices.push_back(std::make_shared<FakeConnectionService>());
        return bleServices.back();
    });
    searchAndConnect({kadoA});
    m_controller->add(LastUsedDevicesSaveRequested{});
    ASSERT_TRUE(test::spinUntil([&] { return !state().lastUsedDevices.empty(); }));

    m_controller->add(BluetoothModeSelected{});
    m_controller->add(BluetoothModeSelected{});
    // Choosing Bluetooth mode again while it is active still builds a second service, and that one
    // replaces the first.
    ASSERT_EQ(bleServices.size(), 2u);
    EXPECT_EQ(m_holder.activeService(), bleServices[1]);
    EXPECT_TRUE(state().bluetoothMode);
    EXPECT_TRUE(state().devices.empty() && state().foundDevices.empty() && state().selectedDevices.empty());
    EXPECT_EQ(state().lastUsedDevices, DeviceList{resetDeviceFlags(kadoA)});
    // The mode switch empties the controller's own lists but leaves the shared set as it was.
    EXPECT_EQ(m_shared.devices(), DeviceList{kadoA});
    // The controller learns the new service from the holder's announcement.
    ASSERT_TRUE(test::spinUntil([&] { return m_controller->activeService() == bleServices[1]; }));

    const BluetoothDeviceModel gora(nullptr, "Gora 3", "", "", "", false, 2, true);
    // kadoA is a serial device, so this request is ignored. The single connecting call below comes
    // from gora.
    m_controller->add(BluetoothDeviceConnectRequested{kadoA});
    m_controller->add(BluetoothDeviceConnectRequested{gora});
    ASSERT_EQ(bleServices[1]->connecting.count(), 1u);
    const auto before = m_published.size();
    // A refused connection changes no state. It leaves a log line and no publication.
    bleServices[1]->connecting.at(0).result->complete(false);
    EXPECT_EQ(m_published.size(), before);
    EXPECT_NE(logText().find("DEBUG: _connectToBluetoothDevice: false"), std::string::npos);

    m_controller->add(SerialModeSelected{});
    EXPECT_FALSE(state().bluetoothMode);
    // Going back to serial takes the service registered for that kind, not the fake the holder was
    // built with.
    EXPECT_EQ(m_holder.activeService(), connectionServiceFor(DeviceModelKind::serial));
}

TEST_F(DeviceManagerControllerTest, DisconnectAllStopsAtTheFirstFailure) {
    m_fake->available.autoAnswer = [](auto&) { return DeviceList{kadoA, rivaB, moroC}; };
    m_fake->disconnecting.autoAnswer = [](const DeviceModel& d) {
        // A throw from the automatic answer makes the service call fail with that error.
        if (d == rivaB) {
            throw StateError("eject failed");
        }
        return true;
    };
    test::runTask(m_controller->disconnectAllDevices());
    // Devices are disconnected one after another: kadoA succeeds, rivaB fails, and moroC is not
    // tried.
    ASSERT_EQ(m_fake->disconnecting.count(), 2u);
    EXPECT_EQ(m_fake->disconnecting.at(0).argument, kadoA);
    EXPECT_NE(logText().find("ERROR: Error disconnecting devices: Bad state: eject failed"),
              std::string::npos);
    EXPECT_EQ(logText().find("All devices disconnected successfully."), std::string::npos);

    m_fake->disconnecting.autoAnswer = [](auto&) { return true; };
    test::runTask(m_controller->disconnectAllDevices());
    // The 2 calls from the first run plus 3 from this one, which now reaches the last device.
    EXPECT_EQ(m_fake->disconnecting.count(), 5u);
    EXPECT_NE(logText().find("INFO: All devices disconnected successfully."), std::string::npos);
}

TEST_F(DeviceManagerControllerTest, WindowCloseDisconnectsAllAndCloseStopsPublishing) {
    m_fake->available.autoAnswer = [](auto&) { return DeviceList{kadoA}; };
    m_fake->disconnecting.autoAnswer = [](auto&) { return true; };
    // Registers a named step in the process-wide list of window-close steps. Running that list
    // disconnects the instruments.
    m_controller->disconnectOnWindowClose();
    ASSERT_EQ(WindowCloseSteps::instance().names(), std::vector<std::string>{"disconnect instruments"});
    test::runTask(WindowCloseSteps::instance().runAll());
    EXPECT_EQ(m_fake->disconnecting.count(), 1u);

    // The root's close after the window's: no second disconnection, no second line.
    test::runTask(m_controller->closeDeviceManager());
    EXPECT_EQ(m_fake->disconnecting.count(), 1u);
    const auto log = logText();
    const std::string line = "All devices disconnected successfully.";
    ASSERT_NE(log.find(line), std::string::npos);
    // Looks for the line again from one character past its first place, so a second copy anywhere
    // later in the log is found.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    EXPECT_TRUE(m_controller->isClosed());
    const auto before = m_published.size();
    m_controller->add(DeviceSelectionToggled{kadoA});
    EXPECT_EQ(m_published.size(), before);
    auto other = std::make_shared<FakeConnectionService>();
    m_holder.switchTo(other);
    // The condition is never true, so this simply runs the event loop for 50 ms. That gives the
    // holder's announcement time to arrive if the closed controller were still listening.
    test::spinUntil([] { return false; }, Millis(50));
    EXPECT_EQ(m_controller->activeService(), m_fake);

    // The step goes with the controller.
    m_controller.reset();
    // Destroying the controller takes its step out of the list, so a later window close cannot
    // call into a dead object.
    EXPECT_TRUE(WindowCloseSteps::instance().names().empty());
}

TEST_F(DeviceManagerControllerTest, CloseWithoutAWindowCloseDisconnectsAll) {
    m_fake->available.autoAnswer = [](auto&) { return DeviceList{kadoA, rivaB}; };
    m_fake->disconnecting.autoAnswer = [](auto&) { return true; };
    m_controller->disconnectOnWindowClose(); // registered, but the window was never closed
    test::runTask(m_controller->closeDeviceManager());
    // The registered step never ran, so closing the manager has to disconnect both devices itself.
    EXPECT_EQ(m_fake->disconnecting.count(), 2u);
    EXPECT_NE(logText().find("INFO: All devices disconnected successfully."), std::string::npos);
    EXPECT_TRUE(m_controller->isClosed());
}

// Adds a cloud export setting, an in-memory store and a signed-in user to the base fixture, which
// the controller needs before it looks up configured devices. Without the export setting the names
// stay as they are, as the last test shows.
class ConfiguredDevicesTest : public DeviceManagerControllerTest {
protected:
    void SetUp() override {
        DeviceManagerControllerTest::SetUp();
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.enableExportToCloud = true;
        setCompanyConfig(config);
        PluginRegistry::instance().add(m_store);
        auto auth = std::make_shared<test::ScriptedCloudAuth>();
        // The user id forms the document path, so the tests put their data under users/u42.
        auth->signIn(CloudUser{"u42", std::nullopt, std::nullopt});
        PluginRegistry::instance().add(auth);
    }
    void TearDown() override {
        // The registry outlives the test, so newly created plugins are registered after the
        // in-memory store and the scripted sign-in.
        PluginRegistry::instance().add(createCloudStorePlugin());
        PluginRegistry::instance().add(createCloudAuthPlugin());
        resetCompanyConfigForTests();
        // Runs last, in reverse of SetUp, because it destroys the controller and resets the log.
        DeviceManagerControllerTest::TearDown();
    }
    // Shared with the registry, so documents and failures set here are what the controller meets.
    std::shared_ptr<test::MemoryCloudStore> m_store = std::make_shared<test::MemoryCloudStore>();
};

TEST_F(ConfiguredDevicesTest, SignedInUsersConfiguredDevicesReplaceTheSearchNames) {
    // The field holds the list as JSON text inside a string, so it has to be parsed a second time
    // after the document is read.
    m_store->putJson("users/u42",
                     {{"configured devices",
                       R"([{"name":"Norvell-Yuna 1"},{"name":"Norvell-Riva 5"},{"name":"Gora 3"}])"}});
    m_controller->add(DevicesSearchRequested{});
    ASSERT_EQ(m_fake->find.count(), 1u);
    // Three names are configured but two are searched for: Norvell-Riva 5 is left out, so being in
    // the configured list is not enough.
    EXPECT_EQ(m_fake->find.at(0).argument.values(), (std::vector<std::string>{"Norvell-Yuna 1", "Gora 3"}));
    // The shared list itself is replaced, not just this search's argument, so later searches start
    // from these names.
    EXPECT_EQ(supportedModelNames().values(), (std::vector<std::string>{"Norvell-Yuna 1", "Gora 3"}));
}

TEST_F(ConfiguredDevicesTest, UnreadableConfiguredDevicesKeepTheNamesAndLog) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> document;
        bool failRead;
        const char* logged;
    };
    const Case cases[] = {
        {"no document", std::nullopt, false, "does not exist"},
        {"no field", nlohmann::json{{"name", "x"}}, false, "configured devices"},
        {"not a list", nlohmann::json{{"configured devices", R"({"name":"Gora 3"})"}}, false,
         "Error parsing JSON: "},
        {"read error", std::nullopt, true, "[cloud_store/unavailable] The store failed as the test asked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the document of the previous case, so a case without one really reads a missing
        // document.
        m_store->documents.clear();
        if (c.document) {
            m_store->putJson("users/u42", *c.document);
        }
        if (c.failRead) {
            // Set in the last case, so no other case runs with a failing store.
            m_store->failCalls("unavailable", "get");
        }
        // The log grows over the cases. Taking the text from this point on keeps an earlier case's
        // error line from satisfying this one.
        const auto offset = logText().size();
        m_controller->add(DevicesSearchRequested{});
        // The search still goes ahead with the names from SetUp: an unreadable configuration is
        // logged and does not stop it.
        EXPECT_EQ(m_fake->find.calls.back().argument.values(),
                  (std::vector<std::string>{"Norvell-Kado 2", "Norvell-Riva"}));
        // Answers the search so that none is left open when the next case starts its own.
        m_fake->find.calls.back().result->complete({});
        const auto log = logText().substr(offset);
        const auto line = log.find("ERROR: Error in reading supported devices ");
        ASSERT_NE(line, std::string::npos);
        // Searches from the error line onwards, so the expected reason has to appear in or after
        // that line.
        EXPECT_NE(log.find(c.logged, line), std::string::npos);
    }
}

TEST_F(ConfiguredDevicesTest, WithoutCloudExportTheSupportedNamesStay) {
    resetCompanyConfigForTests();
    setCompanyConfig(CompanyConfig{});
    // A readable document and a signed-in user are both there, so the unchanged names below come
    // from the export setting alone.
    m_store->putJson("users/u42", {{"configured devices", R"([{"name":"Gora 3"}])"}});
    m_controller->add(DevicesSearchRequested{});
    EXPECT_EQ(m_fake->find.at(0).argument.values(),
              (std::vector<std::string>{"Norvell-Kado 2", "Norvell-Riva"}));
}

} // namespace
} // namespace hc
