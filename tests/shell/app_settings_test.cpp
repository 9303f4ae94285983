/*
 * Checks where the settings controller takes its state from and where a change ends up: a
 * preference file, the platform's locale, and a consents document per user in the cloud. The
 * fixture's start() opens a new store on the same file and sends the two load events, so a second
 * start() plays a restart of the application. The signed-in user and the edition reach the code
 * through process-wide registrations, so a test sets them before start() and TearDown takes them
 * back. What the code logged is judged by the part added since a position noted earlier.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/base/company_config.h"
#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/shell/cloud_privacy_settings_store.h"
#include "app/ui/app_settings_controller.h"
#include "plugins/plugin_registry.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using nlohmann::json;

// The consents documents in memory, by user id; the signed-in user comes from the registered cloud
// authentication as in the application.
class MemoryPrivacySettingsStore : public CloudPrivacySettingsStore {
public:
    // Open to the tests, which fill it before a start and look into it afterwards.
    std::map<std::string, json> documents;
    bool failReads = false;
    bool failWrites = false;

    // An absent document is an empty optional, not an error. The exception is thrown inside the
    // coroutine, so it reaches the caller when the task is awaited, as a failing service's would.
    QCoro::Task<std::optional<json>> readPrivacySettings(std::string uid) override {
        if (failReads) {
            throw CloudError(kCloudStorePluginName, "unavailable", "The service is unavailable");
        }
        const auto it = documents.find(uid);
        co_return it == documents.end() ? std::nullopt : std::optional<json>(it->second);
    }
    QCoro::Task<> writePrivacySettings(std::string uid, json consents) override {
        // Fails before anything is stored, so a refused write leaves documents as they were.
        if (failWrites) {
            throw CloudError(kCloudStorePluginName, "unavailable", "The service is unavailable");
        }
        documents[uid] = std::move(consents);
        co_return;
    }
};

// The five consents as a stored document, used both as cloud content and, dumped to text, as the
// preference copy.
const json kAllTrue = {{"sendErrorReports", true},
                       {"sendSoftwareImprovementData", true},
                       {"usePersonalDataForExportFiles", true},
                       {"sendPushNotifications", true},
                       {"sendNewsletter", true}};

// Holds what survives a restart (the preference folder, the cloud documents, the signed-in user),
// while each start() makes a controller of its own.
class AppSettingsTest : public ::testing::Test {
protected:
    // Tests begin with German as the platform language and an edition without export to the cloud;
    // those that need something else change it before they call start().
    void SetUp() override {
        setPlatformLocaleNameForTests("de_DE");
        useEdition(false);
        createLogFile(logFolder.path());
    }
    void TearDown() override {
        setPlatformLocaleNameForTests(std::nullopt);
        PluginRegistry::instance().clear();
        resetCompanyConfigForTests();
        resetLogForTests();
    }

    // May be called again within a test: the earlier configuration is reset first. Cloud services
    // stay on in both editions, so the parameter changes nothing but the export.
    void useEdition(bool enableExportToCloud) {
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.company = SupportedCompany::halden;
        config.useCloudServices = true;
        config.enableExportToCloud = enableExportToCloud;
        setCompanyConfig(config);
        PluginRegistry::instance().add(auth);
    }
    // The id "u1" is the key under which the tests place and look up the consents document.
    void signIn() { auth->user = CloudUser{"u1", std::nullopt, std::string("a@b.c")}; }

    // A controller as the root component makes it: created, then the two load events. Each start reads
    // the file anew through a store of its own.
    std::unique_ptr<AppSettingsController> start() {
        // The controller works on a store it does not own, and a test may hold several controllers
        // at once. The fixture therefore keeps the stores until the test is over, and the pointers
        // keep their addresses fixed while the vector grows.
        preferenceStores.push_back(std::make_unique<PreferenceStore>(preferencesFile()));
        auto controller = std::make_unique<AppSettingsController>(*preferenceStores.back(), cloud);
        // The tests read the state right after start() without turning an event loop, so both
        // events must have been handled when add() returns.
        controller->add(SettingsLoadRequested{});
        controller->add(PrivacySettingsLoadRequested{});
        return controller;
    }

    std::filesystem::path preferencesFile() const { return folder.path() / kPreferencesFileName; }
    // Reads through a store opened just for this call, so the result is what the file holds and
    // not what a controller remembers.
    std::optional<std::string> stored(const std::string& key) {
        PreferenceStore store(preferencesFile());
        return test::runTask(store.readString(key));
    }
    // Puts an entry into the file before a start, past the controller and its checks, so that
    // unusual values can be stored too.
    void store(const std::string& key, const std::string& value) {
        PreferenceStore store(preferencesFile());
        test::runTask(store.writeValue(key, value));
    }
    // Gives the whole log; tests cut off the length they noted before the step they look at.
    std::string logText() const { return test::readFile(logFolder.path() / kLogFileName); }

    test::TempDir folder;
    test::TempDir logFolder;
    std::shared_ptr<test::ScriptedCloudAuth> auth = std::make_shared<test::ScriptedCloudAuth>();
    MemoryPrivacySettingsStore cloud;
    std::vector<std::unique_ptr<PreferenceStore>> preferenceStores;
};

TEST_F(AppSettingsTest, AFirstStartShowsThePlatformLanguageWhenListedAndStoresNothing) {
    const auto settings = start();
    AppSettingsState expected;
    expected.languageCode = "de";
    EXPECT_EQ(settings->state(), expected);
    // Loading must not write: a file made here would turn the defaults of the first start into
    // stored choices.
    EXPECT_FALSE(std::filesystem::exists(preferencesFile()));

    setPlatformLocaleNameForTests("iw_IL");
    EXPECT_EQ(platformLanguageCode(), "he") << "a deprecated subtag gives its preferred value";
    setPlatformLocaleNameForTests("sv_SE");
    // "sv" is what the platform gives, but at the start it is checked against the offered
    // languages and replaced by "en".
    const auto swedish = start();
    EXPECT_EQ(swedish->state().languageCode, "en") << "Swedish is not offered";

    // Choosing the system language takes the platform's code as it is, and stores it.
    swedish->add(LanguageSettingChanged{LanguageSetting::systemLanguage});
    // The same platform code that start() replaced by "en" is shown unchanged after this event.
    EXPECT_EQ(swedish->state().languageCode, "sv");
    EXPECT_EQ(stored(kLanguageSettingPreference), "systemLanguage");
    EXPECT_EQ(stored(kLanguageCodePreference), "sv");
}

TEST_F(AppSettingsTest, EachChoiceIsStoredAndReadAgainAfterARestart) {
    // Three separate events, stored one by one; the checks below look at the file before a second
    // controller exists.
    const auto first = start();
    first->add(ThemeModeChanged{ThemeMode::dark});
    first->add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    first->add(LanguageCodeChanged{"fr"});
    EXPECT_EQ(stored(kThemeSettingPreference), "dark");
    EXPECT_EQ(stored(kLanguageSettingPreference), "userDefinedLanguage");
    EXPECT_EQ(stored(kLanguageCodePreference), "fr");

    const auto second = start();
    EXPECT_EQ(second->state().themeMode, ThemeMode::dark);
    EXPECT_EQ(second->state().languageSetting, LanguageSetting::userDefinedLanguage);
    EXPECT_EQ(second->state().languageCode, "fr");

    second->add(ThemeModeChanged{ThemeMode::light});
    // The code "fr" stored earlier must give way to the platform's "de" after the next start.
    second->add(LanguageSettingChanged{LanguageSetting::systemLanguage});
    const auto third = start();
    EXPECT_EQ(third->state().themeMode, ThemeMode::light);
    EXPECT_EQ(third->state().languageSetting, LanguageSetting::systemLanguage);
    EXPECT_EQ(third->state().languageCode, "de");
}

// A full configuration folder (the file-size limit refuses the preference file's new copy): the screen
// goes back to what the next start will show, and the failure is counted for the error bar.
TEST_F(AppSettingsTest, AChoiceThatCannotBeStoredIsTakenBackAndCounted) {
    struct Case {
        const char* what;
        std::function<void(AppSettingsController&)> change;
    };
    // Each change differs from the stored dark, user-defined, "fr", so a value that was not taken
    // back would show in the comparison.
    const Case cases[] = {
        {"theme", [](AppSettingsController& c) { c.add(ThemeModeChanged{ThemeMode::light}); }},
        {"language code", [](AppSettingsController& c) { c.add(LanguageCodeChanged{"it"}); }},
        {"language setting",
         [](AppSettingsController& c) { c.add(LanguageSettingChanged{LanguageSetting::systemLanguage}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round begins without a file and stores the same three choices, so the cases do not
        // depend on their order.
        std::filesystem::remove(preferencesFile());
        {
            const auto first = start();
            first->add(ThemeModeChanged{ThemeMode::dark});
            first->add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
            first->add(LanguageCodeChanged{"fr"});
        }
        const auto settings = start();
        const AppSettingsState before = settings->state();
        {
            // The three stored entries take more than 16 bytes, so writing the new copy fails. The
            // limit ends with the block, before the next start.
            const test::FileSizeLimit limit(16);
            c.change(*settings);
        }
        // The failure counter is the one difference allowed: the chosen value is gone from the
        // screen, and the other settings are untouched.
        AppSettingsState expected = before;
        expected.saveFailures = 1;
        EXPECT_EQ(settings->state(), expected);
        // The refused write must have left the old file whole. The new controller has counted no
        // failure, so its state equals the one from before the change.
        const auto next = start();
        EXPECT_EQ(next->state(), before) << "the next start shows what the screen shows";
    }
}

TEST_F(AppSettingsTest, StoredTextsAreReadExactly) {
    setPlatformLocaleNameForTests("sv_SE"); // the initial code "sv" shows when nothing was published
    // Entries as they stand in the file, and the state a start must make of them.
    struct Case {
        std::map<std::string, std::string> entries;
        ThemeMode theme;
        LanguageSetting setting;
        std::string code;
    };
    using enum LanguageSetting;
    // Stored names count just in their exact spelling: "Dark" gives the default theme and
    // "UserDefinedLanguage" the system setting. An unknown code such as "xx" is kept for a
    // user-defined language, while under the system setting a stored "fr" is ignored and the
    // platform's "sv" becomes "en".
    const Case cases[] = {
        {{{"themeSetting", "light"}}, ThemeMode::light, systemLanguage, "en"},
        {{{"themeSetting", "Dark"}}, ThemeMode::system, systemLanguage, "en"},
        {{{"languageSetting", "userDefinedLanguage"}, {"languageCode", "xx"}},
         ThemeMode::system,
         userDefinedLanguage,
         "xx"},
        {{{"languageSetting", "userDefinedLanguage"}}, ThemeMode::system, userDefinedLanguage, "en"},
        {{{"languageSetting", "UserDefinedLanguage"}, {"languageCode", "fr"}},
         ThemeMode::system,
         systemLanguage,
         "en"},
        {{{"languageSetting", "systemLanguage"}, {"languageCode", "fr"}},
         ThemeMode::system,
         systemLanguage,
         "en"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(preferencesFile());
        std::string what;
        for (const auto& [key, value] : c.entries) {
            store(key, value);
            // Names the entries in a failure message, as the cases have no name of their own.
            what += key + "=" + value + " ";
        }
        const auto settings = start();
        EXPECT_EQ(settings->state().themeMode, c.theme) << what;
        EXPECT_EQ(settings->state().languageSetting, c.setting) << what;
        EXPECT_EQ(settings->state().languageCode, c.code) << what;
    }

    // A value of another type ends the load: nothing is published.
    std::filesystem::remove(preferencesFile());
    store("languageCode", "fr");
    PreferenceStore preferences(preferencesFile());
    // A boolean where a text is expected. The valid "fr" beside it must not be applied either, so
    // the initial "sv" stays instead of "fr" or the "en" of a finished load.
    test::runTask(preferences.writeValue("themeSetting", true));
    const auto settings = start();
    EXPECT_EQ(settings->state().languageCode, "sv");
}

TEST_F(AppSettingsTest, AConsentChangeIsStoredInTheCloudOrElseInThePreferenceCopy) {
    // The edition, the user and the cloud's behaviour go in; inCloud tells which of the two places
    // must hold the consents afterwards, the other one staying empty.
    struct Case {
        bool exportEnabled;
        bool signedIn;
        bool writeFails;
        bool inCloud;
        std::string logged;
    };
    // The cloud is used when export is on and a user is signed in. A failed write or a missing
    // user falls back to the preference copy and is logged; without export the copy is the regular
    // place, so nothing is logged.
    const Case cases[] = {
        {true, true, false, true, ""},
        {true, true, true, false,
         "Failed to save data privacy settings: Exception: Failed to save data privacy settings: "
         "[cloud_store/unavailable] The service is unavailable"},
        {true, false, false, false,
         "Failed to save data privacy settings: [cloud_auth/permission-denied] No user is signed in"},
        // Without export to the cloud nothing else would keep the consent: the preference copy does.
        {false, true, false, false, ""},
        {false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        const std::string what = std::string("export ") + (c.exportEnabled ? "on" : "off") +
                                 (c.signedIn ? ", signed in" : ", signed out") +
                                 (c.writeFails ? ", failing" : "");
        // The file, the documents and the user carry over from round to round and are set back
        // before the controller starts.
        std::filesystem::remove(preferencesFile());
        cloud.documents.clear();
        cloud.failWrites = c.writeFails;
        auth->user.reset();
        if (c.signedIn) {
            signIn();
        }
        useEdition(c.exportEnabled);
        const auto before = logText();
        const auto settings = start();
        // Both consents start as false, so one toggle turns each on. They must show as on even in
        // the cases where the cloud refuses them.
        settings->add(UsePersonalDataForExportFilesToggled{});
        settings->add(SendNewsletterToggled{});
        EXPECT_TRUE(settings->state().usePersonalDataForExportFiles) << what;
        EXPECT_TRUE(settings->state().sendNewsletter) << what;

        DataPrivacySettings expected;
        expected.usePersonalDataForExportFiles = true;
        expected.sendNewsletter = true;
        if (c.inCloud) {
            // The expected value is converted to json, so the documents are compared by content.
            EXPECT_EQ(cloud.documents.at("u1"), json(dataPrivacySettingsToJson(expected))) << what;
            EXPECT_EQ(stored(kPrivacySettingsPreference), std::nullopt) << what;
        } else {
            EXPECT_TRUE(cloud.documents.empty()) << what;
            const auto copy = stored(kPrivacySettingsPreference);
            // Stops here when the copy is missing, since the next line dereferences it.
            ASSERT_TRUE(copy.has_value()) << what;
            // Compared as text, so the order of the keys counts here as well.
            EXPECT_EQ(*copy, dataPrivacySettingsToJson(expected).dump()) << what;
        }
        const std::string newLines = logText().substr(before.size());
        if (c.logged.empty()) {
            // Looks for the save message alone, because the load at the start may have logged
            // lines of its own.
            EXPECT_EQ(newLines.find("Failed to save"), std::string::npos) << what;
        } else {
            EXPECT_NE(newLines.find(c.logged), std::string::npos) << what << "\n" << newLines;
        }
    }
}

TEST_F(AppSettingsTest, ConsentsAreReadFromTheCloudWhenSignedInElseOnlyTheReportConsentFromThePreferences) {
    // What the two places hold at the start, and the consents and the log text that must come of
    // it.
    struct Case {
        std::string what;
        bool signedIn;
        std::optional<json> document;
        bool readFails;
        std::optional<std::string> preference;
        DataPrivacySettings expected;
        std::string logged;
    };
    const DataPrivacySettings none;
    const DataPrivacySettings all{true, true, true, true, true};
    // The third field is usePersonalDataForExportFiles, as the JSON test further down shows by its
    // order. It is the one consent taken over from the preference copy.
    const DataPrivacySettings reportOnly{false, false, true, false, false};
    // Within this test the name hides the fixture's function stored().
    const std::string stored = kAllTrue.dump();
    // For a signed-in user the copy is no substitute: with a missing, faulty or unreadable
    // document the consents stay false although the copy says true. Signed out, one consent is
    // taken from the copy, and a copy that cannot be parsed or holds a text for a consent counts
    // as none.
    const Case cases[] = {
        {"signed in", true, kAllTrue, false, std::nullopt, all, ""},
        {"signed in, missing and null keys",
         true,
         json{{"sendNewsletter", true}, {"sendErrorReports", nullptr}},
         false,
         std::nullopt,
         {false, false, false, false, true},
         ""},
        {"signed in, no document", true, std::nullopt, false, stored, none,
         "Failed to data privacy settings: Bad state: The document users/u1/settings/data privacy settings "
         "does "
         "not exist"},
        {"signed in, a consent not a boolean", true, json{{"sendNewsletter", "yes"}}, false, stored, none,
         "Failed to data privacy settings: The consent \"sendNewsletter\" holds string, not a boolean"},
        {"signed in, the read fails", true, kAllTrue, true, stored, none,
         "Failed to data privacy settings: [cloud_store/unavailable]"},
        {"signed out", false, kAllTrue, false, stored, reportOnly,
         "Failed to read data privacy settings: [cloud_auth/permission-denied] No user is signed in"},
        {"signed out, no copy", false, std::nullopt, false, std::nullopt, none, ""},
        {"signed out, a copy that is no JSON", false, std::nullopt, false, std::string("{not json"), none,
         ""},
        {"signed out, a copy with a text consent", false, std::nullopt, false,
         std::string(R"({"usePersonalDataForExportFiles":"true"})"), none, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(preferencesFile());
        cloud.documents.clear();
        // Also placed for a signed-out case, where it must have no influence on the result.
        if (c.document) {
            cloud.documents["u1"] = *c.document;
        }
        cloud.failReads = c.readFails;
        auth->user.reset();
        if (c.signedIn) {
            signIn();
        }
        if (c.preference) {
            store(kPrivacySettingsPreference, *c.preference);
        }
        const auto before = logText();
        const auto settings = start();
        EXPECT_EQ(settings->state().privacySettings(), c.expected) << c.what;
        // An empty text means that the log is not checked for this case, not that it has to be
        // empty.
        if (!c.logged.empty()) {
            EXPECT_NE(logText().substr(before.size()).find(c.logged), std::string::npos)
                << c.what << "\n"
                << logText().substr(before.size());
        }
    }

    // Without a cloud authentication to ask, the preference copy is used.
    PluginRegistry::instance().clear();
    store(kPrivacySettingsPreference, kAllTrue.dump());
    // The copy has all five consents on, and still just the one is taken over.
    EXPECT_EQ(start()->state().privacySettings(), reportOnly);
}

TEST_F(AppSettingsTest, TheReportConsentSurvivesARestartInAnEditionWithoutCloudExport) {
    // The default edition of the fixture has no export to the cloud and nobody is signed in, so
    // both consents go to the preference copy.
    const auto first = start();
    first->add(UsePersonalDataForExportFilesToggled{});
    first->add(SendErrorReportsToggled{});
    const auto second = start();
    // sendErrorReports was switched on too, but a start does not take it from the copy, so the
    // third field alone is true.
    EXPECT_EQ(second->state().privacySettings(), (DataPrivacySettings{false, false, true, false, false}));
}

TEST_F(AppSettingsTest, SigningOutClearsTheShownConsentsOnlyAndSigningInReadsThemAgain) {
    signIn();
    cloud.documents["u1"] = kAllTrue;
    const auto settings = start();
    settings->add(ThemeModeChanged{ThemeMode::dark});
    // Clearing is for the screen: the theme chosen before stays, the cloud document keeps its
    // consents, and no preference copy is written.
    settings->add(PrivacySettingsCleared{});
    EXPECT_EQ(settings->state().privacySettings(), DataPrivacySettings{});
    EXPECT_EQ(settings->state().themeMode, ThemeMode::dark);
    EXPECT_EQ(cloud.documents.at("u1"), kAllTrue) << "the stored copies stay";
    EXPECT_EQ(stored(kPrivacySettingsPreference), std::nullopt);
    // The user is still signed in here, so the same document is read again and brings the five
    // consents back.
    settings->add(PrivacySettingsLoadRequested{});
    EXPECT_EQ(settings->state().privacySettings(), (DataPrivacySettings{true, true, true, true, true}));
}

TEST(DataPrivacySettingsJson, FiveBooleansInTheirOrderMissingOrNullReadAsFalse) {
    // The whole text is compared, which fixes the order of the keys; the preference copy is stored
    // in this form.
    EXPECT_EQ(dataPrivacySettingsToJson({true, false, true, false, true}).dump(),
              R"({"sendErrorReports":true,"sendSoftwareImprovementData":false,)"
              R"("usePersonalDataForExportFiles":true,"sendPushNotifications":false,"sendNewsletter":true})");
    EXPECT_EQ(dataPrivacySettingsFromJson(json::object()), DataPrivacySettings{});
    // Keys that are not consents are passed over without a look at their type: the 3 under "other"
    // does no harm.
    EXPECT_EQ(dataPrivacySettingsFromJson(json{{"sendPushNotifications", true}, {"other", 3}}),
              (DataPrivacySettings{false, false, false, true, false}));
    // There is no conversion: the number 1 does not count as true, and a document that is not an
    // object is refused as a whole.
    EXPECT_THROW(dataPrivacySettingsFromJson(json{{"sendErrorReports", 1}}), TypeError);
    EXPECT_THROW(dataPrivacySettingsFromJson(json::array()), TypeError);
}

TEST_F(AppSettingsTest, TheCloudStoreHoldsTheConsentsInTheUsersSettingsDocument) {
    // Here the real store runs over a cloud store in memory, found through the plugin registry, so
    // the paths and calls it makes can be checked.
    auto documents = std::make_shared<test::MemoryCloudStore>();
    PluginRegistry::instance().add(documents);
    CloudPrivacySettingsStore store;
    try {
        store.signedInUserId();
        // Unlike FAIL(), this lets the test go on, so the checks that need a signed-in user still
        // run.
        ADD_FAILURE() << "nobody is signed in";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "permission-denied");
        EXPECT_EQ(e.plugin(), "cloud_auth");
    }
    signIn();
    EXPECT_EQ(store.signedInUserId(), "u1");
    const std::string path = "users/u1/settings/data privacy settings";
    // The extra key "other" is there to tell a replacement from a merge: after the write it must
    // be gone.
    documents->putJson(path, json{{"sendErrorReports", true}, {"other", 1}});
    test::runTask(store.writePrivacySettings("u1", json{{"sendNewsletter", true}}));
    EXPECT_EQ(documents->json(path), (json{{"sendNewsletter", true}})) << "the whole document replaced";
    EXPECT_EQ(test::runTask(store.readPrivacySettings("u1")), (json{{"sendNewsletter", true}}));
    EXPECT_EQ(test::runTask(store.readPrivacySettings("u2")), std::nullopt);
    // The document prepared with putJson() and looked at with json() is not in this list, so it
    // holds just the store's own calls: one for the write and one for each read, including the
    // read that found nothing.
    EXPECT_EQ(documents->calls, (std::vector<std::string>{"set " + path, "get " + path,
                                                          "get users/u2/settings/data privacy settings"}));
    EXPECT_THROW(test::runTask(store.readPrivacySettings("u1/x")), CloudError) << "an id naming another path";
}

} // namespace
} // namespace hc
