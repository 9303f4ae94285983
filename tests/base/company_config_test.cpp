/*
 * Checks how the firm's configuration is parsed from JSON, how the firm's contact is joined to it,
 * and how the loaded result is held for the whole process. Parsing is a plain function that
 * returns a config, while setting and loading fill one shared slot that can be filled once. The
 * shared slot is why the fixture clears it around the tests. The last test runs the built-in
 * edition and then the other edition's file from the source tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/base/errors.h"
#include "app/base/company_config.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// The loaded configuration outlives a single test, so it is cleared on both sides: before, in case
// something else in the process has set it, and after, so that the next setting does not fail as a
// second one.
class CompanyConfigTest : public ::testing::Test {
protected:
    void SetUp() override { resetCompanyConfigForTests(); }
    void TearDown() override { resetCompanyConfigForTests(); }
};

TEST_F(CompanyConfigTest, FirmTextsMatchExactly) {
    EXPECT_EQ(companyFromName("Norvell Instruments"), SupportedCompany::norvell);
    EXPECT_EQ(companyFromName("Halden"), SupportedCompany::halden);
    // Near misses in case, length and trailing space, plus the empty text, must give no firm
    // rather than the closest one.
    for (const char* other : {"halden", "HALDEN", "Norvell", "norvell instruments", "Halden ", ""}) {
        EXPECT_EQ(companyFromName(other), std::nullopt) << other;
    }
    // The enumerator's name is lower case and is not the firm text: "halden" comes out here, yet
    // companyFromName accepts "Halden" and refuses "halden".
    EXPECT_EQ(name(SupportedCompany::halden), "halden");
    EXPECT_EQ(position(SupportedCompany::halden), 1);
    EXPECT_EQ(textForm(SupportedCompany::norvell), "SupportedCompany.norvell");
}

TEST_F(CompanyConfigTest, ParsesEveryFieldAndTakesTheFirmsContact) {
    // The unknown key with a list value must not make the parse fail, and no contact is given in
    // the text.
    const auto config = parseCompanyConfig(R"({
        "company": "Norvell Instruments", "useCloudServices": true, "useFirebaseAnalytics": false,
        "appTitle": "Device Center", "supportedDevices": ["Norvell-Riva", "Gora 3"],
        "enableExportToCloud": true, "enableAllowNotificationFromCompany": false,
        "enableSubscribeToNewsletter": true, "visibleBluetoothButton": false, "unknownExtra": [1, 2]})");
    EXPECT_EQ(config.company, SupportedCompany::norvell);
    EXPECT_TRUE(config.useCloudServices);
    EXPECT_EQ(config.appTitle, "Device Center");
    EXPECT_EQ(config.supportedDevices, (std::vector<std::string>{"Norvell-Riva", "Gora 3"}));
    // The contact is looked up from the parsed firm, since the JSON holds none.
    EXPECT_EQ(config.contact, contactForCompany(SupportedCompany::norvell));
    EXPECT_TRUE(config.enableExportToCloud);
    EXPECT_FALSE(config.enableAllowNotificationFromCompany);
    EXPECT_TRUE(config.enableSubscribeToNewsletter);
    EXPECT_FALSE(config.visibleBluetoothButton);
}

TEST_F(CompanyConfigTest, ContactsDifferPerFirmAndTheBrandListsNoExtraPhones) {
    const auto& maker = contactForCompany(SupportedCompany::norvell);
    const auto& brand = contactForCompany(SupportedCompany::halden);
    EXPECT_NE(maker, brand);
    // Comparing addresses, not contents, shows that repeated calls return the same object.
    EXPECT_EQ(&brand, &contactForCompany(SupportedCompany::halden)); // built once and kept
    for (const auto* contact : {&maker, &brand}) {
        EXPECT_FALSE(contact->name.empty());
        EXPECT_FALSE(contact->email.empty());
        EXPECT_FALSE(contact->phone.empty());
        // The website is kept without a scheme such as the part before "://".
        EXPECT_EQ(contact->website.find("://"), std::string::npos);
    }
    EXPECT_EQ(brand.salesPhone, "");
    EXPECT_EQ(brand.technicalPhone, "");
    EXPECT_FALSE(maker.salesPhone.empty());
}

TEST_F(CompanyConfigTest, IsSetOnceAndReadingItUnsetIsAnError) {
    try {
        companyConfig();
        FAIL() << "expected a failure";
    } catch (const StateError& e) {
        EXPECT_EQ(describe(e), "Bad state: The company configuration has not been loaded");
    }
    CompanyConfig first;
    first.appTitle = "First";
    setCompanyConfig(first);
    CompanyConfig second;
    second.appTitle = "Second";
    // The second setting must throw and also leave the first value in place, which the title check
    // below confirms.
    EXPECT_THROW(setCompanyConfig(second), StateError);
    EXPECT_EQ(companyConfig().appTitle, "First");
}

TEST_F(CompanyConfigTest, EditionFilesParse) {
    // The default build is the halden edition, without cloud services.
    loadCompanyConfig();
    ASSERT_TRUE(hasCompanyConfig());
    EXPECT_EQ(companyConfig().company, SupportedCompany::halden);
    EXPECT_FALSE(companyConfig().useCloudServices);
    EXPECT_FALSE(companyConfig().appTitle.empty());

    const char* source = std::getenv("HC_SOURCE_DIR");
    // An assertion that stops the test, because building a path from a null pointer is undefined.
    ASSERT_NE(source, nullptr);
    const auto norvell = parseCompanyConfig(
        test::readFile(std::filesystem::path(source) / "assets/editions/norvell/supported_company.json"));
    EXPECT_EQ(norvell.company, SupportedCompany::norvell);
    EXPECT_EQ(norvell.contact, contactForCompany(SupportedCompany::norvell));
}

} // namespace
} // namespace hc
