// The force gauges' settings controller against simulated gauges of both command generations, found by
// a real search: the unit and area conversions, what each change and save writes (and what it must not
// write), refused choices, and the load's failures.
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/force_gauge_pages.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/drivers/value_maps.h"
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

using GaugeSim = test::ForceGaugeSimulator;

// Read codes within a generation's group; a write is the read code less 0x10.
constexpr std::uint8_t kForceUnit = 0x11;
constexpr std::uint8_t kAreaUnit = 0x12;
constexpr std::uint8_t kArea = 0x13;
constexpr std::uint8_t kGravity = 0x14;
constexpr std::uint8_t kGaugeThreshold = 0x15;
constexpr std::uint8_t kDirection = 0x16;
constexpr std::uint8_t kGaugeAlarmMode = 0x17;
// One payload carries both limits as two floats, the lower at byte 0 and the upper at byte 4, so
// neither can be written without the other.
constexpr std::uint8_t kLimits = 0x18;

// Force-unit codes of the wire description.
std::uint8_t forceCode(const std::string& unit) {
    // The position in this list is the code, so "N" gives 4 and the order must not change. A name
    // that is not listed gives 11, one past the last code, without any failure.
    const std::vector<std::string> units = {"g",  "kg",  "t",  "lb",  "N",   "kN",
                                            "Pa", "kPa", "Nm", "Ncm", "lbft"};
    return static_cast<std::uint8_t>(std::find(units.begin(), units.end(), unit) - units.begin());
}

Bytes floats(const std::vector<double>& values) {
    Bytes bytes;
    test::appendFloats(bytes, values);
    return bytes;
}

// Drives the real controller against a simulated gauge over fake serial ports, on virtual time. A
// test sets what the gauge holds, loads, types into the state's text fields or sends events, and
// then compares the state, the gauge's stored bytes, the log and the notices.
class ForceGaugeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        // The log goes to this test's own temporary directory because several tests search its
        // text for failure messages; entries left from another test would satisfy them wrongly.
        createLogFile(m_logs.path());
        m_page = new QWidget;
        m_navigator.push(m_page, RouteKind::instant);
        GlobalKeys::setNavigator(&m_navigator);
    }
    void TearDown() override {
        // The global pointer refers to a member of this fixture, and members are destroyed only
        // after TearDown, so it is cleared here before it could dangle.
        GlobalKeys::setNavigator(nullptr);
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    // A Halden Calder of the firmware's generation plugged in and found.
    void plugIn(Bytes firmware = {2, 10, 3}) {
        // Tests call plugIn again inside their loops. Each call installs new ports and a new
        // gauge, so faults and settings held by the previous one do not carry over.
        m_ports = test::FakeSerialPorts::install();
        auto identity = test::searchIdentity("Halden Calder", 1);
        identity.firmware = firmware;
        m_gauge = std::make_shared<GaugeSim>(identity);
        // The first firmware number picks the command group: 1 gives the first group, 2 and above
        // the second. Every code the helpers build afterwards depends on it.
        m_group = firmware[0] < 2 ? GaugeSim::kFirstGroup : GaugeSim::kSecondGroup;
        m_ports->addPort("/dev/ttyACM0").simulator = m_gauge;
        ModelNameSet set;
        set.add("Halden Calder");
        const auto found = test::runTask(m_service->findDevices(set), m_time);
        // An ASSERT in a helper returns from the helper only. The test itself runs on, with
        // m_device left as it was.
        ASSERT_EQ(found.size(), 1u);
        m_device = found.front();
    }
    Bytes code(std::uint8_t read) const { return {m_group, read}; }
    // Asks the simulator directly rather than over the link, so it shows what the gauge really
    // stores, whatever the controller believes.
    Bytes held(std::uint8_t read) const { return m_gauge->setting(code(read)); }
    // Changes the gauge behind the controller's back. The state shows the value only after the
    // next load.
    void hold(std::uint8_t read, Bytes value) { m_gauge->setSetting(code(read), std::move(value)); }
    // Whether anything was written under the setting's write code since the requests were cleared.
    bool written(std::uint8_t read) const {
        // For the limits, read code 0x18 becomes write code 0x08 in the same group. The whole code
        // is compared, group included, so a write sent to the other generation's group does not
        // count.
        const Bytes write = code(static_cast<std::uint8_t>(read - 0x10));
        for (const auto& request : m_gauge->requests()) {
            if (request.code == write) {
                return true;
            }
        }
        return false;
    }

    // The wait ends on failure as well as on success, so tests must check the statuses themselves.
    // The settle span afterwards lets the rest of the load finish before a test types into the
    // fields.
    void load() {
        m_controller.add(ForceGaugeSettingsLoadRequested{m_page, m_device});
        ASSERT_TRUE(waitFor([&] { return state().alarmStatus != ProcessStatus::loading; }));
        idle();
    }
    // Suits events whose outcome may be that nothing changes: a refused choice gives no condition
    // to wait for, so a fixed span of virtual time passes instead.
    template <class Event> void send(Event event) {
        m_controller.add(std::move(event));
        idle();
    }
    void idle() { test::passVirtualTime(m_time, test::kSettleSpan); }
    // Moves the virtual clock on by one millisecond per turn, so timeouts inside the driver can
    // expire while the condition is being polled. Gives false when the limit is reached first.
    bool waitFor(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
    }
    // The state is const, but its text fields are handles, so a test types by assigning to the
    // field's text through it. Fetch the state anew after an event instead of keeping parts of it.
    const ForceGaugeSettingsState& state() const { return m_controller.state(); }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    // Takes the notice away as it reads it, so a second call finds nothing until another failure
    // is shown.
    std::optional<QString> notice() { return test::takeFailureNotice(&m_navigator); }
    QString connectionMessage() const { return localizationsOf(m_page).errorCheckDeviceConnection(); }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    LocalizationScope m_localization{qApp, AppLocale("en")};
    Navigator m_navigator;
    QPointer<QWidget> m_page;
    std::shared_ptr<GaugeSim> m_gauge;
    std::uint8_t m_group = GaugeSim::kSecondGroup;
    DeviceModel m_device;
    // Must stay below m_holder, which in turn must stay below m_service: members are built in the
    // order of declaration, each from the one before, and destroyed in reverse, so the controller
    // goes while the service still exists.
    ForceGaugeSettingsController m_controller{m_holder};
};

TEST(ForceGaugeConversions, AreaTableChoicesAndForceFromKilograms) {
    struct AreaCase {
        std::string unit;
        double squareCentimetres;
        std::string shown;
    };
    // 12.5 cm² is 12.5 / 10000 = 0.00125 m², and 929 cm² counts as one ft². In cm² at least two
    // decimals are shown and further digits are kept, as 12.375 shows; an unknown unit leaves the
    // number alone and pads it to four decimals.
    const std::vector<AreaCase> areas = {{"m²", 12.5, "0.00125"},
                                         {"ft²", 929, "1.0000"},
                                         {"cm²", 12.5, "12.50"},
                                         {"N/A", 12.5, "12.5000"},
                                         {"cm²", 12.375, "12.375"}};
    for (const auto& c : areas) {
        EXPECT_EQ(shownAreaText(c.unit, c.squareCentimetres), c.shown) << c.unit;
        // The way back starts from the unrounded number, not from the shown text, so it must
        // return the same area in each unit.
        EXPECT_DOUBLE_EQ(squareCentimetresFrom(c.unit, shownAreaFrom(c.unit, c.squareCentimetres)),
                         c.squareCentimetres)
            << c.unit;
    }

    using Choices = std::vector<std::string>;
    EXPECT_EQ(forceUnitChoices("kN"), (Choices{"N", "kN"}));
    EXPECT_EQ(forceUnitChoices("Ncm"), (Choices{"Nm", "Ncm", "lbft"}));
    for (const char* unit : {"g", "lb", "kPa", "Pa", "N/A", ""}) {
        // Pressures, an unknown unit and an empty one all get the mass units, so a gauge set to
        // kPa or Pa is not offered its own unit again.
        EXPECT_EQ(forceUnitChoices(unit), (Choices{"kg", "t", "lb", "g"})) << unit;
    }

    // Gravity rounded to four decimals first; kPa through the area; torques and Pa keep the number.
    EXPECT_DOUBLE_EQ(forceFromKilograms("N", 10, 0, 9.80664), 98.066);
    // 10 kg at 9.81 is 98.1 N; over 12.5 cm², which is 0.00125 m², that makes 78480 Pa, or 78.48
    // kPa. This is the one unit here whose result depends on the area.
    EXPECT_DOUBLE_EQ(forceFromKilograms("kPa", 10, 12.5, 9.81), 10 * 9.81 / 0.00125 / 1000);
    // The zero area does no harm here, since pounds use neither the area nor the gravity: 10 ×
    // 2.20462.
    EXPECT_DOUBLE_EQ(forceFromKilograms("lb", 10, 0, 9.81), 22.0462);
    for (const char* unit : {"kg", "Pa", "Nm", "lbft"}) {
        EXPECT_EQ(forceFromKilograms(unit, 10, 12.5, 9.81), 10) << unit;
    }
}

// Every limit is typed as `value` (upper) and its negative (lower), and the change goes through the
// controller to the simulated gauge.
TEST_F(ForceGaugeSettingsTest, ForceUnitChangesConvertTheShownLimitsAndWriteOnlyTheUnit) {
    // Rows name only what differs from the usual gravity and area. Those two are typed into the
    // page after the load, so they need not match what the gauge holds.
    struct Case {
        std::string from;
        std::string to;
        std::string value;
        std::string expected; // empty: refused
        std::string gravity = "9.8100";
        std::string areaUnit = "cm²";
        std::string area = "12.50";
    };
    // For kg to lb, 10 kg at 9.81 is 98.1 N, which is 22.05376 lb and not the 22.0462 of the
    // direct factor. Back from 22.0462 lb the same route gives 9996.57 g. A comma is read as the
    // decimal point, a lone dash is no number and refuses the change, and gravity matters only
    // when the change crosses between mass and newtons, so N to kN passes with zero gravity.
    const std::vector<Case> cases = {
        {"kg", "t", "10.00", "0.01"},
        // The gauge (second generation) keeps newtons: kg and g go through the gravity, lb by its factor,
        // as it converts its limits itself.
        {"kg", "lb", "10.00", "22.05376"},
        {"kg", "g", "10.00", "10000.00"},
        {"t", "kg", "0.5", "500.00"},
        {"lb", "g", "22.0462", "9996.57"},
        {"kg", "N", "10.00", "98.066", "9.8066"},
        {"N", "kN", "1500", "1.50"},
        {"kN", "N", "1,5", "1500.00"},
        // The driver keeps torques and pressures as the gauge gives them, so a reload shows the same
        // number in the new unit: so does the page.
        {"Nm", "Ncm", "2.5", "2.50"},
        {"Ncm", "lbft", "271.164", "271.164"},
        {"lbft", "Nm", "2", "2.00"},
        // 100 kPa is taken as 100 N: 10.19368 kg at 9.81, whatever the area.
        {"kPa", "kg", "100", "10.19368"},
        {"Pa", "kg", "1000", "101.9368", "9.8100", "m²", "0.0013"},
        {"kPa", "kg", "100", "10.19368", "9.8100", "cm²", "0.00"},
        {"kg", "t", "-", ""},
        {"kg", "t", "10", "0.01", "9.8100", "cm²", ""},
        // A gravity the gauge did not give leaves no value in the other unit.
        {"kg", "N", "10", "", "0.0000"},
        {"N", "kN", "1500", "1.50", "0.0000"},
    };
    plugIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to + " with " + c.value);
        hold(kForceUnit, {forceCode(c.from)});
        hold(kLimits, floats({-40, 40}));
        // In the second generation code 0 is m² and 1 is cm². The first generation uses 11, 12 and
        // 13 for m², cm² and ft², so the codes cannot be shared between the two.
        hold(kAreaUnit, {static_cast<std::uint8_t>(c.areaUnit == "m²" ? 0 : 1)});
        load();
        ASSERT_EQ(state().unitsStatus, ProcessStatus::success);
        ASSERT_EQ(state().forceUnit, c.from);
        // The load's own traffic is dropped, so that written() reports only what the unit change
        // sends.
        m_gauge->clearRequests();
        state().upperLimitText->text = c.value;
        state().lowerLimitText->text = "-" + c.value;
        state().gravityText->text = c.gravity;
        state().areaText->text = c.area;
        // The handle is kept as well as the text: a refused change has to leave the field's model
        // in place, not put a new one with equal text there.
        const auto upperBefore = state().upperLimitText;

        send(ForceUnitChanged{c.to});
        EXPECT_FALSE(written(kLimits)) << "the gauge keeps its limits in its base unit";
        // The stored limits are compared too, so a write that reached them by any other code would
        // also show.
        EXPECT_EQ(held(kLimits), floats({-40, 40}));
        if (c.expected.empty()) {
            EXPECT_EQ(state().forceUnit, c.from);
            EXPECT_EQ(state().upperLimitText, upperBefore);
            EXPECT_EQ(state().upperLimitText->text, c.value);
            EXPECT_FALSE(written(kForceUnit)) << "nothing is written before everything converted";
            EXPECT_EQ(held(kForceUnit), Bytes{forceCode(c.from)});
        } else {
            EXPECT_EQ(state().forceUnit, c.to);
            EXPECT_EQ(state().upperLimitText->text, c.expected);
            EXPECT_EQ(state().lowerLimitText->text, "-" + c.expected);
            EXPECT_EQ(held(kForceUnit), Bytes{forceCode(c.to)});
        }
    }
    // The log is shared by all rows, so this proves that at least one refusal was logged, not each
    // of them.
    EXPECT_NE(log().find("Failed to update force unit: "), std::string::npos);
}

TEST_F(ForceGaugeSettingsTest, TheAreaShowsInItsUnitAndAUnitChangeConvertsTheShownText) {
    plugIn({1, 9, 9});
    hold(kAreaUnit, {11}); // m²
    hold(kArea, floats({12.5}));
    load();
    EXPECT_EQ(state().areaUnit, "m²");
    EXPECT_EQ(state().areaText->text, "0.00125") << "as many decimals as the value needs";
    m_gauge->clearRequests();

    send(AreaUnitChanged{"cm²"});
    EXPECT_EQ(state().areaUnit, "cm²");
    EXPECT_EQ(state().areaText->text, "12.50");
    EXPECT_EQ(held(kAreaUnit), Bytes{12});
    EXPECT_FALSE(written(kArea));
    // The gauge holds its area in cm² whatever unit is selected, so changing the unit converts
    // only the shown text and leaves the 12.5 as it is.
    EXPECT_EQ(held(kArea), floats({12.5}));

    // A typed, unsaved area goes along converted.
    state().areaText->text = "929,00";
    // 929 / 929 gives 1.0000. The typed text is converted and not the 12.5 the gauge still holds,
    // which would have shown 0.01345533.
    send(AreaUnitChanged{"ft²"});
    EXPECT_EQ(state().areaText->text, "1.0000");
    EXPECT_EQ(held(kAreaUnit), Bytes{13});
}

TEST_F(ForceGaugeSettingsTest, AnAreaDashPassesTheFieldCheckButTheSaveWritesNothing) {
    plugIn();
    load();
    EXPECT_EQ(measuringOptionFieldMessage(m_page, "-"), std::nullopt);
    EXPECT_EQ(measuringOptionFieldMessage(m_page, ""), "Please enter a value");
    m_gauge->clearRequests();
    state().areaText->text = "-";
    state().zerosThresholdText->text = "1.5";
    send(MeasuringOptionsSaveRequested{});
    EXPECT_FALSE(written(kArea));
    // The threshold is a valid 1.5, yet it is held back too: all the fields have to convert before
    // the first one is written, so a bad field never leaves a half-written set.
    EXPECT_FALSE(written(kGaugeThreshold));
    EXPECT_FALSE(written(kGravity));
    EXPECT_FALSE(state().optionsSaved);
}

TEST_F(ForceGaugeSettingsTest, TheGravityFieldTakes9800To99999) {
    // Both ends of the range are accepted, and a comma counts as the decimal point. An unfinished
    // "9." gets the range message, while an empty field gets the message asking for a value.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"9.81", std::nullopt},
        {"9,8", std::nullopt},
        {"9.9999", std::nullopt},
        {"9.79", "Valid values: 9.800-9.9999 [m/s²]"},
        {"10", "Valid values: 9.800-9.9999 [m/s²]"},
        {"9.", "Valid values: 9.800-9.9999 [m/s²]"},
        {"", "Please enter a value"},
    };
    for (const auto& [typed, message] : cases) {
        EXPECT_EQ(gravityFieldMessage(m_page, typed), message) << typed.toStdString();
    }
}

TEST_F(ForceGaugeSettingsTest, AnAlarmModeTheGaugeDoesNotGiveFailsOnlyTheAlarmPart) {
    plugIn();
    // Set after the search, so finding the gauge is not disturbed, and only on the alarm mode's
    // read code, so the units and options parts still get their answers.
    m_gauge->setFault(code(kGaugeAlarmMode), test::Fault::noReply);
    load();
    EXPECT_EQ(state().alarmStatus, ProcessStatus::failure);
    EXPECT_EQ(state().unitsStatus, ProcessStatus::success);
    EXPECT_EQ(state().optionsStatus, ProcessStatus::success);
    EXPECT_EQ(state().directionName, "Tension");
    EXPECT_NE(log().find("Failed to load alarm settings: "), std::string::npos);

    // A page no longer shown keeps the key itself, which has no name to fail on.
    m_gauge->setFault(code(kGaugeAlarmMode), test::Fault::none);
    hold(kGaugeAlarmMode, {3});
    // The load() helper always passes m_page, so the event for a missing page is added by hand.
    m_controller.add(ForceGaugeSettingsLoadRequested{nullptr, m_device});
    // The previous load left this status at failure, so success can only come from the new load.
    ASSERT_TRUE(waitFor([&] { return state().alarmStatus == ProcessStatus::success; }));
    EXPECT_EQ(state().alarmModeName, "Window");
    EXPECT_EQ(state().directionName, "");
}

TEST_F(ForceGaugeSettingsTest, ARefusedChoiceIsTakenBack) {
    plugIn();
    hold(kGaugeAlarmMode, {1});
    hold(kAreaUnit, {1});
    hold(kArea, floats({12.5}));
    load();
    ASSERT_EQ(state().alarmModeName, "Above");
    // Only the write codes refuse, and only after the load, so the page starts from values that
    // were really read. Subtracting 0x10 turns the read code into the write code.
    m_gauge->setFault(code(kGaugeAlarmMode - 0x10), test::Fault::errorFrame);
    m_gauge->setFault(code(kAreaUnit - 0x10), test::Fault::errorFrame);
    m_gauge->setFault(code(kForceUnit - 0x10), test::Fault::errorFrame);

    send(ForceAlarmModeChanged{m_page, "Window"});
    EXPECT_EQ(state().alarmModeName, "Above");
    send(AreaUnitChanged{"m²"});
    EXPECT_EQ(state().areaUnit, "cm²");
    // The change to m² would have shown 0.00125. After the refusal both the unit and the text have
    // to be back, because one without the other would show a wrong area.
    EXPECT_EQ(state().areaText->text, "12.50");
    send(ForceUnitChanged{"kN"});
    EXPECT_EQ(state().forceUnit, "N");
    EXPECT_EQ(held(kForceUnit), Bytes{4});
    EXPECT_NE(log().find("Failed to update alarm mode: "), std::string::npos);
    EXPECT_NE(log().find("Failed to update area unit: "), std::string::npos);
}

// Limits and area keep every digit the gauge holds through a unit change, a new load and a save that
// changed something else, in each command generation.
TEST_F(ForceGaugeSettingsTest, LimitsAndAreaSurviveUnitChangesAndUntouchedSaves) {
    for (const Bytes& firmware : {Bytes{1, 9, 9}, Bytes{2, 10, 3}}) {
        // Selects the area unit code of the generation and limits the exact text checks to gauges
        // that keep newtons, where 2 N is simply 0.002 kN; below firmware 2 the stored 2 is
        // kilograms and would go through the gravity.
        const bool newtons = firmware[0] >= 2;
        SCOPED_TRACE(int(firmware[0]));
        plugIn(firmware);
        hold(kForceUnit, {forceCode("N")});
        hold(kLimits, floats({2, 10})); // kilograms below firmware 2, newtons from then on
        hold(kAreaUnit, {static_cast<std::uint8_t>(newtons ? 0 : 11)}); // m²
        hold(kArea, floats({12.5}));
        load();
        ASSERT_EQ(state().alarmStatus, ProcessStatus::success) << log();
        EXPECT_EQ(state().areaText->text, "0.00125");

        m_controller.add(ForceUnitChanged{"kN"});
        ASSERT_TRUE(waitFor([&] { return state().forceUnit == "kN"; })) << log();
        // One text rule: what the change shows is what a reload shows.
        if (newtons) {
            EXPECT_EQ(state().lowerLimitText->text, "0.002");
            EXPECT_EQ(state().upperLimitText->text, "0.01");
        }
        load();
        if (newtons) {
            EXPECT_EQ(state().lowerLimitText->text, "0.002");
            EXPECT_EQ(state().upperLimitText->text, "0.01");
        }
        m_controller.add(ForceAlarmLimitsSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().alarmSaved; })) << log();
        // Exact bytes, not a tolerance: a field nobody edited has to go back as the value that was
        // read, not as its shown text parsed again.
        EXPECT_EQ(held(kLimits), floats({2, 10}));

        // Only the gravity corrected: the area goes back as the gauge has it.
        state().gravityText->text = "9.8066";
        m_controller.add(MeasuringOptionsSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().optionsSaved; })) << log();
        EXPECT_EQ(held(kArea), floats({12.5}));
        m_controller.add(AreaUnitChanged{"ft²"});
        ASSERT_TRUE(
            waitFor([&] { return held(kAreaUnit) != Bytes{static_cast<std::uint8_t>(newtons ? 0 : 11)}; }));
        // 12.5 / 929 rounded for display. Multiplied back by 929 the text gives about 12.5000016,
        // which is a different 32-bit float, so the save below can pass only if it sends the value
        // read from the gauge.
        EXPECT_EQ(state().areaText->text, "0.01345533");
        // Clears optionsSaved. Without it the next wait would be satisfied at once by the save
        // before.
        send(MeasuringOptionsEdited{});
        m_controller.add(MeasuringOptionsSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().optionsSaved; })) << log();
        EXPECT_EQ(held(kArea), floats({12.5}));
        m_controller.add(AreaUnitChanged{"cm²"});
        // No time passes between the event and this check, so the text has to convert as the event
        // is added, ahead of the gauge's answer.
        EXPECT_EQ(state().areaText->text, "12.50");
        // Lets the unit write still under way finish before the next round replaces the gauge.
        idle();
    }
}

TEST_F(ForceGaugeSettingsTest, ARefusedSaveIsReportedAndShowsTheGaugesValuesAgain) {
    plugIn();
    hold(kForceUnit, {forceCode("N")});
    hold(kAreaUnit, {1}); // cm²
    hold(kArea, floats({12.5}));
    hold(kGaugeThreshold, floats({0.5}));
    hold(kLimits, floats({2, 10}));
    hold(kGaugeAlarmMode, {3});
    load();
    ASSERT_EQ(state().optionsStatus, ProcessStatus::success) << log();
    const std::string gravity = state().gravityText->text;
    // Discards any notice already there, so the ones checked below can only come from the saves.
    notice();
    // The log only grows during a test, so each name can be waited for once; a second wait for the
    // same name would end at once on the old entry.
    const auto failed = [&](const std::string& what) {
        return waitFor([&] { return log().find("Failed to update " + what + ": ") != std::string::npos; });
    };

    // The area goes first and is taken; the refused threshold and the gravity after it show the gauge's.
    m_gauge->setFault(code(kGaugeThreshold - 0x10), test::Fault::errorFrame);
    state().areaText->text = "20";
    state().zerosThresholdText->text = "1.25";
    state().gravityText->text = "9.8066";
    m_controller.add(MeasuringOptionsSaveRequested{});
    ASSERT_TRUE(failed("measuring options")) << log();
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_FALSE(state().optionsSaved);
    EXPECT_EQ(held(kArea), floats({20}));
    // The area was accepted before the refusal, so its typed text stays, while the fields after it
    // return to what the gauge holds.
    EXPECT_EQ(state().areaText->text, "20");
    EXPECT_EQ(state().zerosThresholdText->text, "0.5000");
    EXPECT_EQ(state().gravityText->text, gravity);

    m_gauge->setFault(code(kLimits - 0x10), test::Fault::errorFrame);
    state().upperLimitText->text = "50";
    state().lowerLimitText->text = "5";
    m_controller.add(ForceAlarmLimitsSaveRequested{});
    ASSERT_TRUE(failed("alarm limits")) << log();
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_FALSE(state().alarmSaved);
    EXPECT_EQ(state().upperLimitText->text, "10.00");
    EXPECT_EQ(state().lowerLimitText->text, "2.00");
    EXPECT_EQ(held(kLimits), floats({2, 10}));

    // With the lower row hidden its field is not read: the gauge keeps its own lower limit.
    m_gauge->setFault(code(kLimits - 0x10), test::Fault::none);
    state().upperLimitText->text = "50";
    // A dash is no number and would refuse the save if this field were read.
    state().lowerLimitText->text = "-";
    m_controller.add(ForceAlarmLimitsSaveRequested{true, false});
    ASSERT_TRUE(waitFor([&] { return state().alarmSaved; })) << log();
    // Both limits travel in one command, so the gauge's own lower limit of 2 is sent along with
    // the new 50.
    EXPECT_EQ(held(kLimits), floats({2, 50}));
    EXPECT_EQ(notice(), std::nullopt);
}

// What the pages save is what a new load shows, in each command generation.
TEST_F(ForceGaugeSettingsTest, SavedSettingsReadBackInBothGenerations) {
    for (const Bytes& firmware : {Bytes{1, 9, 9}, Bytes{2, 10, 3}}) {
        SCOPED_TRACE(int(firmware[0]));
        plugIn(firmware);
        hold(kForceUnit, {forceCode("N")});
        load();
        ASSERT_EQ(state().optionsStatus, ProcessStatus::success);
        EXPECT_EQ(state().gravityText->text, "9.8100");

        // The unit is chosen before the area is typed, so that "12,5" means 12.5 cm² in both
        // generations, whatever unit the gauge started with.
        send(AreaUnitChanged{"cm²"});
        state().areaText->text = "12,5";
        state().zerosThresholdText->text = "0.25";
        state().gravityText->text = "9.8066";
        send(MeasuringOptionsSaveRequested{});
        EXPECT_TRUE(state().optionsSaved);
        send(MeasuringOptionsEdited{});
        EXPECT_FALSE(state().optionsSaved);
        send(MeasuringDirectionChanged{"Compression", m_page});
        EXPECT_EQ(held(kDirection), Bytes{1});
        send(ForceAlarmModeChanged{m_page, "Inversed window"});
        EXPECT_EQ(held(kGaugeAlarmMode), Bytes{4});

        state().upperLimitText->text = "250,5";
        state().lowerLimitText->text = "-12.25";
        send(ForceAlarmLimitsSaveRequested{});
        EXPECT_TRUE(state().alarmSaved);
        // The gauge keeps kilograms below firmware 2, newtons from then on.
        const double toBase = firmware[0] < 2 ? 1 / 9.8066 : 1;
        // Below firmware 2, -12.25 N is stored as about -1.24916 kg. The gravity saved just before
        // has to be used: with the earlier 9.81 it would be -1.24873, outside the tolerance.
        EXPECT_NEAR(readFloat32LE(held(kLimits), 0), -12.25 * toBase, 1e-4);
        EXPECT_NEAR(readFloat32LE(held(kLimits), 4), 250.5 * toBase, 1e-3);
        EXPECT_NEAR(readFloat32LE(held(kArea), 0), 12.5, 1e-6);

        load();
        EXPECT_EQ(state().areaUnit, "cm²");
        EXPECT_EQ(state().areaText->text, "12.50");
        EXPECT_EQ(state().zerosThresholdText->text, "0.2500");
        EXPECT_EQ(state().gravityText->text, "9.8066");
        EXPECT_EQ(state().directionName, "Compression");
        EXPECT_EQ(state().alarmModeName, "Inversed window");
        // On the older gauge 250.5 N was stored as about 25.544 kg, so the reload has to convert
        // it back with the saved gravity and still show the typed number.
        EXPECT_EQ(state().upperLimitText->text, "250.50");
        EXPECT_EQ(state().lowerLimitText->text, "-12.25");
    }
}

} // namespace
} // namespace hc

namespace hc {
namespace {

// Within kg, t, g and lb the page converts the way the gauge does: what it shows after a unit change is
// what a reload shows, and an untouched save leaves the gauge's limits as they were, bit for bit.
TEST_F(ForceGaugeSettingsTest, UnitChangesRoundTripThroughTheGroupOnBothGenerations) {
    // Starting from kg, the steps go up and down in size and cross between pounds and the metric
    // units in both directions. The last step repeats the first after a full round, where any
    // drift would have built up.
    const std::vector<std::string> path = {"lb", "kg", "g", "lb", "t", "kg", "lb"};
    for (const Bytes& firmware : {Bytes{1, 9, 9}, Bytes{2, 10, 3}}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware[0]));
        plugIn(firmware);
        const Bytes limits = floats({2, 10}); // kilograms below firmware 2, newtons from then on
        hold(kForceUnit, {forceCode("kg")});
        hold(kLimits, limits);
        load();
        ASSERT_EQ(state().alarmStatus, ProcessStatus::success) << log();
        for (const auto& unit : path) {
            SCOPED_TRACE(unit);
            m_controller.add(ForceUnitChanged{unit});
            ASSERT_TRUE(waitFor([&] { return state().forceUnit == unit; })) << log();
            // Copied before the reload, which replaces the shown texts these are compared with.
            const std::string lower = state().lowerLimitText->text;
            const std::string upper = state().upperLimitText->text;
            ASSERT_EQ(held(kLimits), limits) << "a unit change writes no limits";
            load();
            // Numbers are compared rather than texts, so a different count of trailing zeros would
            // not matter.
            EXPECT_DOUBLE_EQ(typedNumber(state().lowerLimitText->text), typedNumber(lower))
                << state().lowerLimitText->text << " after a reload, " << lower << " after the change";
            EXPECT_DOUBLE_EQ(typedNumber(state().upperLimitText->text), typedNumber(upper))
                << state().upperLimitText->text << " after a reload, " << upper << " after the change";
            m_controller.add(ForceAlarmLimitsSaveRequested{});
            ASSERT_TRUE(waitFor([&] { return state().alarmSaved; })) << log();
            EXPECT_EQ(held(kLimits), limits) << "an untouched save in " << unit;
            // Marks the alarm settings as edited again, so that the next round's wait for
            // alarmSaved is not met by this round's save.
            m_controller.add(AlarmSettingsEdited{});
            idle();
        }
    }
}

// Values the gauge does not give (silent, or too few bytes) are shown as not available and left out of
// the saves; a direction that did not come is not shown as tension.
TEST_F(ForceGaugeSettingsTest, UnansweredReadsAreNotAvailableAndNotWrittenBack) {
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent ? "silent" : "short");
        plugIn();
        // Set to something other than tension, so that falling back to tension for a missing
        // answer could not pass for a real reading.
        hold(kDirection, {0x01}); // compression
        const Bytes gravityBefore = held(kGravity);
        for (const std::uint8_t read : {kArea, kGaugeThreshold, kLimits, kGravity}) {
            if (silent) {
                m_gauge->setFault(code(read), test::Fault::noReply);
            } else {
                // Two bytes are fewer than the four a float needs. The direction is left alone in
                // this round, since its single byte cannot be cut short in the same way.
                hold(read, {0x00, 0x00});
            }
        }
        if (silent) {
            m_gauge->setFault(code(kDirection), test::Fault::noReply);
        }
        load();
        ASSERT_EQ(state().optionsStatus, ProcessStatus::success) << log();
        ASSERT_EQ(state().alarmStatus, ProcessStatus::success) << log();
        for (const auto& text : {state().areaText, state().zerosThresholdText, state().gravityText,
                                 state().lowerLimitText, state().upperLimitText}) {
            // The flag tells a value that never came from a field the user emptied. Both look
            // blank, but only the first may be skipped by a save.
            EXPECT_TRUE(text->unread);
            EXPECT_EQ(text->text, "");
        }
        if (silent) {
            EXPECT_EQ(state().directionName, "N/A");
        }
        m_gauge->clearRequests();
        m_controller.add(MeasuringOptionsSaveRequested{});
        m_controller.add(ForceAlarmLimitsSaveRequested{});
        // Both saves have to report success although there is nothing to send: a value that was
        // not read is skipped and is not an error.
        ASSERT_TRUE(waitFor([&] { return state().optionsSaved && state().alarmSaved; })) << log();
        for (const std::uint8_t read : {kArea, kGaugeThreshold, kGravity, kLimits}) {
            EXPECT_FALSE(written(read)) << int(read);
        }
        if (!silent) {
            EXPECT_EQ(held(kGravity), (Bytes{0x00, 0x00}));
        } else {
            EXPECT_EQ(held(kGravity), gravityBefore);
        }
        // One typed limit cannot go alone: the gauge takes both in one command.
        state().upperLimitText->text = "12";
        m_controller.add(AlarmSettingsEdited{});
        m_controller.add(ForceAlarmLimitsSaveRequested{});
        std::optional<QString> shown;
        ASSERT_TRUE(test::advanceUntil(
            [&] {
                // The notice is taken away when read, so the first one found is kept; the next
                // poll would otherwise replace it with nothing.
                shown = shown ? shown : notice();
                return shown.has_value();
            },
            m_time, Millis(3000)));
        EXPECT_FALSE(written(kLimits));
        // A typed threshold is written.
        state().zerosThresholdText->text = "0,5";
        m_controller.add(MeasuringOptionsEdited{});
        m_controller.add(MeasuringOptionsSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().optionsSaved; })) << log();
        EXPECT_EQ(held(kGaugeThreshold), floats({0.5}));
        // The area is still unread, so the same save that writes the typed threshold has to go on
        // leaving it out.
        EXPECT_FALSE(written(kArea));
    }
}

// Each measuring option holds the gauge's value with all its digits: a save after editing another one
// writes it back as the gauge has it.
TEST_F(ForceGaugeSettingsTest, ASaveOfOneOptionKeepsTheOthersDigits) {
    plugIn();
    hold(kAreaUnit, {1}); // cm²
    struct Case {
        const char* what;
        std::uint8_t read;
        Bytes held;
        // A function rather than the field itself, because it is called after load() and so gives
        // the field that belongs to the state at that moment.
        std::function<EditableTextModel()> edited;
    };
    // Each row pairs a value with another field to edit. The threshold shows four decimals, so
    // 0.12345 could not survive being written from its text. The gravity is compared as its whole
    // five-byte payload, not just as a number.
    const std::vector<Case> cases = {
        {"area", kArea, floats({12.3456}), [&] { return state().zerosThresholdText; }},
        {"zeros threshold", kGaugeThreshold, floats({0.12345}), [&] { return state().areaText; }},
        {"gravity", kGravity, Bytes{0x00, 0x7B, 0x14, 0x1D, 0x41}, [&] { return state().areaText; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.read, c.held);
        load();
        ASSERT_EQ(state().optionsStatus, ProcessStatus::success) << log();
        c.edited()->text = "1,5";
        m_controller.add(MeasuringOptionsEdited{});
        m_controller.add(MeasuringOptionsSaveRequested{});
        ASSERT_TRUE(waitFor([&] { return state().optionsSaved; })) << log();
        // Comparing bytes proves that the untouched option came back unchanged, whether the save
        // wrote it again or left it out.
        EXPECT_EQ(held(c.read), c.held);
    }
}

} // namespace
} // namespace hc
