// The desktop host: creates the Qt application and the host window, starts the application module with
// the command-line arguments (without the program path) and runs the event loop.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <iostream>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/shell/startup.h"

namespace {

QCoro::Task<> start(hc::Startup& startup, std::vector<std::string> arguments) {
    try {
        co_await startup.run(std::move(arguments));
    } catch (const std::exception& e) {
        // A failed start-up must not leave a blank window behind.
        const auto text = "Start-up failed: " + hc::describe(e);
        hc::logError(text, &e);
        std::cerr << text << std::endl;
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 720);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }

    hc::Startup startup;
    startup.setRootAppRunner([&window] {
        window.setCentralWidget(new QLabel(QStringLiteral("Halden Calder")));
        window.show();
    });
    QTimer::singleShot(0, &app, [&] { hc::launch(start(startup, arguments), "Start-up"); });
    return app.exec();
}
