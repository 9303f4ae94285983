#include "app/ui/window_setup.h"

#include <algorithm>
#include <coroutine>

#include "app/base/company_config.h"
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
    return {std::min(size.width, display->availableArea.width),
            std::min(size.height, display->availableArea.height)};
}

QCoro::Task<> setUpWindow() {
    auto manager = windowManager();
    co_await manager->ensureInitialized();
    WindowOptions options;
    options.size = kLoginSize;
    options.center = true;
    options.minimumSize = kLoginSize;
    options.maximumSize = kLoginSize;
    options.title = companyConfig().appTitle;
    launch(manager->waitUntilReadyToShow(std::move(options), [] { return showAndFocusWindow(); }),
           "Window setup");
}

QCoro::Task<> showAndFocusWindow() {
    auto manager = windowManager();
    co_await manager->show();
    co_await manager->focus();
}

void makeWindowResizable(std::optional<WindowSize> minimum) {
    auto manager = windowManager();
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
    makeWindowResizable(kLoginSize);
    co_await manager->show();
    co_await manager->focus();
    // On a small screen the working window stays within the available area.
    co_await manager->setSize(clampToAvailableArea(kWorkingSize));
    // The working minimum is taller than the working size, so the window grows when it applies: centre
    // only after that, or the grown window hangs below the centre.
    co_await manager->setResizable(true);
    co_await manager->setMinimumSize(clampToAvailableArea(kWorkingMinimum));
    co_await manager->setMaximumSize(kUnlimitedMaximum);
    co_await manager->center();
}

namespace {

// Which of the close steps and the time limit comes first resumes the close; the other does nothing.
struct CloseWait {
    bool done = false;
    std::coroutine_handle<> waiter;

    void finish() {
        if (done) {
            return;
        }
        done = true;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};

struct CloseWaitAwaiter {
    std::shared_ptr<CloseWait> wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<> runCloseSteps(std::shared_ptr<CloseWait> wait) {
    co_await WindowCloseSteps::instance().runAll();
    wait->finish();
}

} // namespace

QCoro::Task<> onWindowClose(Millis limit) {
    // Two listeners (or two close requests) must not run the steps twice.
    static bool closing = false;
    if (closing) {
        co_return;
    }
    closing = true;
    struct Reset {
        ~Reset() { closing = false; }
    } reset;
    auto manager = windowManager();
    co_await manager->hide();
    auto wait = std::make_shared<CloseWait>();
    launch(runCloseSteps(wait), "Window close steps");
    if (!wait->done) {
        auto timer = Scheduler::instance().singleShot(limit, [wait] {
            if (!wait->done) {
                logWarning("Window close steps did not finish in time");
            }
            wait->finish();
        });
        // The awaiter is a named local: g++ 12 destroys temporaries of a co_await expression twice.
        CloseWaitAwaiter awaiter{wait};
        co_await awaiter;
    }
    co_await manager->destroy();
}

WindowCloseListener::WindowCloseListener(std::shared_ptr<WindowManager> manager)
    : m_manager(std::move(manager)) {
    m_manager->addListener(this);
}

WindowCloseListener::~WindowCloseListener() {
    m_manager->removeListener(this);
}

void WindowCloseListener::onWindowClose() {
    if (m_closing) {
        return;
    }
    m_closing = true;
    launch(hc::onWindowClose(), "Window close");
}

} // namespace hc
