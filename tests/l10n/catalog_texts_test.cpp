// The compiled catalogs against their source files, the zh/Hans overlay, and argument insertion.
#include <gtest/gtest.h>
#include <set>

#include "app/base/company_config.h"
#include "app/l10n/localizations.h"
#include "tests/l10n/l10n_test_support.h"

namespace hc {
namespace {

using test::readArb;

// Checks the compiled catalogs from two sides: against the JSON source files that readArb loads
// from resources, and against literal texts written out here. In the first kind an expected text
// goes from the JSON through messageText to q and is compared with what messageByKey or a named
// accessor returns. Keys reach every message uniformly, while accessors also insert the firm name,
// so both paths are covered. The zh_Hans file is partial, and its expected texts fall back to the
// zh file wherever it has no entry. The last test compares the firm texts with the contact records
// instead of trusting either side alone.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Both steps throw on bad input: at() when the key is absent and get() when the value is not a
// string. A broken source file therefore fails the test instead of yielding an empty expected
// text.
std::string messageText(const nlohmann::ordered_json& arb, const std::string& key) {
    return arb.at(key).get<std::string>();
}

TEST(CatalogTexts, EveryCatalogHoldsItsSourceFileTexts) {
    // The ordered JSON type keeps the members in file order, which the index-by-index comparison
    // with messageKeys() below depends on.
    const auto english = readArb("en");
    std::vector<std::string> englishKeys;
    for (const auto& [key, value] : english.items()) {
        // Members starting with '@', such as "@@locale", describe the file or a message and are
        // not messages themselves, so they must not count towards messageCount.
        if (key.front() != '@') {
            englishKeys.push_back(key);
        }
    }
    // This has to be an ASSERT: with more file keys than compiled ones, the loop would index past
    // the end of messageKeys().
    ASSERT_EQ(englishKeys.size(), AppLocalizations::messageCount);
    for (std::size_t i = 0; i < englishKeys.size(); ++i) {
        EXPECT_EQ(AppLocalizations::messageKeys()[i], englishKeys[i]);
    }
    const auto zh = readArb("zh");
    for (const AppLocale& locale : appSupportedLocales()) {
        const std::string code = locale.toString();
        SCOPED_TRACE(code);
        const auto arb = readArb(code);
        const auto catalog = lookupAppLocalizations(locale);
        // The English keys drive the loop for every locale, so a message absent from a full
        // catalog's file makes messageText throw rather than being passed over.
        for (const auto& key : englishKeys) {
            // The Hans file holds only its overrides; every other message comes from zh.
            const auto& source = (code == "zh_Hans" && !arb.contains(key)) ? zh : arb;
            // messageByKey gives the text with its placeholders still in it: "{firmName}" is
            // expected here exactly as the file has it. An unknown key gives no value, which is
            // unequal to any text, even an empty one.
            ASSERT_EQ(catalog->messageByKey(key), q(messageText(source, key))) << key;
        }
        // Unknown keys and file metadata must give no value at all, so that a caller can tell them
        // from a message whose text is empty.
        EXPECT_FALSE(catalog->messageByKey("noSuchMessage").has_value());
        EXPECT_FALSE(catalog->messageByKey("@@locale").has_value());
    }
}

TEST(CatalogTexts, HansOverridesItsMessagesAndInheritsTheRest) {
    const auto hansFile = readArb("zh_Hans");
    const auto zhFile = readArb("zh");
    AppLocalizationsZh zh;
    AppLocalizationsZhHans hans;
    // Counted over the compiled keys, so an entry of the Hans file that is no message would not
    // add to it.
    std::size_t overridden = 0;
    for (const auto key : AppLocalizations::messageKeys()) {
        const std::string k(key);
        if (hansFile.contains(k)) {
            ++overridden;
            EXPECT_EQ(hans.messageByKey(k), q(messageText(hansFile, k))) << k;
        } else {
            EXPECT_EQ(hans.messageByKey(k), zh.messageByKey(k)) << k;
        }
    }
    // Pins the size of the overlay. Adding or removing an override in the zh_Hans file means
    // changing this number too; without it, an override file that had lost its entries would still
    // pass the loop.
    EXPECT_EQ(overridden, 57u);
    // The accessors are checked apart from messageByKey: one that is overridden, one that is
    // inherited from zh, and one that is overridden and takes an argument.
    EXPECT_EQ(hans.radiation(), q(messageText(hansFile, "radiation")));
    EXPECT_EQ(hans.dataPrivacy(), zh.dataPrivacy()) << "dataPrivacy is not overridden";
    EXPECT_EQ(hans.newsletterInfo("Halden"),
              q(messageText(hansFile, "newsletterInfo")).replace("{firmName}", "Halden"));
}

TEST(CatalogTexts, EnglishTextsKeepTheirExactForm) {
    AppLocalizationsEn en;
    // The trailing space here and in the next text, and the two dots in the third, belong to the
    // messages. Trimming or tidying the texts on their way into the catalog would fail these
    // lines.
    EXPECT_EQ(en.mainApplicationFor(), "Main application for communicating with the following devices: ");
    EXPECT_EQ(en.emailChangeFailed(), "Email change failed. Please check your entries and try again. ");
    EXPECT_EQ(en.updateSearchError(), "An error occurred while searching for updates.. Please try again!");
    // Two keys share the text "Light", so a message can be identified by its key but not by its
    // English text.
    EXPECT_EQ(en.light(), "Light");
    EXPECT_EQ(en.lightQuantity(), "Light");
    EXPECT_EQ(en.columnNumber(), "No.");
    EXPECT_EQ(en.columnTime(), "Time");
    EXPECT_EQ(en.gravityValidValues(), QString::fromUtf8("Valid values: 9.800-9.9999 [m/s²]"));
    EXPECT_EQ(en.zloty(), QString::fromUtf8("Złoty"));
    EXPECT_EQ(en.customMaterial2(), "Custom Material 2");
    EXPECT_EQ(en.pvcPolyvinylchlorid(), "PVC Polyvinylchlorid");
    EXPECT_EQ(en.deleteAccountInfo(),
              "If you select 'Delete Account' we will delete your account on our server. "
              "Your app data will also be deleted and you won't be able to retrieve it.");
    // Two line breaks make three lines. The firm text test below relies on this when it takes the
    // third line as the country.
    EXPECT_EQ(en.haldenCompanyAddress().count('\n'), 2);
    // Keys that are C++ keywords keep their keys and take a trailing underscore in code.
    EXPECT_EQ(en.continue_(), "Continue");
    EXPECT_EQ(en.delete_(), "Delete");
    EXPECT_EQ(en.export_(), "Export");
    EXPECT_EQ(en.register_(), "Register");
    // Lookup uses the key from the file, "continue", without the underscore that only the C++ name
    // carries.
    EXPECT_EQ(en.messageByKey("continue"), en.continue_());
}

TEST(CatalogTexts, FirmNameIsInsertedVerbatim) {
    AppLocalizationsEn en;
    EXPECT_EQ(en.newsletterInfo("Halden"),
              "You will receive regular newsletters with the latest information about Halden.");
    EXPECT_EQ(en.sendErrorReportsAutomatically("Norvell Instruments"),
              "Automatically send error and crash reports to Norvell Instruments");
    EXPECT_EQ(en.newsAboutProductsInfo("Halden"),
              "You will receive news about the latest Halden products, software updates and much more.");
    EXPECT_EQ(en.usageDataInfo("Halden"),
              "Data about the use of the app (e.g. frequency of use of various functions) is recorded and "
              "forwarded to Halden for evaluation.");
    EXPECT_EQ(en.errorReportsInfo("Halden"),
              "If errors occur in the app, these are automatically forwarded to Halden for evaluation.");
    // The name is not read as a pattern, and an inserted name is not searched again.
    EXPECT_EQ(en.newsletterInfo("%1 $1 \\1 {firmName}"),
              "You will receive regular newsletters with the latest information about %1 $1 \\1 {firmName}.");
    // An empty name is inserted like any other: the space before it and the full stop after it
    // both stay.
    EXPECT_EQ(en.newsletterInfo(""),
              "You will receive regular newsletters with the latest information about .");

    // In every catalog each of the five messages holds the name once and no placeholder is left.
    const QString firm = "Firm-X";
    for (const AppLocale& locale : appSupportedLocales()) {
        const auto c = lookupAppLocalizations(locale);
        // The braced list keeps its five strings alive for the whole loop, so binding text by
        // reference is valid.
        for (const QString& text :
             {c->newsAboutProductsInfo(firm), c->usageDataInfo(firm), c->newsletterInfo(firm),
              c->errorReportsInfo(firm), c->sendErrorReportsAutomatically(firm)}) {
            // A count of 0 means that a translation lost its placeholder, and 2 that it repeats
            // it.
            EXPECT_EQ(text.count(firm), 1) << locale.toString() << ": " << text.toStdString();
            EXPECT_FALSE(text.contains('{')) << locale.toString() << ": " << text.toStdString();
        }
    }
}

TEST(CatalogTexts, TextsThatStayTheSameInEveryLanguage) {
    const auto english = readArb("en");
    for (const AppLocale& locale : appSupportedLocales()) {
        const auto c = lookupAppLocalizations(locale);
        SCOPED_TRACE(locale.toString());
        EXPECT_EQ(c->pdf(), "Pdf");
        EXPECT_EQ(c->csv(), "CSV");
        EXPECT_EQ(c->emailHint(), q(messageText(english, "emailHint")));
        // Only the range and the unit are fixed; the words before them are translated, hence a
        // search and not an equality.
        EXPECT_TRUE(c->gravityValidValues().contains(QString::fromUtf8("9.800-9.9999 [m/s²]")))
            << c->gravityValidValues().toStdString();
        // The number must appear as plain digits: a translation with a grouping mark, such as
        // "15.000", would not match.
        EXPECT_TRUE(c->tableTooLargeInfo().contains("15000"));
    }
}

// The firm texts are the edition's contact data: in every catalog they carry the values of the contact
// records (and the English address lines), while the words around them, the phone label and the country,
// are the catalog's own language.
TEST(CatalogTexts, FirmTextsAgreeWithTheContactRecordsInEveryCatalog) {
    AppLocalizationsEn en;
    struct Firm {
        // Doubles as the key prefix: "halden" + "CompanyAddress" gives the key
        // "haldenCompanyAddress".
        const char* word;
        SupportedCompany company;
        QString companyAddress;
        QString phoneAndEmail;
        QString postalAddress;
    };
    const Firm firms[] = {
        {"halden", SupportedCompany::halden, en.haldenCompanyAddress(), en.haldenPhoneAndEmail(),
         en.haldenPostalAddress()},
        {"norvell", SupportedCompany::norvell, en.norvellCompanyAddress(), en.norvellPhoneAndEmail(),
         en.norvellPostalAddress()},
    };
    // The English country name, taken from the third line of the Halden address. The translated
    // addresses of both firms are compared with it below.
    const QString country = en.haldenCompanyAddress().split('\n').at(2);
    for (const auto& firm : firms) {
        const auto& contact = contactForCompany(firm.company);
        // English itself: the record's name heads the address, its phone follows the label, its e-mail
        // is the second line.
        EXPECT_EQ(firm.companyAddress.split('\n').at(0), q(contact.name)) << firm.word;
        EXPECT_EQ(firm.phoneAndEmail, "Phone: " + q(contact.phone) + "\n" + q(contact.email)) << firm.word;

        for (const AppLocale& locale : appSupportedLocales()) {
            const std::string code = locale.toString();
            SCOPED_TRACE(code + " " + firm.word);
            const auto catalog = lookupAppLocalizations(locale);
            // A missing key becomes an empty string, and splitting that gives a list with one
            // empty line. The size checks below then fail before at() can reach past the end.
            const auto text = [&](const char* suffix) {
                return catalog->messageByKey(std::string(firm.word) + suffix).value_or(QString()).split('\n');
            };
            const QStringList address = text("CompanyAddress");
            const QStringList english = firm.companyAddress.split('\n');
            ASSERT_EQ(address.size(), 3);
            EXPECT_EQ(address.at(0), q(contact.name));
            EXPECT_EQ(address.at(1), english.at(1));
            const QStringList phone = text("PhoneAndEmail");
            ASSERT_EQ(phone.size(), 2);
            // Ending with the number while being longer than it shows that some label stands in
            // front, whatever the language calls it.
            EXPECT_TRUE(phone.at(0).endsWith(q(contact.phone)) &&
                        phone.at(0).size() > int(contact.phone.size()))
                << phone.at(0).toStdString();
            EXPECT_EQ(phone.at(1), q(contact.email));
            const QStringList postal = text("PostalAddress");
            const QStringList englishPostal = firm.postalAddress.split('\n');
            ASSERT_EQ(postal.size(), 3);
            // The first two lines must match the English ones in every catalog; the third is left
            // out because it may be translated.
            EXPECT_EQ(postal.mid(0, 2), englishPostal.mid(0, 2));
            // English is the reference here and would differ from itself in neither check, so it
            // is skipped.
            if (code != "en") {
                EXPECT_NE(address.at(2), country) << "the country is translated";
                EXPECT_FALSE(phone.at(0).startsWith("Phone: ")) << "the phone label is translated";
            }
        }
    }
}

} // namespace
} // namespace hc
