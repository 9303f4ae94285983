/*
 * Runs the real cloud client classes against servers inside the test process, so release code
 * takes its normal path to a document or a file. The member initialisers build the server side and
 * then the client on top of it. SetUp points the client at the server and fills the process-wide
 * state, which TearDown empties again for the next test. A test puts documents or files, runs a
 * task and checks its result, the log or the requests. The servers answer on the test's own event
 * loop, so a test must wait by spinning that loop and not by blocking the thread.
 */
#pragma once
// The cloud stand-in with its store and file serving, a signed-out document-store client registered as
// the cloud store, a private release folder, a navigator for toasts and the log in a file.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/base/log.h"
#include "app/ui/navigation.h"
#include "app/updates/release_download.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/doc_store.h"
#include "plugins/plugin_registry.h"
#include "tests/support/stand_in_files.h"
#include "tests/support/stand_in_store.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

class ReleaseFixture : public ::testing::Test {
protected:
    static constexpr const char* kApiKey = "stand-in-api-key";
    static constexpr const char* kProject = "stand-in-project";

    void SetUp() override {
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        // Accounts and documents share one address, as a single server answers for both.
        options.authEmulatorHost = server.hostAndPort();
        options.firestoreEmulatorHost = server.hostAndPort();
        runTask(core->initializeApp(kDefaultCloudAppName, options));
        // Drops what an earlier test may have registered, so the client added next is the only
        // plugin.
        PluginRegistry::instance().clear();
        PluginRegistry::instance().add(client);
        setReleaseFolderForTests(releases.path() / "releases");
        createLogFile(logs.path());
        navigator.resize(800, 600);
        navigator.show();
        GlobalKeys::setNavigator(&navigator);
    }

    void TearDown() override {
        // The navigator is a member and dies with the fixture, so the global pointer to it is
        // cleared before events run again.
        GlobalKeys::setNavigator(nullptr);
        QApplication::processEvents();
        // processEvents does not carry out deleteLater when called outside an event loop, so those
        // deletions are sent here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PluginRegistry::instance().clear();
        setReleaseFolderForTests(std::nullopt);
        resetLogForTests();
    }

    static nlohmann::json text(const std::string& value) { return {{"stringValue", value}}; }
    // The API carries 64-bit integers as text: 7 becomes {"integerValue": "7"}.
    static nlohmann::json integer(std::int64_t value) { return {{"integerValue", std::to_string(value)}}; }

    // A complete release document in the store API's form.
    static nlohmann::json releaseFields(std::int64_t build, const std::string& version,
                                        const std::string& hash, const std::vector<std::string>& mirror,
                                        bool forceUpdate = false) {
        nlohmann::json urls = nlohmann::json::array();
        for (const auto& url : mirror) {
            urls.push_back(text(url));
        }
        nlohmann::json list = nlohmann::json::object();
        // An empty list is written as an arrayValue without "values", so a reader has to cope with
        // the missing key.
        if (!urls.empty()) {
            list["values"] = urls;
        }
        return {{"build", integer(build)},
                {"timestamp", {{"timestampValue", "2025-04-01T10:00:00Z"}}},
                {"version", text(version)},
                {"name", text("Release " + version)},
                {"hash", text(hash)},
                {"mirror", {{"arrayValue", list}}},
                {"changelog", text("Fixes")},
                {"priority", text("HIGH")},
                {"forceUpdate", {{"booleanValue", forceUpdate}}},
                {"manifestVersion", integer(1)}};
    }

    void putDocument(const std::string& path, const nlohmann::json& fields) {
        store.putDocument(path, fields);
    }

    // The path is taken by value because a coroutine can outlive its caller's argument.
    static QCoro::Task<UpdateManifest> readManifest(std::string path) {
        auto reading = getDocumentByPath(std::move(path));
        const auto document = co_await std::move(reading);
        co_return UpdateManifest::fromDocument(document);
    }

    std::string logText() const { return readFile(logs.path() / kLogFileName); }

    TempDir config;
    TempDir releases;
    TempDir logs;
    StandInServer server;
    StandInAccounts accounts{server, kApiKey};
    StandInStore store{server, accounts, kProject};
    StandInFiles files{server};
    std::shared_ptr<CloudCorePlugin> core = createCloudCorePlugin();
    std::shared_ptr<CloudAuth> auth = std::make_shared<CloudAuth>(
        [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    std::shared_ptr<DocStore> client =
        std::make_shared<DocStore>([core = core] { return core; }, [auth = auth] { return auth; });
    Navigator navigator;
};

} // namespace hc::test
