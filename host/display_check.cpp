/*
 * Works out which Qt platforms would be tried and probes them in order, stopping at the first that
 * can start. For xcb the probe opens a real connection and leaves it in the process-wide held()
 * slot; for Wayland it only looks for the socket. If every platform fails, the collected problems
 * are joined into one message. After a successful check the caller must run endDisplayCheck once
 * Qt has its own connection.
 */
#include "host/display_check.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <vector>

namespace hc {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Empty parts are dropped, so "wayland;;xcb" gives two entries and ";" gives none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

// The platform list Qt would try, in its order of precedence.
std::vector<std::string> requestedPlatforms(int argc, const char* const* argv) {
    std::string requested;
    // The bound leaves out a "-platform" standing last without a value; when the option is
    // repeated, the last value wins.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-platform" || argument == "--platform") {
            requested = argv[i + 1];
        }
    }
    if (requested.empty()) {
        requested = environment("QT_QPA_PLATFORM");
    }
    if (requested.empty()) {
        requested = environment("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
    }
    std::vector<std::string> platforms;
    for (const auto& entry : split(requested, ';')) {
        // "xcb:option" becomes "xcb"; without a colon, find gives npos and the whole entry is
        // kept.
        platforms.push_back(entry.substr(0, entry.find(':'))); // without the platform's options
    }
    // A list of separators alone must not stay empty, or the caller would report failure without
    // having probed anything.
    if (platforms.empty()) {
        platforms.push_back("xcb");
    }
    return platforms;
}

// The check's connection, open until `endDisplayCheck`: an X server whose last client leaves resets and
// refuses connections meanwhile (a bare Xvfb does), so closing it before Qt connects could make Qt's own
// connection fail on a display the check had just reached.
struct HeldConnection {
    // Stays loaded as long as the connection, because the disconnect pointer leads into it.
    void* library = nullptr;
    void* connection = nullptr;
    void (*disconnect)(void*) = nullptr;
};
HeldConnection& held() {
    static HeldConnection connection;
    return connection;
}

// Connects to the X server through the same library Qt's xcb platform uses, loaded only for this check.
std::optional<std::string> xcbProblem() {
    const auto display = environment("DISPLAY");
    if (display.empty()) {
        return "no X display (DISPLAY is not set)";
    }
    void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return "the X client library libxcb could not be loaded";
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    std::optional<std::string> problem;
    if (!connect || !hasError || !disconnect) {
        problem = "the X client library libxcb is incomplete";
    } else {
        // xcb_connect returns an object even on failure, so the error is asked for separately and
        // a failed connection is still disconnected below.
        void* connection = connect(display.c_str(), nullptr);
        if (hasError(connection) != 0) {
            problem = "cannot connect to the X display \"" + display + "\"";
        } else {
            // Releases a connection held from an earlier call before its slot is overwritten.
            endDisplayCheck();
            held() = {library, connection, disconnect};
            return std::nullopt;
        }
        disconnect(connection);
    }
    ::dlclose(library);
    return problem;
}

std::optional<std::string> waylandProblem() {
    auto name = environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    // With WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR "/run/user/1000", the path tested is
    // "/run/user/1000/wayland-0"; an absolute name needs no runtime folder.
    std::filesystem::path socket(name);
    if (socket.is_relative()) {
        const auto runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return "no Wayland display (XDG_RUNTIME_DIR is not set)";
        }
        socket = std::filesystem::path(runtime) / socket;
    }
    std::error_code ec;
    if (!std::filesystem::is_socket(socket, ec)) {
        return "no Wayland display at " + socket.string();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> displayUnavailableReason(int argc, const char* const* argv) {
    const auto platforms = requestedPlatforms(argc, argv);
    std::vector<std::string> problems;
    for (const auto& platform : platforms) {
        std::optional<std::string> problem;
        if (platform == "xcb") {
            problem = xcbProblem();
        } else if (platform.starts_with("wayland")) {
            problem = waylandProblem();
        }
        // Platforms that are neither xcb nor Wayland get no probe and so count as able to start.
        if (!problem) {
            return std::nullopt;
        }
        problems.push_back(*problem);
    }
    std::string reason = "No display is available: ";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        reason += (i ? "; " : "") + problems[i];
    }
    return reason;
}

// Disconnects before unloading the library that holds the function; clearing the slot makes a
// repeated call, or one after a Wayland check, do nothing.
void endDisplayCheck() {
    auto& connection = held();
    if (connection.connection != nullptr) {
        connection.disconnect(connection.connection);
        ::dlclose(connection.library);
    }
    connection = {};
}

} // namespace hc
