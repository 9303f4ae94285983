#pragma once
// The window-manager plug-in: changes the host window on the application's request (size, limits,
// title, position, visibility) and reports its close event. Every request completes on the event loop.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <string>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kWindowManagerPluginName = "window_manager";

// A size in logical pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

// What the ready-to-show sequence applies, in this order: size, centring, minimum, maximum, title.
struct WindowOptions {
    std::optional<WindowSize> size;
    bool center = false;
    std::optional<WindowSize> minimumSize;
    std::optional<WindowSize> maximumSize;
    std::optional<std::string> title;
};

// Receives the window's events; only the close request is reported.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() = 0;
};

class WindowManager : public Plugin {
public:
    std::string pluginName() const override { return kWindowManagerPluginName; }

    // Fails when there is no host window to manage.
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Waits until the host window is ready, leaves full-screen, maximised or minimised state, applies the
    // options and then runs the callback. A failure is the awaiting caller's.
    virtual QCoro::Task<> waitUntilReadyToShow(WindowOptions options,
                                               std::function<QCoro::Task<>()> callback) = 0;
    // Shows the window, restoring it when minimised, and activates it.
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<> setResizable(bool resizable) = 0;
    virtual QCoro::Task<> setMinimumSize(WindowSize size) = 0;
    virtual QCoro::Task<> setMaximumSize(WindowSize size) = 0;
    virtual QCoro::Task<> setSize(WindowSize size) = 0;
    virtual QCoro::Task<> center() = 0;
    virtual QCoro::Task<> setTitle(std::string title) = 0;
    // Destroys the window; the host ends its event loop with it.
    virtual QCoro::Task<> destroy() = 0;

    // While a listener is registered, a close request is only reported to the listeners: the
    // application decides when the window is destroyed. Without one, a close request destroys it.
    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
};

} // namespace hc
