/*
 * Checks the log file's lines, when the file is created or appended to, and what happens when it
 * cannot be written, followed by the text forms of the failure types that end up in those lines.
 * The log is process-wide state, so the fixture resets it around its tests and replaces the clock
 * with a fixed time. That makes whole file contents comparable character by character. A line
 * reaches the file only after createLogFile has been given a folder.
 */
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Takes day, month and year in the order in which the log line prints them, whereas QDate wants
// the year first.
QDateTime fixedTime(int day, int month, int year, int h, int m, int s) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s));
}

class LogTest : public ::testing::Test {
protected:
    // The reset drops any file an earlier test has set, and the fixed clock gives the stamp
    // 07-03-25 09:05:03 on the lines of these tests.
    void SetUp() override {
        resetLogForTests();
        setLogClock([] { return fixedTime(7, 3, 2025, 9, 5, 3); });
    }
    void TearDown() override { resetLogForTests(); }
    std::filesystem::path file() const { return m_dir.path() / "norvell_logs.txt"; }

    test::TempDir m_dir;
};

TEST_F(LogTest, LinesHaveTheFixedFormatAndLabels) {
    createLogFile(m_dir.path());
    logInfo("Application mode: Release");
    // A second argument takes the place of the level's label in the line, so an info line and a
    // debug line with a tag look alike in form.
    logInfo("Update download complete", "Updater");
    logDebug("frame");
    logWarning("careful");
    logError("Failed to read: boom");
    logDebug("download", "firmware_updater");
    // The first line comes from createLogFile itself, because the file did not exist.
    EXPECT_EQ(test::readFile(file()), "[07-03-25 09:05:03] INFO: Log file successfully created.\n"
                                      "[07-03-25 09:05:03] INFO: Application mode: Release\n"
                                      "[07-03-25 09:05:03] Updater: Update download complete\n"
                                      "[07-03-25 09:05:03] DEBUG: frame\n"
                                      "[07-03-25 09:05:03] WARNING: careful\n"
                                      "[07-03-25 09:05:03] ERROR: Failed to read: boom\n"
                                      "[07-03-25 09:05:03] firmware_updater: download\n");
}

TEST_F(LogTest, TwoDigitFieldsAndTwentyFourHourClock) {
    // The year is cut to two digits (2009 gives 09) and the hour runs from 00 to 23.
    EXPECT_EQ(formatLogLine(fixedTime(31, 12, 2009, 23, 59, 58), "INFO", "x"), "[31-12-09 23:59:58] INFO: x");
    // Single digits are padded with a zero, and an empty message still leaves the label, colon and
    // space.
    EXPECT_EQ(formatLogLine(fixedTime(1, 1, 2030, 0, 0, 0), "ERROR", ""), "[01-01-30 00:00:00] ERROR: ");
}

TEST_F(LogTest, LinesBeforeTheFileExistsAreNotKept) {
    // No file has been chosen yet, and the line must not be held back and written later.
    logInfo("too early");
    createLogFile(m_dir.path());
    logInfo("kept");
    const auto content = test::readFile(file());
    EXPECT_EQ(content.find("too early"), std::string::npos);
    EXPECT_NE(content.find("kept"), std::string::npos);
}

TEST_F(LogTest, ExistingFileIsAppendedWithoutCreationLine) {
    test::writeFile(file(), "old line\n");
    createLogFile(m_dir.path());
    logInfo("Application mode: Release");
    EXPECT_EQ(test::readFile(file()), "old line\n[07-03-25 09:05:03] INFO: Application mode: Release\n");
}

TEST_F(LogTest, DeletedFileIsRecreatedByTheNextLine) {
    createLogFile(m_dir.path());
    std::filesystem::remove(file());
    // The file is created again for this line, but without the creation message, which belongs to
    // createLogFile.
    logInfo("again");
    EXPECT_EQ(test::readFile(file()), "[07-03-25 09:05:03] INFO: again\n");
}

TEST_F(LogTest, MissingDownloadsFolderKeepsNoLog) {
    // Without a folder there is no path, and later lines must vanish without an error.
    createLogFile(std::nullopt);
    logInfo("lost");
    EXPECT_FALSE(logFilePath().has_value());
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(LogTest, UnwritableFolderKeepsTheSinkAndNeverThrows) {
    // The folder is missing, so nothing can be written, but the path is remembered. Once the
    // folder is made, the next line goes through; the lines lost before it are not made up for.
    const auto missing = m_dir.path() / "no-such-folder";
    EXPECT_NO_THROW(createLogFile(missing));
    EXPECT_EQ(logFilePath(), missing / "norvell_logs.txt");
    EXPECT_NO_THROW(logInfo("not written"));
    std::filesystem::create_directories(missing);
    logInfo("written");
    EXPECT_EQ(test::readFile(missing / "norvell_logs.txt"), "[07-03-25 09:05:03] INFO: written\n");
}

TEST_F(LogTest, BackgroundThreadsWriteNoFile) {
    createLogFile(m_dir.path());
    std::thread worker([] { logInfo("from worker"); });
    // Joined before the file is read, so the absence of the line is a result and not a matter of
    // timing.
    worker.join();
    EXPECT_EQ(test::readFile(file()).find("from worker"), std::string::npos);
}

TEST(FailureTextTest, TextFormsOfTheFailureKinds) {
    EXPECT_EQ(describe(AppException("Downloads directory not found")),
              "Exception: Downloads directory not found");
    EXPECT_EQ(describe(ArgumentError("Invalid channel number")),
              "Invalid argument(s): Invalid channel number");
    EXPECT_EQ(describe(StateError("No element")), "Bad state: No element");
    // A type error has no prefix, unlike its neighbours, and NotImplementedError leaves out the
    // colon when it has no message.
    EXPECT_EQ(describe(TypeError("Null check operator used on a null value")),
              "Null check operator used on a null value");
    EXPECT_EQ(describe(NotImplementedError()), "UnimplementedError");
    EXPECT_EQ(describe(NotImplementedError("startScan")), "UnimplementedError: startScan");
    EXPECT_EQ(describe(FormatException("Invalid double: abc")), "FormatException: Invalid double: abc");
    EXPECT_EQ(describe(std::runtime_error("plain")), "plain");
    // Wrapping nests the texts as the log lines show them.
    EXPECT_EQ(describe(AppException("Error creating log file: " + describe(AppException("x")))),
              "Exception: Error creating log file: Exception: x");
    // message() is the bare text; the "Exception: " prefix is added by describe.
    EXPECT_EQ(AppException("m").message(), "m");
}

} // namespace
} // namespace hc
