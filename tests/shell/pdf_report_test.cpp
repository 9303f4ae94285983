// PDF reports written through the export service as the application wires it, read back with poppler's
// tools. Signed out throughout: the consents and the profile come from the preferences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <sstream>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/preference_store.h"
#include "app/cloud/profile_records.h"
#include "app/live/report_chart.h"
#include "app/records/pdf_report_layout.h"
#include "app/records_screens/report_assets.h"
#include "app/shell/cloud_privacy_settings_store.h"
#include "app/shell/pdf_report_source.h"
#include "app/ui/privacy_settings.h"
#include "tests/account/cloud_account_fixture.h"

namespace hc::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Output of one of poppler's tools; fails the test when it does not run.
std::string poppler(const QString& tool, const QStringList& arguments) {
    // A tool that is missing, runs longer than 60 seconds, crashes or exits with a non-zero code
    // is reported as a non-fatal failure. The caller then goes on with an empty string, so its own
    // text checks fail as well.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

std::string pageText(const QString& pdf, int page) {
    // The same number for first and last page limits the output to one page. With -layout each
    // table row stays on one text line, which the row pattern and the row counts below depend on,
    // and the final "-" sends the text to standard output.
    return poppler("pdftotext",
                   {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
}

int pageCount(const QString& pdf) {
    const QString info = QString::fromStdString(poppler("pdfinfo", {pdf}));
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // Without a "Pages:" line the result is -1, which no expected page count can equal.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Every font of the file is embedded (the "emb" column of pdffonts).
void expectEveryFontEmbedded(const std::string& fonts) {
    const QStringList lines = QString::fromStdString(fonts).split('\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading lines before the fonts, so more than two lines means at least
    // one font is listed. Without this check a report with no fonts would pass the loop unnoticed.
    // The assertion leaves this helper, not the calling test.
    ASSERT_GT(lines.size(), 2) << fonts;
    // The column is found by its position in the heading, because a font type such as "CID
    // TrueType" contains a space and splitting a line into words would shift the fields.
    const qsizetype embColumn = lines[0].indexOf(QStringLiteral("emb"));
    for (const QString& line : lines.mid(2)) {
        EXPECT_EQ(line.mid(embColumn, 3), QStringLiteral("yes")) << line.toStdString();
    }
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa". The part must not be empty, as an empty one would match at every
    // position.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Seconds count from 09:00:00 on one fixed day and carry into minutes, so 75 becomes 09:01:15;
// values must stay below 3600. The running number starts at 1, which makes point(4, ...) row 5 at
// 09:00:04.
RecordDataPoint point(int second, double value, SampleError error = SampleError::ok) {
    return {DateTime(2024, 3, 5, 9, second / 60, second % 60, 0), value, error, second + 1, false};
}

ChannelModel channel(ChannelType type, const std::string& unit, std::vector<RecordDataPoint> points,
                     int number) {
    ChannelModel model = ChannelModel::plain(unit, number, std::move(points), ChannelDescriptor{type, ""});
    return model;
}

// Each value is worked out from the start instead of from its predecessor, so rounding errors do
// not add up. ramp(33, 20.0, 0.1) runs from 20.0 to 20.0 + 0.1 * 32 = 23.2, one point per second;
// a count of zero gives no points.
std::vector<RecordDataPoint> ramp(int count, double start, double step) {
    std::vector<RecordDataPoint> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(point(i, start + step * i));
    }
    return points;
}

// Fixture with a real export service on a temporary preference store. Tests put consent and
// profile into that store, build a request and a context, run the export and inspect the PDF it
// leaves in the folder.
class PdfReportTest : public CloudAccountTest {
protected:
    void SetUp() override {
        CloudAccountTest::SetUp();
        // The edition is set after the base set-up, so it is the one in force when the test body
        // starts. A test that needs another edition calls useCompany again before it exports.
        useCompany(SupportedCompany::halden);
        // The service is given its source of profile and consent here, before a test can run an
        // export; the contact block in the report depends on it.
        service.setPdfReportDataSource(std::make_shared<PdfReportSource>(privacy, users));
    }

    static void useCompany(SupportedCompany company) {
        resetCompanyConfigForTests();
        CompanyConfig edition;
        edition.company = company;
        edition.useCloudServices = true;
        setCompanyConfig(edition);
    }

    ExportContext context(const std::string& locale = "en") const {
        ExportContext c;
        c.localeName = locale;
        // Every type other than temperature is called "Force", including the air pressure channels
        // of the twelve-column test, which looks at the numbers and not at the titles.
        c.catalog.channelName = [](const ChannelDescriptor& d) {
            return d.type == ChannelType::temperature ? std::string("Temperature") : std::string("Force");
        };
        return c;
    }

    // Builds a PDF-only request; a test that wants other formats replaces the list afterwards.
    // Tests that export several reports pass different file names, since equal names would lead to
    // the same path.
    ExportRequest request(std::vector<ChannelModel> channels, std::vector<PdfContent> contents,
                          const std::string& file = "report") const {
        ExportRequest r;
        r.formats = {ExportFormat::pdf};
        r.name = "Pump A";
        r.description = "Weekly check";
        // The line break is deliberate input: the report has to show the title on one line, as
        // "K-204 flow".
        r.deviceTitle = "K-204\nflow";
        r.serialNumber = "SN 77";
        r.pdfContents = std::move(contents);
        // The path carries no extension. The export adds one for each format, so "report" ends up
        // as report.pdf or report.csv.
        r.targetPath = folder.filePath(QString::fromStdString(file)).toStdString();
        // Titles are numbered by position in the list, not by the channel's own number, giving
        // "Temperature [°C] #1" and "Force [N] #2". They are read from the channels, so this loop
        // has to come before the channels are moved into the request.
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const ChannelModel& c = channels[i];
            r.columnTitles.push_back(
                (c.channelType.type == ChannelType::temperature ? "Temperature" : "Force") +
                std::string(" [") + c.unit + "] #" + std::to_string(i + 1));
        }
        r.channels = std::move(channels);
        return r;
    }

    // Writes the report and returns its path.
    QString exportReport(const ExportRequest& r, const ExportContext& c) {
        // A failed export leaves runTask as an exception, so the path is returned only when the
        // export has finished without one.
        runTask(service.runExport(r, c));
        return QString::fromStdString(r.targetPath + ".pdf");
    }
    QString exportReport(const ExportRequest& r) { return exportReport(r, context()); }

    // Stores the consents as JSON text under the preference key. Just the export flag is set; the
    // other consents keep their defaults.
    void storeConsent(bool personalData) {
        DataPrivacySettings consents;
        consents.usePersonalDataForExportFiles = personalData;
        runTask(
            preferences.writeValue(kPrivacySettingsPreference, dataPrivacySettingsToJson(consents).dump()));
    }
    void storeProfile() {
        UserProfile profile;
        profile.name = "Ada Lind";
        profile.email = "ada@example.com";
        profile.company = "Lind Pumps";
        profile.phoneNumber = "+49 30 1234";
        runTask(preferences.writeValue(kUserProfilePreference, userProfileToJson(profile).dump()));
    }

    // The pages as PNG for a person to look at, in HC_SCREENSHOT_DIR when it is set.
    void keepPages(const QString& pdf, const QString& name) {
        const QByteArray wanted = qgetenv("HC_SCREENSHOT_DIR");
        // The name must differ from the report's own file name. Without HC_SCREENSHOT_DIR both lie
        // in the same folder, and the removal below would delete the report before it is copied.
        const QString prefix = (wanted.isEmpty() ? folder.path() : QString::fromUtf8(wanted)) + "/" + name;
        // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
        QFile::remove(prefix + ".pdf");
        QFile::copy(pdf, prefix + ".pdf");
        poppler("pdftoppm", {"-png", "-r", "72", pdf, prefix});
        // pdftoppm pads page numbers to equal width, so the first page is called "-1.png" only up
        // to nine pages. With ten or more it would be "-01.png", the image would stay null and the
        // size check would fail.
        QImage first(prefix + "-1.png");
        // 72 dots per inch: one pixel a point, rounded up.
        EXPECT_EQ(first.size(), QSize(842, 596)) << name.toStdString();
    }

    QTemporaryDir folder;
    // The order of these members matters: the store takes its path from the folder above it, and
    // the service is built on the store. They are destroyed in reverse, so the service goes before
    // the store and the store before its folder.
    TempDir preferencesFolder;
    PreferenceStore preferences{preferencesFolder.path() / kPreferencesFileName};
    CloudPrivacySettingsStore privacy{users};
    ExportService service{preferences, CsvExporter{}, PdfExporter(preferences)};
};

TEST_F(PdfReportTest, EveryPartOfAnEnglishReport) {
    std::vector<RecordDataPoint> force = ramp(33, 10.0, 0.25);
    // Index 4 is the point numbered 5. Its force value would be 10.0 + 0.25 * 4 = 11.0, but the
    // table has to show the status in its place.
    force[4].error = SampleError::outOfRange;
    const ExportRequest r = request({channel(ChannelType::temperature, "°C", ramp(33, 20.0, 0.1), 1),
                                     channel(ChannelType::force, "N", force, 2)},
                                    {PdfContent::table, PdfContent::chart, PdfContent::statistics});
    storeConsent(true);
    storeProfile();
    const QString pdf = exportReport(r);

    // The expected box is A4 landscape in points: 297 mm is 841.89 and 210 mm is 595.28.
    const QString boxes = QString::fromStdString(poppler("pdfinfo", {"-box", pdf}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("MediaBox:\\s+0\\.00\\s+0\\.00\\s+841\\.89\\s+595\\.28\\n"))
                    .match(boxes)
                    .hasMatch())
        << boxes.toStdString();
    // Statistics, chart, and the table running on over two pages, whatever order the sections were ticked
    // in.
    ASSERT_EQ(pageCount(pdf), 4);

    const std::string first = pageText(pdf, 1);
    // The figures follow from the ramp: 33 points one second apart span 32 s, and the temperatures
    // run from 20.0 to 23.2 with the average at the middle point, 20.0 + 0.1 * 16 = 21.6.
    for (const char* text : {"K-204 flow",
                             "General information",
                             "Name: Pump A",
                             "Description: Weekly check",
                             "Serial number: SN 77",
                             "Profile data",
                             "Name: Ada Lind",
                             "Email: ada@example.com",
                             "Company: Lind Pumps",
                             "Phone number: +49 30 1234",
                             "Statistics",
                             "General",
                             "Start time",
                             "05.03.2024 - 09:00:00",
                             "05.03.2024 - 09:00:32",
                             "Number of points",
                             "33",
                             "32 s",
                             "Temperature [°C] #1",
                             "Force [N] #2",
                             "Minimum",
                             "Maximum",
                             "Average",
                             "20.0",
                             "23.2",
                             "21.6",
                             "Am Erlenbach 7",
                             "service@halden.example",
                             "1/4"}) {
        EXPECT_THAT(first, HasSubstr(text)) << text;
    }
    EXPECT_THAT(pageText(pdf, 2), HasSubstr("Chart"));
    EXPECT_THAT(pageText(pdf, 2), Not(HasSubstr("General information")));

    const std::string table = pageText(pdf, 3);
    for (const char* text : {"Table", "No.", "Time", "Temperature [°C] #1", "09:00:15"}) {
        EXPECT_THAT(table, HasSubstr(text)) << text;
    }
    // The table's first page is filled before the rest runs on; the fifth point shows its status beside
    // the other channel's value.
    EXPECT_GT(occurrences(table, "05.03.2024"), 16);
    // Each row prints its date once, so counting dates counts rows. The two pages must add up to
    // 33, which shows that no row is lost or repeated at the page break.
    EXPECT_EQ(occurrences(table, "05.03.2024") + occurrences(pageText(pdf, 4), "05.03.2024"), 33);
    EXPECT_THAT(pageText(pdf, 4), HasSubstr("No."));
    EXPECT_THAT(pageText(pdf, 4), HasSubstr("09:00:32"));
    // Row 5 has the temperature 20.0 + 0.1 * 4 = 20.4 directly followed by the status text. A bad
    // sample in one channel must not hide the good value of the other.
    const QRegularExpression statusRow(
        QStringLiteral("\\b5\\s+05\\.03\\.2024\\s+09:00:04\\s+20\\.4\\s+Outside of range"));
    EXPECT_TRUE(statusRow.match(QString::fromStdString(table)).hasMatch()) << table;

    const std::string fonts = poppler("pdffonts", {pdf});
    EXPECT_THAT(fonts, HasSubstr("LiberationSans"));
    expectEveryFontEmbedded(fonts);
    const QStringList images =
        QString::fromStdString(poppler("pdfimages", {"-list", pdf})).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(images.size(), 3) << images.join('\n').toStdString(); // two heading lines, one image
    // The chart is a single picture of 2000 by 1000 pixels. The two spaces come from pdfimages
    // aligning its width and height columns.
    EXPECT_THAT(images[2].toStdString(), HasSubstr("2000  1000"));
    keepPages(pdf, "report_en");
}

TEST_F(PdfReportTest, JapaneseAndChineseTextsComeOutAsText) {
    for (const std::string code : {"ja", "zh"}) {
        const ExportRequest r = request({channel(ChannelType::temperature, "°C", ramp(3, 20.0, 0.5), 1)},
                                        {PdfContent::statistics, PdfContent::table}, code);
        const QString pdf = exportReport(r, context(code));
        // Two pages even for three rows: after statistics the table begins on a page of its own.
        ASSERT_EQ(pageCount(pdf), 2) << code;
        // The expected words are read from the language file the application carries, so a
        // reworded translation does not break the test.
        const QByteArray arb = [&] {
            QFile file(QString::fromStdString(":/lib/locale/l10n/app_" + code + ".arb"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const Json texts = Json::parse(arb.toStdString());
        const std::string first = pageText(pdf, 1);
        for (const char* key : {"generalInformation", "statistics", "minimum", "average"}) {
            EXPECT_THAT(first, HasSubstr(texts.at(key).get<std::string>())) << code << " " << key;
        }
        EXPECT_THAT(pageText(pdf, 2), HasSubstr(texts.at("columnNumber").get<std::string>())) << code;
        // The base face lacks these characters: a fallback with TrueType outlines carries them.
        const std::string fonts = poppler("pdffonts", {pdf});
        EXPECT_THAT(fonts, HasSubstr("IPAGothic")) << code;
        expectEveryFontEmbedded(fonts);
        keepPages(pdf, QString::fromStdString("report_" + code));
    }
}

TEST_F(PdfReportTest, SectionsMakeTheirPages) {
    const std::vector<ChannelModel> channels{channel(ChannelType::temperature, "°C", ramp(20, 20.0, 0.1), 1)};

    // Only the table: its first page is the document's first, with the information block and the band; the
    // rows run on as one table, each further page under the header row again and filled before the next.
    const std::vector<ChannelModel> hundred{channel(ChannelType::temperature, "°C", ramp(100, 20.0, 0.1), 1)};
    const QString tableOnly = exportReport(request(hundred, {PdfContent::table}, "table"));
    const int pages = pageCount(tableOnly);
    // With at least three pages there is one further page that is not the last, so the check for
    // filled pages has something to compare.
    ASSERT_GE(pages, 3);
    const std::string tableFirst = pageText(tableOnly, 1);
    EXPECT_THAT(tableFirst, HasSubstr("General information"));
    EXPECT_THAT(tableFirst, HasSubstr("Table"));
    EXPECT_THAT(tableFirst, HasSubstr("1/" + std::to_string(pages)));
    EXPECT_LT(tableFirst.find("General information"), tableFirst.find("Table"));
    int rows = occurrences(tableFirst, "05.03.2024");
    EXPECT_GE(rows, 1);
    // The second page sets the measure for a full page. The first cannot, because the information
    // block takes part of its height.
    const int full = occurrences(pageText(tableOnly, 2), "05.03.2024");
    for (int page = 2; page <= pages; ++page) {
        const std::string text = pageText(tableOnly, page);
        EXPECT_THAT(text, Not(HasSubstr("General information"))) << page;
        EXPECT_THAT(text, HasSubstr("No.")) << page;
        const int onPage = occurrences(text, "05.03.2024");
        // The last page holds whatever remains and may be shorter, but it must not be empty, which
        // would mean a page break after the final row.
        if (page < pages) {
            EXPECT_EQ(onPage, full) << "page " << page << " is not filled";
        } else {
            EXPECT_GE(onPage, 1);
            EXPECT_LE(onPage, full);
        }
        rows += onPage;
    }
    EXPECT_GT(full, 16) << "a further page holds more than a group of sixteen";
    EXPECT_EQ(rows, 100);
    keepPages(tableOnly, "report_table_only");

    // The chart without statistics: a first page with the information block alone, the chart after it.
    const QString chart = exportReport(request(channels, {PdfContent::chart}, "chart"));
    ASSERT_EQ(pageCount(chart), 2);
    const std::string chartFirst = pageText(chart, 1);
    EXPECT_THAT(chartFirst, HasSubstr("General information"));
    EXPECT_THAT(chartFirst, HasSubstr("1/2"));
    EXPECT_THAT(chartFirst, Not(HasSubstr("Statistics")));
    EXPECT_THAT(chartFirst, Not(HasSubstr("Chart")));
    EXPECT_THAT(pageText(chart, 2), HasSubstr("Chart"));
    keepPages(chart, "report_chart_only");
}

TEST_F(PdfReportTest, StatisticsOfTwelveChannelsRunOnToFurtherPages) {
    std::vector<ChannelModel> channels;
    for (int c = 1; c <= 12; ++c) {
        std::vector<RecordDataPoint> points = ramp(5, c * 10.0, 1.0);
        if (c == 3) {
            for (auto& p : points) {
                // Every point of channel 3 is in error, so there is no value to take a minimum,
                // maximum or average from.
                p.error = SampleError::sensorDisconnected;
            }
        }
        channels.push_back(channel(ChannelType::temperature, "°C", points, c));
    }
    const QString pdf = exportReport(request(channels, {PdfContent::statistics}));
    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 2);
    std::string all;
    for (int page = 1; page <= pages; ++page) {
        all += pageText(pdf, page);
    }
    for (int c = 1; c <= 12; ++c) {
        // The channel without an ok point has no block; the others keep their own titles.
        const std::string title = "Temperature [°C] #" + std::to_string(c) + "\n";
        // The title is searched with the character after it, a line end or a space, because a bare
        // "#1" would also be found in "#10", "#11" and "#12".
        const std::string spaced = "Temperature [°C] #" + std::to_string(c) + " ";
        const bool shown = all.find(title) != std::string::npos || all.find(spaced) != std::string::npos;
        EXPECT_EQ(shown, c != 3) << c;
    }
    // One "Minimum" for each channel block: twelve channels less the one without a usable point.
    EXPECT_EQ(occurrences(all, "Minimum"), 11);
    keepPages(pdf, "report_statistics_12");
}

TEST_F(PdfReportTest, TwelveNarrowValueColumnsKeepEveryNumberWhole) {
    // Twelve channels leave each value column about 50 pt: a long number takes a smaller size there
    // instead of a second line, and the rows keep their height.
    const std::vector<std::string> shown = {"0.0000900", "-20000.000", "1.23e+5", "1013.250"};
    // These are the inputs for the texts above, in the same order: 0.00009 is shown as 0.0000900
    // and 123456.7 as 1.23e+5.
    const std::vector<double> values = {0.00009, -20000.0, 123456.7, 1013.25};
    std::vector<ChannelModel> channels;
    for (int c = 1; c <= 12; ++c) {
        std::vector<RecordDataPoint> points;
        for (int i = 0; i < 16; ++i) {
            // The values rotate by channel and row, so neighbouring columns differ and each column
            // holds every value four times. Channel 1 starts with index 1, which is -20000.0.
            points.push_back(point(i, values[static_cast<std::size_t>(c + i) % values.size()]));
        }
        channels.push_back(channel(ChannelType::airPressure, "hPa", points, c));
    }
    const QString pdf = exportReport(request(channels, {PdfContent::table}, "twelve"));
    const int pages = pageCount(pdf);
    std::string all;
    for (int page = 1; page <= pages; ++page) {
        all += pageText(pdf, page);
    }
    // The text is split at white space, so a number broken over two lines yields two other words
    // and its own count falls short.
    std::map<std::string, int> tokens;
    std::istringstream words(all);
    for (std::string word; words >> word;) {
        ++tokens[word];
    }
    for (const std::string& number : shown) {
        // Sixteen rows in twelve columns make 192 cells, shared by four values: each must appear
        // 48 times, whole.
        EXPECT_EQ(tokens[number], 16 * 12 / 4) << number << "\n" << all;
    }
    EXPECT_THAT(all, Not(HasSubstr("\u2026"))) << "nothing cut short";
    // The sixteen rows of the one section fit on the first page and the next, as rows of one line do.
    EXPECT_EQ(pages, 2);
    keepPages(pdf, "report_table_12");
}

TEST_F(PdfReportTest, TheContactBlockNeedsTheConsent) {
    const std::vector<ChannelModel> channels{channel(ChannelType::force, "N", ramp(2, 1.0, 1.0), 1)};
    struct Case {
        const char* what;
        // An empty value means that no consent was ever stored, which has to hide the block just
        // as a refusal does.
        std::optional<bool> consent;
        bool profile;
        bool shown;
    };
    const Case cases[] = {
        {"consent off, profile stored", false, true, false},
        {"consent on, no profile", true, false, false},
        {"no consent stored", std::nullopt, true, false},
        {"consent on, profile stored", true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The cases share one store, so both entries are removed first; otherwise the profile from
        // the first case would still be there in the second, which expects none.
        runTask(preferences.removeValue(kPrivacySettingsPreference));
        runTask(preferences.removeValue(kUserProfilePreference));
        if (c.consent) {
            storeConsent(*c.consent);
        }
        if (c.profile) {
            storeProfile();
        }
        const QString pdf =
            exportReport(request(channels, {PdfContent::statistics}, "consent" + std::to_string(n++)));
        const std::string first = pageText(pdf, 1);
        // Heading and name are checked separately: a hidden block must leave neither its title nor
        // its data behind.
        EXPECT_EQ(first.find("Profile data") != std::string::npos, c.shown) << c.what;
        EXPECT_EQ(first.find("Ada Lind") != std::string::npos, c.shown) << c.what;
    }
}

TEST_F(PdfReportTest, ALanguageWithoutReportTextsFailsThePdfAfterTheCsv) {
    ExportRequest r = request({channel(ChannelType::force, "N", ramp(2, 1.0, 1.0), 1)}, {PdfContent::table});
    r.formats = {ExportFormat::csv, ExportFormat::pdf};
    // This text stays in place when nothing is thrown, and the message check below then fails.
    std::string failure = "no failure";
    try {
        runTask(service.runExport(r, context("sv")));
    } catch (const Failure& error) {
        failure = error.message();
    }
    EXPECT_THAT(failure, HasSubstr("Report text \"columnNumber\" is missing"));
    // The CSV comes first in the list and is already written when the PDF fails, so it stays on
    // disk, while no PDF file is left behind.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(r.targetPath + ".csv")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(r.targetPath + ".pdf")));
    EXPECT_THAT(logText(), HasSubstr("Error loading language file: "));
}

TEST_F(PdfReportTest, AScreenClosedDuringTheExportStillGetsItsReport) {
    ExportContext closed = context();
    // The context reports its screen as gone from the start. The export must still run to the end
    // and write the file.
    closed.isShown = [] { return false; };
    const ExportRequest r =
        request({channel(ChannelType::force, "N", ramp(2, 1.0, 1.0), 1)}, {PdfContent::table});
    runTask(service.runExport(r, closed));
    EXPECT_EQ(pageCount(QString::fromStdString(r.targetPath + ".pdf")), 1);
}

TEST_F(PdfReportTest, TwoExportsLayOutAtOnceEachOnItsOwnWorker) {
    const std::vector<ChannelModel> channels{channel(ChannelType::force, "N", ramp(100, 1.0, 1.0), 1)};
    const ExportRequest first = request(channels, {PdfContent::table}, "first");
    const ExportRequest second = request(channels, {PdfContent::statistics, PdfContent::table}, "second");
    // Both tasks are created before either is waited for. They differ in language, contents and
    // target file, so the page counts below show whether one disturbed the other.
    auto one = service.runExport(first, context());
    auto other = service.runExport(second, context("ja"));
    runTask(std::move(one));
    runTask(std::move(other));
    EXPECT_EQ(pageCount(QString::fromStdString(first.targetPath + ".pdf")), 5);
    // The same hundred rows as in the first report, plus one page for the statistics ahead of the
    // table.
    EXPECT_EQ(pageCount(QString::fromStdString(second.targetPath + ".pdf")), 6);
}

TEST_F(PdfReportTest, TheNorvellEditionUsesItsOwnFaceAndFooter) {
    // SetUp has already chosen the other edition, so the switch has to come before the export.
    useCompany(SupportedCompany::norvell);
    const QString pdf = exportReport(
        request({channel(ChannelType::force, "N", ramp(3, 1.0, 1.0), 1)}, {PdfContent::statistics}));
    EXPECT_THAT(poppler("pdffonts", {pdf}), HasSubstr("RobotoCondensed"));
    EXPECT_THAT(pageText(pdf, 1), HasSubstr("info@norvell.example"));
    keepPages(pdf, "report_norvell");
}

TEST_F(PdfReportTest, TheChartPictureIsTheReportFormWithItsLegend) {
    const std::vector<ChannelModel> channels{channel(ChannelType::temperature, "°C", ramp(10, 0.0, 1.0), 1),
                                             channel(ChannelType::force, "N", ramp(10, 5.0, -1.0), 2)};
    // The picture is rendered directly, without an export, so its pixels can be examined before
    // they go into a PDF.
    const QByteArray png = renderReportChart(channels, context());
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(2000, 1000));
    // The legend's line of the first channel sits in the bottom rows, in the channel's colour.
    const QColor colour = QColor::fromRgba(channels[0].colour);
    bool found = false;
    for (int y = 900; y < 1000 && !found; ++y) {
        for (int x = 0; x < 2000 && !found; ++x) {
            // The match is exact, alpha included, so blended pixels at the edge of a line do not
            // count. One solid pixel is enough and ends both loops.
            found = image.pixelColor(x, y) == colour;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(PdfReportTest, AssetsFailWithTheirTexts) {
    EXPECT_NO_THROW(loadReportAssets(SupportedCompany::norvell));
    try {
        loadReportFont(":/assets/fonts/none.ttf");
        // Reached only when loading did not throw; without it a missing exception would pass
        // silently.
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Failed to load font");
    }
    // The log is checked before the second attempt, so the entry must come from the missing file.
    EXPECT_THAT(logText(), HasSubstr("Failed to load font: "));
    // Bytes that are no font fail the same way.
    try {
        loadReportFont(":/assets/halden/halden_logo.svg");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Failed to load font");
    }
}

} // namespace
} // namespace hc::test
