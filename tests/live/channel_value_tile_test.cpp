// The channel value tile: the value line and its dash, the error captions, the thermometer variant with
// its alarm colours (unparsable and empty limits, a value on the limit, a disabled channel), the activity
// icon, eliding, and the close button's toggle on the real controller.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/link/connection_service_holder.h"
#include "app/live/channel_value_tile.h"
#include "app/records/local_database.h"
#include "app/ui/components/svg_icon.h"
#include "tests/live/chart_fixture.h"
#include "tests/live/live_fakes.h"

namespace hc {
namespace {

using test::chartChannel;
using test::PointAt;

// Builds recordings in memory and checks what a channel value tile makes of them: its text,
// caption box, alarm colours, activity icon and tint. Channels come from chartChannel, or from
// thermometerChannel when they need settings and alarms; they go into a recording here, and tileOf
// wraps that in a one-recording state. The display tests run without a controller. The last test
// connects a real controller to fake services and follows a click on the close button into its
// state.
LiveMeasurementModel recordingOf(const std::string& device, std::vector<ChannelModel> channels,
                                 LiveMeasurementStatus status = LiveMeasurementStatus::active) {
    LiveMeasurementModel model;
    model.uuid = "rec";
    model.selectedDevice = SerialDeviceModel("/dev/ttyUSB0", device, "1.0.0", "S", "p", false, 1, true);
    model.channels = std::move(channels);
    model.liveStatus = status;
    return model;
}

// Lets chartChannel turn the samples into channel points first, then builds a second channel from
// those points with the settings added. The unit and number are given twice and must agree.
ChannelModel thermometerChannel(std::vector<PointAt> samples, bool enabled, AlarmLimits alarms) {
    ChannelModel plain = chartChannel(ChannelType::temperature, "1", "°C", 1, samples);
    ChannelSettings settings;
    // The on/off switch belongs to the temperature channel's settings, while the alarm limits sit
    // directly on the channel settings.
    settings.temperatureChannel.enabled = enabled;
    settings.alarms = std::move(alarms);
    return ChannelModel::live("°C", 1, plain.points(), plain.channelType, settings);
}

class ChannelValueTileTest : public test::ChartTest {
protected:
    // The index selects the channel and is also handed to the tile as its position. It is not
    // range-checked, so it must be below the number of channels in the recording. The null
    // controller suits tests that only read what is displayed.
    std::unique_ptr<ChannelValueTile> tileOf(const LiveMeasurementModel& recording, int index = 0) {
        LiveMeasurementState state;
        state.measurements = {recording};
        return std::make_unique<ChannelValueTile>(recording.channels[index], recording, state, index,
                                                  nullptr);
    }
};

TEST_F(ChannelValueTileTest, StandardValueDashAndErrorCaptions) {
    struct Case {
        std::vector<PointAt> points;
        QString text;
        bool captionBox;
    };
    // An error on the last point replaces the reading, so the 3 in those rows is not displayed.
    // Having no points gives a dash with the unit and no box, while a missing sensor gives a bare
    // dash inside the box. Values are written with one decimal, so 4 becomes "4.0 °C".
    const std::vector<Case> cases = {
        {{}, QStringLiteral("- °C"), false},
        {{{0, 12}, {1, 21.5}}, QStringLiteral("21.5 °C"), false},
        {{{0, 3, SampleError::underVoltage}}, QStringLiteral("Under voltage"), true},
        {{{0, 3, SampleError::sensorDisconnected}}, QStringLiteral("No sensor"), true},
        {{{0, 3, SampleError::outOfRange}}, QStringLiteral("Outside of range"), true},
        {{{0, 3, SampleError::unknown}}, QStringLiteral("Error unknown"), true},
        {{{0, 3, SampleError::sensorNotPresent}}, QStringLiteral("-"), true},
        // Only the newest point counts.
        {{{0, 3, SampleError::unknown}, {1, 4}}, QStringLiteral("4.0 °C"), false},
    };
    for (const Case& c : cases) {
        const auto recording =
            recordingOf("Norvell-Riva 5", {chartChannel(ChannelType::temperature, "1", "°C", 1, c.points)});
        const auto tile = tileOf(recording);
        EXPECT_FALSE(tile->isThermometerVariant());
        EXPECT_EQ(tile->label(), QStringLiteral("Temperature 1 [°C]"));
        EXPECT_EQ(tile->valueText(), c.text);
        EXPECT_EQ(tile->showsCaptionBox(), c.captionBox) << c.text.toStdString();
        EXPECT_TRUE(tile->upperAlarmText().isEmpty());
        // The standard tile uses the "No_active" drawing even for a running recording; the accent
        // tint is what marks it as running.
        EXPECT_EQ(tile->activityAsset(), QStringLiteral("assets/icons/Norvell-Icons_Play-No_active.svg"));
        ASSERT_TRUE(tile->activityTint().has_value());
        EXPECT_EQ(*tile->activityTint(), currentTheme().accent());
    }
    // A finished recording keeps no accent: the tint falls back to the ordinary icon tint for this
    // widget.
    const auto stopped =
        recordingOf("Norvell-Riva 5", {chartChannel(ChannelType::temperature, "1", "°C", 1, {})},
                    LiveMeasurementStatus::finished);
    const auto tile = tileOf(stopped);
    EXPECT_EQ(*tile->activityTint(), iconTint(tile.get()));
}

TEST_F(ChannelValueTileTest, ThermometerAlarmColours) {
    const QColor red = kAlarmBrokenColour;
    const QColor green = kAlarmKeptColour;
    const QColor grey = kAlarmOffColour;
    struct Case {
        const char* name;
        std::vector<PointAt> points;
        bool enabled;
        // Braced as upper on, lower on, upper limit, lower limit. The limits are text, so a row
        // can hold something that is not a number.
        AlarmLimits alarms;
        QColor upper;
        QColor lower;
    };
    // A limit is broken only when the value goes past it: 11 is above 10 and turns the upper
    // colour red, while 10 against limits of 10 and 10 leaves both green. In "limits off", 50
    // would break both 10 and 60, but switched-off limits stay grey. The out-of-range point still
    // has its 50 compared with 10, hence red. A disabled channel is grey on both sides even with
    // its limits on.
    const std::vector<Case> cases = {
        {"no data", {}, true, {true, true, "10", "0"}, green, green},
        {"above upper", {{0, 11}}, true, {true, true, "10", "0"}, red, green},
        {"below lower", {{0, -0.5}}, true, {true, true, "10", "0"}, green, red},
        {"equal to both", {{0, 10}}, true, {true, true, "10", "10"}, green, green},
        {"abc and empty", {{0, 50}}, true, {true, true, "abc", ""}, green, green},
        {"limits off", {{0, 50}}, true, {false, false, "10", "60"}, grey, grey},
        {"error point compared",
         {{0, 50, SampleError::outOfRange}},
         true,
         {true, false, "10", "0"},
         red,
         grey},
        {"channel off", {{0, 50}}, false, {true, true, "10", "60"}, grey, grey},
    };
    for (const Case& c : cases) {
        const auto recording =
            recordingOf("Norvell-Kado 9", {thermometerChannel(c.points, c.enabled, c.alarms)});
        const auto tile = tileOf(recording);
        EXPECT_TRUE(tile->isThermometerVariant()) << c.name;
        EXPECT_EQ(tile->upperAlarmColour(), c.upper) << c.name;
        EXPECT_EQ(tile->lowerAlarmColour(), c.lower) << c.name;
    }
}

TEST_F(ChannelValueTileTest, ThermometerTextsAndIcons) {
    const AlarmLimits alarms{true, false, "80.5", ""};
    const auto running = recordingOf("Norvell-Kado 2", {thermometerChannel({{0, 20}}, true, alarms)});
    auto tile = tileOf(running);
    EXPECT_EQ(tile->valueText(), QStringLiteral("20.0 °C"));
    EXPECT_EQ(tile->upperAlarmText(), QStringLiteral("Upper limit: 80.5 °C"));
    // The lower limit is off and empty, yet its line is still written, with nothing between the
    // label and the unit; that is why there are two spaces.
    EXPECT_EQ(tile->lowerAlarmText(), QStringLiteral("Lower limit:  °C"));
    EXPECT_EQ(tile->activityAsset(), QStringLiteral("assets/icons/Norvell-Icons_Play-Active.svg"));
    // The active drawing is used untinted, so a tint is expected only once the recording is not
    // running.
    EXPECT_FALSE(tile->activityTint().has_value());

    const auto idle = recordingOf("Norvell-Kado 2", {thermometerChannel({{0, 20}}, true, alarms)},
                                  LiveMeasurementStatus::notStarted);
    tile = tileOf(idle);
    EXPECT_EQ(tile->activityAsset(), QStringLiteral("assets/icons/Norvell-Icons_Play-No_active.svg"));
    EXPECT_TRUE(tile->activityTint().has_value());

    // The recording itself is running here, so the inactive icon and the caption in place of "20.0
    // °C" come from the channel's switch alone.
    const auto disabled = recordingOf("Norvell-Kado 2", {thermometerChannel({{0, 20}}, false, alarms)});
    tile = tileOf(disabled);
    EXPECT_EQ(tile->valueText(), QStringLiteral("Channel deactivated"));
    EXPECT_TRUE(tile->showsCaptionBox());
    EXPECT_EQ(tile->activityAsset(), QStringLiteral("assets/icons/Norvell-Icons_Play-No_active.svg"));
    EXPECT_FALSE(tile->activityTint().has_value()) << "a disabled channel's icon keeps its own colours";
    // This tile is not shown on screen, so it gets its preferred size explicitly before grab()
    // renders it.
    tile->resize(tile->sizeHint());
    keepPicture(tile->grab().toImage(), "channel_value_tile_deactivated.png");
}

TEST_F(ChannelValueTileTest, LongValueIsElidedOnOneLine) {
    // Fifteen digits plus the decimal and unit need more room than the tile has, which forces the
    // text to be shortened.
    const auto recording = recordingOf(
        "Norvell-Riva 5", {chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 123456789012345.0}})});
    const auto tile = tileOf(recording);
    // Only the height is taken from the size hint; widening the tile as well could make room for
    // the full value and leave nothing to elide.
    tile->resize(tile->width(), tile->sizeHint().height());
    tile->show();
    // Lets pending layout and resize events reach the label before its text and width are read.
    QCoreApplication::processEvents();
    auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->wordWrap());
    EXPECT_TRUE(value->text().endsWith(QChar(0x2026))) << value->text().toStdString();
    // Measures with the label's own font, so the check holds for whichever font the platform
    // supplies.
    EXPECT_LE(value->fontMetrics().horizontalAdvance(value->text()), value->width());
    keepPicture(tile->grab().toImage(), "channel_value_tile_elided.png");
}

TEST_F(ChannelValueTileTest, CloseHidesTheChannelOnTheController) {
    auto service = std::make_shared<test::FakeLiveService>();
    ConnectionServiceHolder holder{service};
    test::FakeLocalMeasurements local;
    test::FakeCloudMeasurements cloud;
    test::FakeExportService exporter;
    LocalDatabase database;
    // Declared after the services, database and fakes it is given, so it is destroyed before them.
    // The tile comes later still and goes first, since it is handed a pointer to this controller.
    LiveMeasurementController controller{cloud, holder, database, exporter, local};
    LiveMeasurementModel other = recordingOf("Norvell-Riva 5", {});
    other.uuid = "other";
    const auto recording =
        recordingOf("Norvell-Riva 5", {chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 1}}),
                                       chartChannel(ChannelType::temperature, "2", "°C", 2, {{0, 2}})});
    // Must come before the two completions: this request makes the local and cloud reads whose
    // pending results the fakes record, and calls.back() needs such a call to exist.
    controller.add(MeasurementsLoadRequested{});
    // Puts the unrelated recording first, so the one under test lands at index 1 and a click that
    // changed the first recording would be noticed.
    local.reading.calls.back().result->complete({other, recording});
    cloud.reading.calls.back().result->complete({});
    const LiveMeasurementState& state = controller.state();
    ChannelValueTile tile(state.measurements[1].channels[1], state.measurements[1], state, 1, &controller);
    auto* close = qobject_cast<QAbstractButton*>(tile.closeButton());
    ASSERT_NE(close, nullptr);
    close->click();
    // The entry is the channel's position, 1, not its displayed name "2".
    EXPECT_EQ(controller.state().measurements[1].hiddenChannels, (std::vector<int>{1}));
    EXPECT_TRUE(controller.state().measurements[0].hiddenChannels.empty());
}

} // namespace
} // namespace hc
