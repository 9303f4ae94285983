/*
 * Checks how the start-up asset loaders read JSON files: what they put in the shared lists, what
 * they log, and how they fail. A test writes an asset into a temporary folder, points the log at a
 * second one with a fixed clock, runs a loader on the asset folder, then compares the lists and
 * the log text. The lists, the company configuration and the log are process-wide state, so they
 * are reset around each test and between table rows. Two later tests use the compiled-in assets
 * instead, one by direct calls and one through a full start-up run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/protocol/startup_assets.h"
#include "app/shell/startup.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Log line prefix for the fixed clock set in the tests, 7 March 2025 at 14:05:09, written
// day-month-year. Changing either the clock or this text alone breaks each check of a non-empty
// log.
constexpr const char* kStamp = "[07-03-25 14:05:09] ";

// Each case gets a fresh asset folder and a log file in a folder of its own, so the lines a loader
// logs can be compared whole.
class StartupAssetsTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // The accessors hand out references to lists that outlive a test, so entries left by one case
    // would show up in the next. A new shared list filled by a loader has to be cleared here too.
    void reset() {
        resetLogForTests();
        resetCompanyConfigForTests();
        deviceConfigurations().clear();
        supportedModelNames().clear();
        firmwareUpdateModels().clear();
        liveMeasurementUnsupportedModels().clear();
        dataLoggingUnsupportedModels().clear();
    }

    // A fixture folder holding one asset (or none), with the log file created beside it.
    struct Fixture {
        test::TempDir assets;
        test::TempDir downloads;
        std::string folder() const { return assets.path().string(); }
        // The folder name differs from run to run, so the expected text of a missing asset is
        // built from the fixture. The file name follows the folder after a plain slash.
        std::string missing(const std::string& file) const {
            return "Error reading JSON file: Unable to load asset: " + folder() + "/" + file;
        }
        std::string log() const { return test::readFile(downloads.path() / kLogFileName); }
    };

    // A null content writes no file, while an empty string writes an empty one: the first leads to
    // the "Unable to load asset" failure, the second to a parse failure at byte 1. The shared
    // lists are left alone, so a test can seed them beforehand or carry them from one fixture to
    // the next.
    std::unique_ptr<Fixture> fixture(const std::string& file, const std::optional<std::string>& content) {
        auto f = std::make_unique<Fixture>();
        if (content) {
            test::writeFile(f->assets.path() / file, *content);
        }
        // A test may build several fixtures in a row, so the log state is reset before the clock
        // and the new file are set.
        resetLogForTests();
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        createLogFile(f->downloads.path());
        test::writeFile(f->downloads.path() / kLogFileName, ""); // drop the creation line
        return f;
    }
};

// Valid baseline that the company rows break in one place each. The rows find their place by
// literal text, so a change of spacing or key order here can stop a replacement from matching.
const std::string kValidCompany = R"({"company":"Halden","useCloudServices":false,"useFirebaseAnalytics":true,
    "appTitle":"Calder","supportedDevices":["Halden Calder"],"enableExportToCloud":false,
    "enableAllowNotificationFromCompany":true,"enableSubscribeToNewsletter":false,"visibleBluetoothButton":true})";

// Replaces the first match only. If the text is not found, the check records it by name and
// replace() then throws std::out_of_range, so a row cannot silently run on the unchanged baseline.
std::string companyWith(const std::string& from, const std::string& to) {
    auto text = kValidCompany;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Every failure row of the three loaders that catch their failures: the asset, what is wrong with it and
// the whole error line that is logged.
TEST_F(StartupAssetsTest, LoggedFailuresCarryTheirExactPrefixes) {
    // The expected message is a function because the rows are built before their fixtures exist,
    // and a missing-file message contains the fixture's folder.
    struct Row {
        std::string name;
        std::string file;
        std::optional<std::string> content;
        std::function<std::string(const Fixture&)> expected; // the logged message after "ERROR: "
    };
    const std::string company = "supported_company.json";
    const std::string configs = "device_configurations.json";
    const std::string supported = "supported_devices.json";
    // Byte positions in the messages count from 1: the cut-off company text has 12 bytes, so the
    // error is at byte 13, one past its end. List entries count from 0: in the last row, entry 1
    // is the second element.
    const std::vector<Row> rows{
        {"company missing", company, std::nullopt,
         [&](const Fixture& f) {
             // Failures nest from the outside in: the loader's prefix, then "Exception: ", then
             // the reading error with the full path.
             return "Error loading company config file: Exception: " + f.missing(company);
         }},
        {"company not JSON", company, "{\"company\": ",
         [](const Fixture&) { return "Error loading company config file: Invalid JSON at byte 13"; }},
        {"company not an object", company, "[]",
         [](const Fixture&) {
             // An empty array is valid JSON, so this fails on the shape of the document and the
             // message has no byte position.
             return "Error loading company config file: The company configuration is not a JSON object";
         }},
        {"company key missing", company, companyWith(R"("useFirebaseAnalytics":true,)", ""),
         [](const Fixture&) {
             // The pattern removed includes the trailing comma, so the rest stays valid JSON and
             // the missing key is what fails.
             return "Error loading company config file: Missing key \"useFirebaseAnalytics\"";
         }},
        {"company key mistyped", company, companyWith(R"("appTitle":"Calder")", R"("appTitle":7)"),
         [](const Fixture&) { return "Error loading company config file: \"appTitle\" is not a string"; }},
        {"company flag mistyped", company,
         companyWith(R"("useCloudServices":false)", R"("useCloudServices":"false")"),
         [](const Fixture&) {
             // The quoted word "false" is not converted to a boolean.
             return "Error loading company config file: \"useCloudServices\" is not a boolean";
         }},
        {"company device not a text", company, companyWith(R"(["Halden Calder"])", R"(["Halden Calder",3])"),
         [](const Fixture&) {
             // One bad element rejects the whole configuration, although the device before it is
             // valid.
             return "Error loading company config file: \"supportedDevices\" holds an element that is not a "
                    "string";
         }},
        {"company firm in another case", company, companyWith(R"("Halden")", R"("halden")"),
         [](const Fixture&) {
             // The pattern includes both quotes, so it matches the company value and not the start
             // of "Halden Calder". Company names are matched with their case.
             return "Error loading company config file: Exception: Unknown company \"halden\"";
         }},
        {"company firm shortened", company, companyWith(R"("Halden")", R"("Norvell")"),
         [](const Fixture&) {
             return "Error loading company config file: Exception: Unknown company \"Norvell\"";
         }},

        {"configurations missing", configs, std::nullopt,
         [&](const Fixture& f) {
             return "Error loading device configurations: Exception: " + f.missing(configs);
         }},
        {"configurations not JSON", configs, "[{]",
         [](const Fixture&) {
             // The third byte closes the array while the object opened before it is still open.
             return "Error loading device configurations: Exception: Error parsing JSON: Invalid JSON at "
                    "byte 3";
         }},
        {"configurations not an array", configs, R"({"name":"Norvell-Riva"})",
         [](const Fixture&) {
             return "Error loading device configurations: Exception: Error parsing JSON: Expected a JSON "
                    "array";
         }},
        {"configuration without settings", configs,
         R"([{"name":"Norvell-Riva","settings":[]},{"name":"Norvell-Moro"}])",
         [](const Fixture&) {
             // An empty settings list is accepted, as the first entry shows, but the key itself is
             // required.
             return "Error loading device configurations: Exception: Error parsing device configuration: "
                    "Missing key \"settings\"";
         }},
        {"configuration name mistyped", configs, R"([{"name":1,"settings":[]}])",
         [](const Fixture&) {
             return "Error loading device configurations: Exception: Error parsing device configuration: "
                    "\"name\" is not a string";
         }},
        {"setting options mistyped", configs,
         R"([{"name":"Norvell-Riva","settings":[{"attribute":"Language","options":["English",1]}]}])",
         [](const Fixture&) {
             // Three levels add their prefix here: the file, the configuration and the setting.
             // The text "Exception: " appears once for each wrapped failure inside the loader's
             // own prefix.
             return "Error loading device configurations: Exception: Error parsing device configuration: "
                    "Exception: Error parsing device settings: \"options\" holds an element that is not a "
                    "string";
         }},
        {"setting not an object", configs, R"([{"name":"Norvell-Riva","settings":["Language"]}])",
         [](const Fixture&) {
             // A plain string in place of a setting is reported by the first key the reader wanted
             // from it.
             return "Error loading device configurations: Exception: Error parsing device configuration: "
                    "Exception: Error parsing device settings: Expected a JSON object holding \"attribute\"";
         }},

        {"supported devices missing", supported, std::nullopt,
         [&](const Fixture& f) {
             return "Error loading supported devices: Exception: " + f.missing(supported);
         }},
        {"supported devices not JSON", supported, "",
         [](const Fixture&) {
             return "Error loading supported devices: Exception: Error parsing JSON: Invalid JSON at byte 1";
         }},
        {"supported devices not a list", supported, R"({"name":"Norvell-Riva"})",
         [](const Fixture&) {
             // This loader says "list" where the configurations loader says "array"; the texts are
             // compared whole, so the two are not interchangeable.
             return "Error loading supported devices: Exception: Error parsing JSON: Expected a JSON list";
         }},
        {"supported device not an object", supported, R"([{"name":"Norvell-Riva"},"Norvell-Moro"])",
         [](const Fixture&) { return "Error loading supported devices: List entry 1 is not an object"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Must come before the fixture, which resets the log but not the lists or the company
        // configuration left by the row before.
        reset();
        const auto f = fixture(row.file, row.content);
        if (row.file == company) {
            // The loader swallows the failure, so the caller learns of it through
            // hasCompanyConfig(). Asking for the configuration anyway throws instead of giving a
            // default.
            loadCompanyConfig(f->folder());
            EXPECT_FALSE(hasCompanyConfig());
            EXPECT_THROW(companyConfig(), StateError);
        } else if (row.file == configs) {
            loadDeviceConfigurations(f->folder());
        } else {
            loadSupportedDevices(f->folder());
        }
        // Comparing the whole file also proves that the failure is logged once and that no success
        // line follows it.
        EXPECT_EQ(f->log(), std::string(kStamp) + "ERROR: " + row.expected(*f) + "\n");
    }
}

TEST_F(StartupAssetsTest, ALoggedFailureKeepsWhatWasReadBeforeIt) {
    {
        // The second entry lacks its settings and stops the loop, so the valid third entry is
        // never added: one configuration remains out of three.
        auto f =
            fixture("device_configurations.json",
                    R"([{"name":"Norvell-Riva","settings":[{"attribute":"Language","options":["English"]}]},
                             {"name":"Norvell-Moro"},{"name":"Norvell-Kado 2","settings":[]}])");
        loadDeviceConfigurations(f->folder());
        ASSERT_EQ(deviceConfigurations().size(), 1u);
        EXPECT_EQ(deviceConfigurations()[0],
                  (DeviceConfiguration{"Norvell-Riva", {DeviceSetting{"Language", {"English"}}}}));
    }
    {
        // The number 7 ends the reading after the first name, so "Gora 3" is not taken.
        auto f = fixture("supported_devices.json", R"([{"name":"Norvell-Riva"},7,{"name":"Gora 3"}])");
        EXPECT_EQ(loadSupportedDevices(f->folder()).values(), std::vector<std::string>{"Norvell-Riva"});
    }
    {
        // A file that is not a list leaves the set as it was.
        auto f = fixture("supported_devices.json", R"({"name":"Gora 3"})");
        // Relies on the block before it: the name is still there because no reset runs in between
        // and the loader fails before changing the set.
        EXPECT_EQ(loadSupportedDevices(f->folder()).values(), std::vector<std::string>{"Norvell-Riva"});
    }
}

TEST_F(StartupAssetsTest, ValidAssetsFillTheListsInFileOrder) {
    auto f = fixture("device_configurations.json", R"([
        {"name":"Norvell-Riva 5","settings":[{"attribute":"Auto Power Off Timer","options":["Off","15 Min"]},
                                              {"attribute":"Set Date and Time","options":[]}]},
        {"name":"Norvell-Riva 5+","settings":[]}])");
    // Three entries give two values: "Norvell-Riva 5" does not come out under that text, and
    // "Norvell-Riva" appears once.
    test::writeFile(f->assets.path() / "supported_devices.json",
                    R"([{"name":"Norvell-Yuna 1"},{"name":"Norvell-Riva 5"},{"name":"Norvell-Riva"}])");
    // Unlike the supported names, this list keeps duplicates: the model named twice is expected
    // twice, in file order. "Gora 3" resolves to norvellPavo1.
    test::writeFile(f->assets.path() / "firmware_update_devices.json",
                    R"({"firmwareUpdateDevices":["Norvell-Riva","Gora 3","Norvell-Riva"]})");
    // The unknown key "extra" is ignored rather than rejected.
    test::writeFile(f->assets.path() / "disabled_features_by_device.json",
                    R"({"liveMeasurementNotSupported":["Norvell-Yuna 1"],
                        "dataLoggingNotSupported":["Norvell-Seno","Gora 3"],"extra":1})");

    loadDeviceConfigurations(f->folder());
    // Configuration names stay as written in the file, so "Norvell-Riva 5" and "Norvell-Riva 5+"
    // remain two entries. An empty options or settings list is kept as empty.
    EXPECT_EQ(
        deviceConfigurations(),
        (std::vector<DeviceConfiguration>{
            {"Norvell-Riva 5", {{"Auto Power Off Timer", {"Off", "15 Min"}}, {"Set Date and Time", {}}}},
            {"Norvell-Riva 5+", {}}}));
    EXPECT_EQ(loadSupportedDevices(f->folder()).values(),
              (std::vector<std::string>{"Norvell-Yuna 1", "Norvell-Riva"}));
    loadFirmwareUpdateDevices(f->folder());
    EXPECT_EQ(firmwareUpdateModels(),
              (std::vector<Device>{Device::norvellRiva, Device::norvellPavo1, Device::norvellRiva}));
    loadDisabledFeatures(f->folder());
    EXPECT_EQ(liveMeasurementUnsupportedModels(), std::vector<Device>{Device::norvellYuna1});
    EXPECT_EQ(dataLoggingUnsupportedModels(),
              (std::vector<Device>{Device::norvellSeno7X, Device::norvellPavo1}));
    // Four loaders ran, but the configurations loader is the one that reports success.
    EXPECT_EQ(f->log(),
              std::string(kStamp) + "INFO: All device configurations have been loaded successfully.\n");
}

// The two loaders without a guard: nothing is logged and the failure reaches the start-up.
TEST_F(StartupAssetsTest, UnguardedLoadersPassEveryFailureOn) {
    struct Row {
        std::string name;
        std::string file;
        std::optional<std::string> content;
        std::function<std::string(const Fixture&)> expected; // the failure's text form
        // For a firmware row this is the firmware list; for a disabled-features row it is the
        // live-measurement list.
        std::vector<Device> firstList;                       // firmware list, or live-measurement list
        // Compared for the disabled-features rows alone; the firmware rows just fill it in.
        std::vector<Device> secondList;                      // data-logging list
    };
    const std::string firmware = "firmware_update_devices.json";
    const std::string disabled = "disabled_features_by_device.json";
    // A marker placed in the lists before loading. If it is still there after a failure, the
    // loader failed before touching the list; if it is gone, the list had already been cleared.
    const std::vector<Device> before{Device::norvellNubo};
    // Failures of the file, its JSON, its keys or its element types leave the marker in place. An
    // unknown model name shows up later, while the cleared list is being filled: "Norvell-Kado 2"
    // stays, and "Norvell-Riva " with its trailing blank is refused. In the disabled file both
    // keys are read before either list changes, so a fault in the second key leaves the first list
    // as it was too.
    const std::vector<Row> rows{
        {"firmware missing", firmware, std::nullopt,
         [&](const Fixture& f) { return "Exception: " + f.missing(firmware); }, before, before},
        {"firmware not JSON", firmware, "{", [](const Fixture&) { return "Invalid JSON at byte 2"; }, before,
         before},
        {"firmware key missing", firmware, R"({"devices":[]})",
         [](const Fixture&) { return "Missing key \"firmwareUpdateDevices\""; }, before, before},
        {"firmware name with a blank",
         firmware,
         R"({"firmwareUpdateDevices":["Norvell-Kado 2","Norvell-Riva "]})",
         [](const Fixture&) { return "Exception: Unknown device name \"Norvell-Riva \""; },
         {Device::norvellKado2},
         before},
        {"firmware reported name",
         firmware,
         R"({"firmwareUpdateDevices":["Norvell-Seno 72"]})",
         [](const Fixture&) { return "Exception: Unknown device name \"Norvell-Seno 72\""; },
         {},
         before},
        {"disabled missing", disabled, std::nullopt,
         [&](const Fixture& f) { return "Exception: " + f.missing(disabled); }, before, before},
        {"disabled second key missing", disabled, R"({"liveMeasurementNotSupported":["Norvell-Yuna 1"]})",
         [](const Fixture&) { return "Missing key \"dataLoggingNotSupported\""; }, before, before},
        {"disabled element not a text", disabled,
         R"({"liveMeasurementNotSupported":["Norvell-Yuna 1"],"dataLoggingNotSupported":[null]})",
         [](const Fixture&) { return "\"dataLoggingNotSupported\" holds an element that is not a string"; },
         before, before},
        {"disabled unknown model in the second list",
         disabled,
         R"({"liveMeasurementNotSupported":["Norvell-Yuna 1","Gora 3"],
             "dataLoggingNotSupported":["Norvell-Seno","Norvell-Brio","Norvell-Nubo"]})",
         [](const Fixture&) { return "Exception: Unknown device name \"Norvell-Brio\""; },
         {Device::norvellYuna1, Device::norvellPavo1},
         {Device::norvellSeno7X}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        // Seeded after reset(), which would clear the marker, and before the load. The fixture in
        // between leaves the lists alone.
        firmwareUpdateModels() = before;
        liveMeasurementUnsupportedModels() = before;
        dataLoggingUnsupportedModels() = before;
        const auto f = fixture(row.file, row.content);
        try {
            if (row.file == firmware) {
                loadFirmwareUpdateDevices(f->folder());
            } else {
                loadDisabledFeatures(f->folder());
            }
            // Records the failure without leaving the test, so the lists and the log are still
            // compared for this row.
            ADD_FAILURE() << "expected a failure";
        } catch (const std::exception& e) {
            // The text form depends on the type of the failure: some begin with "Exception: ",
            // while JSON and key errors stand without it.
            EXPECT_EQ(describe(e), row.expected(*f));
        }
        if (row.file == firmware) {
            EXPECT_EQ(firmwareUpdateModels(), row.firstList);
        } else {
            EXPECT_EQ(liveMeasurementUnsupportedModels(), row.firstList);
            EXPECT_EQ(dataLoggingUnsupportedModels(), row.secondList);
        }
        EXPECT_EQ(f->log(), "");
    }
}

TEST_F(StartupAssetsTest, CompiledInAssetsLoadCleanly) {
    // With no content nothing is written under this name; the fixture is here for its log file and
    // clock. The loaders below are called without a folder and so read the compiled-in assets.
    auto f = fixture("unused", std::nullopt);
    loadCompanyConfig();
    // Stops the test here, because companyConfig() further down throws when nothing was loaded.
    ASSERT_TRUE(hasCompanyConfig());
    loadDeviceConfigurations();
    loadSupportedDevices();
    loadFirmwareUpdateDevices();
    loadDisabledFeatures();
    EXPECT_EQ(f->log(),
              std::string(kStamp) + "INFO: All device configurations have been loaded successfully.\n");

    EXPECT_FALSE(deviceConfigurations().empty());
    // The setting attributes the shipped configurations may use, compared by exact text. A new
    // attribute in the asset has to be added here as well.
    const std::vector<std::string> known{"Decimal Separator",
                                         "Date Format",
                                         "Time Format",
                                         "Set Date and Time",
                                         "Language",
                                         "Display Brightness",
                                         "Screensaver Time",
                                         "Screensaver Brightness",
                                         "Auto Power Off Timer",
                                         "Reset Device Settings",
                                         "Delete Device Storage"};
    for (const auto& configuration : deviceConfigurations()) {
        // Ties the assets to the code: a configured name that resolves to no known device fails
        // here, and so does a device of the company further down.
        EXPECT_TRUE(deviceFromDisplayName(configuration.name)) << configuration.name;
        for (const auto& setting : configuration.settings) {
            EXPECT_NE(std::find(known.begin(), known.end(), setting.attribute), known.end())
                << setting.attribute;
        }
    }
    EXPECT_FALSE(supportedModelNames().empty());
    EXPECT_FALSE(firmwareUpdateModels().empty());
    for (const auto& name : companyConfig().supportedDevices) {
        EXPECT_TRUE(deviceFromDisplayName(name)) << name;
    }
}

// The real steps of the edition, the cloud and the assets; the window and the database are not ours here.
class AssetStartup : public Startup {
protected:
    // Finishes at once, so run() goes on to its next step without a window.
    QCoro::Task<> setUpWindow() override { co_return; }
    QCoro::Task<> openLocalDatabase() override { co_return; }
};

// The compiled-in edition has no cloud services, so its missing cloud options are not worth a warning.
TEST_F(StartupAssetsTest, StartupLoadsTheEditionAndLogsOnlyItsOwnLines) {
    test::TempDir home;
    // Set before the run because the start-up creates its own log file in this folder; that is why
    // no fixture is used and the creation line stays in the expected log.
    KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(home.path()));
    PluginRegistry::instance().clear();
    // Kept in a local variable so that its options can still be checked after the registry has
    // been cleared.
    auto core = createCloudCorePlugin();
    PluginRegistry::instance().add(core);
    resetLogForTests();
    setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });

    AssetStartup startup;
    bool rootStarted = false;
    startup.setRootAppRunner([&] { rootStarted = true; });
    test::runTask(startup.run({}));
    // TearDown() does not restore the folders or the plugin registry, so both are put back here,
    // ahead of the checks.
    KnownFolders::setInstance(nullptr);
    PluginRegistry::instance().clear();

    EXPECT_TRUE(rootStarted);
    EXPECT_EQ(companyConfig().company, SupportedCompany::halden);
    EXPECT_FALSE(core->appOptions(kDefaultCloudAppName)->configured());
    EXPECT_FALSE(supportedModelNames().empty());
    // The whole file is compared, so an added warning or a changed order of the start-up steps
    // that log fails the test.
    EXPECT_EQ(test::readFile(home.path() / kLogFileName),
              std::string(kStamp) + "INFO: Log file successfully created.\n" + kStamp +
                  "INFO: Application mode: Release\n" + kStamp +
                  "INFO: All device configurations have been loaded successfully.\n");
}

} // namespace
} // namespace hc
