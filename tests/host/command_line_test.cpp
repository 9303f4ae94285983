/*
 * Checks how raw program arguments become UTF-8 text, and how the host decides from the
 * environment and the arguments whether a display can be reached. The first two tests are tables
 * run row by row. The last one starts a real Xvfb and plays a hundred rounds of client traffic
 * around displayUnavailableReason and endDisplayCheck, whose order decides whether the server ever
 * stands without a client. Both display tests change the process environment through a guard
 * object that puts it back at the end of its scope.
 */
#include <gtest/gtest.h>

#include "host/command_line.h"
#include "host/display_check.h"

#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <optional>
#include <thread>

namespace hc {
namespace {

using Texts = std::vector<std::string>;

TEST(CommandLine, ArgumentsArriveWithoutTheProgramPathAndInvalidUtf8BecomesEmpty) {
    struct Case {
        std::vector<const char*> argv;
        Texts expected;
    };
    const std::vector<Case> cases{
        {{"/opt/halden-calder"}, {}},
        {{"halden-calder", "--test-update"}, {"--test-update"}},
        {{"halden-calder", "a", "\xc3\xa4-ü", "b"}, {"a", "\xc3\xa4-ü", "b"}},
        // A lone continuation byte, a truncated sequence and an encoded surrogate keep their places.
        {{"halden-calder", "\x80", "x", "\xe2\x82", "\xed\xa0\x80", ""}, {"", "x", "", "", ""}},
    };
    for (const auto& c : cases) {
        // The vectors hold no closing null pointer, unlike the argv of main, so the function has
        // to stop at the count it is given.
        EXPECT_EQ(commandLineArgumentsUtf8(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
    }
}

// Sets environment variables for one case and puts the earlier values back.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first set of a name records the old value. A second set would otherwise save
        // the test's own value and restore that one.
        if (!m_saved.contains(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Tells a variable that was empty from one that did not exist: the first is set to "" again,
    // the second removed. As a destructor it also runs when a failed ASSERT leaves the test early.
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    // The value from before the first set, by name; nullopt means the variable did not exist.
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(DisplayCheck, ReportsWhyNoPlatformCanStart) {
    struct Case {
        // In these three, nullopt removes the variable while "" sets it to an empty text. The
        // third row shows that an empty DISPLAY gives the same reason as a missing one.
        std::optional<std::string> display;
        std::optional<std::string> platform;
        std::optional<std::string> session;
        std::vector<const char*> argv;
        std::optional<std::string> reason; // none: the display can start
    };
    const std::string noDisplay = "No display is available: no X display (DISPLAY is not set)";
    // One platform of a list that needs no display is enough, so "xcb;minimal" passes without
    // DISPLAY. The last two rows show that -platform wins over QT_QPA_PLATFORM in both directions.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, {"hc"}, noDisplay},
        {std::nullopt, "xcb", std::nullopt, {"hc"}, noDisplay},
        {"", std::nullopt, "x11", {"hc"}, noDisplay},
        {":297",
         "xcb",
         std::nullopt,
         {"hc"},
         "No display is available: cannot connect to the X display \":297\""},
        {std::nullopt,
         std::nullopt,
         "wayland",
         {"hc"},
         "No display is available: no Wayland display at /nonexistent-runtime/wayland-0; no X display "
         "(DISPLAY is "
         "not set)"},
        {std::nullopt, "offscreen", std::nullopt, {"hc"}, std::nullopt},
        {std::nullopt, "offscreen:configfile=/x.json", std::nullopt, {"hc"}, std::nullopt},
        {std::nullopt, "xcb;minimal", std::nullopt, {"hc"}, std::nullopt},
        {std::nullopt, "xcb", std::nullopt, {"hc", "-platform", "offscreen"}, std::nullopt},
        {std::nullopt, "offscreen", std::nullopt, {"hc", "-platform", "xcb"}, noDisplay},
    };
    for (const auto& c : cases) {
        Environment env;
        env.set("DISPLAY", c.display);
        env.set("QT_QPA_PLATFORM", c.platform);
        env.set("XDG_SESSION_TYPE", c.session);
        // With no Wayland name set, the expected text carries the default wayland-0 below the
        // runtime directory. That directory is one that should not exist, which keeps the desktop
        // session running the tests from answering.
        env.set("WAYLAND_DISPLAY", std::nullopt);
        env.set("XDG_RUNTIME_DIR", "/nonexistent-runtime");
        EXPECT_EQ(displayUnavailableReason(static_cast<int>(c.argv.size()), c.argv.data()), c.reason)
            << c.display.value_or("(unset)") << " " << c.platform.value_or("(unset)");
    }
}

// An X server whose last client leaves resets and refuses connections for a moment (a bare Xvfb does).
// The check's connection stays open until the application has its own, so that the application's never
// meets such a reset that the check itself caused.
TEST(DisplayCheck, TheApplicationConnectsToTheDisplayTheCheckReachedOnABareServer) {
    const auto xvfb = QStandardPaths::findExecutable("Xvfb");
    // Opened at run time so that a missing library leads to a skip.
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xvfb.isEmpty() || library == nullptr) {
        GTEST_SKIP() << "needs Xvfb and libxcb";
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    ASSERT_TRUE(connect && hasError && disconnect);

    // Without a number the server takes a free one itself and writes it once it accepts connections.
    QProcess server;
    // Descriptor 1 is the server's standard output, which QProcess captures, so the display number
    // arrives as a line of text.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.waitForStarted());
    // Ends with a full line or with the server gone. In the second case the number stays empty and
    // the assertion below prints the server's error output.
    while (!server.canReadLine() && server.state() == QProcess::Running) {
        server.waitForReadyRead(1000);
    }
    const auto number = server.readLine().trimmed().toStdString();
    ASSERT_FALSE(number.empty()) << server.readAllStandardError().toStdString();
    const std::string display = ":" + number;
    Environment env;
    env.set("DISPLAY", display);
    env.set("QT_QPA_PLATFORM", "xcb");
    const auto reconnect = [&] {
        for (;;) {
            // xcb_connect returns an object even when the connection is refused, so each failed
            // attempt has to be released as well.
            void* c = connect(display.c_str(), nullptr);
            if (hasError(c) == 0) {
                return c;
            }
            disconnect(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Each round: the check while another client (the launcher, say) is connected, that client leaves,
    // then the application connects and stays.
    void* other = reconnect();
    int refused = 0;
    const char* argv[] = {"hc"};
    for (int round = 0; round < 100; ++round) {
        // Here the server has two clients, the other one and the check's. The next line takes one
        // away, and only the check's connection then keeps the server from resetting.
        ASSERT_EQ(displayUnavailableReason(1, argv), std::nullopt);
        disconnect(other);
        // A single attempt without retry, because a refusal here is what the test counts. After
        // one, reconnect() restores a connected client so that the next round starts like the
        // others.
        other = connect(display.c_str(), nullptr);
        if (hasError(other) != 0) {
            ++refused;
            disconnect(other);
            other = reconnect();
        }
        // Must come after the new connection: that one now keeps the server occupied, and it
        // serves as the departing client of the next round.
        endDisplayCheck();
    }
    disconnect(other);
    server.kill();
    server.waitForFinished();
    ::dlclose(library);
    EXPECT_EQ(refused, 0) << "rounds in which the application's connection was refused";
}

} // namespace
} // namespace hc
