// The general-settings controller against simulated instruments found by a real search over in-process
// serial ports: the configured settings read into the state, a change written and read back from the
// instrument, failed writes, reset, unknown attributes, storage deletion, the conversions of timers,
// percents and the clock, and the page lists of the families.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/startup_assets.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Sends events to a DeviceSettingsController and compares its state, its log and the bytes left in
// a simulated instrument. A test plugs a simulator into a fake port, runs the search that makes
// the instrument known, adds an event and then waits for its effect; a load before the search ends
// in failure. Time is virtual and moves on while a test waits. The simulator keeps a setting as
// raw bytes under the code of its read command, so the labels in the state are checked against
// those bytes in both directions.
const Bytes kScreensaverTimerRead = {0x01, 0x14};
// A write has a command code of its own, so a fault set on it refuses the write while the setting
// can still be read.
const Bytes kScreensaverTimerWrite = {0x01, 0x15};
const Bytes kAutoPowerOffRead = {0x01, 0x18};
const Bytes kDisplayBrightnessRead = {0x01, 0x10};
const Bytes kClockRead = {0x01, 0x0A};
const Bytes kDeleteAllRecords = {0x02, 0x04};

// Members are destroyed in reverse order of declaration, so the holder outlives the controller
// built on it. The log, the configurations and the plugin registry are shared by the whole
// process, so SetUp() and TearDown() have to empty them between tests.
class DeviceSettingsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        deviceConfigurations().clear();
        loadDeviceConfigurations();
        m_ports = test::FakeSerialPorts::install();
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        deviceConfigurations().clear();
        resetLogForTests();
    }

    // The port and the test share the simulator: the controller talks to it through the port,
    // while the test sets values and faults or looks at its bytes through the returned pointer.
    template <class Simulator>
    std::shared_ptr<Simulator> plug(const std::string& port, std::shared_ptr<Simulator> s) {
        m_ports->addPort(port).simulator = s;
        return s;
    }
    std::vector<DeviceModel> search(std::initializer_list<std::string> names) {
        ModelNameSet set;
        for (const auto& name : names) {
            set.add(name);
        }
        return test::runTask(m_service->findDevices(set), m_time);
    }
    // Runs the event loop (and virtual time) until the controller's status leaves loading.
    void settle() {
        // Each turn moves virtual time on by 1 ms, so the timeouts of unanswered commands can run
        // out. The wait ends at once on a status other than loading, so it does not prove that a
        // write has finished. A failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(test::spinUntil([&] { return m_controller.state().status != ProcessStatus::loading; },
                                    Millis(20000), [&] { m_time.advance(Millis(1)); }));
        test::passVirtualTime(m_time, test::kSettleSpan);
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    DeviceSettingsController m_controller{m_holder};
};

TEST_F(DeviceSettingsControllerTest, SettingsAreReadChangedWrittenAndReadBackFromTheInstrument) {
    auto thermometer =
        plug("/dev/ttyACM0",
             std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4));
    thermometer->setSetting(kScreensaverTimerRead, {3}); // the instrument's code of 5 minutes
    ASSERT_EQ(search({"Norvell-Kado 2"}).size(), 1u);

    // Collects the flag of each announced state, because refresh is true in a single state and
    // false again by the time settle() returns.
    std::vector<bool> refreshes;
    QObject::connect(&m_controller, &StateControllerBase::stateChanged,
                     [&] { refreshes.push_back(m_controller.state().refresh); });
    m_controller.add(DeviceSettingsRequested{});
    settle();
    const auto& state = m_controller.state();
    ASSERT_EQ(state.status, ProcessStatus::success) << log();
    ASSERT_EQ(state.devices.size(), 1u);
    EXPECT_EQ(state.selectedDevice, state.devices[0]);
    const std::map<std::string, std::string> expected = {
        {"Decimal Separator", "Dot [.]"}, {"Date Format", "DDMMYYYY"},
        {"Time Format", "H24"},           {"Set Date and Time", "2024-01-01T12:00:00"},
        {"Language", "English"},          {"Display Brightness", "80 %"},
        {"Screensaver Time", "5 Min"},    {"Screensaver Brightness", "20 %"},
        {"Auto Power Off Timer", "Off"},  {"Reset Device Settings", ""},
        {"Delete Device Storage", ""}};
    EXPECT_EQ(state.values, expected);
    EXPECT_FALSE(state.refresh);
    EXPECT_EQ(std::count(refreshes.begin(), refreshes.end(), true), 1)
        << "one state carries the fresh values";

    const DeviceModel device = *state.selectedDevice;
    m_controller.add(DeviceSettingUpdated{device, "Screensaver Time", "3 Min"});
    EXPECT_EQ(m_controller.state().values.at("Screensaver Time"), "3 Min") << "shown at once";
    // The state already shows the new label and cannot tell when the write is done, so the wait
    // watches the simulator. 3 Min is stored as code 2.
    ASSERT_TRUE(test::spinUntil([&] { return thermometer->setting(kScreensaverTimerRead) == Bytes{2}; },
                                Millis(20000), [&] { m_time.advance(Millis(1)); }));

    // Read back from the instrument by selecting it again.
    thermometer->setSetting(kAutoPowerOffRead, {3});
    m_controller.add(DeviceSelected{device});
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::success);
    EXPECT_EQ(m_controller.state().values.at("Screensaver Time"), "3 Min");
    EXPECT_EQ(m_controller.state().values.at("Auto Power Off Timer"), "15 Min");
    EXPECT_EQ(std::count(refreshes.begin(), refreshes.end(), true), 2);
}

TEST_F(DeviceSettingsControllerTest, FailedWritesEndInFailureAndKeepTheChosenValue) {
    auto thermometer =
        plug("/dev/ttyACM0",
             std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4));
    search({"Norvell-Kado 2"});
    m_controller.add(DeviceSettingsRequested{});
    settle();
    const DeviceModel device = *m_controller.state().selectedDevice;

    struct Case {
        const char* what;
        std::string attribute;
        std::string value;
        std::string logged;
    };
    thermometer->setFault(kScreensaverTimerWrite, test::Fault::errorFrame);
    // The log grows from case to case and is searched as a whole, so the bare prefix has to come
    // first: later failures would satisfy it too. The other two cases look for wording that the
    // failures before them do not produce.
    const std::vector<Case> cases = {
        {"the instrument refuses", "Screensaver Time", "1 Min", "Error updating device setting: "},
        {"an attribute without a write", "Beep Volume", "Loud",
         "Error updating device setting: Exception: Unknown attribute: Beep Volume"},
        {"a percent without the blank", "Display Brightness", "70%",
         "Error updating device setting: FormatException: "},
    };
    for (const auto& c : cases) {
        // Selecting the instrument again brings the status back to success, so the failure awaited
        // below belongs to this case and not to the one before.
        m_controller.add(DeviceSelected{device});
        settle();
        ASSERT_EQ(m_controller.state().status, ProcessStatus::success) << c.what;
        m_controller.add(DeviceSettingUpdated{device, c.attribute, c.value});
        settle();
        // settle() is content with success too and may return before the write has failed, so the
        // failure itself is awaited here. The result is left to the next expectation, which names
        // the case.
        test::spinUntil([&] { return m_controller.state().status == ProcessStatus::failure; }, Millis(20000),
                        [&] { m_time.advance(Millis(1)); });
        EXPECT_EQ(m_controller.state().status, ProcessStatus::failure) << c.what;
        // The chosen value stays after the failure, even for Beep Volume, which is not among the
        // attributes read: at() would throw if the update had not put it into the map.
        EXPECT_EQ(m_controller.state().values.at(c.attribute), c.value) << c.what;
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.what << "\n" << log();
    }
    EXPECT_EQ(thermometer->setting(kScreensaverTimerRead), Bytes{0}) << "the refused write changed nothing";
    EXPECT_EQ(thermometer->setting(kDisplayBrightnessRead), Bytes{80});
}

TEST_F(DeviceSettingsControllerTest, ResetReadsAgainWithoutTheRefreshFlag) {
    auto flowMeter =
        plug("/dev/ttyACM1",
             std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5+", 2)));
    search({"Norvell-Riva 5+"});
    m_controller.add(DeviceSettingsRequested{});
    settle();
    ASSERT_EQ(m_controller.state().status, ProcessStatus::success) << log();
    // Both values are moved off the factory ones on the instrument alone. A read that came before
    // the reset took effect would show 30 % instead of 80 %.
    flowMeter->setSetting(kDisplayBrightnessRead, {30});
    flowMeter->setSetting(kScreensaverTimerRead, {1});

    // Connected after the first load, whose own refresh must not count. The flag is gathered with
    // ||, so one state with refresh set is remembered even if the next one clears it.
    bool refreshed = false;
    QObject::connect(&m_controller, &StateControllerBase::stateChanged,
                     [&] { refreshed = refreshed || m_controller.state().refresh; });
    m_controller.add(ResetDeviceSettingsRequested{});
    // Loading is set while add() is still running. settle() depends on this, as it would otherwise
    // return on the old success.
    EXPECT_EQ(m_controller.state().status, ProcessStatus::loading);
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::success) << log();
    EXPECT_EQ(m_controller.state().values.at("Display Brightness"), "80 %") << "factory value read again";
    EXPECT_EQ(m_controller.state().values.at("Screensaver Time"), "Off");
    EXPECT_FALSE(refreshed) << "a reset does not load the family pages again";

    // The reset needs an answer to this command; without one it must end in failure and not stay
    // in loading.
    flowMeter->setFault({0x01, 0x1D}, test::Fault::noReply);
    m_controller.add(ResetDeviceSettingsRequested{});
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::failure);
}

TEST_F(DeviceSettingsControllerTest, NoInstrumentAndFailedReadsKeepTheLastListAndFail) {
    m_controller.add(DeviceSettingsRequested{});
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::failure);
    EXPECT_TRUE(m_controller.state().devices.empty());

    auto gauge = plug("/dev/ttyACM2",
                      std::make_shared<test::ForceGaugeSimulator>(test::searchIdentity("Halden Calder", 3)));
    search({"Halden Calder"});
    m_controller.add(DeviceSettingsRequested{});
    settle();
    ASSERT_EQ(m_controller.state().status, ProcessStatus::success) << log();
    const auto devices = m_controller.state().devices;

    // One unanswered read is enough to fail the whole load, and the values read besides it do not
    // raise the refresh flag.
    gauge->setFault(kClockRead, test::Fault::noReply);
    m_controller.add(DeviceSelected{devices[0]});
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::failure);
    EXPECT_FALSE(m_controller.state().refresh);

    // Unplugged: the next opening fails and keeps the list and the selection.
    m_ports->listing.clear();
    m_controller.add(DeviceSettingsRequested{});
    settle();
    EXPECT_EQ(m_controller.state().status, ProcessStatus::failure);
    EXPECT_EQ(m_controller.state().devices, devices);
    EXPECT_EQ(m_controller.state().selectedDevice, devices[0]);

    // Another active service fails like a read.
    ConnectionServiceHolder other{std::make_shared<ConnectionService>()};
    DeviceSettingsController elsewhere{other};
    elsewhere.add(DeviceSelected{devices[0]});
    // No virtual time is advanced in this wait, so the failure has to come from the kind of
    // service and not from a timeout.
    ASSERT_TRUE(test::spinUntil([&] { return elsewhere.state().status != ProcessStatus::loading; }));
    EXPECT_EQ(elsewhere.state().status, ProcessStatus::failure);
}

TEST_F(DeviceSettingsControllerTest, StorageDeletionClearsTheRecordsAndAFailureIsLogged) {
    auto thermometer =
        plug("/dev/ttyACM0",
             std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 9", 1), 12));
    thermometer->setRecords({{{1}, {}, {}}, {{2}, {}, {}}});
    search({"Norvell-Kado 9"});
    m_controller.add(DeviceSettingsRequested{});
    settle();
    // Deletion reports nothing through the state, so settle() would be no help below: the waits
    // watch the simulator's records and the log, and this copy proves that the state stayed the
    // same.
    const DeviceSettingsState before = m_controller.state();

    m_controller.add(DeleteDeviceStorageRequested{});
    ASSERT_TRUE(test::spinUntil([&] { return thermometer->records().empty(); }, Millis(20000),
                                [&] { m_time.advance(Millis(1)); }));
    thermometer->setRecords({{{1}, {}, {}}});
    thermometer->setFault(kDeleteAllRecords, test::Fault::errorFrame);
    m_controller.add(DeleteDeviceStorageRequested{});
    ASSERT_TRUE(test::spinUntil(
        [&] { return log().find("Error deleting all records on device: ") != std::string::npos; },
        Millis(20000), [&] { m_time.advance(Millis(1)); }));
    EXPECT_EQ(thermometer->records().size(), 1u);
    EXPECT_EQ(m_controller.state(), before) << "the state does not change";
}

TEST_F(DeviceSettingsControllerTest, ConversionsOfTimersPercentsAndTheClock) {
    auto thermometer =
        plug("/dev/ttyACM0",
             std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4));
    const DeviceModel device = search({"Norvell-Kado 2"}).at(0);
    const auto write = [&](const std::string& attribute, const std::string& value) {
        // Calls the conversion directly and not through an event, so an exception reaches the
        // test. On the way through an event it would end as a log line and the failure status.
        test::runTask(m_controller.writeSetting(attribute, value, device), m_time);
    };
    const auto read = [&](const std::string& attribute) {
        return test::runTask(m_controller.readSetting(device, attribute), m_time);
    };

    // The instrument keeps codes; the driver turns them into minutes.
    thermometer->setSetting(kScreensaverTimerRead, {2});
    EXPECT_EQ(read("Screensaver Time"), "3 Min");
    EXPECT_EQ(timerLabel(screensaverTimerTable(), 4), "") << "minutes outside the table";
    EXPECT_EQ(read("Reset Device Settings"), "");
    EXPECT_EQ(read("Beep Volume"), "");

    struct WriteCase {
        std::string attribute;
        std::string value;
        Bytes readCode;
        Bytes stored;
    };
    // The rows run in order on one simulator, so a row expecting 0 follows one that stored
    // something else: Off comes after 15 Min, and Sometimes, a label outside the table, comes
    // after 5 Min and is stored as 0. The clock goes out as six bytes with a two-digit year, 2024
    // as 24, then month, day, hour, minute and second.
    const std::vector<WriteCase> writes = {
        {"Auto Power Off Timer", "15 Min", kAutoPowerOffRead, {3}},
        {"Auto Power Off Timer", "Off", kAutoPowerOffRead, {0}},
        {"Screensaver Time", "5 Min", kScreensaverTimerRead, {3}},
        {"Screensaver Time", "Sometimes", kScreensaverTimerRead, {0}},
        {"Display Brightness", "70 %", kDisplayBrightnessRead, {70}},
        {"Set Date and Time", "2024-12-31T23:59:00", kClockRead, {24, 12, 31, 23, 59, 0}},
    };
    for (const auto& w : writes) {
        write(w.attribute, w.value);
        EXPECT_EQ(thermometer->setting(w.readCode), w.stored) << w.attribute << " " << w.value;
    }
    EXPECT_EQ(read("Set Date and Time"), "2024-12-31T23:59:00");

    EXPECT_THROW(write("Display Brightness", "70%"), FormatException);
    EXPECT_EQ(thermometer->setting(kDisplayBrightnessRead), Bytes{70}) << "nothing sent";
    try {
        write("Beep Volume", "Loud");
        ADD_FAILURE() << "an unknown attribute was written";
    } catch (const AppException& error) {
        EXPECT_STREQ(error.what(), "Exception: Unknown attribute: Beep Volume");
    }

    EXPECT_EQ(percentText(50), "50 %");
    EXPECT_EQ(percentValue("100 %"), 100);
    EXPECT_EQ(deviceDateTimeText(DateTime(2024, 12, 31, 23, 59, 0)), "2024-12-31T23:59:00");
    EXPECT_EQ(parseDeviceDateTime("2024-02-03T04:05:06"), DateTime(2024, 2, 3, 4, 5, 6));
    // Each text breaks the shape in one place: a blank instead of the T, a date of two parts, a
    // time of two parts, a second T.
    for (const char* bad :
         {"2024-02-03 04:05:06", "2024-02T04:05:06", "2024-02-03T04:05", "2024-02-03T04:05:06T"}) {
        try {
            parseDeviceDateTime(bad);
            ADD_FAILURE() << bad;
        } catch (const FormatException& error) {
            EXPECT_EQ(error.message(), "Invalid date format") << bad;
        }
    }
    // The shape is right here but the month is not a number, so the exception's type is checked
    // and not its message.
    EXPECT_THROW(parseDeviceDateTime("2024-0x-03T04:05:06"), FormatException);
}

TEST_F(DeviceSettingsControllerTest, ConfigurationsAndPageListsFollowTheInstrumentName) {
    EXPECT_EQ(findDeviceSettings("Norvell-Riva 5+"), deviceConfigurations().at(0).settings)
        << "the first configuration whose name the instrument's contains";
    EXPECT_TRUE(findDeviceSettings("Acme 1").empty());
    EXPECT_NE(log().find("Error getting settings for device Acme 1: "), std::string::npos);

    LocalizationScope localization(qApp, AppLocale("en"));
    using K = DeviceSettingsPageKind;
    struct Case {
        std::optional<std::string> name;
        std::vector<K> pages;
        QStringList labels;
    };
    const std::vector<Case> cases = {
        {"Norvell-Riva 5+",
         {K::general, K::flowMeterPipe, K::flowMeterFluid, K::flowMeterTemperature, K::flowHeatUnits,
          K::flowMeterAlarm},
         {"General", "Pipe", "Measuring options", "Temperature", "Units", "Alerts"}},
        {"Norvell-Riva 5", {}, {}},
        {"Halden Calder",
         {K::general, K::forceGaugeMeasuringOptions, K::forceGaugeUnits, K::forceGaugeAlarm},
         {"General", "Measuring options", "Units", "Alerts"}},
        {"Norvell-Brio Q", {}, {}},
        {"Norvell-Kado 9",
         {K::general, K::thermometerChannels, K::thermometerAlarms},
         {"General", "Temperature", "Alerts"}},
        {"Norvell-Elva 2",
         {K::general, K::moistureMeasuringOptions, K::moistureMaterial},
         {"General", "Measuring options", "Material"}},
        {"Norvell-Yuna 1", {K::general, K::cable}, {"General", "Cable menu"}},
        {"Norvell-Nubo", {K::general}, {"General"}},
        {std::nullopt, {K::general}, {"General"}},
    };
    Case previous;
    // Taken by value because a row with empty lists is filled in from the one before. The filled
    // copy becomes previous, so several such rows could follow each other.
    for (Case c : cases) {
        if (c.pages.empty()) {
            c.pages = previous.pages; // the same family as the row before
            c.labels = previous.labels;
        }
        DeviceSettingsState state;
        // Without a name no device is selected, which gives the general page alone, the same as
        // for Norvell-Nubo.
        if (c.name) {
            state.selectedDevice = DeviceModel(*c.name, "1.0.0", "S1", "protocol", false, 1);
        }
        const std::string what = c.name.value_or("none selected");
        EXPECT_EQ(choosePageList(state), c.pages) << what;
        EXPECT_EQ(deviceSettingsTabLabels(qApp, settingsFamilyOf(state)), c.labels) << what;
        previous = c;
    }
}

} // namespace
} // namespace hc
