#include "host/host.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <iostream>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/shell/root_app.h"
#include "plugins/plugin_registry.h"
#include "plugins/all/register_all.h"

namespace hc {
namespace {

// Started from the desktop, the user sees neither standard error nor the log: the reason is shown, and
// the program ends with 1 once the box is closed.
void showStartupFailure(const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(kHostWindowTitle),
                                QString::fromStdString(text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("startupFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(1); });
    box->open();
}

QCoro::Task<> runStartup(Startup& startup, std::vector<std::string> arguments) {
    try {
        auto running = startup.run(std::move(arguments));
        co_await std::move(running);
    } catch (const std::exception& e) {
        // A failed start-up must not leave a blank window behind.
        const auto text = "Start-up failed: " + describe(e);
        logError(text, &e);
        std::cerr << text << std::endl;
        showStartupFailure(text);
    }
}

} // namespace

Host::Host(std::function<void()> onWindowDestroyed) : m_window(new QMainWindow) {
    m_window->setWindowTitle(QString::fromUtf8(kHostWindowTitle));
    m_window->resize(kHostWindowSize.width, kHostWindowSize.height);
    m_window->winId(); // creates the native window, still hidden
    if (!created()) {
        return;
    }
    // Destroying the window ends the event loop, as closing the last window does.
    if (!onWindowDestroyed) {
        onWindowDestroyed = [] { QCoreApplication::quit(); };
    }
    QObject::connect(m_window, &QObject::destroyed, QCoreApplication::instance(),
                     std::move(onWindowDestroyed));
    auto& registry = PluginRegistry::instance();
    registerAllPlugins(registry, m_window);
    m_windowManager = registry.get<QtWindowManager>(kWindowManagerPluginName);
    m_windowManager->setReadyToShow(false);
    m_closeListener = std::make_unique<WindowCloseListener>(m_windowManager);
}

Host::~Host() {
    m_closeListener.reset();
    delete m_window.data();
}

bool Host::created() const {
    return m_window && m_window->windowHandle() != nullptr;
}

void Host::start(Startup& startup, std::vector<std::string> arguments) {
    startup.setRootAppRunner([this] {
        // A failure to build the root reaches the start-up, which ends with its message.
        showContent(createRootApp());
    });
    // The event loop must run before the start-up's first wait.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [&startup, arguments = std::move(arguments)]() mutable {
                           launch(runStartup(startup, std::move(arguments)), "Start-up");
                       });
}

void Host::showContent(QWidget* content) {
    if (!m_window) {
        delete content;
        return;
    }
    m_window->setCentralWidget(content);
    // Releases the window setup's ready-to-show sequence; without one the host shows the window itself.
    m_windowManager->setReadyToShow(true);
    if (m_window && !m_window->isVisible()) {
        m_window->show();
    }
}

} // namespace hc
