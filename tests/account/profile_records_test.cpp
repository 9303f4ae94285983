// The profile records' JSON forms, and their cloud documents through the cloud user repository against
// the cloud stand-in (the real document-store client over HTTP).
#include <gtest/gtest.h>

#include <functional>

#include "app/cloud/profile_records.h"
#include "plugins/cloud/cloud_error.h"
#include "tests/account/cloud_account_fixture.h"

namespace hc {
namespace {

using namespace test;
using nlohmann::json;

// Since 37 is odd, the pattern runs through all 256 byte values before it repeats: 11, 48, 85 and
// so on, wrapping to 14 at index 7. A picture of 256 bytes or more therefore holds zero bytes and
// bytes above 0x7f, which tell whether the data is really carried as binary.
QByteArray binaryPicture(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 37 + 11) & 0xff);
    }
    return bytes;
}

// The values are given by position, so their order must follow the members of UserProfile. No two
// texts are alike, which makes swapped fields show up in an equality check. The tag goes into the
// title, the name and both mail addresses, so profiles with different tags are unequal.
UserProfile fullUser(const std::string& tag) {
    return {"Dr " + tag, tag + " Lind", "Lind AG", "Surveyor",    "Field", tag + "@x.y",
            "+41 1",     "+41 2",       "+41 3",   tag + "2@x.y", "+41 4", "+41 5",
            "+41 6",     "Hauptstr. 1", "Zürich",  "8000",        "CH",    binaryPicture(300)};
}

// The picture needs its explicit length of 3: it starts with a zero byte, and without the length
// QByteArray would take the text as ending there and stay empty.
CompanyProfile fullCompany() {
    return {"Lind AG",      "C-77",   "Seeweg 2",     "8001",
            "CH",           "Zürich", "lind.example", QByteArray("\x00\xff\x10", 3),
            fullUser("Ada")};
}

Json userJson() {
    return userProfileToJson(fullUser("Ben"));
}

Json companyJson() {
    return companyProfileToJson(fullCompany());
}

// Each row damages one key of a complete map and states whether the conversion must fail or what
// the record must then hold. A missing website or picture gives an empty value, while a missing
// title or contactPerson is an error. A value of the wrong kind fails even for an optional key,
// such as the number 7 as website.
TEST(ProfileJson, ReadsDefaultsAndRefusesWhatIsMissingOrOfTheWrongKind) {
    using Edit = std::function<void(Json&)>;
    struct Case {
        const char* what;
        bool company; // the map is a company profile, else a user profile
        Edit edit;
        bool fails;
        // Left empty in the rows that must fail, as they yield no record to look at. Calling an
        // empty std::function throws, so the loop tests it first.
        std::function<bool(const CompanyProfile&, const UserProfile&)> holds;
    };
    const Case cases[] = {
        {"company without website", true, [](Json& j) { j.erase("website"); }, false,
         [](const CompanyProfile& c, const UserProfile&) {
             return c.website.empty() && c.name == "Lind AG";
         }},
        {"company website null", true, [](Json& j) { j["website"] = nullptr; }, false,
         [](const CompanyProfile& c, const UserProfile&) { return c.website.empty(); }},
        {"company website a number", true, [](Json& j) { j["website"] = 7; }, true, {}},
        {"company without contactPerson", true, [](Json& j) { j.erase("contactPerson"); }, true, {}},
        {"company contactPerson a text", true, [](Json& j) { j["contactPerson"] = "Ada"; }, true, {}},
        {"company contact without title", true, [](Json& j) { j["contactPerson"].erase("title"); }, true, {}},
        {"company picture empty", true, [](Json& j) { j["profilePicture"] = ""; }, false,
         [](const CompanyProfile& c, const UserProfile&) { return c.profilePicture.isEmpty(); }},
        {"company picture missing", true, [](Json& j) { j.erase("profilePicture"); }, false,
         [](const CompanyProfile& c, const UserProfile&) { return c.profilePicture.isEmpty(); }},
        {"user without title", false, [](Json& j) { j.erase("title"); }, true, {}},
        {"user country null", false, [](Json& j) { j["country"] = nullptr; }, true, {}},
        {"user fax a bool", false, [](Json& j) { j["fax"] = true; }, true, {}},
        {"user picture null", false, [](Json& j) { j["profilePicture"] = nullptr; }, false,
         [](const CompanyProfile&, const UserProfile& u) { return u.profilePicture.isEmpty(); }},
        {"user picture missing", false, [](Json& j) { j.erase("profilePicture"); }, false,
         [](const CompanyProfile&, const UserProfile& u) {
             return u.profilePicture.isEmpty() && u.name == "Ben Lind";
         }},
        {"user picture not Base64", false, [](Json& j) { j["profilePicture"] = "a*b="; }, true, {}},
        {"user picture a number", false, [](Json& j) { j["profilePicture"] = 3; }, true, {}},
    };
    for (const auto& c : cases) {
        // The map is built anew for each row, so that one row's edit cannot reach the next.
        Json map = c.company ? companyJson() : userJson();
        c.edit(map);
        try {
            // Only the record the row is about is converted. The other one stays at its defaults,
            // just so that the check can take both.
            const CompanyProfile company = c.company ? companyProfileFromJson(map) : CompanyProfile{};
            const UserProfile user = c.company ? UserProfile{} : userProfileFromJson(map);
            // Reached only when the conversion did not throw, so a row that should have failed is
            // reported here.
            EXPECT_FALSE(c.fails) << c.what;
            if (c.holds) {
                EXPECT_TRUE(c.holds(company, user)) << c.what;
            }
        } catch (const Failure& e) {
            // An unexpected failure is reported with its text and the loop goes on. An exception
            // that is not a Failure would leave the loop and end the test.
            EXPECT_TRUE(c.fails) << c.what << ": " << e.what();
        }
    }
    // The settings' one key has no fallback: both its absence and a null are a TypeError, unlike
    // the website above.
    EXPECT_THROW(profileSettingsFromJson(Json::object()), TypeError);
    EXPECT_THROW(profileSettingsFromJson(Json{{"reuseContactDataForCompanyTab", nullptr}}), TypeError);
}

TEST(ProfileJson, EveryRecordComesBackUnchangedAndKeepsItsKeyOrder) {
    const CompanyProfile company = fullCompany();
    const UserProfile user = fullUser("Cy");
    EXPECT_EQ(companyProfileFromJson(companyProfileToJson(company)), company);
    EXPECT_EQ(userProfileFromJson(userProfileToJson(user)), user);
    // Empty records must survive as well: their empty texts and pictures are written out and read
    // back as empty, not refused as missing.
    EXPECT_EQ(companyProfileFromJson(companyProfileToJson(CompanyProfile{})), CompanyProfile{});
    EXPECT_EQ(userProfileFromJson(userProfileToJson(UserProfile{})), UserProfile{});
    for (bool reuse : {false, true}) {
        EXPECT_EQ(profileSettingsFromJson(profileSettingsToJson({reuse})), ProfileSettings{reuse});
    }
    // Through the text the preferences keep, too.
    EXPECT_EQ(companyProfileFromJson(decodeJson(companyProfileToJson(company).dump())), company);

    const Json map = companyProfileToJson(company);
    // The keys are collected in iteration order. The expected list is not alphabetical ("name"
    // stands before "city"), so a JSON type that sorts its keys would fail here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "customerNumber", "street", "zipCode", "country",
                                              "city", "website", "profilePicture", "contactPerson"}));
    // The bytes 00 ff 10 split into the 6-bit groups 0, 15, 60 and 16, which are A, P, 8 and Q.
    EXPECT_EQ(map["profilePicture"], "AP8Q") << "standard Base64";
    // Comparing the whole text pins the key order and also that empty fields are written as "" and
    // not left out. Note that city comes before zipCode here, while the company's map has zipCode
    // first.
    EXPECT_EQ(
        userProfileToJson(UserProfile{}).dump(),
        R"({"title":"","name":"","company":"","profession":"","department":"","email":"","phoneNumber":"",)"
        R"("mobilePhoneNumber":"","fax":"","secondEmail":"","secondPhoneNumber":"",)"
        R"("secondMobilePhoneNumber":"","secondFax":"","street":"","city":"","zipCode":"","country":"",)"
        R"("profilePicture":""})");
    // Two bytes fill only three Base64 characters, so this covers the padded form: "AP8=" must
    // give exactly two bytes, with no zero byte added for the padding.
    EXPECT_EQ(decodePicture("AP8="), QByteArray("\x00\xff", 2));
}

// ---- The cloud documents

class ProfileStorageTest : public CloudAccountTest {
protected:
    // Depends on the fixture's uid, so tests call it after signIn.
    std::string profilePath(const char* document) const {
        return "users/" + uid + "/user profile/" + document;
    }
    // Counts the logged requests of any kind whose line names the profile collection. Tests use it
    // to tell an operation that returned quietly without asking the store from one that did ask.
    std::size_t profileRequests() const {
        std::size_t count = 0;
        for (const auto& request : store.requestLog()) {
            count += request.find("/user profile/") != std::string::npos;
        }
        return count;
    }
};

// The order matters: the documents are saved and inspected in the store itself, read back through
// the repository, then deleted, and the last part relies on their being gone.
TEST_F(ProfileStorageTest, ProfilesAndSettingsAreSavedReadAndDeletedUnderTheUsersProfileCollection) {
    signIn();
    const CompanyProfile company = fullCompany();
    const UserProfile user = fullUser("Di");
    runTask(users.saveCompanyProfileCloud(company));
    runTask(users.saveUserProfileCloud(user));
    runTask(users.saveProfileSettingsCloud({true}));
    // The store keeps each field wrapped in its type, so the flag appears as a booleanValue and
    // not as a bare true.
    EXPECT_EQ(store.documentFields(profilePath("profile settings")),
              (json{{"reuseContactDataForCompanyTab", {{"booleanValue", true}}}}));
    const auto stored = store.documentFields(profilePath("company profile data"));
    // Stops the test when the document is absent, because the next line dereferences the optional.
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["profilePicture"], (json{{"stringValue", "AP8Q"}})) << "the picture as Base64 text";
    EXPECT_TRUE(store.documentFields(profilePath("user profile data")));

    EXPECT_EQ(runTask(users.readCompanyProfileCloud()), company);
    EXPECT_EQ(runTask(users.readUserProfileFromCloud()), user);
    EXPECT_EQ(runTask(users.readProfileSettingsCloud()), ProfileSettings{true});

    runTask(users.deleteCompanyProfileCloud());
    runTask(users.deleteUserProfileCloud());
    runTask(users.deleteProfileSettingsCloud());
    EXPECT_FALSE(store.documentFields(profilePath("company profile data")));
    EXPECT_FALSE(store.documentFields(profilePath("user profile data")));
    EXPECT_FALSE(store.documentFields(profilePath("profile settings")));

    // Missing documents: the company read fails, the other two log and give their defaults.
    try {
        runTask(users.readCompanyProfileCloud());
        ADD_FAILURE() << "no company document";
    } catch (const AppException& e) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // check. The message continues after the user id, and that rest is left open.
        EXPECT_EQ(
            e.message().rfind("Failed to read company profile: Bad state: The document users/" + uid, 0), 0u)
            << e.what();
    }
    EXPECT_EQ(runTask(users.readUserProfileFromCloud()), UserProfile{});
    EXPECT_EQ(runTask(users.readProfileSettingsCloud()), ProfileSettings{});
    EXPECT_NE(logText().find("DEBUG: Failed to read user profile: Bad state: The document"),
              std::string::npos);
    EXPECT_NE(logText().find("DEBUG: Failed to read profile settings: Bad state: The document"),
              std::string::npos);

    // A document that does not convert reads like a missing one.
    runTask(client->setDocument(profilePath("user profile data"), {{"name", "Ada"}}, false));
    EXPECT_EQ(runTask(users.readUserProfileFromCloud()), UserProfile{});
    EXPECT_NE(logText().find("DEBUG: Failed to read user profile: Missing key \"title\""), std::string::npos)
        << logText();
}

// Checks that a store error is wrapped in an AppException whose message starts with the operation
// and goes on with the cause: status 503 must appear as "[cloud_store/unavailable]". The reads are
// not in the table.
TEST_F(ProfileStorageTest, StoreFailuresNameTheOperationAndTheirCause) {
    signIn();
    const std::vector<std::pair<std::string, std::function<QCoro::Task<>()>>> operations = {
        {"Failed to save company profile: ", [this] { return users.saveCompanyProfileCloud({}); }},
        {"Failed to delete company profile: ", [this] { return users.deleteCompanyProfileCloud(); }},
        {"Failed to save user profile: ", [this] { return users.saveUserProfileCloud({}); }},
        {"Failed to delete user profile: ", [this] { return users.deleteUserProfileCloud(); }},
        {"Failed to save profile settings: ", [this] { return users.saveProfileSettingsCloud({}); }},
        {"Failed to delete profile settings: ", [this] { return users.deleteProfileSettingsCloud(); }},
    };
    for (const auto& [text, operation] : operations) {
        // Armed inside the loop, after signIn and right before each operation, so that the
        // operation itself meets the fault.
        server.injectFault({StandInServer::Fault::status, 503, {}});
        try {
            runTask(operation());
            ADD_FAILURE() << text;
        } catch (const AppException& e) {
            EXPECT_EQ(e.message().rfind(text + "[cloud_store/unavailable]", 0), 0u) << e.what();
        }
    }
}

TEST_F(ProfileStorageTest, WithoutAUserEveryOperationIsDeniedAndTheEditionGuardComesFirst) {
    // The read lambdas are coroutines that await the result and drop it, so that they fit the same
    // void task type as the rest. Such a coroutine reaches its captured this through the lambda
    // object, which must therefore outlive the run; this vector keeps it alive.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> operations = {
        {"read company",
         [this]() -> QCoro::Task<> {
             auto r = users.readCompanyProfileCloud();
             co_await std::move(r);
         }},
        {"save company", [this] { return users.saveCompanyProfileCloud({}); }},
        {"delete company", [this] { return users.deleteCompanyProfileCloud(); }},
        {"read user",
         [this]() -> QCoro::Task<> {
             auto r = users.readUserProfileFromCloud();
             co_await std::move(r);
         }},
        {"save user", [this] { return users.saveUserProfileCloud({}); }},
        {"delete user", [this] { return users.deleteUserProfileCloud(); }},
        {"read settings",
         [this]() -> QCoro::Task<> {
             auto r = users.readProfileSettingsCloud();
             co_await std::move(r);
         }},
        {"save settings", [this] { return users.saveProfileSettingsCloud({}); }},
        {"delete settings", [this] { return users.deleteProfileSettingsCloud(); }},
    };
    // With the export on, all nine operations are denied. With it off, only "read user" is, and
    // the other eight must finish quietly although nobody is signed in. That shows the edition is
    // checked before the user.
    for (bool exportOn : {true, false}) {
        useEdition(exportOn);
        for (const auto& [what, operation] : operations) {
            // Only the user-profile read ignores the edition.
            const bool denied = exportOn || std::string(what) == "read user";
            try {
                runTask(operation());
                // Reached only when the operation finished without throwing.
                EXPECT_FALSE(denied) << what;
            } catch (const CloudError& e) {
                EXPECT_TRUE(denied) << what;
                EXPECT_EQ(e.code(), "permission-denied") << what;
            }
        }
    }
    // Covers both passes: neither a denied nor a skipped operation may have sent a request.
    EXPECT_EQ(profileRequests(), 0u);
    EXPECT_EQ(logText().find("Failed to"), std::string::npos) << "the denial is neither logged nor wrapped";
}

TEST_F(ProfileStorageTest, WithTheEditionsExportOffOnlyTheUserProfileIsRead) {
    signIn();
    // The documents are written through the client while the export is still on, so that real data
    // exists which the repository then has to ignore.
    runTask(client->writeDocument(profilePath("user profile data"), json(userJson()), false));
    runTask(client->writeDocument(profilePath("company profile data"), json(companyJson()), false));
    runTask(client->writeDocument(profilePath("profile settings"), {{"reuseContactDataForCompanyTab", true}},
                                  false));
    useEdition(false);
    // Taken after the three writes above, so the comparisons below count only what the repository
    // sends.
    const auto before = profileRequests();
    // The defaults come back although a full document is stored, so the store was not consulted.
    EXPECT_EQ(runTask(users.readCompanyProfileCloud()), CompanyProfile{});
    EXPECT_EQ(runTask(users.readProfileSettingsCloud()), ProfileSettings{});
    runTask(users.saveCompanyProfileCloud(fullCompany()));
    runTask(users.deleteUserProfileCloud());
    runTask(users.deleteProfileSettingsCloud());
    EXPECT_EQ(profileRequests(), before);
    // Finding Ben's profile also proves that the delete above had no effect. This read is the one
    // request counted below.
    EXPECT_EQ(runTask(users.readUserProfileFromCloud()), fullUser("Ben"));
    EXPECT_EQ(profileRequests(), before + 1);
}

TEST_F(ProfileStorageTest, APictureThatPassesTheSizeCheckFitsTheStoresDocument) {
    // The largest contact-person picture the check lets through, found by halving.
    CompanyProfile company = fullCompany();
    int fits = 0;
    int tooLarge = 2 * 1048576;
    // Throughout the loop, fits is the largest size known to pass and tooLarge the smallest known
    // to be refused. The starting 0 and 2097152 are assumed, not tested. The gap halves exactly
    // each time, so 21 rounds bring it to 1. This relies on a larger picture never passing where a
    // smaller one is refused.
    while (tooLarge - fits > 1) {
        const int middle = (fits + tooLarge) / 2;
        // The conditional below picks the variable to assign: a middle that passes raises fits,
        // otherwise it lowers tooLarge.
        company.contactPerson.profilePicture = binaryPicture(middle);
        (fitsCloudDocument(company) ? fits : tooLarge) = middle;
    }
    EXPECT_GT(fits, 700000) << "a photo of usual size passes";
    signIn();
    // The loop may have ended on a refused size, so the picture has to be set again before saving.
    company.contactPerson.profilePicture = binaryPicture(fits);
    runTask(users.saveCompanyProfileCloud(company));
    EXPECT_EQ(runTask(users.readCompanyProfileCloud()), company);

    // A picture the check refuses would be refused by the store at every save.
    company.contactPerson.profilePicture = binaryPicture(fits + 200);
    EXPECT_FALSE(fitsCloudDocument(company));
    UserProfile user;
    // Base64 turns every 3 bytes into 4 characters, so 800000 bytes become 1066668 characters.
    user.profilePicture = binaryPicture(800000);
    EXPECT_FALSE(fitsCloudDocument(user));
    EXPECT_THROW(runTask(users.saveUserProfileCloud(user)), AppException);
}

} // namespace
} // namespace hc
