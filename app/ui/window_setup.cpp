/*
 * Drives the window through asynchronous requests to the registered window manager. The coroutines
 * await requests whose order matters, while the plain functions hand theirs to launch and return.
 * Closing has two entrances, the listener and closeWindowWhenAllowed; both ask the close guards
 * first and then meet in onWindowClose, whose static flag keeps hiding, close steps and
 * destruction from running twice at once.
 */
#include "app/ui/window_setup.h"

#include <algorithm>

#include "app/base/company_config.h"
#include "app/base/completion.h"
#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "plugins/plugin_registry.h"
#include "plugins/screen_info/screen_info.h"

namespace hc {

std::shared_ptr<WindowManager> windowManager() {
    return PluginRegistry::instance().get<WindowManager>(kWindowManagerPluginName);
}

WindowSize clampToAvailableArea(WindowSize size) {
    auto& registry = PluginRegistry::instance();
    if (!registry.contains(kScreenInfoPluginName)) {
        return size;
    }
    const auto display = registry.get<ScreenInfo>(kScreenInfoPluginName)->primaryDisplay();
    if (!display || display->availableArea.width <= 0 || display->availableArea.height <= 0) {
        return size;
    }
    // Width and height are limited independently: 1366 x 768 on an available area of 1280 x 1000
    // becomes 1280 x 768.
    return {std::min(size.width, display->availableArea.width),
            std::min(size.height, display->availableArea.height)};
}

QCoro::Task<> setUpWindow() {
    auto manager = windowManager();
    auto initialising = manager->ensureInitialized();
    co_await std::move(initialising);
    WindowOptions options;
    options.size = kLoginSize;
    options.center = true;
    // Equal minimum and maximum pin the window to the login size; makeWindowResizable has to lift
    // both limits before it can grow.
    options.minimumSize = kLoginSize;
    options.maximumSize = kLoginSize;
    options.title = companyConfig().appTitle;
    launch(manager->waitUntilReadyToShow(std::move(options), [] { return showAndFocusWindow(); }),
           "Window setup");
}

QCoro::Task<> showAndFocusWindow() {
    auto manager = windowManager();
    auto showing = manager->show();
    co_await std::move(showing);
    auto focusing = manager->focus();
    co_await std::move(focusing);
}

void makeWindowResizable(std::optional<WindowSize> minimum) {
    auto manager = windowManager();
    // Only the default is clamped to the screen; a minimum passed in is used as given.
    const auto limit = minimum ? *minimum : clampToAvailableArea(kWorkingMinimum);
    launch(manager->setResizable(true), "Window resizable");
    launch(manager->setMinimumSize(limit), "Window minimum size");
    launch(manager->setMaximumSize(kUnlimitedMaximum), "Window maximum size");
}

void restoreLoginWindow() {
    makeWindowResizable(kLoginSize);
    launch(setUpWindow(), "Window setup");
}

QCoro::Task<> enlargeMainWindow() {
    auto manager = windowManager();
    // Lifts the login maximum of 430 x 670 first, since the working size lies above it.
    makeWindowResizable(kLoginSize);
    auto showing = manager->show();
    co_await std::move(showing);
    auto focusing = manager->focus();
    co_await std::move(focusing);
    // On a small screen the working window stays within the available area.
    auto resizing = manager->setSize(clampToAvailableArea(kWorkingSize));
    co_await std::move(resizing);
    // The working minimum is taller than the working size, so the window grows when it applies: centre
    // only after that, or the grown window hangs below the centre.
    auto unlocking = manager->setResizable(true);
    co_await std::move(unlocking);
    // With enough screen space the height goes from 768 to 814 here, while the width of 1366
    // already exceeds the minimum of 1200.
    auto limitingBelow = manager->setMinimumSize(clampToAvailableArea(kWorkingMinimum));
    co_await std::move(limitingBelow);
    auto limitingAbove = manager->setMaximumSize(kUnlimitedMaximum);
    co_await std::move(limitingAbove);
    auto centering = manager->center();
    co_await std::move(centering);
}

namespace {

// Sets the completion when the steps end; a time limit may have set it first.
QCoro::Task<> runCloseSteps(Completion<bool> finished) {
    auto running = WindowCloseSteps::instance().runAll();
    co_await std::move(running);
    finished.succeed(true);
}

} // namespace

QCoro::Task<> onWindowClose(Millis limit) {
    // Two listeners (or two close requests) must not run the steps twice.
    static bool closing = false;
    if (closing) {
        co_return;
    }
    closing = true;
    // Clears the flag however the coroutine ends, also when a request throws, so that a later
    // close can run.
    struct Reset {
        ~Reset() { closing = false; }
    } reset;
    auto manager = windowManager();
    auto hiding = manager->hide();
    co_await std::move(hiding);
    // True when the steps ended, false when the time limit came first.
    Completion<bool> finished;
    // Launched instead of awaited, so that the wait below can give up at the limit while the steps
    // are still running.
    launch(runCloseSteps(finished), "Window close steps");
    auto waiting = finished.wait(limit, false);
    if (!co_await std::move(waiting)) {
        logWarning("Window close steps did not finish in time");
    }
    auto destroying = manager->destroy();
    co_await std::move(destroying);
}

WindowCloseListener::WindowCloseListener(std::shared_ptr<WindowManager> manager)
    : m_manager(std::move(manager)) {
    // The manager is given the address of this object, so the destructor must remove it again.
    m_manager->addListener(this);
}

WindowCloseListener::~WindowCloseListener() {
    m_manager->removeListener(this);
}

namespace {

// Holds the flag by shared pointer, so a refusal can reset it even if the listener is gone by
// then. After consent it stays set, and that listener ignores further requests.
QCoro::Task<> closeWhenAllowed(std::shared_ptr<bool> closing) {
    auto asking = WindowCloseSteps::instance().closeAllowed();
    if (!co_await std::move(asking)) {
        *closing = false;
        co_return;
    }
    auto closingWindow = onWindowClose();
    co_await std::move(closingWindow);
}

} // namespace

QCoro::Task<bool> closeWindowWhenAllowed() {
    auto asking = WindowCloseSteps::instance().closeAllowed();
    if (!co_await std::move(asking)) {
        co_return false;
    }
    auto closingWindow = onWindowClose();
    co_await std::move(closingWindow);
    // Also reached when another close was already running and onWindowClose returned at once.
    co_return true;
}

void WindowCloseListener::onWindowClose() {
    // Set before the guards are asked, the flag keeps a second request from asking them again
    // while the first is undecided.
    if (*m_closing) {
        return;
    }
    *m_closing = true;
    launch(closeWhenAllowed(m_closing), "Window close");
}

} // namespace hc
