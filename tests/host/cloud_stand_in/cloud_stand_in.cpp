// The cloud stand-in (account service and document store on 127.0.0.1) as a program of its own, for the
// end-to-end runs of the real application. It writes the application's cloud options into the given
// configuration folder, pointing both services at itself; with a user it also signs that user in through
// the real account client, so the folder holds the session a stayed-signed-in user leaves behind, and
// stores the user's login status. It prints "ready <port>" and serves until it is ended. While the file
// that HC_STAND_IN_DOWN_FILE names exists, it does not listen (a cloud out of reach; it prints "down",
// and "up" when it listens again on the same port).
//   cloud_stand_in CONFIG_FOLDER [EMAIL PASSWORD STAY_LOGGED_IN(true|false|null|missing)]
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/base/launch.h"
#include "app/cloud/cloud_services.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "tests/support/stand_in_accounts.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/stand_in_store.h"

namespace {

namespace fs = std::filesystem;
using hc::test::StandInAccounts;
using hc::test::StandInServer;
using hc::test::StandInStore;

constexpr const char* kApiKey = "stand-in-api-key";
constexpr const char* kProjectId = "stand-in";

struct Arguments {
    fs::path folder;
    std::string email;
    std::string password;
    std::string stayLoggedIn; // "true", "false", "null" or "missing"
};

hc::CloudOptions optionsFor(const StandInServer& server) {
    hc::CloudOptions options;
    options.apiKey = kApiKey;
    options.projectId = kProjectId;
    options.authEmulatorHost = server.hostAndPort();
    options.firestoreEmulatorHost = server.hostAndPort();
    return options;
}

void writeOptions(const fs::path& folder, const hc::CloudOptions& options) {
    fs::create_directories(folder);
    std::ofstream(folder / hc::kCloudOptionsFileName) << nlohmann::json{
        {"apiKey", options.apiKey},
        {"projectId", options.projectId},
        {"authEmulatorHost", options.authEmulatorHost},
        {"firestoreEmulatorHost",
         options.firestoreEmulatorHost}}.dump(2);
}

QCoro::Task<> signIn(Arguments arguments, StandInServer& server, StandInAccounts& accounts,
                     StandInStore& store) {
    const auto uid = accounts.addAccount(arguments.email, arguments.password);
    if (arguments.stayLoggedIn == "true" || arguments.stayLoggedIn == "false") {
        store.putDocument("users/" + uid + "/login setting/login status",
                          {{"stayLoggedIn", {{"booleanValue", arguments.stayLoggedIn == "true"}}}});
    } else if (arguments.stayLoggedIn == "null") {
        store.putDocument("users/" + uid + "/login setting/login status",
                          {{"stayLoggedIn", {{"nullValue", nullptr}}}});
    }
    std::shared_ptr<hc::CloudCorePlugin> core = hc::createCloudCorePlugin();
    auto initializing = core->initializeApp(hc::kDefaultCloudAppName, optionsFor(server));
    co_await std::move(initializing);
    hc::CloudAuth auth([core] { return core; }, [folder = arguments.folder] { return std::optional(folder); },
                       [](const fs::path& folder) {
                           return std::make_unique<hc::FileRefreshTokenStore>(folder /
                                                                              hc::kRefreshTokenFileName);
                       });
    auto signingIn = auth.signIn(arguments.email, arguments.password);
    const auto user = co_await std::move(signingIn);
    if (!user) {
        throw std::runtime_error("the stand-in refused its own user");
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2 && argc != 5) {
        std::cerr << "usage: cloud_stand_in CONFIG_FOLDER [EMAIL PASSWORD STAY_LOGGED_IN]\n";
        return 2;
    }
    Arguments arguments{argv[1], argc == 5 ? argv[2] : "", argc == 5 ? argv[3] : "",
                        argc == 5 ? argv[4] : ""};
    StandInServer server;
    StandInAccounts accounts(server, kApiKey);
    StandInStore store(server, accounts, kProjectId);
    writeOptions(arguments.folder, optionsFor(server));

    auto announce = [&server] { std::cout << "ready " << server.port() << std::endl; };
    QTimer downWatch;
    if (const auto* downFile = std::getenv("HC_STAND_IN_DOWN_FILE")) {
        QObject::connect(&downWatch, &QTimer::timeout, [&server, file = fs::path(downFile)] {
            std::error_code ec;
            const bool down = fs::exists(file, ec);
            if (down && server.isListening()) {
                server.stop();
                std::cout << "down" << std::endl;
            } else if (!down && !server.isListening()) {
                server.resume();
                std::cout << "up" << std::endl;
            }
        });
        downWatch.start(50);
    }
    if (arguments.email.empty()) {
        announce();
    } else {
        // The failure ends the program; the launcher only keeps the task alive.
        auto run = [](Arguments arguments, StandInServer& server, StandInAccounts& accounts,
                      StandInStore& store, std::function<void()> announce) -> QCoro::Task<> {
            try {
                auto signingIn = signIn(std::move(arguments), server, accounts, store);
                co_await std::move(signingIn);
                announce();
            } catch (const std::exception& error) {
                std::cerr << "stand-in: " << error.what() << std::endl;
                QCoreApplication::exit(1);
            }
        };
        QTimer::singleShot(0, &application, [&] {
            hc::launch(run(arguments, server, accounts, store, announce), "cloud stand-in");
        });
    }
    return application.exec();
}
