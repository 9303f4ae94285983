#pragma once
// The window's two shapes and its close handling, through the window-manager plug-in of the registry:
// the fixed login window (430 x 670) during start-up and sign-in, and the resizable working window
// (1366 x 768, minimum 1200 x 814, both kept within the screen's available area) from the home page on.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/close_steps.h"
#include "app/base/scheduler.h"
#include "plugins/window_manager/window_manager.h"

namespace hc {

inline constexpr WindowSize kLoginSize{430, 670};
inline constexpr WindowSize kWorkingSize{1366, 768};
inline constexpr WindowSize kWorkingMinimum{1200, 814};
inline constexpr WindowSize kUnlimitedMaximum{1000000, 1000000};
// How long a close waits for its steps before the window is destroyed anyway.
inline constexpr Millis kCloseWaitLimit{5000};

// The registered window manager; a StateError when there is none.
std::shared_ptr<WindowManager> windowManager();

// The size reduced to the primary display's available area (unchanged without screen information).
WindowSize clampToAvailableArea(WindowSize size);

// Initialises the window manager and requests the ready-to-show sequence of the fixed login window,
// titled from the edition configuration, without waiting for it. Fails, once the window manager is
// initialised, when the edition configuration is unset.
QCoro::Task<> setUpWindow();

// Shows the window (restoring it when minimised) and gives it the focus, waiting for each.
QCoro::Task<> showAndFocusWindow();

// Resizable, with the minimum (default: the working minimum within the screen) and an unlimited maximum.
// The requests are issued in that order and not waited for.
void makeWindowResizable(std::optional<WindowSize> minimum = std::nullopt);

// The fixed login window again, centred: resizable with the login minimum, then the window setup.
void restoreLoginWindow();

// The working window: shown, focused, working size, working minimum, then centred with the size that
// minimum gives it; each request waited for, so a failing request ends the sequence with its failure.
QCoro::Task<> enlargeMainWindow();

// The close of the window: hides it at once, waits for the close steps at most `limit`, then destroys
// the window, with which the host ends. A call while a close is running does nothing.
QCoro::Task<> onWindowClose(Millis limit = kCloseWaitLimit);

// A close the program asks for itself (the end after its own update): the close guards are asked as for
// the window manager's close, then onWindowClose runs. False when a guard kept the window.
QCoro::Task<bool> closeWindowWhenAllowed();

// Listens to the window manager for as long as it lives. A close request first asks the close guards
// (WindowCloseSteps); when all agree it runs onWindowClose, else the window stays and a later request asks
// again.
class WindowCloseListener : public WindowListener {
public:
    explicit WindowCloseListener(std::shared_ptr<WindowManager> manager);
    ~WindowCloseListener() override;
    WindowCloseListener(const WindowCloseListener&) = delete;
    WindowCloseListener& operator=(const WindowCloseListener&) = delete;

    void onWindowClose() override;

private:
    std::shared_ptr<WindowManager> m_manager;
    // Shared with a close that waits for the close guards: a refused close may be requested again.
    std::shared_ptr<bool> m_closing = std::make_shared<bool>(false);
};

} // namespace hc
