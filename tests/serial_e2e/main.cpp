// Entry of the end-to-end serial test: the tests run in a child inside private namespaces (see
// pty_bench.h), with a temporary HOME and Qt's offscreen platform like every other test executable.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/pty_bench.h"
#include "tests/support/test_helpers.h"

#ifdef __has_feature
#if __has_feature(address_sanitizer)
#define HC_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(HC_ADDRESS_SANITIZER)
// The leak checker suspends the process with ptrace, which the private PID namespace does not allow.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
#endif

int main(int argc, char** argv) {
    return hc::test::runInPrivateNamespaces([&] {
        namespace fs = std::filesystem;
        // /tmp is private here and vanishes with the run.
        const fs::path home = "/tmp/home";
        fs::create_directories(home / "Downloads");
        fs::create_directories(home / "Documents");
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

        QApplication app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        hc::test::endLooseEndsAfterEachTest();
        return RUN_ALL_TESTS();
    });
}
