// The flow meters' setup controllers against a simulated instrument found by a real search: what the
// loaders read and show, what each change writes, and how refused writes end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/base/log.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/device_settings/failure_notice.h"
#include "tests/device_settings/flow_meter_commands.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using Sim = test::FlowMeterSimulator;
using namespace flow_commands;

using test::floatBytes;
using test::floatOf;

// Base for the setup tests, with no hardware behind it: a fake serial port carries a simulated
// meter, a real device search finds it, and the controllers then talk to it through the shared
// service. Time is virtual and moves only while run, idle or waitFor drive it, so a test can look
// at the state between an event and its effect.
class FlowMeterSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is reset before the new file is created, so that log() reads only what this test
        // wrote.
        resetLogForTests();
        createLogFile(m_logs.path());
        m_ports = test::FakeSerialPorts::install();
        auto& port = m_ports->addPort("/dev/ttyACM0");
        m_meter = std::make_shared<Sim>(test::searchIdentity("Norvell-Riva 5", 1));
        port.simulator = m_meter;
        // Every written frame is kept, including those of the search below. Tests therefore note
        // m_frames.size() before an action and look only at frames from there on.
        port.onWrite = [this](const Bytes& frame) { m_frames.push_back(frame); };
        ModelNameSet set;
        set.add("Norvell-Riva 5");
        const auto found = test::runTask(m_service->findDevices(set), m_time);
        // Later steps use found.front(), so anything but exactly one device ends the set-up here.
        ASSERT_EQ(found.size(), 1u);
        m_device = found.front();
        m_page = new QWidget;
        m_navigator.push(m_page, RouteKind::instant);
        // The failure notices that notice() takes come from this navigator, so it has to be the
        // global one before a controller reports anything.
        GlobalKeys::setNavigator(&m_navigator);
    }
    void TearDown() override {
        // The global pointer is cleared while m_navigator still exists; the member is destroyed
        // only after TearDown, and the pointer would dangle from then on.
        GlobalKeys::setNavigator(nullptr);
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    template <class Task> auto run(Task task) { return test::runTask(std::move(task), m_time); }
    // The index of the first frame written since `from` that carries the command code, or -1.
    int frameWith(const Bytes& code, std::size_t from = 0) const {
        for (std::size_t i = from; i < m_frames.size(); ++i) {
            // The code may sit anywhere in the frame, so the search needs no knowledge of the
            // framing around it. With `from` at or past the end the loop does not run and the
            // result is -1.
            if (std::search(m_frames[i].begin(), m_frames[i].end(), code.begin(), code.end()) !=
                m_frames[i].end()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Lets a fixed span of virtual time pass. Checks that something did not happen need it, since
    // they have no condition to wait for.
    void idle() {
        test::passVirtualTime(m_time, test::kSettleSpan);
    }
    // Advances the clock by 1 ms per round until the condition holds. The result is false if the
    // limit is reached first, so callers wrap it in ASSERT_TRUE.
    bool waitFor(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    // Taking a notice also removes it, so a test can call this just to drop an earlier one.
    std::optional<QString> notice() { return test::takeFailureNotice(&m_navigator); }
    QString connectionMessage() const { return localizationsOf(m_page).errorCheckDeviceConnection(); }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    // Initialised from m_service, which must therefore stay declared above it.
    ConnectionServiceHolder m_holder{m_service};
    LocalizationScope m_localization{qApp, AppLocale("en")};
    // Shared with the port: a setting or fault changed here affects the next exchange on the line.
    std::shared_ptr<Sim> m_meter;
    std::vector<Bytes> m_frames;
    DeviceModel m_device;
    Navigator m_navigator;
    // A QPointer turns null when the widget is deleted, so the loaders can be handed a page that
    // may go away.
    QPointer<QWidget> m_page;
};

// ---- Alarm ----

class FlowMeterAlarmTest : public FlowMeterSetupTest {
protected:
    void load() {
        run(m_alarm.flowMeterAlarmPageLoader(m_page, m_device));
        idle();
    }
    // The reference is const, but the text fields are reached through pointers, so tests can still
    // assign to `->text`. That stands in for the user typing.
    const FlowMeterAlarmState& state() const { return m_alarm.state(); }
    // Declared in the derived class, so it is destroyed before the holder and the service it works
    // with.
    FlowMeterAlarmController m_alarm{m_holder};
};

TEST_F(FlowMeterAlarmTest, LoadShowsTheInstrumentsValuesAndNamesThroughTheMaps) {
    m_meter->setSetting(kAlarmMode, {1});
    m_meter->setSetting(kMeasurand, {0});
    m_meter->setSetting(kUpperLimit, floatBytes(12.5));
    m_meter->setSetting(kLowerLimit, floatBytes(-2));
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    EXPECT_EQ(state().device, m_device);
    // The map is keyed by the raw mode name and gives the localized one. Mode byte 1 stands for
    // the key "Above", which the page shows translated.
    EXPECT_EQ(state().modeName, alarmModeDisplayNames(m_page).at("Above").toStdString());
    EXPECT_EQ(state().measurandName,
              alarmMeasurandDisplayNames(m_page).at(AlarmMeasurand::flowVelocity).toStdString());
    EXPECT_EQ(state().upperLimitText->text, "12.500");
    EXPECT_EQ(state().lowerLimitText->text, "-2.000");
    EXPECT_DOUBLE_EQ(state().upperLimit, 12.5);
    EXPECT_FALSE(state().unitText.empty());

    // A page that left the screen keeps the raw key and no measurand name.
    auto gone = QPointer<QWidget>(new QWidget);
    // Loading again with another page replaces the names, since they are looked up for the page
    // passed in.
    run(m_alarm.flowMeterAlarmPageLoader(gone, m_device));
    idle();
    EXPECT_EQ(state().modeName, "Above");
    EXPECT_EQ(state().measurandName, "N/A");
    // This widget has no parent and was never pushed to the navigator, so the test deletes it
    // itself.
    delete gone;
}

TEST_F(FlowMeterAlarmTest, AnUnknownMeasurandFailsTheLoadButHasTheUnitNA) {
    // No measurand has the code 0x20. The load fails over it, while asking for the unit of
    // `unknown` still gives a plain text instead of an error.
    m_meter->setSetting(kMeasurand, {0x20});
    load();
    EXPECT_EQ(state().status, ProcessStatus::failure);
    EXPECT_EQ(run(m_alarm.alarmUnitForMeasurand(AlarmMeasurand::unknown, m_device)), "N/A");
}

// The meter should not hold a lower limit above the upper one, even between the two writes. Going
// from 0..10 to 20..30, lower first would leave 20..10, so upper goes first. Going to 2..8, lower
// first gives 2..10 and then 2..8.
TEST_F(FlowMeterAlarmTest, SaveWritesTheLimitThatKeepsTheWindowValidFirst) {
    struct Case {
        double newLower;
        double newUpper;
        bool upperFirst;
    };
    for (const Case c : {Case{20, 30, true}, Case{2, 8, false}}) {
        // Each pass starts again from 0..10, because the pass before left its own limits on the
        // meter and the right order depends on the old window.
        m_meter->setSetting(kLowerLimit, floatBytes(0));
        m_meter->setSetting(kUpperLimit, floatBytes(10));
        load();
        ASSERT_EQ(state().status, ProcessStatus::success) << log();
        state().lowerLimitText->text = fixedNumberText(c.newLower, 0);
        state().upperLimitText->text = fixedNumberText(c.newUpper, 0);
        const std::size_t from = m_frames.size();
        m_alarm.add(SetupSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().saved; })) << log();
        const int upperAt = frameWith({0x05, 0x28}, from);
        const int lowerAt = frameWith({0x05, 0x26}, from);
        // Both frames must exist before their order is compared: a missing one has index -1 and
        // would count as the earlier.
        ASSERT_GE(upperAt, 0);
        ASSERT_GE(lowerAt, 0);
        EXPECT_EQ(upperAt < lowerAt, c.upperFirst) << c.newLower;
        EXPECT_EQ(floatOf(m_meter->setting(kLowerLimit)), c.newLower);
        EXPECT_EQ(floatOf(m_meter->setting(kUpperLimit)), c.newUpper);
        EXPECT_DOUBLE_EQ(state().upperLimit, c.newUpper);
        // An edit clears the saved flag. Without this the next pass would find `saved` already
        // true and stop waiting before its writes were made.
        m_alarm.add(SetupEdited{});
        EXPECT_FALSE(state().saved);
    }
}

TEST_F(FlowMeterAlarmTest, ASaveWritesOnlyTheLimitsItsModeShowsAndARefusedOneShowsTheInstruments) {
    m_meter->setSetting(kLowerLimit, floatBytes(0));
    m_meter->setSetting(kUpperLimit, floatBytes(10));
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();

    // Above: the hidden lower field is neither read nor written.
    state().upperLimitText->text = "20";
    // This text cannot be parsed, so the save succeeds only if the hidden field is skipped
    // altogether.
    state().lowerLimitText->text = "abc";
    std::size_t from = m_frames.size();
    // The first flag stands for the upper limit and the second for the lower, as the checks below
    // show: 20 is written and the lower limit stays 0.
    m_alarm.add(SetupSaveRequested{true, false});
    ASSERT_TRUE(waitFor([&] { return state().saved; })) << log();
    EXPECT_EQ(frameWith({0x05, 0x26}, from), -1);
    EXPECT_EQ(floatOf(m_meter->setting(kUpperLimit)), 20);
    EXPECT_DOUBLE_EQ(state().upperLimit, 20);
    EXPECT_DOUBLE_EQ(state().lowerLimit, 0);
    // Drops any notice still pending, so that the one checked below can come only from the refused
    // save.
    notice();

    // Refused: reported, and both fields show what the instrument holds.
    m_alarm.add(SetupEdited{});
    // Only the lower limit's write is refused; the meter still holds 0..20 from the save above.
    m_meter->setFault({0x05, 0x26}, test::Fault::errorFrame);
    state().upperLimitText->text = "30";
    state().lowerLimitText->text = "5";
    m_alarm.add(SetupSaveRequested{});
    // `saved` stays false after a refusal, so the end of the save is seen by the typed "5" giving
    // way to the meter's value.
    ASSERT_TRUE(waitFor([&] { return state().lowerLimitText->text == "0.000"; })) << log();
    EXPECT_EQ(notice(), connectionMessage());
    // 20 and not the typed 30: the upper limit did not reach the meter either.
    EXPECT_EQ(state().upperLimitText->text, "20");
    EXPECT_FALSE(state().saved);
    EXPECT_EQ(floatOf(m_meter->setting(kLowerLimit)), 0);
    EXPECT_NE(log().find("Failed to update alarm limits: "), std::string::npos);
}

TEST_F(FlowMeterAlarmTest, ARefusedModeWriteTakesThePreviousNameBackAndReportsIt) {
    m_meter->setSetting(kAlarmMode, {1});
    load();
    const std::string before = state().modeName;
    const auto below = alarmModeDisplayNames(m_page).at("Below").toStdString();

    m_meter->setFault({0x05, 0x24}, test::Fault::errorFrame);
    m_alarm.add(AlarmModeSelected{m_page, below});
    // The chosen name shows at once, before the write is answered. This has to be checked before
    // any time passes, because the refusal then restores the old name.
    EXPECT_EQ(state().modeName, below);
    ASSERT_TRUE(waitFor([&] { return state().modeName == before; }));
    EXPECT_NE(log().find("Failed to update alarm mode: "), std::string::npos);
    EXPECT_EQ(m_meter->setting(kAlarmMode), Bytes{1});

    // A name no map entry has is taken back the same way, before anything is written.
    const std::size_t from = m_frames.size();
    m_alarm.add(AlarmModeSelected{m_page, "Sideways"});
    // The time must pass before the frames are checked, or a write still waiting to go out would
    // be missed.
    idle();
    EXPECT_EQ(state().modeName, before);
    EXPECT_EQ(frameWith({0x05, 0x24}, from), -1);

    // With the fault removed the same choice goes through, so the rollback above came from the
    // refusal and not from the name.
    m_meter->setFault({0x05, 0x24}, test::Fault::none);
    m_alarm.add(AlarmModeSelected{m_page, below});
    idle();
    EXPECT_EQ(state().modeName, below);
    EXPECT_EQ(m_meter->setting(kAlarmMode), Bytes{2});
}

TEST_F(FlowMeterAlarmTest, AChosenMeasurandIsWrittenAndBringsItsUnit) {
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    const auto ch1 = alarmMeasurandDisplayNames(m_page).at(AlarmMeasurand::temperatureCH1).toStdString();
    m_alarm.add(AlarmMeasurandSelected{m_page, ch1});
    ASSERT_TRUE(waitFor([&] { return m_meter->setting(kMeasurand) == Bytes{5}; }));
    // The measurand reaches the meter before the unit has been fetched, so the new unit needs this
    // extra time.
    idle();
    EXPECT_EQ(state().measurandName, ch1);
    // The expected unit is asked from the service directly, so the test does not depend on which
    // temperature unit the meter is set to.
    EXPECT_EQ(state().unitText, run(m_service->temperatureUnits(m_device)));
}

// ---- Pipe ----

class FlowMeterPipeTest : public FlowMeterSetupTest {
protected:
    void load() {
        run(m_pipe.flowMeterPipePageLoader(m_page, m_device));
        idle();
    }
    const FlowMeterPipeState& state() const { return m_pipe.state(); }
    FlowMeterPipeController m_pipe{m_holder};
};

TEST_F(FlowMeterPipeTest, LoadShowsLengthsWithOneDecimalAndNamesThroughTheMaps) {
    m_meter->setSetting(kInner, floatBytes(100));
    // 110.25 is exact in binary and lies midway between 110.2 and 110.3. The expected "110.3"
    // needs ties to round away from zero; rounding to even would show 110.2.
    m_meter->setSetting(kOuter, floatBytes(110.25));
    m_meter->setSetting(kWall, floatBytes(5));
    m_meter->setSetting(kLinerThickness, floatBytes(0));
    m_meter->setSetting(kPipe, {2});
    m_meter->setSetting(kLiner, {0});
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    EXPECT_EQ(state().innerDiameterText->text, "100.0");
    EXPECT_EQ(state().outerDiameterText->text, "110.3");
    EXPECT_EQ(state().wallThicknessText->text, "5.0");
    EXPECT_EQ(state().linerThicknessText->text, "0.0");
    EXPECT_EQ(state().pipeMaterialName, pipeMaterialDisplayNames(m_page).at("Steel").toStdString());
    EXPECT_EQ(state().linerMaterialName, linerDisplayNames(m_page).at("No liner").toStdString());
    EXPECT_EQ(state().unit, "mm");

    // Code 3 names no material: the load fails.
    m_meter->setSetting(kPipe, {3});
    load();
    EXPECT_EQ(state().status, ProcessStatus::failure);
}

// Choosing a liner recalculates the outer diameter as inner + 2 × wall + 2 × liner thickness: 120
// + 10 + 0 = 130 and 100 + 6 + 4 = 110. 9990 + 6 + 4 = 10000 is held at 9999. With an inner
// diameter of 8 the inner is raised to 20 instead and the outer is left alone.
TEST_F(FlowMeterPipeTest, ALinerChangeKeepsThePipeConsistent) {
    struct Case {
        const char* liner;
        double inner, wall, linerThickness;
        const Bytes* changed;
        double value;
        const char* shown;
    };
    const Case cases[] = {
        {"No liner", 8, 5, 0, &kInner, 20, "20"},
        {"No liner", 120, 5, 0, &kOuter, 130, "130"},
        {"Rubber", 9990, 3, 2, &kOuter, 9999, "9999"},
        {"Rubber", 100, 3, 2, &kOuter, 110, "110"},
    };
    for (const Case& c : cases) {
        m_meter->setSetting(kInner, floatBytes(c.inner));
        // An outer diameter of 1 matches no expected result, so the wait below cannot end early,
        // and in the first case it shows that the outer was not written.
        m_meter->setSetting(kOuter, floatBytes(1));
        m_meter->setSetting(kWall, floatBytes(c.wall));
        m_meter->setSetting(kLinerThickness, floatBytes(c.linerThickness));
        // Code 1 belongs to neither liner chosen in the cases, so a changed code proves that the
        // liner itself was written too.
        m_meter->setSetting(kLiner, {1});
        load();
        ASSERT_EQ(state().status, ProcessStatus::success) << log();
        const auto name = linerDisplayNames(m_page).at(c.liner).toStdString();
        m_pipe.add(LinerMaterialSelected{m_page, name});
        ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(*c.changed)) == c.value; }))
            << c.liner << " " << c.inner;
        idle();
        const auto& text = c.changed == &kInner ? state().innerDiameterText : state().outerDiameterText;
        EXPECT_EQ(text->text, c.shown);
        EXPECT_EQ(state().linerMaterialName, name);
        EXPECT_NE(m_meter->setting(kLiner), Bytes{1});
        if (c.changed == &kInner) {
            EXPECT_EQ(floatOf(m_meter->setting(kOuter)), 1);
        }
    }
}

TEST_F(FlowMeterPipeTest, ADiameterIsShownRoundedAndWrittenExactly) {
    load();
    // 20.25 has an exact float form, so the value on the meter can be compared with ==. Had the
    // rounded text been written, the meter would hold 20.3.
    m_pipe.add(InnerDiameterSet{20.25});
    EXPECT_EQ(state().innerDiameterText->text, "20.3");
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kInner)) == 20.25; }));
}

TEST_F(FlowMeterPipeTest, QuickTypingLeavesTheLastValueOnTheInstrument) {
    load();
    // No time passes between the three events, so the later values arrive while the first write is
    // still under way.
    for (double value : {1.0, 12.0, 120.0}) {
        m_pipe.add(OuterDiameterSet{value});
    }
    idle();
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kOuter)) == 120; }));
    // A second pause gives an older value that is still queued the chance to overwrite 120, which
    // the next check would catch.
    idle();
    EXPECT_EQ(floatOf(m_meter->setting(kOuter)), 120);
    EXPECT_EQ(state().outerDiameterText->text, "120");
    // The first value was on its way; the middle one was overtaken before it was sent.
    int writes = 0;
    // Each search resumes one past the last hit, so every frame is counted once. The two writes
    // are 1 and 120.
    for (int at = frameWith({0x05, 0x02}); at >= 0; at = frameWith({0x05, 0x02}, at + 1)) {
        ++writes;
    }
    EXPECT_EQ(writes, 2);
}

TEST_F(FlowMeterPipeTest, ARefusedLinerWriteTakesThePreviousNameBack) {
    m_meter->setSetting(kLiner, {1});
    load();
    const std::string before = state().linerMaterialName;
    // Refuses the liner write only; loading has already finished, so the name to go back to is
    // known.
    m_meter->setFault({0x05, 0x08}, test::Fault::errorFrame);
    m_pipe.add(LinerMaterialSelected{m_page, linerDisplayNames(m_page).at("Rubber").toStdString()});
    idle();
    ASSERT_TRUE(waitFor([&] { return state().linerMaterialName == before; }));
    EXPECT_NE(log().find("Failed to update liner material: "), std::string::npos);
}

// ---- Fluid, temperature, units ----

TEST_F(FlowMeterSetupTest, FluidThresholdIsShownAndWrittenInTheVelocityUnit) {
    FlowMeterFluidController fluid{m_holder};
    m_meter->setSetting(kFluid, {1});
    m_meter->setSetting(kVelocityUnit, {0x01, 0x00});
    // The meter holds the threshold in m/s whatever unit is shown: 1 m/s × 3.28084 gives 3.281
    // ft/s on the page.
    m_meter->setSetting(kThreshold, floatBytes(1));
    m_meter->setSetting(kDamping, {7});
    run(fluid.flowMeterFluidPageLoader(m_page, m_device));
    idle();
    ASSERT_EQ(fluid.state().status, ProcessStatus::success) << log();
    EXPECT_EQ(fluid.state().fluidName, fluidDisplayNames(m_page).at("Water").toStdString());
    EXPECT_EQ(fluid.state().velocityUnit, "ft/s");
    EXPECT_EQ(fluid.state().thresholdText->text, "3.281");
    EXPECT_EQ(fluid.state().dampingText->text, "7");

    fluid.state().dampingText->text = "12";
    fluid.add(SetupSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return fluid.state().saved; })) << log();
    // Saving converts the shown text back, even though only the damping was edited. The rounded
    // 3.281 / 3.28084 is about 1.00005, not the original 1.
    EXPECT_FLOAT_EQ(floatOf(m_meter->setting(kThreshold)), 3.281 / 3.28084);
    EXPECT_EQ(m_meter->setting(kDamping), Bytes{12});

    // A fluid code the map lacks fails the load.
    m_meter->setSetting(kFluid, {0x40});
    run(fluid.flowMeterFluidPageLoader(m_page, m_device));
    idle();
    EXPECT_EQ(fluid.state().status, ProcessStatus::failure);
}

TEST_F(FlowMeterSetupTest, TemperatureInputsLoadAndSaveByChannel) {
    FlowMeterTemperatureController temperature{m_holder};
    m_meter->setSetting(kCompensation, floatBytes(21.25));
    run(temperature.flowMeterTemperaturePageLoader(m_page, m_device));
    idle();
    ASSERT_EQ(temperature.state().status, ProcessStatus::success) << log();
    EXPECT_EQ(temperature.state().manualCompensationText->text, "21.3");
    EXPECT_EQ(temperature.state().ch1Type, ThermometerCouple::K);
    EXPECT_FALSE(temperature.state().temperatureUnit.empty());

    // Input 2 goes out as channel 1.
    temperature.add(Ch2ThermocoupleSelected{ThermometerCouple::J});
    // 0x03 is the byte the channel starts with, so any other value means the write has arrived.
    ASSERT_TRUE(waitFor([&] { return m_meter->channelSetting(0x13, 1) != Bytes{0x03}; }));
    EXPECT_EQ(temperature.state().ch2Type, ThermometerCouple::J);
    // Input 1 goes out as channel 0 and leaves input 2 alone.
    temperature.add(Ch1ThermocoupleSelected{ThermometerCouple::T});
    ASSERT_TRUE(waitFor([&] { return m_meter->channelSetting(0x13, 0) != Bytes{0x03}; }));
    EXPECT_EQ(temperature.state().ch1Type, ThermometerCouple::T);
    EXPECT_EQ(temperature.state().ch2Type, ThermometerCouple::J);

    // A text that is no number ends the save before anything is written.
    temperature.add(SetupEdited{});
    // A decimal comma is accepted, so "30,5" is valid and only "abc" stops the save. All fields
    // must be parsed before the first write, or the valid one would go out alone.
    temperature.state().manualCompensationText->text = "30,5";
    temperature.state().ch1OffsetText->text = "abc";
    const std::size_t from = m_frames.size();
    temperature.add(SetupSaveRequested{});
    idle();
    EXPECT_FALSE(temperature.state().saved);
    EXPECT_EQ(frameWith({0x05, 0x16}, from), -1);

    // Each input's offset reaches its own channel.
    temperature.state().ch1OffsetText->text = "-1,5";
    temperature.state().ch2OffsetText->text = "2";
    // The compensation still reads "30,5", so this save also shows that the comma form goes
    // through once the other fields are valid.
    temperature.add(SetupSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return temperature.state().saved; })) << log();
    EXPECT_FLOAT_EQ(floatOf(m_meter->channelSetting(0x15, 0)), -1.5);
    EXPECT_FLOAT_EQ(floatOf(m_meter->channelSetting(0x15, 1)), 2.0);
}

// Each save the instrument refuses is reported and its fields show the instrument's values again.
TEST_F(FlowMeterSetupTest, RefusedSavesAreReportedAndShowTheInstrumentsValues) {
    FlowMeterFluidController fluid{m_holder};
    m_meter->setSetting(kDamping, {7});
    m_meter->setSetting(kThreshold, floatBytes(0.5));
    run(fluid.flowMeterFluidPageLoader(m_page, m_device));
    ASSERT_EQ(fluid.state().status, ProcessStatus::success) << log();
    // Refuses one of the two writes this save needs. Both fields must then return to the loaded
    // values, 7 and 0.500.
    m_meter->setFault({0x05, 0x2C}, test::Fault::errorFrame);
    fluid.state().dampingText->text = "12";
    fluid.state().thresholdText->text = "1.5";
    fluid.add(SetupSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return fluid.state().dampingText->text == "7"; })) << log();
    EXPECT_EQ(fluid.state().thresholdText->text, "0.500");
    EXPECT_FALSE(fluid.state().saved);
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_FLOAT_EQ(floatOf(m_meter->setting(kThreshold)), 0.5);

    // The compensation is taken, the refused first offset and the second after it are not.
    FlowMeterTemperatureController temperature{m_holder};
    m_meter->setSetting(kCompensation, floatBytes(21.5));
    run(temperature.flowMeterTemperaturePageLoader(m_page, m_device));
    ASSERT_EQ(temperature.state().status, ProcessStatus::success) << log();
    // The loaded offset texts are kept as the expected result, since the test does not set the
    // offsets itself.
    const std::string ch1 = temperature.state().ch1OffsetText->text;
    const std::string ch2 = temperature.state().ch2OffsetText->text;
    m_meter->setFault({0x05, 0x14}, test::Fault::errorFrame);
    temperature.state().manualCompensationText->text = "30";
    temperature.state().ch1OffsetText->text = "1";
    temperature.state().ch2OffsetText->text = "2";
    temperature.add(SetupSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return temperature.state().ch1OffsetText->text == ch1; })) << log();
    EXPECT_EQ(temperature.state().ch2OffsetText->text, ch2);
    // The field shows 30 and not the loaded 21.5: after a partly refused save the page must show
    // what the meter holds now, not what it held before.
    EXPECT_EQ(temperature.state().manualCompensationText->text, "30");
    EXPECT_FLOAT_EQ(floatOf(m_meter->setting(kCompensation)), 30);
    EXPECT_FALSE(temperature.state().saved);
    EXPECT_EQ(notice(), connectionMessage());

    FlowHeatUnitsController units{m_holder};
    m_meter->setSetting({0x05, 0x31}, floatBytes(0.25));
    units.add(UnitsLoadRequested{m_page, m_device});
    ASSERT_TRUE(waitFor([&] { return units.state().status == ProcessStatus::success; })) << log();
    // The cost is read with 05 31 and written with 05 30, so refusing the write leaves the read
    // that refills the field working.
    m_meter->setFault({0x05, 0x30}, test::Fault::errorFrame);
    units.state().costsPerUnitText->text = "9";
    units.add(CostsPerUnitSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return units.state().costsPerUnitText->text == "0.25"; })) << log();
    EXPECT_FALSE(units.state().saved);
    EXPECT_EQ(notice(), connectionMessage());
    // All three controllers wrote to the same log, so each refusal is looked up under its own
    // label.
    for (const char* what : {"fluid settings", "temperature settings", "costs per unit"}) {
        EXPECT_NE(log().find(std::string("Failed to update ") + what + ": "), std::string::npos) << what;
    }
}

// A unit the meter has no code for would go out as another unit's code: refused, nothing written.
TEST_F(FlowMeterSetupTest, AUnitTheMeterCannotHoldIsRefused) {
    FlowHeatUnitsController units{m_holder};
    units.add(UnitsLoadRequested{m_page, m_device});
    ASSERT_TRUE(waitFor([&] { return units.state().status == ProcessStatus::success; })) << log();
    const std::string unit = units.state().temperatureUnit;
    // The raw bytes are compared as well as the shown unit, so a wrong code written to the meter
    // would be noticed even if the page looked unchanged.
    const Bytes held = m_meter->setting(kTemperatureUnit);
    const std::size_t from = m_frames.size();
    units.add(UnitSelected{"K", ChannelType::temperature});
    ASSERT_TRUE(waitFor([&] { return notice() == connectionMessage(); })) << log();
    EXPECT_EQ(units.state().temperatureUnit, unit);
    EXPECT_EQ(m_meter->setting(kTemperatureUnit), held);
    EXPECT_EQ(frameWith({0x05, 0x1E}, from), -1);
}

// An input whose type or offset the meter does not give fails the load instead of showing a default.
TEST_F(FlowMeterSetupTest, AnUnansweredInputReadFailsTheTemperatureLoad) {
    for (const Bytes& read : {Bytes{0x05, 0x13}, Bytes{0x05, 0x15}}) {
        // A new controller for each pass keeps the failure of the first from standing in for that
        // of the second.
        FlowMeterTemperatureController temperature{m_holder};
        // 05 13 reads an input's type and 05 15 its offset. No reply at all is simulated here, not
        // an error frame.
        m_meter->setFault(read, test::Fault::noReply);
        run(temperature.flowMeterTemperaturePageLoader(m_page, m_device));
        idle();
        EXPECT_EQ(temperature.state().status, ProcessStatus::failure) << int(read[1]);
        // Cleared so that the second pass fails through its own command alone.
        m_meter->setFault(read, test::Fault::none);
    }
}

TEST_F(FlowMeterSetupTest, UnitsLoadAndASelectedUnitIsWrittenBeforeItIsShown) {
    FlowHeatUnitsController units{m_holder};
    m_meter->setSetting({0x05, 0x31}, floatBytes(0.125));
    units.add(UnitsLoadRequested{m_page, m_device});
    // Waits for either outcome and checks it separately, so a failed load is reported with the log
    // at once instead of by running into the wait's limit.
    ASSERT_TRUE(waitFor([&] { return units.state().status != ProcessStatus::loading; }));
    ASSERT_EQ(units.state().status, ProcessStatus::success) << log();
    // 0.125 is an exact tie at two decimals and is expected to round up to 0.13.
    EXPECT_EQ(units.state().costsPerUnitText->text, "0.13");
    EXPECT_EQ(units.state().flowVelocityUnit, "m/s");
    EXPECT_NE(units.state().flowRateUnit.find('/'), std::string::npos);

    units.add(UnitSelected{"ft/s", ChannelType::flowVelocity});
    // The new unit appears only after its write, so the meter can be checked right away without
    // further waiting.
    ASSERT_TRUE(waitFor([&] { return units.state().flowVelocityUnit == "ft/s"; }));
    EXPECT_EQ(m_meter->setting(kVelocityUnit).at(0), 0x01);

    // A copy, not a reference: compared with the live state it shows that no field changed.
    const auto before = units.state();
    const std::size_t from = m_frames.size();
    // For the temperature difference this choice is ignored without a single frame, not even a
    // read.
    units.add(UnitSelected{"K", ChannelType::temperatureDifference});
    idle();
    EXPECT_EQ(units.state(), before);
    EXPECT_EQ(m_frames.size(), from);

    // A refused write leaves the shown unit as the instrument has it.
    m_meter->setFault({0x05, 0x1E}, test::Fault::errorFrame);
    const auto unit = units.state().temperatureUnit;
    units.add(UnitSelected{"°F", ChannelType::temperature});
    // The shown unit never changes here, so the log line is the sign that the refusal has been
    // handled.
    ASSERT_TRUE(waitFor([&] { return log().find("Failed to update unit: ") != std::string::npos; }));
    EXPECT_EQ(units.state().temperatureUnit, unit);
}

} // namespace
} // namespace hc
