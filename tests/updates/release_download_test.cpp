// Release downloads from the stand-in's file serving into the private release folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <array>

#include "app/ui/components/toast.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// Random bytes can hold zeros and line ends, so comparing a whole body also notices a cut or a
// text conversion. They differ between runs, which is why the tests compute the expected hash from
// the body.
QByteArray content(int size) {
    QByteArray bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

class ReleaseDownloadTest : public test::ReleaseFixture {
protected:
    // The hash is that of the body passed in, not of what the server holds under the name. A test
    // gets a mismatch by overwriting the hash, and a 404 by naming a file that was not put.
    UpdateManifest manifestFor(const QByteArray& body, const QString& name) {
        UpdateManifest manifest;
        manifest.id = "r1";
        manifest.build = 2;
        manifest.hash = test::sha256Hex(body);
        manifest.mirror = {files.url(name)};
        return manifest;
    }

    // Runs the download to its end and turns a Failure into its message. Another exception type
    // passes through and fails the test, and a download that succeeds gives a text that matches
    // none of the expected messages.
    std::string failure(QCoro::Task<fs::path> task) {
        try {
            test::runTask(std::move(task));
        } catch (const Failure& e) {
            return e.message();
        }
        return "no failure";
    }

    // Without a toast layer the list is empty, so callers can poll this before the first toast
    // exists.
    QStringList toasts() const {
        return ToastLayer::instance() ? ToastLayer::instance()->shownTexts() : QStringList();
    }
    // The search resumes one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa".
    static int occurrences(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(ReleaseDownloadTest, ASetupProgramIsDownloadedWithProgressIntoThePrivateFolder) {
    const auto body = content(100000);
    files.put("setup", body);
    const auto path = test::runTask(downloadSetup(manifestFor(body, "setup")));

    EXPECT_EQ(path, setupFilePath());
    EXPECT_EQ(QByteArray::fromStdString(test::readFile(path)), body);
    // Owner only, mode 0700: group and others may not even list the folder.
    EXPECT_EQ(fs::status(path.parent_path()).permissions(), fs::perms::owner_all);
    const auto log = logText();
    EXPECT_NE(log.find("Updater: Update download progress: 100.00% (100000 / 100000 bytes)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Updater: Update download complete"), std::string::npos);
    QApplication::processEvents();
    // The toast keeps its first text when the body came before it was drawn.
    ASSERT_EQ(toasts().size(), 1);
    // Only the start is compared, because progress may or may not have reached the text by the
    // time it is drawn.
    EXPECT_TRUE(toasts().front().startsWith("Downloading update")) << toasts().front().toStdString();
}

TEST_F(ReleaseDownloadTest, AMatchingFileIsReusedWithoutARequest) {
    const auto body = content(5000);
    files.put("setup", body);
    auto manifest = manifestFor(body, "setup");
    // Upper case and a trailing space still have to match, so the comparison cannot be one of raw
    // strings.
    manifest.hash = QString::fromStdString(manifest.hash).toUpper().toStdString() + " ";
    test::writeFile(setupFilePath(), body.toStdString());

    EXPECT_EQ(test::runTask(downloadSetup(manifest)), setupFilePath());
    // The server offers the same bytes, so the path alone would not tell reuse from a new
    // download; the count of zero does.
    EXPECT_EQ(files.downloads("setup"), 0);
}

TEST_F(ReleaseDownloadTest, AStaleFileIsReplacedAndAMismatchedDownloadIsDeleted) {
    const auto body = content(5000);
    files.put("setup", body);
    test::writeFile(setupFilePath(), "an older setup");
    EXPECT_EQ(
        QByteArray::fromStdString(test::readFile(test::runTask(downloadSetup(manifestFor(body, "setup"))))),
        body);
    // The log line shows that the old file was found and rejected, not overlooked.
    EXPECT_NE(logText().find("Updater: Setup file was found, but hash does not match. Downloading setup now"),
              std::string::npos);

    files.put("setup", content(5000)); // the mirror now serves something else
    auto manifest = manifestFor(body, "setup");
    // This hash fits neither the good file left by the first half nor the new body. With the hash
    // of the old body the file on disk would be reused and nothing downloaded.
    manifest.hash = test::sha256Hex("what the release says");
    EXPECT_EQ(failure(downloadSetup(manifest)), "Downloaded setup hash does not match");
    // Empty means that the good setup from the first half is gone as well, not just the refused
    // one.
    EXPECT_TRUE(fs::is_empty(releaseFolder())) << "the mismatched download was left behind";
}

TEST_F(ReleaseDownloadTest, AStreamWithoutLengthIsCheckedWithoutProgress) {
    const auto body = content(20000);
    // The last argument serves the body without a length. With no total there is no percentage to
    // log, but the hash is still checked.
    files.put("setup", body, true);
    EXPECT_EQ(test::runTask(downloadSetup(manifestFor(body, "setup"))), setupFilePath());
    EXPECT_EQ(occurrences(logText(), "Update download progress"), 0);
    QApplication::processEvents();
    EXPECT_EQ(toasts(), QStringList{"Downloading update"});

    auto manifest = manifestFor(body, "setup");
    manifest.hash = test::sha256Hex("other");
    // The good file goes first, so the second half starts with no setup on disk and the stale file
    // path plays no part.
    fs::remove(setupFilePath());
    EXPECT_EQ(failure(downloadSetup(manifest)), "Downloaded setup hash does not match");
}

TEST_F(ReleaseDownloadTest, AFirmwareArchiveIsStoredUnderItsModelsName) {
    const auto body = content(3000);
    files.put("kado9", body);
    const auto path = test::runTask(FirmwareDownloader::instance().downloadFirmware(
        "Norvell-Kado 9", manifestFor(body, "kado9"), "Firmware"));
    EXPECT_EQ(path, releaseFolder() / "Kado9.zip");
    EXPECT_EQ(QByteArray::fromStdString(test::readFile(path)), body);
    EXPECT_NE(logText().find("firmware_updater: Update download progress: 100.00% (3000 / 3000 bytes)"),
              std::string::npos);
    // The manifest is valid and its file is served; the model alone causes the refusal, as it has
    // no archive name.
    EXPECT_EQ(failure(FirmwareDownloader::instance().downloadFirmware(
                  "Norvell-Moro 8", manifestFor(body, "kado9"), "Firmware")),
              "No file name defined");
}

TEST_F(ReleaseDownloadTest, FailedDownloadsSayWhy) {
    EXPECT_EQ(failure(downloadSetup(manifestFor("x", "missing"))), "Failed to download file: 404");
    auto manifest = manifestFor("x", "missing");
    manifest.mirror.clear();
    EXPECT_EQ(failure(downloadSetup(manifest)), "The release r1 has no download address");
    // The one request belongs to the first call. The release with an empty mirror fails before it
    // asks the server for anything.
    EXPECT_EQ(files.downloads("missing"), 1);
    EXPECT_TRUE(fs::is_empty(releaseFolder()));
}

// A download that runs while the test moves virtual time: whether it ended, and how.
struct Followed {
    // Set last, after the path or the failure, so whoever waits for it can read both.
    bool done = false;
    std::optional<fs::path> path;
    std::string failure;
};

// The task starts running at the call and writes through the reference, so the Followed must
// outlive it. An exception other than Failure leaves done false, and a wait on done then fails.
QCoro::Task<> follow(QCoro::Task<fs::path> task, Followed& followed) {
    try {
        followed.path = co_await std::move(task);
    } catch (const Failure& e) {
        followed.failure = e.message();
    }
    followed.done = true;
}

TEST_F(ReleaseDownloadTest, AServerThatFallsSilentEndsTheDownloadAtTheLimit) {
    const auto body = content(5000);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // The download is waiting for the server's next sign of life.
        std::function<bool()> waiting;
    };
    const std::vector<Case> cases = {
        {"no answer at all", [&] { server.injectFault({test::StandInServer::Fault::noAnswer}); },
         [&] { return server.heldRequests() == 1; }},
        {"headers and the first bytes, then nothing", [&] { files.putStalling("setup", body, 1000); },
         [&] { return !toasts().isEmpty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole body is the starting point. The first case keeps it and withholds the answer;
        // the second replaces it with one that stalls after 1000 of its 5000 bytes.
        files.put("setup", body);
        c.arrange();
        // Created before the download starts, so that the silence limit is measured on this clock
        // and the test need not wait 30 real seconds.
        test::VirtualTime time;
        Followed followed;
        auto following = follow(downloadSetup(manifestFor(body, "setup")), followed);
        ASSERT_TRUE(test::spinUntil(c.waiting));
        // Checks the limit from both sides: at 29,999 ms the download must still run, and one more
        // millisecond must end it.
        time.advance(kDownloadSilenceLimit - Millis(1));
        // Gives an end that came too early the chance to show before the check.
        QCoreApplication::processEvents();
        EXPECT_FALSE(followed.done) << "ended before the limit";
        time.advance(Millis(1));
        ASSERT_TRUE(test::spinUntil([&] { return followed.done; }));
        EXPECT_EQ(followed.failure, "The download server sent nothing for 30 s");
        EXPECT_NE(
            logText().find("Updater: Error during download: Exception: The download server sent nothing "
                           "for 30 s"),
            std::string::npos);
        EXPECT_TRUE(fs::is_empty(releaseFolder())) << "the partial download was left behind";
    }
}

// A download ended by a signal leaves its temporary file: the next download of that release removes it,
// and nothing of other releases.
TEST_F(ReleaseDownloadTest, AStrayPartialFileGoesWithTheNextDownloadOfItsRelease) {
    const auto body = content(2000);
    files.put("setup", body);
    const auto folder = releaseFolder();
    // A partial file is named after its target, then a random-looking part and ".part". The start
    // of the name is what ties it to a release.
    const auto stray = folder / (setupFilePath().filename().string() + ".a1B2c3.part");
    test::writeFile(stray, "cut off");
    test::writeFile(folder / "Kado9.zip.x9Y8z7.part", "another release's");
    // One that a download running in another process holds (by its lock) stays.
    const auto held = folder / (setupFilePath().filename().string() + ".h4Ld3n.part");
    test::writeFile(held, "another process's download");
    // flock belongs to the open file, not to the process, so this descriptor conflicts with one
    // the download opens itself and can stand for another process. It stays open until the checks
    // are done, since closing it drops the lock.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(test::runTask(downloadSetup(manifestFor(body, "setup"))), setupFilePath());
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(folder / "Kado9.zip.x9Y8z7.part"));
    EXPECT_TRUE(fs::exists(held));
    ::close(holder);
}

TEST_F(ReleaseDownloadTest, TwoDownloadsOfOneReleaseAtOnceBothEndWithTheCheckedFile) {
    const auto body = content(300000);
    files.put("kado9", body);
    // Both requests are answered together, so both bodies arrive at the same time.
    server.injectFault({test::StandInServer::Fault::deferred}, 2);
    // Declared before the two tasks and so destroyed after them, as both write into it.
    std::array<Followed, 2> downloads;
    auto first = follow(FirmwareDownloader::instance().downloadFirmware(
                            "Norvell-Kado 9", manifestFor(body, "kado9"), "Firmware"),
                        downloads[0]);
    auto second = follow(FirmwareDownloader::instance().downloadFirmware(
                             "Norvell-Kado 9", manifestFor(body, "kado9"), "Firmware"),
                         downloads[1]);
    // Waiting for both requests ensures that neither download can find the other's finished file
    // and reuse it, which would leave nothing running at once.
    ASSERT_TRUE(test::spinUntil([&] { return server.deferredRequests() == 2; }));
    server.releaseDeferred();
    ASSERT_TRUE(test::spinUntil([&] { return downloads[0].done && downloads[1].done; }));
    for (const auto& download : downloads) {
        EXPECT_EQ(download.failure, "");
        EXPECT_EQ(download.path, releaseFolder() / "Kado9.zip");
    }
    EXPECT_EQ(QByteArray::fromStdString(test::readFile(releaseFolder() / "Kado9.zip")), body);
    // One entry means that neither download left a partial file beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(releaseFolder()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace hc
