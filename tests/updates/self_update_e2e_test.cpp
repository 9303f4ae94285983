// The real program, on an offscreen screen, against the cloud stand-in: its running build's release is
// forced and the newer release's setup program is a script that records its arguments.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

class SelfUpdateEndToEnd : public test::ReleaseFixture {};

TEST_F(SelfUpdateEndToEnd, AForcedUpdateRunsTheSetupSilentlyAndTheProgramEndsWithZero) {
    const auto program = QCoreApplication::applicationDirPath() + "/../host/halden-calder";
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "needs the program";
    }
    test::TempDir home;
    const auto recorded = home.path() / "setup_arguments";
    const QByteArray script =
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + QByteArray::fromStdString(recorded.string()) + "'\n";
    files.put("setup", script);
    putDocument("update/halden/linux/running",
                releaseFields(kInstalledBuild, "5.0", "00", {"http://unused"}, true));
    putDocument("update/halden/linux/next",
                releaseFields(kInstalledBuild + 1, "5.1", test::sha256Hex(script), {files.url("setup")}));
    putDocument("update/halden", {{"latestVersion_linux", text("update/halden/linux/next")}});

    std::filesystem::create_directories(home.path() / "Downloads");
    std::filesystem::create_directories(home.path() / ".config" / "halden-calder");
    const nlohmann::json options = {{"apiKey", kApiKey},
                                    {"projectId", kProject},
                                    {"authEmulatorHost", server.hostAndPort()},
                                    {"firestoreEmulatorHost", server.hostAndPort()}};
    test::writeFile(home.path() / ".config" / "halden-calder" / "cloud_options.json", options.dump());

    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    const auto homeText = QString::fromStdString(home.path().string());
    environment.insert("HOME", homeText);
    environment.insert("XDG_CONFIG_HOME", homeText + "/.config");
    environment.insert("XDG_DATA_HOME", homeText + "/.local/share");
    environment.insert("XDG_CACHE_HOME", homeText + "/.cache");
    // The program needs no display server for this: no server to share with tests running beside it.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());
    // The stand-in answers on this event loop while the program runs.
    const bool ended = test::spinUntil([&] { return app.state() == QProcess::NotRunning; }, Millis(90000));
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    ASSERT_TRUE(ended) << app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAll().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return std::filesystem::exists(recorded); }, Millis(10000)));
    EXPECT_EQ(test::readFile(recorded), "1\n/SILENT\n");
    EXPECT_EQ(files.downloads("setup"), 1);
}

} // namespace
} // namespace hc
