/*
 * Checks the export of recorded channels to files, mainly the exact text of the CSV. A request
 * with channels and a target path goes through the export service, which runs the requested
 * formats in order, and the tests then read the resulting file from a temporary folder. The clock
 * of the CSV exporter and the channel names are supplied by the tests, so the output can be
 * compared byte for byte. The failure cases check that an earlier file survives a failed write,
 * and a long export checks that the event loop keeps turning meanwhile.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <sstream>

#include "app/base/errors.h"
#include "app/base/preference_store.h"
#include "app/records/export_service.h"
#include "app/records/export_texts.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The exporter's clock returns this fixed time, which puts a constant in the Date line of each
// file. Several tests also use it as the time of their points.
const DateTime kExportedAt(2024, 3, 5, 9, 4, 7);

RecordDataPoint exportPoint(std::int64_t index, DateTime at, double value,
                            SampleError error = SampleError::ok, bool highAccuracy = false) {
    return RecordDataPoint{at, value, error, index, highAccuracy};
}

ExportContext context() {
    ExportContext c;
    // Supplies the column names in place of the application's texts. A descriptor without a name
    // gives the type alone, so no space is left at its end.
    c.catalog.channelName = [](const ChannelDescriptor& d) {
        std::string text = d.type == ChannelType::temperature ? "Temp"
                           : d.type == ChannelType::force     ? "Kraft"
                                                              : "?";
        return d.name.empty() ? text : text + " " + d.name;
    };
    return c;
}

ExportRequest request(std::vector<ChannelModel> channels, std::string targetPath) {
    ExportRequest r;
    r.formats = {ExportFormat::csv};
    r.channels = std::move(channels);
    r.name = "Pump A";
    // Appears in none of the expected texts, so a description written to the file would break the
    // comparison byte for byte.
    r.description = "not in the file";
    r.deviceTitle = "K-204";
    r.serialNumber = "SN 77";
    r.targetPath = std::move(targetPath);
    return r;
}

// A file that cannot be opened gives a text naming its path, so a comparison fails with the reason
// visible instead of matching an empty file.
std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing " + path.toStdString() + ">";
    }
    return file.readAll().toStdString();
}

// Eight line ends in all: six lines of data and two empty lines. The tests that count or skip
// lines depend on this.
std::string header(const std::string& title, const std::string& start, const std::string& end) {
    return title + "\nSerial number; SN 77\nName; Pump A\nDate; 05.03.2024 - 09:04:07\nStart; " + start +
           "\nEnd; " + end + "\n\n\n";
}

class ExportTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder.filePath(name); }
    std::string target(const QString& name) const { return path(name).toStdString(); }
    void run(const ExportRequest& r, const ExportContext& c = context()) {
        test::runTask(service.runExport(r, c));
    }
    // Turns the expected failure into its message. Other exceptions pass through and fail the
    // test, and "no failure" keeps a success from looking like an empty message.
    std::string failureOf(const ExportRequest& r) {
        try {
            run(r);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return "no failure";
    }

    QTemporaryDir folder;
    // Has to be declared before the service, which is built from it.
    PreferenceStore preferences;
    ExportService service{preferences, CsvExporter([] { return kExportedAt; }), PdfExporter(preferences)};
};

TEST_F(ExportTest, CsvFilesByteForByte) {
    // The 7250 µs show in the file only where the point is marked as highly accurate: 09:15:03 in
    // the first case, 09:15:03.007250 in the second.
    const DateTime t0(2024, 3, 7, 9, 15, 3, 7250);
    const DateTime t1(2024, 3, 7, 9, 15, 4, 0);
    const DateTime t2(2024, 3, 7, 9, 15, 5, 500000);
    const ChannelDescriptor temp3{ChannelType::temperature, "3"};
    const ChannelDescriptor force{ChannelType::force, ""};
    struct Case {
        const char* what;
        std::string title;
        std::vector<ChannelModel> channels;
        std::string text;
    };
    // Values have six decimals, so 0.0000004 becomes 0.000000. A value that is missing or not ok
    // is a "-" directly after the semicolon, without the space that precedes a number. A line
    // break in the title becomes a space, and a line " ; " with three empty lines closes the file.
    const Case cases[] = {
        {"a record: one channel, two points",
         "K-204",
         {ChannelModel::plain("°C", 1, {exportPoint(1, t0, 12.5), exportPoint(2, t1, -0.25)}, temp3)},
         header("K-204", "07.03.2024 - 09:15:03", "07.03.2024 - 09:15:04") +
             "No.; Date; Time; Temp 3 [°C]\n1; 07.03.2024; 09:15:03; 12.500000\n"
             "2; 07.03.2024; 09:15:04; -0.250000\n ; \n\n\n\n"},
        {"a recording: two live channels, a point not ok, a high-accuracy time, a two-line title",
         "K-204\nForce",
         {ChannelModel::live("N", 1,
                             {exportPoint(0, t0, 1.0, SampleError::ok, true), exportPoint(1, t1, 0.0000004)},
                             force, std::monostate{}),
          ChannelModel::live("°C", 2,
                             {exportPoint(0, t0, 3.0, SampleError::outOfRange), exportPoint(1, t1, 20.0)},
                             temp3, std::monostate{})},
         header("K-204 Force", "07.03.2024 - 09:15:03", "07.03.2024 - 09:15:04") +
             "No.; Date; Time; Kraft [N]; Temp 3 [°C]\n0; 07.03.2024; 09:15:03.007250; 1.000000;-\n"
             "1; 07.03.2024; 09:15:04; 0.000000; 20.000000\n ; \n\n\n\n"},
        {"multi-rate: a shorter channel is missing where it has no point; the first decides the rows",
         "K-204",
         {ChannelModel::plain(
              "N", 1, {exportPoint(5, t0, 1.5), exportPoint(6, t1, 2.5), exportPoint(7, t2, 3.5)}, force),
          ChannelModel::plain("°C", 2, {exportPoint(5, t0, 4.0)}, temp3)},
         header("K-204", "07.03.2024 - 09:15:03", "07.03.2024 - 09:15:05") +
             "No.; Date; Time; Kraft [N]; Temp 3 [°C]\n5; 07.03.2024; 09:15:03; 1.500000; 4.000000\n"
             "6; 07.03.2024; 09:15:04; 2.500000;-\n7; 07.03.2024; 09:15:05; 3.500000;-\n ; \n\n\n\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file name, so a case that writes nothing cannot pass on the
        // previous one's file.
        const QString name = "run" + QString::number(++n);
        auto r = request(c.channels, target(name));
        r.deviceTitle = c.title;
        run(r);
        EXPECT_EQ(readFile(path(name + ".csv")), c.text) << c.what;
    }
}

TEST_F(ExportTest, TheExtensionIsAlwaysAppended) {
    const auto channel =
        ChannelModel::plain("N", 1, {exportPoint(0, kExportedAt, 1)}, {ChannelType::force, ""});
    // The target path is a name without extension: one that already ends in .csv gets a second
    // one, which callers have to allow for.
    run(request({channel}, target("run.csv")));
    EXPECT_TRUE(QFile::exists(path("run.csv.csv")));
    EXPECT_FALSE(QFile::exists(path("run.csv")));
}

TEST_F(ExportTest, FormatsRunInOrderAndTheFirstFailureEndsTheExport) {
    const auto channel =
        ChannelModel::plain("N", 1, {exportPoint(0, kExportedAt, 1)}, {ChannelType::force, ""});
    auto both = request({channel}, target("run"));
    both.formats = {ExportFormat::csv, ExportFormat::pdf};
    // No report data source is registered here, so the PDF fails: the CSV written before it stays.
    EXPECT_EQ(failureOf(both), "PDF export is not available");
    EXPECT_TRUE(QFile::exists(path("run.csv")));

    // A failing CSV ends the export before the PDF is tried.
    both.targetPath = target("missing/run");
    // The folder of the target is not created. The message is that of the CSV and not that of the
    // PDF, which shows where the export stopped.
    EXPECT_THAT(failureOf(both), StartsWith("Failed to save: "));

    // Without points there is no start or end to write.
    auto empty = request({ChannelModel::plain("N", 1, {}, {ChannelType::force, ""})}, target("empty"));
    EXPECT_EQ(failureOf(empty), "No data points to export");
    EXPECT_FALSE(QFile::exists(path("empty.csv")));
    // No channels at all and a channel without points must end in the same way.
    empty.channels.clear();
    EXPECT_EQ(failureOf(empty), "No data points to export");
}

TEST_F(ExportTest, AFailedWriteLeavesTheEarlierFileIntact) {
    std::vector<RecordDataPoint> many;
    for (int i = 0; i < 2000; ++i) {
        // 2000 rows of at least 34 bytes come to about 70 kB.
        many.push_back(exportPoint(i, kExportedAt, i * 0.5));
    }
    // A small file is written only when it is committed (below the write buffer's size), a large one
    // while it is written: both must fail without touching the earlier file.
    struct Case {
        const char* what;
        std::vector<RecordDataPoint> points;
        std::string lastRow;
    };
    const Case cases[] = {
        {"small",
         {exportPoint(0, kExportedAt, 1.0), exportPoint(1, kExportedAt, 2.0)},
         "1; 05.03.2024; 09:04:07; 2.000000\n"},
        {"large", many, "1999; 05.03.2024; 09:04:07; 999.500000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what);
        const std::string earlier = "earlier export of " + std::string(c.what) + "\n";
        // Written before the size limit applies, with a text that no export produces, so any
        // change to the file can be seen.
        test::writeFile(target(name + ".csv"), earlier);
        const auto r =
            request({ChannelModel::plain("N", 1, c.points, {ChannelType::force, ""})}, target(name));
        std::string failure;
        {
            // The limit of 64 bytes holds only for this block. It has to be gone before the later
            // export, which is expected to succeed.
            const test::FileSizeLimit limit(64);
            failure = failureOf(r);
        }
        EXPECT_EQ(failure, "Failed to save: File too large");
        EXPECT_EQ(readFile(path(name + ".csv")), earlier);
        // The pattern matches any file whose name begins with the target's, so a temporary file
        // left beside it would be listed too.
        EXPECT_EQ(QDir(folder.path()).entryList({name + "*"}, QDir::Files), QStringList{name + ".csv"})
            << "no temporary file left";
        // The same request succeeds once the limit is lifted and now replaces the earlier file, so
        // the failed attempt has left nothing in the way.
        run(r);
        EXPECT_THAT(readFile(path(name + ".csv")), HasSubstr(c.lastRow));
    }

    // A report's bytes likewise.
    const std::string report(3000, 'p');
    test::writeFile(target("report.pdf"), report);
    // saveExportFile() takes the full path with its extension, unlike the service, which appends
    // one. The two reports differ in length and letter, so a mixture of them would be noticed.
    const ExportFile file{QByteArray(4000, 'q'), "report", ExportFormat::pdf, target("report.pdf")};
    {
        const test::FileSizeLimit limit(64);
        EXPECT_THROW(saveExportFile(file), AppException);
    }
    EXPECT_EQ(readFile(path("report.pdf")), report);
    saveExportFile(file);
    EXPECT_EQ(readFile(path("report.pdf")), std::string(4000, 'q'));
}

TEST_F(ExportTest, AScreenClosedDuringTheExportStillGetsItsFile) {
    auto c = context();
    // Reports the screen as gone from the beginning. The export must neither stop nor fail because
    // of it.
    c.isShown = [] { return false; };
    const auto channel =
        ChannelModel::plain("N", 1, {exportPoint(0, kExportedAt, 1)}, {ChannelType::force, ""});
    EXPECT_NO_THROW(run(request({channel}, target("closed")), c));
    EXPECT_THAT(readFile(path("closed.csv")), HasSubstr("0; 05.03.2024; 09:04:07; 1.000000\n"));
}

TEST_F(ExportTest, TheEventLoopAnswersWhileALongCsvIsWritten) {
    // Enough rows for the writing to take many turns of the event loop if the export lets it run.
    constexpr int kPoints = 2'000'000;
    std::vector<RecordDataPoint> points;
    points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        points.push_back(exportPoint(i, kExportedAt, i * 0.5, SampleError::ok, true));
    }
    const auto r =
        request({ChannelModel::plain("N", 1, std::move(points), {ChannelType::force, ""})}, target("long"));

    // Both are handled only by turns of the event loop: an export that holds the loop until its file is
    // written finds neither handled when it ends.
    QObject receiver;
    int answered = 0;
    QTimer::singleShot(0, &receiver, [&answered] { ++answered; });
    // Fires again at each turn of the loop, so the count goes on growing while the export gives
    // way, whereas the single shot adds only one.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &receiver, [&answered] { ++answered; });
    ticks.start(0);
    // Starts at -1, so an export that never came to its end is distinct from one that ended with
    // nothing answered, which gives 0.
    int answeredWhenWritten = -1;
    // The lambda captures nothing and takes all it needs as parameters: the closure is gone after
    // this statement while the coroutine still runs, and only parameters live on in its frame. The
    // references point to locals that outlast runTask().
    auto exporting = [](ExportService& service, ExportRequest r, int& answered, int& seen) -> QCoro::Task<> {
        auto running = service.runExport(std::move(r), context());
        co_await std::move(running);
        // The count is taken the moment the export ends; later turns of the loop, made while the
        // task is being completed, must not be counted.
        seen = answered;
    }(service, r, answered, answeredWhenWritten);
    test::runTask(std::move(exporting), Millis(600000));
    ticks.stop();
    EXPECT_GE(answeredWhenWritten, 1);

    QFile file(path("long.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("K-204\nSerial number; SN 77\n"));
    EXPECT_TRUE(text.endsWith("\n1999999; 05.03.2024; 09:04:07.000000; 999999.500000\n ; \n\n\n\n"))
        << text.right(80).toStdString();
    // One line end per row and 13 others: eight in the header, one after the column names and four
    // at the end.
    EXPECT_EQ(text.count('\n'), kPoints + 13);
}

TEST_F(ExportTest, AnExportedFileReadsBackAsItsSourceValues) {
    std::vector<RecordDataPoint> first;
    std::vector<RecordDataPoint> second;
    for (int i = 0; i < 500; ++i) {
        const DateTime at = kExportedAt.addMicroseconds(i * 1'250'000LL);
        first.push_back(exportPoint(i, at, std::sin(i * 0.1) * 1000.0));
        second.push_back(
            exportPoint(i, at, -i / 7.0, i % 50 == 0 ? SampleError::sensorDisconnected : SampleError::ok));
    }
    run(request({ChannelModel::plain("N", 1, first, {ChannelType::force, ""}),
                 ChannelModel::plain("°C", 2, second, {ChannelType::temperature, "1"})},
                target("back")));

    std::istringstream lines(readFile(path("back.csv")));
    std::string line;
    // Nine lines: the eight of the header, two of them empty, and the column names.
    for (int i = 0; i < 9; ++i) {
        std::getline(lines, line); // header, two empty lines, column line
    }
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream fields(line);
        std::string index, date, time, a, b;
        std::getline(fields, index, ';');
        std::getline(fields, date, ';');
        std::getline(fields, time, ';');
        std::getline(fields, a, ';');
        std::getline(fields, b, ';');
        EXPECT_EQ(std::stoll(index), first[i].index);
        // Splitting at the semicolon leaves the space that follows it in the field, hence the
        // space in front of the expected time. std::stod skips such a space by itself.
        EXPECT_EQ(time, " " + formatExportTime(first[i].dateTime));
        // Six decimals allow an error of half the last digit, 0.0000005, so a larger difference
        // means that a digit was lost.
        EXPECT_NEAR(std::stod(a), first[i].value, 5e-7) << line;
        if (second[i].error == SampleError::ok) {
            EXPECT_NEAR(std::stod(b), second[i].value, 5e-7) << line;
        } else {
            EXPECT_EQ(b, "-") << line;
        }
    }
    // The closing line must follow directly on the 500th row, which rules out extra rows.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, " ; ");
}

TEST(ExportFileNames, ProposedNamesWithoutLeadingZeros) {
    struct Case {
        std::string name;
        DateTime at;
        std::string text;
    };
    // Single digits stay single, so 5 March 09:04:07 gives 5.3.2024_9.4.7 and midnight gives
    // 0.0.0. The parts of the time are separated by dots, since a colon is not allowed in file
    // names on Windows.
    const Case cases[] = {
        {"Pump A", DateTime(2024, 3, 5, 9, 4, 7), "Pump A - 5.3.2024_9.4.7"},
        {"Run", DateTime(2024, 12, 31, 23, 59, 59), "Run - 31.12.2024_23.59.59"},
        {"Run", DateTime(2025, 1, 1, 0, 0, 0), "Run - 1.1.2025_0.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultExportFileName(c.name, c.at), c.text);
    }
}

} // namespace
} // namespace hc
