// The desktop host's entry: checks that a display can be reached, creates the Qt application and the host
// window, starts the application module with the command-line arguments (without the program path) and
// runs the event loop until the window is destroyed.
#include <QApplication>
#include <iostream>

#include "app/shell/startup.h"
#include "host/command_line.h"
#include "host/display_check.h"
#include "host/host.h"
#include "plugins/plugin_registry.h"

int main(int argc, char** argv) {
    if (const auto reason = hc::displayUnavailableReason(argc, argv)) {
        std::cerr << "halden-calder: " << *reason << std::endl;
        return 1;
    }
    auto arguments = hc::commandLineArgumentsUtf8(argc, argv);

    QApplication app(argc, argv);
    hc::endDisplayCheck();
    // The window manager's destroy ends the loop; a hidden window must not.
    QApplication::setQuitOnLastWindowClosed(false);

    int result = 1;
    {
        hc::Host host;
        if (!host.created()) {
            std::cerr << "halden-calder: the host window could not be created" << std::endl;
            return 1;
        }
        hc::Startup startup;
        host.start(startup, std::move(arguments));
        result = QApplication::exec();
    }
    hc::PluginRegistry::instance().clear();
    return result;
}
