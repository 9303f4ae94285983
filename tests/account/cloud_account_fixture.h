#pragma once
// The cloud stand-in on 127.0.0.1 with two accounts, the real account and document-store clients on it,
// and a cloud user repository on those clients; the edition exports to the cloud unless a test says not.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/company_config.h"
#include "app/base/log.h"
#include "app/cloud/cloud_user_repository.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/doc_store.h"
#include "plugins/cloud/refresh_token_store.h"
#include "tests/support/stand_in_accounts.h"
#include "tests/support/stand_in_server.h"
#include "tests/support/stand_in_store.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

inline constexpr const char* kApiKey = "stand-in-api-key";
inline constexpr const char* kProject = "stand-in-project";
inline const std::string kEmail = "ada@example.com";
inline const std::string kOtherEmail = "ben@example.com";
inline const std::string kPassword = "first-Secret-9";

// Replaces the whole configuration, so it can be called again in the middle of a test. Settings
// other than these two take their defaults.
inline void useEdition(bool enableExportToCloud) {
    resetCompanyConfigForTests();
    CompanyConfig edition;
    edition.useCloudServices = true;
    edition.enableExportToCloud = enableExportToCloud;
    setCompanyConfig(edition);
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

class CloudAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(logFolder.path());
        useEdition(true);
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        options.authEmulatorHost = server.hostAndPort();
        options.firestoreEmulatorHost = server.hostAndPort();
        runTask(core->initializeApp(kDefaultCloudAppName, options));
        uid = accounts.addAccount(kEmail, kPassword);
        otherUid = accounts.addAccount(kOtherEmail, kPassword);
    }
    // Runs before the members are destroyed, so the log is reset while its folder still exists.
    void TearDown() override {
        resetCompanyConfigForTests();
        resetLogForTests();
    }

    void signIn(const std::string& email = kEmail) { runTask(auth->signIn(email, kPassword)); }
    std::string loginStatusPath() const { return "users/" + uid + "/login setting/login status"; }
    std::string dataSavingPath(const std::string& user) const {
        return "users/" + user + "/data saving/data saving";
    }
    std::string logText() const { return readFile(logFolder.path() / kLogFileName); }
    // The store's requests of the data-saving and login-status documents.
    std::vector<std::string> userRequests() const {
        // Requests are matched by a fragment of their text, so those of either user count, and so
        // do a test's own writes through client.
        std::vector<std::string> requests;
        for (const auto& request : store.requestLog()) {
            if (request.find("data saving") != std::string::npos ||
                request.find("login status") != std::string::npos) {
                requests.push_back(request);
            }
        }
        return requests;
    }

    VirtualTime time;
    TempDir config;
    TempDir logFolder;
    StandInServer server;
    StandInAccounts accounts{server, kApiKey};
    StandInStore store{server, accounts, kProject};
    std::shared_ptr<CloudCorePlugin> core = createCloudCorePlugin();
    // The lambdas hold copies of the shared pointers. Assigning a new object to auth or client
    // later does not reach users, so a test that swaps them has to build its own repository.
    std::shared_ptr<CloudAuth> auth = std::make_shared<CloudAuth>(
        [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    std::shared_ptr<DocStore> client =
        std::make_shared<DocStore>([core = core] { return core; }, [auth = auth] { return auth; });
    CloudUserRepository users{[auth = auth] { return auth; }, [client = client] { return client; }};
    std::string uid;
    std::string otherUid;
};

} // namespace hc::test
