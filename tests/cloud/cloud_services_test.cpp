/*
 * Checks how an options file in a folder becomes the default app of a core plug-in, and which line
 * about an absent or refused configuration reaches the log. A case writes the file, runs
 * initCloudServices on a core plug-in, reads the options back from that plug-in and then collects
 * the log. The notice is not part of the initialisation: it waits in process-wide state until a
 * separate call writes it. Log, notice and edition therefore outlive a case, and the fixture
 * clears them. The closing cases cover the lookup through the plug-in registry and a store that
 * has no configuration at all.
 */
#include <gtest/gtest.h>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/cloud/cloud_services.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/cloud_store_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

class CloudServicesTest : public ::testing::Test {
protected:
    // The pinned clock makes whole log lines comparable: 7 March 2025, 14:05:09 is printed as
    // "[07-03-25 14:05:09]".
    void SetUp() override {
        resetLogForTests();
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
    }
    void TearDown() override {
        resetLogForTests();
        logCloudConfigurationNotice(); // drop a notice left by a case
        resetCompanyConfigForTests();
    }

    // Starts from a default CompanyConfig, so editions made here differ in nothing but this one
    // flag.
    static void useEdition(bool useCloudServices) {
        resetCompanyConfigForTests();
        CompanyConfig edition;
        edition.useCloudServices = useCloudServices;
        setCompanyConfig(edition);
    }

    // Empties the file after creating it, so the result holds just what the notice wrote. A second
    // line from the repeated call would show up in the comparison, and an empty result means that
    // no notice was waiting.
    std::string logAfterNotice() {
        createLogFile(downloads.path());
        test::writeFile(downloads.path() / kLogFileName, "");
        logCloudConfigurationNotice();
        logCloudConfigurationNotice(); // once only
        return test::readFile(downloads.path() / kLogFileName);
    }

    test::TempDir config;
    test::TempDir downloads;
};

TEST_F(CloudServicesTest, OptionsComeFromTheSettingsFile) {
    test::writeFile(config.path() / kCloudOptionsFileName,
                    R"({"apiKey":"key-1","appId":"app","messagingSenderId":"42","projectId":"proj",
                        "authDomain":"proj.example","storageBucket":"bucket","measurementId":"m"})");
    auto core = createCloudCorePlugin();
    test::runTask(initCloudServices(*core, config.path()));
    // The values stand in the order of the struct's fields, not of the file's keys. The eighth has
    // no key in the file and stays empty.
    EXPECT_EQ(core->appOptions(kDefaultCloudAppName),
              (CloudOptions{"key-1", "app", "42", "proj", "proj.example", "bucket", "m", ""}));
    EXPECT_TRUE(core->appOptions(kDefaultCloudAppName)->configured());
    EXPECT_EQ(logAfterNotice(), "");

    // The default app is kept when initialised again with the same key and bucket, and refused otherwise.
    test::runTask(initCloudServices(*core, config.path()));
    // The bucket stays the same and only the key changes, so a different key alone is enough for
    // the refusal.
    test::writeFile(config.path() / kCloudOptionsFileName, R"({"apiKey":"key-2","storageBucket":"bucket"})");
    try {
        test::runTask(initCloudServices(*core, config.path()));
        FAIL() << "expected a failure";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "duplicate-app");
    }
}

// A missing file is no failure: the default app is still created, with options that report
// themselves as not configured.
TEST_F(CloudServicesTest, WithoutTheFileTheCloudIsUnconfiguredAndThatIsLoggedOnce) {
    useEdition(true);
    auto core = createCloudCorePlugin();
    test::runTask(initCloudServices(*core, config.path()));
    ASSERT_TRUE(core->appOptions(kDefaultCloudAppName));
    EXPECT_FALSE(core->appOptions(kDefaultCloudAppName)->configured());
    EXPECT_EQ(logAfterNotice(), "[07-03-25 14:05:09] WARNING: Cloud services are not configured (no " +
                                    (config.path() / kCloudOptionsFileName).string() +
                                    "); sign-in and cloud storage are unavailable\n");

    // No folder at all ends the same way as a folder without the file. A second core plug-in is
    // used because the first one already has its default app.
    auto core2 = createCloudCorePlugin();
    test::runTask(initCloudServices(*core2, std::nullopt));
    EXPECT_FALSE(core2->appOptions(kDefaultCloudAppName)->configured());
}

// The folder lacks the file just as in the case before; the edition's flag alone decides that
// nothing is logged.
TEST_F(CloudServicesTest, AnEditionWithoutCloudServicesLogsNoNotice) {
    useEdition(false);
    auto core = createCloudCorePlugin();
    test::runTask(initCloudServices(*core, config.path()));
    EXPECT_FALSE(core->appOptions(kDefaultCloudAppName)->configured());
    EXPECT_EQ(logAfterNotice(), "");
}

TEST_F(CloudServicesTest, EmulatorHostsNameTheLocalAccountServiceAndDocumentStore) {
    // Covers both ends of the port range, 1 and 65535, and an IPv6 address, whose brackets
    // separate its colons from the one before the port.
    for (const std::string host : {"127.0.0.1:9099", "localhost:1", "[::1]:65535"}) {
        test::writeFile(config.path() / kCloudOptionsFileName, R"({"apiKey":"k","authEmulatorHost":")" +
                                                                   host + R"(","firestoreEmulatorHost":")" +
                                                                   host + R"("})");
        EXPECT_EQ(readCloudOptions(config.path())->authEmulatorHost, host);
        EXPECT_EQ(readCloudOptions(config.path())->firestoreEmulatorHost, host);
    }
    // A JSON null counts as an absent key and reads as empty, whereas an empty string or a number
    // is an error, as the malformed texts further down show.
    test::writeFile(config.path() / kCloudOptionsFileName,
                    R"({"apiKey":"k","authEmulatorHost":null,"firestoreEmulatorHost":null})");
    EXPECT_EQ(readCloudOptions(config.path())->authEmulatorHost, "");
    EXPECT_EQ(readCloudOptions(config.path())->firestoreEmulatorHost, "");
}

TEST_F(CloudServicesTest, AStandInElsewhereLeavesTheCloudUnconfiguredWithAnError) {
    for (const std::string host : {"127.0.0.2:1", "LocalHost:8080", "[::1]:9099", "127.255.255.254:80"}) {
        EXPECT_TRUE(isLoopbackHostAndPort(host)) << host;
    }
    for (const auto& [key, host] : std::vector<std::pair<std::string, std::string>>{
             {"authEmulatorHost", "example.com:9099"},
             {"firestoreEmulatorHost", "10.0.0.5:8080"},
             {"authEmulatorHost", "[2001:db8::1]:443"},
             {"firestoreEmulatorHost", "localhost.example.com:8080"},
             {"authEmulatorHost", "128.0.0.1:9099"}}) {
        // Every round collects a log of its own, so the log is reset and the clock pinned again
        // before anything is written.
        resetLogForTests();
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        EXPECT_FALSE(isLoopbackHostAndPort(host)) << host;
        test::writeFile(config.path() / kCloudOptionsFileName,
                        R"({"apiKey":"k","projectId":"p",")" + key + R"(":")" + host + R"("})");
        auto core = createCloudCorePlugin();
        test::runTask(initCloudServices(*core, config.path()));
        ASSERT_TRUE(core->appOptions(kDefaultCloudAppName)) << host;
        // The file does have a key and a project, yet the app must not count as configured: one
        // refused host turns off the whole configuration, not just that host.
        EXPECT_FALSE(core->appOptions(kDefaultCloudAppName)->configured()) << host;
        EXPECT_EQ(logAfterNotice(), "[07-03-25 14:05:09] ERROR: Cloud services are not configured: \"" + key +
                                        "\" in " + (config.path() / kCloudOptionsFileName).string() +
                                        " names " + host +
                                        ", which is not this computer; sign-in and cloud storage are "
                                        "unavailable\n")
            << host;
    }
}

// A host that cannot be parsed ends in an exception, unlike a well-formed one on another computer,
// which only leaves the cloud unconfigured. The ports 0 and 65536 lie one step outside the valid
// range. All texts share one core plug-in, so the last check proves that no failed attempt left a
// default app behind.
TEST_F(CloudServicesTest, AMalformedSettingsFileEndsTheStartup) {
    auto core = createCloudCorePlugin();
    for (const std::string text :
         {"{", R"({"appId":"x"})", R"({"apiKey":""})", R"({"apiKey":5})",
          R"({"apiKey":"k","authEmulatorHost":9099})", R"({"apiKey":"k","authEmulatorHost":"localhost"})",
          R"({"apiKey":"k","authEmulatorHost":":9099"})",
          R"({"apiKey":"k","authEmulatorHost":"localhost:0"})",
          R"({"apiKey":"k","authEmulatorHost":"localhost:65536"})",
          R"({"apiKey":"k","authEmulatorHost":"localhost:99999999"})",
          R"({"apiKey":"k","authEmulatorHost":"localhost:"})",
          R"({"apiKey":"k","authEmulatorHost":"http://localhost:9099"})",
          R"({"apiKey":"k","authEmulatorHost":"::1:9099"})", R"({"apiKey":"k","authEmulatorHost":""})",
          R"({"apiKey":"k","firestoreEmulatorHost":"localhost"})",
          R"({"apiKey":"k","firestoreEmulatorHost":"http://localhost:8080"})"}) {
        test::writeFile(config.path() / kCloudOptionsFileName, text);
        try {
            test::runTask(initCloudServices(*core, config.path()));
            ADD_FAILURE() << text;
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().starts_with("Error reading cloud options ")) << e.message();
        }
    }
    EXPECT_FALSE(core->appOptions(kDefaultCloudAppName));
}

// Without arguments the core plug-in is looked up in the process-wide registry, and an empty
// registry is a StateError. The registry is cleared again at the end so that later cases do not
// find this plug-in.
TEST_F(CloudServicesTest, TheRegisteredCoreIsUsed) {
    auto& registry = PluginRegistry::instance();
    registry.clear();
    EXPECT_THROW(test::runTask(initCloudServices()), StateError);
    auto core = createCloudCorePlugin();
    registry.add(core);
    test::runTask(initCloudServices());
    EXPECT_TRUE(core->appOptions(kDefaultCloudAppName));
    registry.clear();
}

// The store fails with a CloudError instead of returning an empty document, so a caller can tell
// "not configured" from "does not exist". The described text is built as plug-in name, code and
// message.
TEST(UnconfiguredCloudTest, EveryStoreCallFails) {
    auto store = createCloudStorePlugin();
    EXPECT_EQ(createCloudAuthPlugin()->pluginName(), "cloud_auth");
    EXPECT_EQ(store->pluginName(), "cloud_store");
    EXPECT_EQ(createCloudCorePlugin()->pluginName(), "cloud_core");
    try {
        test::runTask(store->readDocument("users/u1"));
        FAIL() << "expected a failure";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), kCloudNotConfiguredCode);
        EXPECT_EQ(describe(e),
                  "[cloud_store/not-configured] Cloud services are not configured; cannot read users/u1");
    }
    // The write fails too, rather than dropping the data silently.
    EXPECT_THROW(test::runTask(store->writeDocument("users/u1", {{"a", 1}}, true)), CloudError);
}

} // namespace
} // namespace hc
