#include <gtest/gtest.h>

#include "host/command_line.h"
#include "host/display_check.h"

#include <cstdlib>
#include <map>
#include <optional>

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
        EXPECT_EQ(commandLineArgumentsUtf8(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
    }
}

// Sets environment variables for one case and puts the earlier values back.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value) {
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
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(DisplayCheck, ReportsWhyNoPlatformCanStart) {
    struct Case {
        std::optional<std::string> display;
        std::optional<std::string> platform;
        std::optional<std::string> session;
        std::vector<const char*> argv;
        std::optional<std::string> reason; // none: the display can start
    };
    const std::string noDisplay = "No display is available: no X display (DISPLAY is not set)";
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
        env.set("WAYLAND_DISPLAY", std::nullopt);
        env.set("XDG_RUNTIME_DIR", "/nonexistent-runtime");
        EXPECT_EQ(displayUnavailableReason(static_cast<int>(c.argv.size()), c.argv.data()), c.reason)
            << c.display.value_or("(unset)") << " " << c.platform.value_or("(unset)");
    }
}

} // namespace
} // namespace hc
