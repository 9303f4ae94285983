// Test entry: every test executable runs with a temporary HOME and XDG folders, so no test touches the
// real home, and with Qt's offscreen platform unless the environment chose another. No test starts with
// instruments an earlier one left in their bootloader.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/updates/bootloader_instruments.h"
#include "tests/support/test_helpers.h"

namespace {

// What one test's failed flash left in the configuration folder is no instrument of the next test's.
class ForgetInstrumentsInBootloader : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { hc::writeBootloaderInstruments({}); }
};

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("hc-test-home-" + std::to_string(::getpid()));
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / "Documents");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    hc::test::endLooseEndsAfterEachTest();
    testing::UnitTest::GetInstance()->listeners().Append(new ForgetInstrumentsInBootloader);
    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    fs::remove_all(home, ec);
    return result;
}
