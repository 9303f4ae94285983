// The measured-values table: the sort cycle, new samples sorted and unsorted, the 15000-point notice,
// the width of many channels, the pause row and its scroll, clearing, and "-" cells.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "app/live/measured_values_table.h"
#include "tests/live/chart_fixture.h"

namespace hc {
namespace {

using test::chartChannel;
using test::PointAt;
using test::seriesChannel;

// The table is given complete lists of channels through build, and the tests then read its model,
// header and scroll bar. Each change, be it a new sample, a pause or a clearing, is made by
// calling build again, and the model works out what differs from what it already shows. A
// channel's points sit in a list shared with the test, so a test can append to or empty that list
// and build again with the same channels. The second argument of build is the number of the point
// to highlight, counted from 1, with 0 for none, and the third is true for a pause.
class MeasuredValuesTableTest : public test::ChartTest {
protected:
    // Gives the point numbers from the top row down, so {2, 3, 1} means that the second point is
    // shown first.
    static std::vector<std::int64_t> rowNumbers(const MeasuredValuesModel& model) {
        std::vector<std::int64_t> numbers;
        for (int row = 0; row < model.rowCount(); ++row) {
            numbers.push_back(model.numberOfRow(row));
        }
        return numbers;
    }
    static QString cell(const MeasuredValuesModel& model, int row, int column) {
        return model.data(model.index(row, column)).toString();
    }

    // Values 30, 10, 20 with the second point in error on the second channel.
    static std::vector<ChannelModel> threePoints() {
        return {chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 30}, {1, 10}, {2, 20}}),
                chartChannel(ChannelType::flowRate, "", "l/min", 2,
                             {{0, 1.5}, {1, 7, SampleError::sensorDisconnected}, {2, 2.25}})};
    }
};

TEST_F(MeasuredValuesTableTest, ColumnsCellsAndDashes) {
    MeasuredValuesTable table;
    table.build(threePoints(), 0, false);
    const MeasuredValuesModel& model = *table.model();
    // Number and date come first, then one column per channel, so two channels make four columns
    // and channel columns start at 2.
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("No."));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Date and time"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("1 [°C]"));
    // This channel has no name, so the heading falls back to the name of its type.
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Flow rate [l/min]"));
    EXPECT_EQ(cell(model, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(model, 0, 1), QStringLiteral("01.03.2024 - 10:00:00"));
    // The number of decimals depends on the channel: one for this temperature, two for the flow
    // rate next to it, where 1.5 is shown as 1.50.
    EXPECT_EQ(cell(model, 0, 2), QStringLiteral("30.0"));
    EXPECT_EQ(cell(model, 0, 3), QStringLiteral("1.50"));
    // The point has the value 7, but its error takes precedence and the value is not shown.
    EXPECT_EQ(cell(model, 1, 3), QStringLiteral("-"));
    // Even rows are filled, odd rows not.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(),
              currentTheme().scheme.secondary);
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(table.view()->horizontalHeader()->sectionSize(0), 60);
    EXPECT_EQ(table.view()->horizontalHeader()->sectionSize(1), 200);

    // A channel without a point of the row's number shows "-" too.
    auto shorter = threePoints();
    // The second channel now has one point while the first still has three. The table keeps three
    // rows, and the last has nothing to show for this channel.
    shorter[1] = chartChannel(ChannelType::flowRate, "", "l/min", 2, {{0, 1.5}});
    table.build(shorter, 0, false);
    EXPECT_EQ(cell(*table.model(), 2, 3), QStringLiteral("-"));

    // Without channels a third page is shown, neither the table nor the notice about too many
    // points.
    table.build({}, 0, false);
    EXPECT_NE(table.currentPage(), table.view());
    EXPECT_NE(table.currentPage(), table.tooLargeNotice()->parentWidget());
}

TEST_F(MeasuredValuesTableTest, ThreeClicksOnAHeaderSortUpDownAndBackToTheStoredOrder) {
    MeasuredValuesTable table;
    table.build(threePoints(), 0, false);
    MeasuredValuesModel& model = *table.model();
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{1, 2, 3}));
    // Emitting the header's own signal also covers its connection to the model, which the direct
    // headerClicked calls further down leave out.
    table.view()->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(model.sortColumn(), 2);
    // The values 30, 10, 20 in ascending order are 10, 20, 30, which belong to points 2, 3 and 1.
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{2, 3, 1}));
    table.view()->horizontalHeader()->sectionClicked(2);
    EXPECT_FALSE(model.ascending());
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{1, 3, 2}));
    table.view()->horizontalHeader()->sectionClicked(2);
    // The third click removes the sort column altogether, so the rows return to the order in which
    // the points were stored.
    EXPECT_FALSE(model.sortColumn().has_value());
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{1, 2, 3}));
    // A fourth click begins the cycle again with ascending order.
    table.view()->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(model.sortColumn(), 2);
    EXPECT_TRUE(model.ascending());

    // Another column starts ascending; the date column sorts by time, the number column by number.
    model.headerClicked(1);
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{1, 2, 3}));
    model.headerClicked(1);
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{3, 2, 1}));
    model.headerClicked(0);
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{1, 2, 3}));

    // A channel whose points are all in error still orders the rows by their values.
    auto failing = threePoints();
    failing[1] = chartChannel(
        ChannelType::flowRate, "", "l/min", 2,
        {{0, 3, SampleError::outOfRange}, {1, 1, SampleError::outOfRange}, {2, 2, SampleError::outOfRange}});
    table.build(failing, 0, false);
    // Values 3, 1, 2 in ascending order give points 2, 3 and 1, even though every cell of the
    // column shows a dash. The model is the same object as before the build, so the reference is
    // still good.
    model.headerClicked(3);
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{2, 3, 1}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(model, row, 3), QStringLiteral("-"));
    }
}

TEST_F(MeasuredValuesTableTest, ANewSampleAppendsOneRowUnsortedAndResortsASortedTable) {
    MeasuredValuesTable table;
    // Kept low so that four rows do not fit and the scroll bar has a range to move in.
    table.resize(600, 100);
    table.show();
    std::vector<ChannelModel> channels = threePoints();
    table.build(channels, 0, false);
    MeasuredValuesModel& model = *table.model();
    // Set up after the first build, so the spies count only what later builds cause.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // The recording appends to the shared point lists; the table is built again with the same channels.
    const auto addSample = [&](double value) {
        for (auto& channel : channels) {
            RecordDataPoint point = channel.data->back();
            point.index += 1;
            point.dateTime = point.dateTime.addMicroseconds(1'000'000);
            point.value = value;
            point.error = SampleError::ok;
            channel.data->push_back(point);
        }
        table.build(channels, 0, false);
    };
    addSample(15);
    // An unsorted table must grow by inserting a row; a reset would lose the current cell and the
    // selection.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 3, so only the
    // fourth row was added.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 3, 2), QStringLiteral("15.0"));

    model.headerClicked(2);
    QScrollBar* bar = table.view()->verticalScrollBar();
    // Scrolled to the bottom so that both outcomes can be seen: staying put after a build without
    // news, and returning to the top after a new sort.
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    // Point 3 (value 20) is the current cell, third row of the sorted table.
    table.view()->setCurrentIndex(model.index(2, 3));
    ASSERT_EQ(model.numberOfRow(table.view()->currentIndex().row()), 3);
    const int scrolled = bar->value();

    // A build with lists that did not grow (a sample of another recording, a stored record) is no change.
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    const int resetsBefore = reset.count();
    // The lists have the same length as at the last build, so the model must neither sort again
    // nor reset, and the view keeps its place.
    table.build(channels, 0, false);
    EXPECT_EQ(relaid.count(), 0);
    EXPECT_EQ(reset.count(), resetsBefore);
    EXPECT_EQ(bar->value(), scrolled) << "the list stays where it was";

    // A new point of its own re-sorts it; the current cell stays on its data point.
    addSample(25);
    // With 25 added the order is 10, 15, 20, 25, 30, so point 5 goes in between points 3 and 1.
    EXPECT_EQ(rowNumbers(model), (std::vector<std::int64_t>{2, 4, 3, 5, 1}));
    // The view goes back to the top after the new sort, although the current cell stays with point
    // 3.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(reset.count(), resetsBefore) << "rows inserted and moved, not reset";
    EXPECT_EQ(model.numberOfRow(table.view()->currentIndex().row()), 3);
    EXPECT_EQ(table.view()->currentIndex().column(), 3);
}

// The limit itself still counts as displayable: 15000 points are shown, 15001 are not. One table
// is used for both, so the second build also has to remove the rows of the first.
TEST_F(MeasuredValuesTableTest, AboveFifteenThousandPointsANoticeReplacesTheRows) {
    MeasuredValuesTable table;
    table.build(
        {seriesChannel(ChannelType::temperature, "1", 1, 15000, [](std::size_t i) { return i * 0.5; })}, 0,
        false);
    EXPECT_EQ(table.currentPage(), table.view());
    EXPECT_EQ(table.model()->rowCount(), 15000);
    table.build(
        {seriesChannel(ChannelType::temperature, "1", 1, 15001, [](std::size_t i) { return i * 0.5; })}, 0,
        false);
    // The notice is a label inside its page, so the page to compare with is the label's parent.
    EXPECT_EQ(table.currentPage(), table.tooLargeNotice()->parentWidget());
    EXPECT_EQ(table.model()->rowCount(), 0);
    EXPECT_EQ(
        table.tooLargeNotice()->text(),
        QStringLiteral("Unfortunately, the table can no longer be displayed from 15000 data points. Create "
                       "a PDF file to view the data."));
}

TEST_F(MeasuredValuesTableTest, MoreThanFiveChannelsMakeTheTableScrollSideways) {
    MeasuredValuesTable table;
    table.resize(600, 300);
    // Shown so that the layout is carried out and the header and viewport have real widths to
    // compare.
    table.show();
    std::vector<ChannelModel> channels;
    for (int c = 1; c <= 6; ++c) {
        channels.push_back(seriesChannel(ChannelType::temperature, std::to_string(c), c, 3,
                                         [](std::size_t i) { return i * 1.0; }));
    }
    // The first five of the six channels still fit: no minimum width is asked for, and the columns
    // stay within the viewport.
    table.build({channels.begin(), channels.begin() + 5}, 0, false);
    EXPECT_EQ(table.contentMinimumWidth(), 0);
    EXPECT_LE(table.view()->horizontalHeader()->length(), table.view()->viewport()->width());
    table.build(channels, 0, false);
    // The sixth channel raises the minimum to 800, more than the window's 600, so the content has
    // to scroll sideways. The columns fill that width but for at most 10.
    EXPECT_EQ(table.contentMinimumWidth(), 800);
    EXPECT_GE(table.view()->horizontalHeader()->length(), 790);
}

// Headings wrap instead of being cut: in German, a channel column is at least as wide as the longest
// word of its heading beside the sort mark, and the heading row holds the lines the headings need.
TEST_F(MeasuredValuesTableTest, LongHeadingsWrapInsteadOfBeingCut) {
    // Set before the table is created, so that its headings are made in German from the start.
    localization = std::make_unique<LocalizationScope>(qApp, AppLocale("de"));
    MeasuredValuesTable table;
    table.resize(560, 300);
    table.show();
    const std::vector<PointAt> points = {{0, 1}, {1, 2}};
    table.build({chartChannel(ChannelType::flowRate, "", "m³/h", 1, points),
                 chartChannel(ChannelType::temperatureDifference, "CH1-CH2", "K", 2, points),
                 chartChannel(ChannelType::flowVelocity, "", "m/s", 3, points)},
                0, false);
    // Section widths and header height are settled only once pending layout events have run, so
    // measuring earlier could give old sizes.
    QApplication::processEvents();
    const auto* header = table.view()->horizontalHeader();
    const QFontMetrics metrics(header->font());
    ASSERT_EQ(table.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Durchfluss [m³/h]"));
    int lines = 1;
    // Starts at 2 to pass over the number and date columns, whose widths are fixed.
    for (int section = 2; section < table.model()->columnCount(); ++section) {
        const QString heading = table.model()->headerData(section, Qt::Horizontal).toString();
        // The sort mark takes 20 of the section.
        const int room = header->sectionSize(section) - 20;
        // Text wraps at spaces, so each word must fit on a line by itself. "Durchfluss [m³/h]" is
        // checked as two words.
        for (const QString& word : heading.split(QLatin1Char(' '))) {
            EXPECT_LT(metrics.horizontalAdvance(word), room) << word.toStdString();
        }
        // One heading wider than its room is enough to make the whole header row two lines high,
        // so the value is not set back for the headings after it.
        if (metrics.horizontalAdvance(heading) > room) {
            lines = 2;
        }
    }
    // Makes sure the case is really tested: if every heading fitted on one line, the height check
    // below would prove nothing about wrapping.
    EXPECT_EQ(lines, 2) << "a heading too long for one line";
    EXPECT_GE(header->height(), lines * metrics.lineSpacing());
}

TEST_F(MeasuredValuesTableTest, ThePauseRowIsHighlightedAndScrolledTo) {
    MeasuredValuesTable table;
    table.resize(600, 200);
    table.show();
    // Fifty rows are far more than the 200 high window holds, so the paused row can lie outside
    // the view.
    const auto channels = std::vector<ChannelModel>{
        seriesChannel(ChannelType::temperature, "1", 1, 50, [](std::size_t i) { return i * 1.0; })};
    // Pausing at point 1 highlights row 0, as points are counted from 1 and rows from 0.
    table.build(channels, 1, true);
    const MeasuredValuesModel& model = *table.model();
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ForegroundRole).value<QBrush>().color(),
              currentTheme().scheme.primary);
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ForegroundRole).isValid());
    // The target of the scroll animation is known as soon as build returns, so it can be checked
    // without waiting for the movement.
    EXPECT_EQ(table.pauseScroll()->endValue().toInt(), 0);
    EXPECT_EQ(table.pauseScroll()->duration(), 300);
    // Half the time covers half the way, but a quarter of the time only about 13 percent: the
    // scroll starts slowly instead of moving evenly.
    EXPECT_NEAR(table.pauseScroll()->easingCurve().valueForProgress(0.5), 0.5, 1e-6);
    EXPECT_NEAR(table.pauseScroll()->easingCurve().valueForProgress(0.25), 0.1291, 1e-3);

    // Sorted by the values, which rise with the number, so the rows keep their places.
    table.model()->headerClicked(2);
    table.build(channels, 10, true);
    // Point 10 is in row 9, and nine rows of 30 above it give 270.
    EXPECT_EQ(table.pauseScroll()->endValue().toInt(), 270);
    EXPECT_EQ(model.data(model.index(9, 0), Qt::ForegroundRole).value<QBrush>().color(),
              currentTheme().scheme.primary);
    // The 300 ms animation ends there; a loaded machine may take longer to run it.
    static_cast<void>(
        QTest::qWaitFor([&] { return table.view()->verticalScrollBar()->value() == 270; }, 5000));
    EXPECT_EQ(table.view()->verticalScrollBar()->value(), 270);
    keepPicture(table.grab().toImage(), "table_paused.png");

    // Released: nothing is highlighted.
    table.build(channels, 0, false);
    EXPECT_FALSE(model.data(model.index(9, 0), Qt::ForegroundRole).isValid());
}

TEST_F(MeasuredValuesTableTest, ClearingEmptiesTheTableAndTheNextPointIsRowOne) {
    MeasuredValuesTable table;
    std::vector<ChannelModel> channels = threePoints();
    table.build(channels, 0, false);
    for (auto& channel : channels) {
        // The lists are emptied in place, so the table gets the same lists as before, now shorter
        // than what it shows.
        channel.data->clear();
    }
    table.build(channels, 0, false);
    EXPECT_EQ(table.model()->rowCount(), 0);
    for (auto& channel : channels) {
        RecordDataPoint point;
        // Numbering starts again at 1. The table must take this as its first row and not as the
        // point numbered 1 that it showed before the clearing.
        point.index = 1;
        point.value = 4;
        channel.data->push_back(point);
    }
    table.build(channels, 0, false);
    ASSERT_EQ(table.model()->rowCount(), 1);
    EXPECT_EQ(cell(*table.model(), 0, 0), QStringLiteral("1"));
    // The new value, not the earlier 1.50, which shows that nothing of the cleared row was kept.
    EXPECT_EQ(cell(*table.model(), 0, 3), QStringLiteral("4.00"));
}

} // namespace
} // namespace hc
