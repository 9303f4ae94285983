// The live chart: value range and time axis, the pixel-column reduction, hidden channels, tooltips, the
// pause of the table under virtual time, zoom, and the screen and report pictures.
// With HC_SCREENSHOT_DIR set, the pictures are saved there.
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/live/measurement_chart.h"
#include "tests/live/chart_fixture.h"

namespace hc {
namespace {

using test::chartChannel;
using test::PointAt;
using test::seriesChannel;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class MeasurementChartTest : public test::ChartTest {};

// Whether the image has a pixel close to the colour in the column.
bool columnHasColour(const QImage& image, int x, QColor colour, int* foundY = nullptr) {
    for (int y = 0; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
            std::abs(pixel.blue() - colour.blue()) < 40) {
            if (foundY != nullptr) {
                *foundY = y;
            }
            return true;
        }
    }
    return false;
}

TEST_F(MeasurementChartTest, ValueAxisPadsRoundsAndCentresASteadyReading) {
    EXPECT_EQ(valueAxisForExtremes(0, 100), (ChartValueAxis{-30, 120, 30}));
    EXPECT_EQ(valueAxisForExtremes(10, 30), (ChartValueAxis{6, 36, 6}));
    // A steady 20 (or a single point) is drawn inside the chart, not on a 0..1 axis.
    for (const double value : {20.0, -5.0, 0.0, 12345.0}) {
        const ChartValueAxis axis = valueAxisForExtremes(value, value);
        EXPECT_LT(axis.minimum, value) << value;
        EXPECT_GT(axis.maximum, value) << value;
        EXPECT_EQ(axis, valueAxisForExtremes(value - 1, value + 1)) << value;
    }
}

TEST_F(MeasurementChartTest, ChartRangeCountsErrorsAsZeroSkipsNaNAndKeepsItsLastRangeWithoutData) {
    MeasuredValuesChart chart(false);
    EXPECT_EQ(chart.valueAxis(), (ChartValueAxis{0, 100, 20}));
    chart.setChannels({});
    EXPECT_EQ(chart.valueAxis(), (ChartValueAxis{0, 100, 20}));

    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 20}})});
    EXPECT_EQ(chart.valueAxis(), valueAxisForExtremes(19, 21));

    // A point in error counts as 0.0 whatever it holds; a NaN that is ok is left out.
    chart.setChannels(
        {chartChannel(ChannelType::temperature, "1", "°C", 1,
                      {{0, 10}, {1, 500, SampleError::sensorDisconnected}, {2, kNaN}, {3, 20}})});
    EXPECT_EQ(chart.valueAxis(), valueAxisForExtremes(0, 20));
    ASSERT_EQ(chart.scene().lines.size(), 1U);
    EXPECT_EQ(chart.scene().lines[0].ys.size(), 2U);

    // Every channel of the range counts, and four bands cover it in alternating colours.
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 10}, {1, 20}}),
                       chartChannel(ChannelType::temperature, "2", "°C", 2, {{0, -40}, {1, 60}})});
    const ChartValueAxis axis = valueAxisForExtremes(-40, 60);
    EXPECT_EQ(chart.valueAxis(), axis);
    ASSERT_EQ(chart.bands().size(), 4U);
    const ColorScheme& scheme = currentTheme().scheme;
    EXPECT_EQ(chart.bands()[0].lower, axis.minimum);
    EXPECT_EQ(chart.bands()[3].upper, axis.minimum + 4 * axis.interval);
    EXPECT_EQ(chart.bands()[0].colour, scheme.surface);
    EXPECT_EQ(chart.bands()[1].colour, scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary);

    // A first channel without points keeps the range.
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {})});
    EXPECT_EQ(chart.valueAxis(), axis);
    // The report form has no bands.
    MeasuredValuesChart report(true);
    report.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 10}, {1, 20}})});
    EXPECT_TRUE(report.bands().empty());
}

TEST_F(MeasurementChartTest, TimeAxisUnitsAndLabels) {
    struct Unit {
        double span;
        const char* unit;
    };
    for (const Unit& c : {Unit{0, "ms"}, Unit{999'999, "ms"}, Unit{1'000'000, "s"}, Unit{299'999'999, "s"},
                          Unit{300'000'000, "min"}, Unit{3'599'999'999.0, "min"}, Unit{3'600'000'000.0, "h"},
                          Unit{86'399'999'999.0, "h"}, Unit{86'400'000'000.0, "d"}}) {
        EXPECT_EQ(timeAxisUnit(c.span), QString::fromLatin1(c.unit)) << c.span;
    }
    struct Label {
        double position;
        double minimum;
        double maximum;
        const char* text;
    };
    const double base = 1.7e15;
    for (const Label& c : {
             Label{base + 1'999, base, base + 999'999, "1"},               // ms, cut towards zero
             Label{base + 1'500'000, base, base + 1'000'000, "2"},         // s, rounded
             Label{base + 90'000'000, base, base + 300'000'000, "2"},      // 1.5 min rounds to 2
             Label{base + 60'000'000, base, base + 300'000'000, "1"},      // whole minutes since the start
             Label{base + 5'400'000'000.0, base, base + 4 * 3.6e9, "1.5"}, // h, one decimal
             Label{base + 1.5 * 8.64e10, base, base + 3 * 8.64e10, "1.5"}, // d, one decimal
             Label{base + 0.5, base, base + 300'000'000, ""},              // not a whole microsecond
         }) {
        EXPECT_EQ(computeTimeAxisLabel(c.position, c.minimum, c.maximum), QString::fromLatin1(c.text))
            << c.position - c.minimum;
    }

    MeasuredValuesChart chart(false);
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 1}, {0.999999, 2}})});
    EXPECT_EQ(chart.timeAxisTitle(), QStringLiteral("Duration [ms]"));
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 1}, {1, 2}})});
    EXPECT_EQ(chart.timeAxisTitle(), QStringLiteral("Duration [s]"));
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 1}, {300, 2}})});
    EXPECT_EQ(chart.timeAxisTitle(), QStringLiteral("Duration [min]"));
    MeasuredValuesChart report(true);
    report.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 1}, {300, 2}})});
    EXPECT_TRUE(report.timeAxisTitle().isEmpty());
}

TEST_F(MeasurementChartTest, TicksStartAtTheAxisMinimumAndOnlyTheReportLabelsTheMaximum) {
    ChartScene scene;
    scene.axisMinimum = scene.shownMinimum = 1.7e15;
    scene.axisMaximum = scene.shownMaximum = 1.7e15 + 283e6; // 4 min 43 s: seconds
    const std::vector<double> screen = timeAxisTicks(scene, 600);
    ASSERT_GE(screen.size(), 3U);
    EXPECT_EQ(screen.front(), scene.axisMinimum);
    for (const double tick : screen) {
        EXPECT_EQ(tick, std::floor(tick));
        EXPECT_LE(tick, scene.axisMaximum);
    }
    EXPECT_NE(screen.back(), scene.axisMaximum);
    scene.labelAxisMaximum = true;
    EXPECT_EQ(timeAxisTicks(scene, 600).back(), scene.axisMaximum);

    // Axis ends map to the plotting area's edges.
    scene.valueAxis = {-10, 30, 10};
    const QRectF plot = chartPlotArea(QRectF(0, 0, 700, 300), scene);
    EXPECT_EQ(plot.left(), kValueAxisWidth);
    EXPECT_EQ(chartPointPosition(plot, scene, scene.axisMinimum, -10), plot.bottomLeft());
    EXPECT_EQ(chartPointPosition(plot, scene, scene.axisMaximum, 30), plot.topRight());
}

TEST_F(MeasurementChartTest, PixelColumnsKeepEverySpikeOfAMillionPoints) {
    constexpr std::size_t kCount = 1'000'000;
    std::vector<double> xs(kCount);
    std::vector<double> ys(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        xs[i] = 1.7e15 + static_cast<double>(i) * 1000.0;
        ys[i] = std::sin(static_cast<double>(i) / 5000.0);
    }
    ys[123'457] = 5.0;
    ys[876'543] = -5.0;
    ChartScene scene;
    scene.valueAxis = {-6, 6, 3};
    scene.axisMinimum = scene.shownMinimum = xs.front();
    scene.axisMaximum = scene.shownMaximum = xs.back();
    const ChartLine line{Qt::red, xs, ys};
    const QRectF plot = chartPlotArea(QRectF(0, 0, 1000, 400), scene);
    const std::vector<QPointF> reduced = reducedLine(plot, scene, line);
    EXPECT_LE(reduced.size(), static_cast<std::size_t>(plot.width() + 1) * 4);
    const auto hasY = [&](double value) {
        const double y = chartPointPosition(plot, scene, 0, value).y();
        return std::any_of(reduced.begin(), reduced.end(),
                           [&](QPointF p) { return std::abs(p.y() - y) < 1e-6; });
    };
    EXPECT_TRUE(hasY(5.0));
    EXPECT_TRUE(hasY(-5.0));
    EXPECT_EQ(reduced.front(), chartPointPosition(plot, scene, xs.front(), ys.front()));
    EXPECT_EQ(reduced.back(), chartPointPosition(plot, scene, xs.back(), ys.back()));

    // Zoomed in, the line runs from edge to edge through the points just outside.
    scene.shownMinimum = xs[400'000] + 500.0;
    scene.shownMaximum = xs[410'000] + 500.0;
    const std::vector<QPointF> zoomed = reducedLine(plot, scene, line);
    EXPECT_DOUBLE_EQ(zoomed.front().x(), plot.left());
    EXPECT_DOUBLE_EQ(zoomed.back().x(), plot.right());

    // A line that ended before the shown part draws nothing in it.
    const ChartLine ended{Qt::blue, std::span<const double>(xs).first(1000),
                          std::span<const double>(ys).first(1000)};
    EXPECT_TRUE(reducedLine(plot, scene, ended).empty());
}

// A whole record of many points is made drawable a slice per loop turn while the chart goes on showing
// what it showed; the result is the record's every point. New points of the same lists, and a channel
// hidden or shown again, are drawn at once without reading the record again.
TEST_F(MeasurementChartTest, ABigRecordIsPreparedOverLoopTurnsAndThenDrawnWhole) {
    constexpr std::size_t kCount = 180'000;
    const auto wave = [](std::size_t i) { return std::sin(static_cast<double>(i) / 500.0); };
    std::vector<ChannelModel> record{test::seriesChannel(ChannelType::temperature, "1", 1, kCount, wave),
                                     test::seriesChannel(ChannelType::temperature, "2", 2, kCount, wave)};
    MeasurementChartTable table(record, false);
    MeasuredValuesChart* chart = table.chart();
    ASSERT_TRUE(chart->preparing()) << "360,000 points are more than one turn's share";
    EXPECT_TRUE(chart->scene().lines.empty()) << "nothing half-made is drawn";
    int turns = 0;
    while (chart->preparing() && turns < 100) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ++turns;
    }
    ASSERT_FALSE(chart->preparing());
    EXPECT_GE(turns, 3);
    ASSERT_EQ(chart->scene().lines.size(), 2u);
    EXPECT_EQ(chart->scene().lines[1].xs.size(), kCount);
    EXPECT_EQ(chart->scene().lines[1].ys.back(), wave(kCount - 1));

    for (ChannelModel& channel : record) {
        RecordDataPoint next = channel.data->back();
        next.index += 1;
        next.dateTime = next.dateTime.addMicroseconds(1'000'000);
        channel.data->push_back(next);
    }
    table.setChannels(record);
    EXPECT_FALSE(chart->preparing());
    EXPECT_EQ(chart->scene().lines[0].xs.size(), kCount + 1);
    table.toggleChannel(record[0].channelType);
    EXPECT_FALSE(chart->preparing()) << "the other channel's points are kept";
    ASSERT_EQ(chart->scene().lines.size(), 1u);
    EXPECT_EQ(chart->scene().lines[0].xs.size(), kCount + 1);
    table.toggleChannel(record[0].channelType);
    EXPECT_TRUE(chart->preparing()) << "the shown channel is read again";
}

TEST_F(MeasurementChartTest, LegendHidesAndShowsChannels) {
    const std::vector<ChannelModel> channels = {
        seriesChannel(ChannelType::temperature, "1", 1, 10, [](std::size_t i) { return 20.0 + i; }),
        seriesChannel(ChannelType::temperature, "2", 2, 10, [](std::size_t i) { return 100.0 + i; }),
    };
    MeasurementChartTable table(channels, false);
    table.resize(700, 400);
    table.show();
    ASSERT_NE(table.legend(), nullptr);
    ASSERT_EQ(table.legend()->tiles().size(), 2U);
    EXPECT_EQ(table.chart()->scene().lines.size(), 2U);

    // A tap on the second tile hides that channel; its values leave the range.
    QTest::mouseClick(table.legend()->tiles()[1], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table.hiddenChannels(), (std::vector<ChannelDescriptor>{channels[1].channelType}));
    ASSERT_EQ(table.chart()->scene().lines.size(), 1U);
    EXPECT_EQ(table.chart()->scene().lines[0].colour, QColor::fromRgba(channels[0].colour));
    EXPECT_EQ(table.chart()->valueAxis(), valueAxisForExtremes(20, 29));
    EXPECT_EQ(table.legend()->tiles().size(), 2U);

    // Everything hidden: an empty chart with the last range.
    table.toggleChannel(channels[0].channelType);
    EXPECT_TRUE(table.chart()->scene().lines.empty());
    EXPECT_EQ(table.chart()->valueAxis(), valueAxisForExtremes(20, 29));
    table.toggleChannel(channels[1].channelType);
    EXPECT_EQ(table.chart()->scene().lines.size(), 1U);
    EXPECT_EQ(table.chart()->valueAxis(), valueAxisForExtremes(100, 109));

    // New points of a shown channel keep the legend as it is.
    ChartLegend* legend = table.legend();
    table.setChannels(channels);
    EXPECT_EQ(table.legend(), legend);
}

TEST_F(MeasurementChartTest, TheReportFormDrawsTheReportChannelsAloneAtAFixedSize) {
    const auto screen =
        seriesChannel(ChannelType::temperature, "1", 1, 10, [](std::size_t i) { return 1.0 * i; });
    const auto report = seriesChannel(ChannelType::force, "2", 2, 10, [](std::size_t i) { return 50.0 + i; });
    MeasurementChartTable table({screen}, true, std::vector<ChannelModel>{report});
    EXPECT_EQ(table.legend(), nullptr);
    EXPECT_EQ(table.chart()->size(), QSize(700, 300));
    ASSERT_EQ(table.chart()->scene().lines.size(), 1U);
    EXPECT_EQ(table.chart()->valueAxis(), valueAxisForExtremes(50, 59));
    EXPECT_TRUE(table.chart()->scene().timeAxisTitle.isEmpty());
    // Without report channels the report form is empty.
    MeasurementChartTable empty({screen}, true);
    EXPECT_TRUE(empty.chart()->scene().lines.empty());
}

TEST_F(MeasurementChartTest, TooltipListsAtMostThreeValuesThenPointsToTheTable) {
    std::vector<ChannelModel> channels;
    std::vector<ChartTouchedPoint> touched;
    for (int c = 0; c < 6; ++c) {
        channels.push_back(chartChannel(c == 0 ? ChannelType::flowRate : ChannelType::temperature,
                                        std::to_string(c + 1), c == 0 ? "l/min" : "°C", c + 1,
                                        {{0, 21.25 + c}}));
    }
    for (int c = 5; c >= 0; --c) {
        touched.push_back({static_cast<std::size_t>(c), channels[static_cast<std::size_t>(c)].points()[0]});
    }
    const auto five = chartTooltipItems(channels, {touched.end() - 5, touched.end()}, qApp);
    ASSERT_EQ(five.size(), 5U);
    EXPECT_EQ(five[0].text, QStringLiteral("01.03.2024 - 10:00:00\nFlow rate [l/min]: 21.25"));
    EXPECT_EQ(five[1].text, QStringLiteral("Temperature [°C]: 22.3"));
    EXPECT_FALSE(five[4].centred);

    const auto six = chartTooltipItems(channels, touched, qApp);
    ASSERT_EQ(six.size(), 5U);
    EXPECT_TRUE(six[0].text.startsWith(QStringLiteral("01.03.2024 - 10:00:00\n")));
    EXPECT_EQ(six[2].text, QStringLiteral("Temperature [°C]: 23.3"));
    EXPECT_EQ(six[3], (ChartTooltipItem{QStringLiteral("..."), true}));
    EXPECT_EQ(six[4], (ChartTooltipItem{QStringLiteral("See table for more details"), true}));
}

TEST_F(MeasurementChartTest, PauseAtTheTouchedPointsOwnNumberAfterAHundredMilliseconds) {
    std::vector<ChartPauseChanged> pauses;
    MeasuredValuesChart chart(false, [&](const ChartPauseChanged& pause) { pauses.push_back(pause); });
    chart.resize(700, 300);
    // Point 2 is in error and left out of the line, so point 3 is the line's second point.
    chart.setChannels({chartChannel(ChannelType::temperature, "1", "°C", 1,
                                    {{0, 10}, {1, 0, SampleError::outOfRange}, {2, 12}, {3, 13}})});
    const ChartScene scene = chart.scene();
    const QRectF plot = chartPlotArea(QRectF(chart.rect()), scene);
    const QPointF third = chartPointPosition(plot, scene, scene.lines[0].xs[1], scene.lines[0].ys[1]);

    chart.touch(ChartTouchKind::hover, third + QPointF(4, 0));
    ASSERT_EQ(chart.touched().size(), 1U);
    EXPECT_EQ(chart.scene().tooltip.size(), 1U);
    scheduler->advance(Millis(99));
    EXPECT_TRUE(pauses.empty());
    scheduler->advance(Millis(1));
    ASSERT_EQ(pauses.size(), 1U);
    EXPECT_EQ(pauses[0].pausedAtPoint, 3);
    EXPECT_TRUE(pauses[0].chartPaused);

    // A newer event replaces the pending pause; away from every point nothing happens at all.
    chart.touch(ChartTouchKind::hover, third);
    scheduler->advance(Millis(50));
    chart.touch(ChartTouchKind::drag, chartPointPosition(plot, scene, scene.lines[0].xs[2], 13));
    chart.touch(ChartTouchKind::hover, QPointF(plot.left() + plot.width() * 0.17, plot.center().y()));
    EXPECT_TRUE(chart.touched().empty());
    scheduler->advance(Millis(60));
    EXPECT_EQ(pauses.size(), 1U);
    scheduler->advance(Millis(40));
    ASSERT_EQ(pauses.size(), 2U);
    EXPECT_EQ(pauses[1].pausedAtPoint, 4);

    // Leaving close to a point releases at once and cancels a pending pause.
    chart.touch(ChartTouchKind::hover, third);
    chart.touch(ChartTouchKind::exit, third);
    ASSERT_EQ(pauses.size(), 3U);
    EXPECT_EQ(pauses[2].pausedAtPoint, 0);
    EXPECT_FALSE(pauses[2].chartPaused);
    scheduler->advance(Millis(200));
    EXPECT_EQ(pauses.size(), 3U);
    EXPECT_EQ(scheduler->pendingTimers(), 0U);

    // Mouse events take the same road: a hover, then leaving the widget.
    QMouseEvent move(QEvent::MouseMove, third, chart.mapToGlobal(third), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    scheduler->advance(Millis(100));
    ASSERT_EQ(pauses.size(), 4U);
    EXPECT_EQ(pauses[3].pausedAtPoint, 3);
    EXPECT_TRUE(pauses[3].chartPaused);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    ASSERT_EQ(pauses.size(), 5U);
    EXPECT_FALSE(pauses[4].chartPaused);
}

TEST_F(MeasurementChartTest, ZoomsHorizontallyFromOneToAHundredTimesAndPansWithinTheData) {
    MeasuredValuesChart chart(false);
    chart.resize(700, 300);
    chart.setChannels(
        {seriesChannel(ChannelType::temperature, "1", 1, 1001, [](std::size_t i) { return i * 1.0; })});
    const ChartScene whole = chart.scene();
    const double span = whole.axisMaximum - whole.axisMinimum;
    EXPECT_EQ(whole.shownMinimum, whole.axisMinimum);
    EXPECT_EQ(whole.shownMaximum, whole.axisMaximum);

    const QRectF plot = chartPlotArea(QRectF(chart.rect()), whole);
    chart.zoomAt(4, plot.center().x());
    ChartScene zoomed = chart.scene();
    EXPECT_DOUBLE_EQ(zoomed.shownMaximum - zoomed.shownMinimum, span / 4);
    EXPECT_NEAR((zoomed.shownMinimum + zoomed.shownMaximum) / 2, whole.axisMinimum + span / 2, 1.0);
    chart.panBy(100000);
    EXPECT_EQ(chart.scene().shownMinimum, whole.axisMinimum);
    chart.zoomAt(1000, plot.left());
    EXPECT_EQ(chart.zoom(), 100);
    chart.zoomAt(0.0001, plot.left());
    EXPECT_EQ(chart.zoom(), 1);
    EXPECT_EQ(chart.scene().shownMaximum, whole.axisMaximum);
}

TEST_F(MeasurementChartTest, ScreenFormInEachThemeAndTheReportImage) {
    // Ten points per pixel column on the first channel (drawn as column bars), one on the others.
    const std::vector<ChannelModel> channels = {
        seriesChannel(ChannelType::temperature, "1", 1, 6000,
                      [](std::size_t i) { return 20 + 5 * std::sin(i / 400.0) + (i % 5) * 0.2; }),
        seriesChannel(ChannelType::temperature, "2", 2, 6000,
                      [](std::size_t i) { return 15 + (i / 10) / 60.0; }),
        seriesChannel(ChannelType::relativeHumidity, "3", 3, 6000,
                      [](std::size_t i) { return 30 - (i / 10) / 100.0; }),
    };
    const QColor first = QColor::fromRgba(channels[0].colour);
    struct Form {
        AppTheme theme;
        const char* file;
    };
    for (const Form& form : {Form{lightThemeFor(SupportedCompany::norvell), "chart_screen_light.png"},
                             Form{*darkThemeFor(SupportedCompany::norvell), "chart_screen_dark.png"}}) {
        applyThemeToApplication(form.theme);
        MeasurementChartTable table(channels, false);
        table.resize(800, 500);
        table.show();
        QTest::qWait(1);
        MeasuredValuesChart* chart = table.chart();
        const QRectF plot = chartPlotArea(QRectF(chart->rect()), chart->scene());
        chart->touch(ChartTouchKind::hover, QPointF(plot.left() + plot.width() * 0.6, plot.center().y()));
        const QImage image = table.grab().toImage();
        keepPicture(image, form.file);
        EXPECT_EQ(chart->scene().tooltip.size(), 3U);
        // The surface fills the chart; the first channel's line crosses the middle column.
        EXPECT_EQ(image.pixelColor(chart->x() + 2, chart->y() + 2), form.theme.scheme.surface) << form.file;
        EXPECT_TRUE(
            columnHasColour(image, chart->x() + static_cast<int>(plot.left() + plot.width() / 4), first))
            << form.file;
    }

    applyThemeToApplication(lightThemeFor(SupportedCompany::halden));
    const QImage report = renderReportChartImage(channels);
    keepPicture(report, "chart_report.png");
    ASSERT_EQ(report.size(), QSize(700, 300));
    const AppTheme light = lightThemeFor(SupportedCompany::halden);
    EXPECT_EQ(report.pixelColor(2, 2), light.scheme.surface);
    // No bands in the report: the plot's background at a band's middle is the surface colour too.
    ChartScene scene;
    const QRectF plot = chartPlotArea(QRectF(0, 0, 700, 300), scene);
    int y = 0;
    ASSERT_TRUE(columnHasColour(report, static_cast<int>(plot.center().x()), first, &y));
    // The line's height follows the value: 20 + 5 sin(7.5) is about 24.7 on an axis that holds 13.5 to 31.5.
    EXPECT_LT(y, plot.center().y());
    // Value labels are drawn in dark grey left of the plot.
    bool grey = false;
    for (int x = 0; x < static_cast<int>(plot.left()) && !grey; ++x) {
        grey = columnHasColour(report, x, QColor(55, 55, 55));
    }
    EXPECT_TRUE(grey);
}

} // namespace
} // namespace hc
