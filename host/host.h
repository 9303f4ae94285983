#pragma once
// The host process around the application module: creates the 1280 x 720 host window, registers the
// plug-ins in their fixed order, runs the start-up and shows the window once the application has built
// its first content. The window manager's destroy of the window ends the event loop with exit code 0; a
// failed start-up ends it with 1.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/startup.h"
#include "app/ui/window_setup.h"
#include "plugins/window_manager/qt_window_manager.h"

namespace hc {

inline constexpr const char* kHostWindowTitle = "Halden Calder";
inline constexpr WindowSize kHostWindowSize{1280, 720};

class Host {
public:
    // Registers the plug-ins in the process-wide registry. The window's destruction calls the given end
    // (quitting the event loop unless told otherwise).
    explicit Host(std::function<void()> onWindowDestroyed = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // False when the native window could not be created.
    bool created() const;
    QMainWindow* window() const { return m_window; }

    // Runs the start-up with the arguments; the last step puts the first content into the window.
    void start(Startup& startup, std::vector<std::string> arguments);
    // Puts the content into the window and lets the window show.
    void showContent(QWidget* content);

private:
    QPointer<QMainWindow> m_window;
    std::shared_ptr<QtWindowManager> m_windowManager;
    std::unique_ptr<WindowCloseListener> m_closeListener;
};

} // namespace hc
