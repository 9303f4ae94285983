// The thermometers' channel, offset and alarm settings against the 4- and 12-channel simulators found by
// a real search: load, save and read back, a failing alarm part, switching to a model with fewer
// channels, the unit change with its conversions, and saves that fail or are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/device_settings/failure_notice.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::Fault;
using test::ThermometerSimulator;

// Both pairs are passed to setFault to make one kind of write fail. The fault is set after the
// load, so the instrument's values have already been read when the save or unit change is refused.
const Bytes kAlarmsWrite = {0x04, 0x07};
const Bytes kUnitWrite = {0x01, 0x07};

// Runs real controllers over a real connection service whose serial ports are faked, on a virtual
// clock and with a log file in a temporary folder. A test plugs in its simulators, finds the
// devices, loads a controller, then edits its state, adds events and waits for the result.
// Outcomes are checked in three places: the controller's state, the bytes held by the simulator,
// and the log or failure notice.
class AlarmOffsetSettingsTest : public ::testing::Test {
protected:
    // The log is reset before the new file is created, so nothing left from an earlier test
    // decides where this test's lines go. The pushed page gives the navigator a current route
    // before it is published through GlobalKeys.
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        m_ports = test::FakeSerialPorts::install();
        m_navigator.push(new QWidget, RouteKind::instant);
        GlobalKeys::setNavigator(&m_navigator);
    }
    // The global pointer is cleared while m_navigator still exists, since fixture members are
    // destroyed only after TearDown and the pointer would otherwise dangle. The plugin registry
    // and the log are process-wide too, and would carry over into the next test.
    void TearDown() override {
        GlobalKeys::setNavigator(nullptr);
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    // The channel count goes into both the search identity and the simulator, so what the search
    // reports matches the blocks the instrument answers with. The returned pointer shares the
    // simulator with the port, which lets a test set faults or inspect stored bytes while it is
    // connected.
    std::shared_ptr<ThermometerSimulator> plug(const std::string& port, const std::string& name,
                                               int channels) {
        auto simulator =
            std::make_shared<ThermometerSimulator>(test::searchIdentity(name, channels), channels);
        m_ports->addPort(port).simulator = simulator;
        return simulator;
    }
    // One search finds every instrument plugged in so far.
    DeviceModel find(const std::string& name) {
        // The result of the first successful search is kept for the rest of the test, so plug
        // every instrument in before the first find. Only an empty result leads to another search.
        if (m_found.empty()) {
            ModelNameSet set;
            set.add("Norvell-Kado 2");
            set.add("Norvell-Kado 9");
            m_found = test::runTask(m_service->findDevices(set), m_time);
        }
        for (const auto& device : m_found) {
            if (device.name() == name) {
                return device;
            }
        }
        // This marks the test as failed but does not stop it: the caller goes on with a default
        // DeviceModel.
        ADD_FAILURE() << "no " << name;
        return {};
    }
    // Moves the virtual clock on by 1 ms per turn until the condition holds or the limit is
    // reached. The settle span then passes in either case, so work that follows the awaited change
    // can finish before the test looks. The result tells whether the condition was met during the
    // spin, not whether it still holds after settling.
    bool waitFor(const std::function<bool()>& done) {
        const bool met = test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
        test::passVirtualTime(m_time, test::kSettleSpan);
        return met;
    }
    // Waits for the temperature part, the load's last step: its success always brings new text models.
    void load(AlarmOffsetSettingsController& controller, const DeviceModel& device) {
        // The text models from before the load are copied for comparison, because the texts alone
        // may read the same after a reload. A failed temperature part brings no new models, so
        // that status has to end the wait as well. A fatal assertion here leaves only this helper,
        // and the calling test runs on.
        const auto before = controller.state().offsetTexts;
        controller.add(AlarmOffsetSettingsLoadRequested{device});
        ASSERT_TRUE(waitFor([&] {
            return controller.state().offsetTexts != before ||
                   controller.state().temperatureStatus == ProcessStatus::failure;
        })) << log();
    }
    // Writes through the service and past the controller, so the limits are in the instrument
    // before a load reads them. The vector needs one entry per channel.
    void setLimits(const DeviceModel& device, std::vector<AlarmLimits> limits) {
        test::runTask(m_service->setAlarmStatesAndValues(device, std::move(limits)), m_time);
    }
    // The file is read anew on each call and holds everything logged since SetUp, including lines
    // from earlier steps of the same test.
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    std::optional<QString> notice() { return test::takeFailureNotice(&m_navigator); }

    LocalizationScope m_localization{qApp, AppLocale("en")};
    Navigator m_navigator;
    std::vector<DeviceModel> m_found;
    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    // The order of these members matters: the holder is built from the service and the controller
    // from the holder. Destruction runs the other way, so the controller goes first, while the
    // service, ports, clock and navigator still exist.
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    AlarmOffsetSettingsController m_controller{m_holder};
};

// Copies the strings out of the models, so that a whole column can be compared by what it shows.
std::vector<std::string> texts(const std::vector<EditableTextModel>& models) {
    std::vector<std::string> shown;
    for (const auto& model : models) {
        shown.push_back(model->text);
    }
    return shown;
}

TEST_F(AlarmOffsetSettingsTest, ChannelsOffsetsAndLimitsAreSavedAndReadBackOnBothModels) {
    plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    plug("/dev/ttyACM1", "Norvell-Kado 9", 12);
    // Both instruments are already plugged in, so the search made in the first round also serves
    // the second.
    for (const auto& [name, channels] :
         {std::pair{std::string("Norvell-Kado 2"), 4}, std::pair{std::string("Norvell-Kado 9"), 12}}) {
        SCOPED_TRACE(name);
        const DeviceModel device = find(name);
        AlarmOffsetSettingsController controller(m_holder);
        load(controller, device);
        // This is a reference, so the saves below show through it. With a copy, the wait for the
        // saved flags could never end in success.
        const auto& state = controller.state();
        ASSERT_EQ(state.alarmStatus, ProcessStatus::success) << log();
        ASSERT_EQ(state.temperatureStatus, ProcessStatus::success) << log();
        ASSERT_EQ(state.channelStates.size(), static_cast<std::size_t>(channels));
        EXPECT_EQ(state.channelStates[2], (ChannelState{true, ThermometerCouple::K}));
        EXPECT_EQ(state.unit, "°C");
        EXPECT_EQ(state.limitRange, (LimitRange{"1820", "-200"}));
        EXPECT_EQ(state.offsetTexts[2]->text, "0.00");
        EXPECT_EQ(state.upperLimitTexts[2]->text, "0.00");

        // The switch, type and limit events carry no channel number and act on the selected
        // channel, so the selection has to come first.
        controller.add(ChannelSelected{2});
        controller.add(ChannelEnabledChanged{false});
        controller.add(ThermocoupleTypeChanged{ThermometerCouple::J});
        controller.add(OffsetEnabledChanged{true});
        // Typed texts go straight into the shared text model, without an event. The comma counts
        // as a decimal point, so "-1,5" is saved as -1.5.
        controller.state().offsetTexts[2]->text = "-1,5";
        controller.add(TemperatureSettingsSaveRequested{});
        controller.add(UpperLimitEnabledChanged{true});
        controller.add(LowerLimitEnabledChanged{true});
        // 1820 is the very top of the Celsius range, so this also shows that the bound itself is
        // accepted.
        controller.state().upperLimitTexts[2]->text = "1820";
        controller.state().lowerLimitTexts[2]->text = "-10,5";
        controller.add(AlarmSettingsSaveRequested{});
        // The alarm save is added without waiting for the temperature save, so both flags are
        // needed before the results are checked.
        ASSERT_TRUE(waitFor([&] { return state.temperatureSaved && state.alarmSaved; })) << log();
        EXPECT_EQ(state.offsets[2], (ChannelOffset{true, -1.5}));
        // Compared as a number, so the check does not depend on whether the state keeps the text
        // as typed or with two decimals.
        EXPECT_EQ(typedNumber(state.alarmLimits[2].upperLimitValue), 1820);

        // A second controller shares no state with the first, so what it shows must come from the
        // instrument. The texts now have two decimals: "-1,5" comes back as "-1.50". Channels 1
        // and 3 show that the neighbours were not changed.
        AlarmOffsetSettingsController reopened(m_holder);
        load(reopened, device);
        const auto& again = reopened.state();
        EXPECT_EQ(again.channelStates[2], (ChannelState{false, ThermometerCouple::J}));
        EXPECT_EQ(again.channelStates[1], (ChannelState{true, ThermometerCouple::K}));
        EXPECT_EQ(again.offsets[2], (ChannelOffset{true, -1.5}));
        EXPECT_EQ(again.offsetTexts[2]->text, "-1.50");
        EXPECT_EQ(again.alarmLimits[2], (AlarmLimits{true, true, "1820.00", "-10.50"}));
        EXPECT_EQ(again.alarmLimits[3], (AlarmLimits{false, false, "0.00", "0.00"}));
        EXPECT_FALSE(again.temperatureSaved);
    }
}

TEST_F(AlarmOffsetSettingsTest, AFailingAlarmPartLeavesTheChannelsLoaded) {
    auto simulator = plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    const DeviceModel device = find("Norvell-Kado 2");
    // Set after the search, so only the load meets the fault. The load has to go on past the
    // failed alarm part to reach the temperature part, which load() waits for.
    simulator->setFault(ThermometerSimulator::kAlarmsRead, Fault::errorFrame);
    load(m_controller, device);
    EXPECT_EQ(m_controller.state().alarmStatus, ProcessStatus::failure);
    EXPECT_EQ(m_controller.state().temperatureStatus, ProcessStatus::success);
    EXPECT_TRUE(m_controller.state().channelsShowable());
    EXPECT_FALSE(m_controller.state().alarmsShowable());
    EXPECT_NE(log().find("Failed to load alarm settings: "), std::string::npos) << log();
    EXPECT_EQ(log().find("Failed to load temperature settings"), std::string::npos);
}

TEST_F(AlarmOffsetSettingsTest, TheSelectionFollowsALoadWithFewerChannels) {
    auto small = plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    plug("/dev/ttyACM1", "Norvell-Kado 9", 12);
    const DeviceModel twelve = find("Norvell-Kado 9");
    const DeviceModel four = find("Norvell-Kado 2");
    load(m_controller, twelve);
    m_controller.add(ChannelSelected{9});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().selectedChannel == 9; }));

    load(m_controller, four);
    // Index 9 does not exist on four channels, so the selection moves to the last one, index 3.
    EXPECT_EQ(m_controller.state().selectedChannel, 3);
    EXPECT_EQ(m_controller.state().offsets.size(), 4u);
    EXPECT_TRUE(m_controller.state().channelsShowable());
    EXPECT_TRUE(m_controller.state().alarmsShowable());

    // A silent or short offset read gives no channels: no page of channels to show as loaded.
    for (const bool silent : {true, false}) {
        if (silent) {
            small->setFault(ThermometerSimulator::kOffsetsRead, Fault::noReply);
        } else {
            // The silence from the first round must be lifted, or the short reply would never be
            // sent. A full block for four channels is 4 + 4 * 4 = 20 bytes; this one has 16, one
            // four-byte float too few.
            small->setFault(ThermometerSimulator::kOffsetsRead, Fault::none);
            small->setSetting(ThermometerSimulator::kOffsetsRead, Bytes(4 + 3 * 4, 0x00));
        }
        load(m_controller, four);
        EXPECT_EQ(m_controller.state().temperatureStatus, ProcessStatus::failure);
        EXPECT_NE(log().find("Failed to load temperature settings: "), std::string::npos) << log();
    }
}

TEST_F(AlarmOffsetSettingsTest, LimitsAreShownAndBoundedInEachUnit) {
    struct Case {
        std::string unit;
        double celsius;
        std::string shown;
        LimitRange range;
    };
    // Worked values: 1820 °C is 1820 * 1.8 + 32 = 3308 °F, and -200 °C is 73.15 K. Limits are
    // shown with two decimals but the Kelvin range with one, hence 73.15 beside a minimum of 73.2.
    // An unknown unit is treated like Celsius.
    const std::vector<Case> cases = {
        {"°C", 1820, "1820.00", {"1820", "-200"}},    {"°C", -200, "-200.00", {"1820", "-200"}},
        {"°F", 100, "212.00", {"3308", "-328"}},      {"°F", -200, "-328.00", {"3308", "-328"}},
        {"K", 100, "373.15", {"2093.1", "73.2"}},     {"K", -200, "73.15", {"2093.1", "73.2"}},
        {"Unknown", 12.5, "12.50", {"1820", "-200"}}, {"°F", NAN, "NaN", {"3308", "-328"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit + " " + std::to_string(c.celsius));
        EXPECT_EQ(limitRangeOf(c.unit), c.range);
        const double shown = celsiusToUnit(c.celsius, c.unit);
        EXPECT_EQ(limitNumberText(shown), c.shown);
        // NaN is left out of the way back, because it is not near any number, itself included. The
        // tolerance of 0.01 covers the rounding to two decimals in the shown text.
        if (!std::isnan(c.celsius)) {
            EXPECT_NEAR(unitToCelsius(typedNumber(c.shown), c.unit), c.celsius, 0.01);
        }
    }
    EXPECT_EQ(typedNumber("-10,5"), -10.5);
    EXPECT_TRUE(std::isnan(typedNumber("NaN")));
    for (const std::string bad : {"-.", "", "-", "1,2,3", "abc"}) {
        try {
            typedNumber(bad);
            ADD_FAILURE() << bad;
        } catch (const FormatException& error) {
            // The message quotes the text as typed, so "1,2,3" keeps its commas even though a
            // comma is otherwise read as a decimal point.
            EXPECT_EQ(describe(error), "FormatException: Invalid double: " + bad);
        }
    }
}

TEST_F(AlarmOffsetSettingsTest, AStoredNaNLimitIsShownAndSavedBackAsNaN) {
    plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    const DeviceModel device = find("Norvell-Kado 2");
    setLimits(device, std::vector<AlarmLimits>(4, AlarmLimits{true, false, "NaN", "10"}));
    load(m_controller, device);
    EXPECT_EQ(texts(m_controller.state().upperLimitTexts), std::vector<std::string>(4, "NaN"));
    // Nothing was edited, so the save has to take the shown "NaN" back as a value instead of
    // refusing it. The plain "10" returns as "10.00".
    m_controller.add(AlarmSettingsSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().alarmSaved; })) << log();
    const auto stored = test::runTask(m_service->getAlarmStatesAndValues(device), m_time);
    EXPECT_EQ(stored[0], (AlarmLimits{true, false, "NaN", "10.00"}));
}

TEST_F(AlarmOffsetSettingsTest, AUnitChangeShowsTheStoredLimitsConvertedAndAFailedWriteKeepsThePrevious) {
    auto simulator = plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    const DeviceModel device = find("Norvell-Kado 2");
    setLimits(device, std::vector<AlarmLimits>(4, AlarmLimits{true, true, "100", "-40"}));
    load(m_controller, device);
    // An edit that was not saved gives way to the stored limit.
    m_controller.state().upperLimitTexts[0]->text = "50";
    m_controller.add(TemperatureUnitChanged{"°F"});
    EXPECT_EQ(m_controller.state().unit, "°F") << "shown at once";
    // The unit already reads °F at this point, so the new range is the sign that the change has
    // gone through.
    ASSERT_TRUE(waitFor([&] { return m_controller.state().limitRange.maximum == "3308"; })) << log();
    // The stored 100 °C gives 212.00, whereas the unsaved 50 would have given 122.00. -40 is the
    // same on both scales.
    EXPECT_EQ(m_controller.state().upperLimitTexts[0]->text, "212.00");
    EXPECT_EQ(m_controller.state().lowerLimitTexts[0]->text, "-40.00");
    EXPECT_EQ(simulator->setting(ThermometerSimulator::kUnitRead), Bytes{1});

    const auto shownBefore = m_controller.state().upperLimitTexts;
    simulator->setFault(kUnitWrite, Fault::errorFrame);
    m_controller.add(TemperatureUnitChanged{"°C"});
    // The unit is °F both before the attempt and after it is taken back, so the state cannot tell
    // that the attempt is over. The log line can.
    ASSERT_TRUE(
        waitFor([&] { return log().find("Failed to update temperature unit: ") != std::string::npos; }));
    EXPECT_EQ(m_controller.state().unit, "°F");
    EXPECT_EQ(m_controller.state().limitRange, (LimitRange{"3308", "-328"}));
    EXPECT_EQ(m_controller.state().upperLimitTexts, shownBefore);
    EXPECT_EQ(simulator->setting(ThermometerSimulator::kUnitRead), Bytes{1});
}

TEST_F(AlarmOffsetSettingsTest, RefusedOrFailedSavesAreReportedAndShowTheInstrumentsValuesAgain) {
    auto simulator = plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    const DeviceModel device = find("Norvell-Kado 2");
    load(m_controller, device);
    const auto offsetsBefore = simulator->setting(ThermometerSimulator::kOffsetsRead);
    const ChannelState channelBefore = m_controller.state().channelStates[0];
    const QString message = localizationsOf(&m_navigator).errorCheckDeviceConnection();

    // "-." passes the page's check and fails here, before anything is written.
    m_controller.add(ChannelEnabledChanged{!channelBefore.enabled});
    // A valid 7 on channel 0 goes along with the bad text on channel 1: one unreadable text stops
    // the whole save, so the 7 must not reach the instrument either. Its return to "0.00" is the
    // sign that the stored values are shown again.
    m_controller.state().offsetTexts[0]->text = "7";
    m_controller.state().offsetTexts[1]->text = "-.";
    m_controller.add(TemperatureSettingsSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().offsetTexts[0]->text == "0.00"; })) << log();
    EXPECT_NE(log().find("Failed to update temperature settings: FormatException: Invalid double: -."),
              std::string::npos)
        << log();
    EXPECT_EQ(notice(), message);
    EXPECT_FALSE(m_controller.state().temperatureSaved);
    EXPECT_EQ(m_controller.state().offsets[0].value, 0.0);
    EXPECT_EQ(m_controller.state().channelStates[0], channelBefore);
    EXPECT_EQ(simulator->setting(ThermometerSimulator::kOffsetsRead), offsetsBefore);

    // A refused channel write: the switch and type show the instrument's again.
    simulator->setFault({0x04, 0x03}, Fault::errorFrame);
    // Channel 0 is still selected, so both edits land there. The comparison with channelBefore
    // holds only once the switch and the type have both gone back.
    m_controller.add(ChannelEnabledChanged{!channelBefore.enabled});
    m_controller.add(ThermocoupleTypeChanged{ThermometerCouple::R});
    m_controller.add(TemperatureSettingsSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().channelStates[0] == channelBefore; })) << log();
    EXPECT_EQ(notice(), message);
    EXPECT_FALSE(m_controller.state().temperatureSaved);

    // A refused alarm write keeps the stored Celsius limits, so a unit change shows those.
    simulator->setFault(kAlarmsWrite, Fault::errorFrame);
    const AlarmLimits alarmBefore = m_controller.state().alarmLimits[0];
    m_controller.add(UpperLimitEnabledChanged{!alarmBefore.upperLimitEnabled});
    m_controller.state().upperLimitTexts[0]->text = "300";
    m_controller.add(AlarmSettingsSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().upperLimitTexts[0]->text == "0.00"; })) << log();
    EXPECT_NE(log().find("Failed to update alarm settings: "), std::string::npos);
    EXPECT_EQ(notice(), message);
    EXPECT_FALSE(m_controller.state().alarmSaved);
    EXPECT_EQ(m_controller.state().alarmLimits[0], alarmBefore);
    m_controller.add(TemperatureUnitChanged{"°F"});
    ASSERT_TRUE(waitFor([&] { return m_controller.state().limitRange.maximum == "3308"; }));
    // The stored 0 °C becomes 32.00. Had the refused 300 been kept, it would show as 572.00.
    EXPECT_EQ(m_controller.state().upperLimitTexts[0]->text, "32.00");
}

} // namespace
} // namespace hc

namespace hc {
namespace {

// A save of one channel's limit or offset leaves every other channel's value as the instrument holds it,
// to the last digit of its float, also with the limits shown in another unit.
TEST_F(AlarmOffsetSettingsTest, ASaveOfOneChannelKeepsTheOtherChannelsDigits) {
    auto simulator = plug("/dev/ttyACM0", "Norvell-Kado 2", 4);
    const DeviceModel device = find("Norvell-Kado 2");
    // Several of these values have more digits than the two decimals shown. In °F, 1234.0625 is
    // 2253.3125 and shows as "2253.31", which converts back to about 1234.061. Saving every shown
    // text would therefore alter channels nobody touched.
    setLimits(device, {{true, true, "100.125", "-3.3125"},
                       {true, false, "1234.0625", "-12.5625"},
                       {false, true, "20.03", "-0.01"},
                       {true, true, "0.5", "-0.5"}});
    test::runTask(m_service->setOffsetStatesAndValues(
                      device, {{true, 0.125}, {false, -0.0625}, {true, 1.03125}, {false, 0.0}}),
                  m_time);
    // Set before the load, so the controller shows the limits in °F from the start and the 300
    // typed below means about 148.89 °C.
    test::runTask(m_service->setTemperatureUnits(device, "°F"), m_time);
    load(m_controller, device);
    ASSERT_EQ(m_controller.state().alarmStatus, ProcessStatus::success) << log();
    ASSERT_EQ(m_controller.state().temperatureStatus, ProcessStatus::success) << log();

    // Channel 0 only: the rest of each block must come back byte for byte.
    const std::size_t n = 4;
    const Bytes alarmsBefore = simulator->setting(ThermometerSimulator::kAlarmsRead);
    const Bytes offsetsBefore = simulator->setting(ThermometerSimulator::kOffsetsRead);
    m_controller.state().upperLimitTexts[0]->text = "300";
    m_controller.state().offsetTexts[0]->text = "1,5";
    m_controller.add(AlarmSettingsSaveRequested{});
    m_controller.add(TemperatureSettingsSaveRequested{});
    ASSERT_TRUE(waitFor([&] {
        return m_controller.state().alarmSaved && m_controller.state().temperatureSaved;
    })) << log();
    const Bytes alarms = simulator->setting(ThermometerSimulator::kAlarmsRead);
    const Bytes offsets = simulator->setting(ThermometerSimulator::kOffsetsRead);
    // floatAt does no bounds check, so equal block sizes are asserted before any slicing.
    ASSERT_EQ(alarms.size(), alarmsBefore.size());
    ASSERT_EQ(offsets.size(), offsetsBefore.size());
    // Returns the four raw bytes, since comparing shown texts would miss a change beyond the
    // second decimal.
    const auto floatAt = [](const Bytes& block, std::size_t at) {
        return Bytes(block.begin() + at, block.begin() + at + 4);
    };
    // In the alarm block, the upper limits start at 2n and the lower ones 4n bytes later, at 6n;
    // the offsets start at n. With n = 4, channel 1 has its upper limit at byte 12, its lower
    // limit at 28 and its offset at 8.
    for (std::size_t channel = 1; channel < n; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(floatAt(alarms, 2 * n + 4 * channel), floatAt(alarmsBefore, 2 * n + 4 * channel))
            << "upper";
        EXPECT_EQ(floatAt(alarms, 6 * n + 4 * channel), floatAt(alarmsBefore, 6 * n + 4 * channel))
            << "lower";
        EXPECT_EQ(floatAt(offsets, n + 4 * channel), floatAt(offsetsBefore, n + 4 * channel)) << "offset";
    }
    // Only the upper limit of channel 0 was typed, so keeping digits applies to each value and not
    // just to whole channels. Shown in °F, -3.3125 reads "26.04", which would come back as about
    // -3.311.
    EXPECT_EQ(floatAt(alarms, 6 * n), floatAt(alarmsBefore, 6 * n))
        << "the untouched lower limit of channel 0";
    EXPECT_NE(floatAt(alarms, 2 * n), floatAt(alarmsBefore, 2 * n)) << "the typed upper limit is written";
    EXPECT_EQ(floatAt(offsets, n), test::floatBytes(1.5));
}

} // namespace
} // namespace hc
