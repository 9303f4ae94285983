// The channel settings a new channel reads through the connection service, per family.
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/link/connection_service_channel_settings.h"
#include "app/link/serial_connection_service.h"
#include "tests/support/fake_driver.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Runs readChannelSettings through a SerialConnectionService whose one port is served by a fake
// driver. A test first stores the driver's answers, then runs the coroutine to its end and unpacks
// the result, which holds either a ChannelState with AlarmLimits or a GravitySetting. The model
// name in the device record decides which driver reads take place, so the tests pick a family by
// name. Channel numbers start at 1, while the answer lists start at index 0.
class ChannelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_driver = std::make_shared<test::FakeDriver>();
        m_service.setPortDriver("/dev/ttyUSB0", m_driver);
    }
    SerialDeviceModel device(const std::string& name) {
        return SerialDeviceModel("/dev/ttyUSB0", name, "1.0.0", "5", "protocol", false, 4, true);
    }
    // Entry n - 1 of each list belongs to channel n. Both answers are replaced together, so
    // nothing from an earlier case is left over.
    void thermometerLists(std::vector<ChannelState> states, std::vector<AlarmLimits> alarms) {
        m_driver->answers["getChannelStatesAndTcTypes"] = std::move(states);
        m_driver->answers["getAlarmStatesAndValues"] = std::move(alarms);
    }

    std::shared_ptr<test::FakeDriver> m_driver;
    SerialConnectionService m_service;
};

TEST_F(ChannelSettingsTest, ThermometerLimitsAreConvertedToTheChannelsUnit) {
    struct Case {
        std::string unit;
        std::string upper;
        std::string lower;
    };
    const std::vector<Case> cases = {
        {"°F", "86.0", "23.0"},
        {"K", "303.1", "268.1"}, // 303.15 and 268.15 with one decimal
        {"°C", "30.0", "-5.0"},
        {"", "30.0", "-5.0"},
    };
    for (const auto& c : cases) {
        // The two channels differ in every checked value except the upper switch, so reading
        // channel 1 by mistake would show up.
        thermometerLists({{true, ThermometerCouple::K}, {false, ThermometerCouple::J}},
                         {{true, false, "0", "0"}, {true, true, "30", "-5"}});
        const auto result =
            test::runTask(readChannelSettings(device("Norvell-Kado 2"), 2, m_service, c.unit));
        const auto& [state, limits] = std::get<std::pair<ChannelState, AlarmLimits>>(result);
        EXPECT_EQ(state, (ChannelState{false, ThermometerCouple::J})) << c.unit;
        EXPECT_EQ(limits, (AlarmLimits{true, true, c.upper, c.lower})) << c.unit;
    }
}

TEST_F(ChannelSettingsTest, AnEmptyStateListGivesAnEnabledTypeKChannel) {
    // Only the state falls back to a default here; the limits still come from the alarm list, and
    // "1" becomes "1.0" even though no unit conversion is needed.
    thermometerLists({}, {{false, true, "12.5", "1"}});
    const auto result = test::runTask(readChannelSettings(device("Norvell-Kado 9"), 1, m_service, "°C"));
    const auto& [state, limits] = std::get<std::pair<ChannelState, AlarmLimits>>(result);
    EXPECT_EQ(state, (ChannelState{true, ThermometerCouple::K}));
    EXPECT_EQ(limits, (AlarmLimits{false, true, "12.5", "1.0"}));
}

TEST_F(ChannelSettingsTest, ALimitThatIsNotANumberOrAMissingChannelFailsTheRead) {
    // A number at the start of the text is not enough: "30x" is refused as a whole.
    thermometerLists({{true, ThermometerCouple::K}}, {{true, true, "30x", "0"}});
    EXPECT_THROW(test::runTask(readChannelSettings(device("Norvell-Kado 2"), 1, m_service, "°C")),
                 ArgumentError);
    // The limit is valid this time, and channel 2 needs index 1 of lists that hold one entry.
    thermometerLists({{true, ThermometerCouple::K}}, {{true, true, "30", "0"}});
    EXPECT_THROW(test::runTask(readChannelSettings(device("Norvell-Kado 2"), 2, m_service, "°C")),
                 RangeError);
}

TEST_F(ChannelSettingsTest, ForceGaugesReadTheirGravityAndOtherFamiliesExchangeNothing) {
    m_driver->answers["getGravityValue"] = GravitySetting{0, 9.81};
    const auto gravity = test::runTask(readChannelSettings(device("Halden Calder"), 1, m_service, "N"));
    EXPECT_EQ(std::get<GravitySetting>(gravity), (GravitySetting{0, 9.81}));

    // Drops the recorded gravity read, so the final check covers the second device alone.
    m_driver->calls.clear();
    const auto other = test::runTask(readChannelSettings(device("Norvell-Riva 5"), 1, m_service, "m³/h"));
    const auto& [state, limits] = std::get<std::pair<ChannelState, AlarmLimits>>(other);
    EXPECT_EQ(state, (ChannelState{true, ThermometerCouple::K}));
    // The default limits keep the plain text "0", without the decimal that limits read from the
    // driver get.
    EXPECT_EQ(limits, (AlarmLimits{false, false, "0", "0"}));
    EXPECT_TRUE(m_driver->calls.empty());
}

} // namespace
} // namespace hc
