/*
 * Checks the data that goes into a PDF report, without drawing one: number texts, translated
 * texts, status cells, statistics and the rows of the value table. Points and channels are made by
 * two small helpers, whose times count in seconds from 09:00:00 on one day, so expected times can
 * be worked out by hand. The translated texts are made from their own keys, which lets a cell show
 * which key it was filled from. One test leaves this made-up data and reads the real language
 * files of the catalog.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/l10n/localizations.h"
#include "app/records/pdf_report_data.h"

namespace hc {
namespace {

// The second counts from 09:00:00 and is split into minute and second: 65 becomes 09:01:05. It has
// to stay below 3600, since the hour is fixed at 9.
RecordDataPoint reportPoint(int second, double value, SampleError error = SampleError::ok) {
    return {DateTime(2024, 3, 7, 9, second / 60, second % 60, 0), value, error, second, false};
}

ChannelModel reportChannel(ChannelType type, std::vector<RecordDataPoint> points, int position = 1) {
    return ChannelModel::plain("", position, std::move(points), ChannelDescriptor{type, ""});
}

// Builds the map from reportTextKeys(), so it stays complete when a key is added there.
Json completeTexts() {
    Json map = Json::object();
    for (const auto& key : reportTextKeys()) {
        map[key] = "text of " + key;
    }
    return map;
}

TEST(PdfReportData, ValuesInTheReportNumberForm) {
    struct Case {
        double value;
        ChannelType type;
        std::string text;
    };
    // The type sets the decimals: one for temperature, two for flow rate and force, three for air
    // pressure and volume. Very large and very small values change to three significant digits, so
    // 123456.7 becomes 1.23e+5 and 0.00001234 becomes 0.0000123, while -20000 keeps its three
    // decimals.
    const Case cases[] = {
        {21.349, ChannelType::temperature, "21.3"},
        {3.14159, ChannelType::flowRate, "3.14"},
        {12, ChannelType::force, "12.00"},
        {1013.25, ChannelType::airPressure, "1013.250"},
        {123456.7, ChannelType::temperature, "1.23e+5"},
        {0.00001234, ChannelType::volume, "0.0000123"},
        {-20000, ChannelType::volume, "-20000.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatReportValue(c.value, c.type), c.text) << c.value;
    }
}

TEST(PdfReportData, TextsNeedEveryKeyAsText) {
    const Json complete = completeTexts();
    const ReportTexts texts = reportTextsFromMap(complete);
    EXPECT_EQ(texts.columnNumber, "text of columnNumber");
    EXPECT_EQ(texts.profileData, "text of profileData");
    // The number is fixed on purpose of the check: adding or removing a report text has to be
    // repeated here.
    EXPECT_EQ(reportTextKeys().size(), 29u);

    EXPECT_THROW(reportTextsFromMap(Json::object()), ArgumentError);
    EXPECT_THROW(reportTextsFromMap(Json::array()), ArgumentError);
    for (const std::string key : {"columnNumber", "ok", "profileData"}) {
        // Works on a fresh copy for each key, so exactly one entry is wrong and the exception can
        // be put down to it.
        Json missing = complete;
        missing.erase(key);
        EXPECT_THROW(reportTextsFromMap(missing), ArgumentError) << key;
        Json notText = complete;
        notText[key] = 3;
        EXPECT_THROW(reportTextsFromMap(notText), ArgumentError) << key;
    }
}

TEST(PdfReportData, EveryCatalogLanguageHoldsTheReportTexts) {
    for (const std::string& code : catalogLanguageCodes()) {
        QFile file(QString::fromStdString(reportLanguageFilePath(code).value()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        const QByteArray bytes = file.readAll();
        // Malformed JSON throws here, outside the EXPECT, and ends the test; a missing text is
        // reported below and the loop goes on with the next language.
        const Json map = Json::parse(bytes.begin(), bytes.end());
        EXPECT_NO_THROW(reportTextsFromMap(map)) << code;
    }
}

TEST(PdfReportData, StatusCellsOfPointsThatAreNotOk) {
    const ReportTexts texts = reportTextsFromMap(completeTexts());
    // An ok point has no status text, because its cell shows the value. A sensor that is not
    // present gets the same "-" that the table uses past the end of a channel.
    EXPECT_EQ(reportStatusText(SampleError::ok, texts), "");
    EXPECT_EQ(reportStatusText(SampleError::outOfRange, texts), "text of outsideOfRange");
    EXPECT_EQ(reportStatusText(SampleError::unknown, texts), "text of errorUnknown");
    EXPECT_EQ(reportStatusText(SampleError::underVoltage, texts), "text of underVoltage");
    EXPECT_EQ(reportStatusText(SampleError::sensorDisconnected, texts), "text of noSensor");
    EXPECT_EQ(reportStatusText(SampleError::sensorNotPresent, texts), "-");
}

TEST(PdfReportData, StatisticsOverOkPointsOnly) {
    // The middle channel has no ok point and drops out of the statistics. The first has one bad
    // point of 99 that would spoil its maximum, the third one of -1 that would spoil its minimum.
    const std::vector<ChannelModel> channels = {
        reportChannel(ChannelType::volume,
                      {reportPoint(0, 1), reportPoint(5, 99, SampleError::outOfRange), reportPoint(10, 2)},
                      1),
        reportChannel(
            ChannelType::temperature,
            {reportPoint(0, 7, SampleError::sensorDisconnected), reportPoint(1, 8, SampleError::unknown)}, 2),
        reportChannel(ChannelType::temperature,
                      {reportPoint(2, 20.04), reportPoint(3, 20.06), reportPoint(4, -1, SampleError::unknown),
                       reportPoint(65, 20.5)},
                      3),
    };
    const ReportStatistics statistics = reportStatistics(channels);
    ASSERT_EQ(statistics.channels.size(), 2u);
    // The point that is not ok neither lowers the minimum nor counts in the average.
    EXPECT_EQ(statistics.channels[0], (ReportChannelStatistics{0, "1.000", "2.000", "1.500"}));
    // The index 2 is the place in the list passed in, not among the kept channels. The average is
    // (20.04 + 20.06 + 20.5) / 3 = 20.2.
    EXPECT_EQ(statistics.channels[1], (ReportChannelStatistics{2, "20.0", "20.5", "20.2"}));
    ASSERT_TRUE(statistics.general);
    // Dated by the last kept channel, its duration measured on the first.
    EXPECT_EQ(statistics.general->startTime, "07.03.2024 - 09:00:02");
    EXPECT_EQ(statistics.general->endTime, "07.03.2024 - 09:01:05");
    // The last channel has four points, and the one that is not ok is counted here although the
    // average leaves it out.
    EXPECT_EQ(statistics.general->numberOfPoints, "4");
    // The first channel runs from second 0 to second 10; the last one would give 63 s.
    EXPECT_EQ(statistics.general->duration, "10 s");
}

TEST(PdfReportData, NoStatisticsWithoutOkPoints) {
    // A channel with nothing but a bad point and a channel with no points both count as empty, and
    // then there is no general part either.
    const ReportStatistics none =
        reportStatistics({reportChannel(ChannelType::force, {reportPoint(0, 1, SampleError::unknown)}),
                          reportChannel(ChannelType::force, {})});
    EXPECT_FALSE(none.general);
    EXPECT_TRUE(none.channels.empty());
    EXPECT_FALSE(reportStatistics({}).general);
}

TEST(PdfReportData, TableSectionsOfSixteenRowsFollowTheFirstChannel) {
    const ReportTexts texts = reportTextsFromMap(completeTexts());
    std::vector<RecordDataPoint> first;
    std::vector<RecordDataPoint> second;
    // 33 rows make sections of 16, 16 and 1. The second channel ends after 20 points, in the
    // middle of the second section.
    for (int i = 0; i < 33; ++i) {
        first.push_back(reportPoint(i, i + 0.5));
        if (i < 20) {
            second.push_back(reportPoint(i, 10 * i, i == 3 ? SampleError::outOfRange : SampleError::ok));
        }
    }
    first[1].highAccuracyTime = true;
    // 250 is in microseconds, so the time with high accuracy prints six decimals: 09:00:01.000250.
    first[1].dateTime = DateTime(2024, 3, 7, 9, 0, 1, 250);
    const auto sections = reportTableSections(
        {reportChannel(ChannelType::temperature, first, 1), reportChannel(ChannelType::force, second, 2)},
        texts);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].size(), 16u);
    EXPECT_EQ(sections[1].size(), 16u);
    EXPECT_EQ(sections[2].size(), 1u);
    EXPECT_EQ(sections[0][0], (ReportTableRow{"0", "07.03.2024", "09:00:00", {"0.5", "0.00"}}));
    EXPECT_EQ(sections[0][1].time, "09:00:01.000250");
    // The status sits beside the other channel's value.
    EXPECT_EQ(sections[0][3].cells, (std::vector<std::string>{"3.5", "text of outsideOfRange"}));
    // Past the shorter channel's end the rows go on with "-".
    EXPECT_EQ(sections[1][3], (ReportTableRow{"19", "07.03.2024", "09:00:19", {"19.5", "190.00"}}));
    EXPECT_EQ(sections[1][4].cells, (std::vector<std::string>{"20.5", "-"}));
    EXPECT_EQ(sections[2][0], (ReportTableRow{"32", "07.03.2024", "09:00:32", {"32.5", "-"}}));
    EXPECT_TRUE(reportTableSections({}, texts).empty());
    // The first channel sets the number of rows, so without points in it there is no section at
    // all.
    EXPECT_TRUE(reportTableSections({reportChannel(ChannelType::force, {})}, texts).empty());
}

} // namespace
} // namespace hc
