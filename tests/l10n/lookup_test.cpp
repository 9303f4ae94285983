// Locale lookup, resolution against the declared locales, and the localization scope.
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <typeindex>
#include <typeinfo>

#include "app/l10n/localization_scope.h"
#include "app/l10n/localizations.h"

namespace hc {
namespace {

// Follows a locale from its written name to the texts a screen shows. AppLocale::fromName parses
// and normalises the name, lookupAppLocalizations turns a locale into a catalog object or throws,
// and resolveLocale picks a declared locale and falls back to English. LocalizationScope builds on
// these: it holds the resolved locale for a tree of QObjects, and localizationsOf finds the
// catalog through the scope an object belongs to. The difference to keep in mind is that direct
// lookup refuses an unsupported language, while a scope shows English.
struct LookupCase {
    const char* locale;
    std::type_index catalog;
    const char* localeName;
};

TEST(CatalogLookup, EveryLocaleGetsItsCatalog) {
    const LookupCase cases[] = {
        {"en", typeid(AppLocalizationsEn), "en"},
        {"bg", typeid(AppLocalizationsBg), "bg"},
        {"da", typeid(AppLocalizationsDa), "da"},
        {"de", typeid(AppLocalizationsDe), "de"},
        {"es", typeid(AppLocalizationsEs), "es"},
        {"fr", typeid(AppLocalizationsFr), "fr"},
        {"it", typeid(AppLocalizationsIt), "it"},
        {"ja", typeid(AppLocalizationsJa), "ja"},
        {"nl", typeid(AppLocalizationsNl), "nl"},
        {"pl", typeid(AppLocalizationsPl), "pl"},
        {"pt", typeid(AppLocalizationsPt), "pt"},
        {"ru", typeid(AppLocalizationsRu), "ru"},
        {"tr", typeid(AppLocalizationsTr), "tr"},
        {"zh", typeid(AppLocalizationsZh), "zh"},
        {"zh_Hans", typeid(AppLocalizationsZhHans), "zh_Hans"},
        // Country and other scripts do not matter; only zh with script Hans has a catalog of its own.
        {"zh_Hans_CN", typeid(AppLocalizationsZhHans), "zh_Hans"},
        {"zh_Hant", typeid(AppLocalizationsZh), "zh"},
        {"zh_TW", typeid(AppLocalizationsZh), "zh"},
        {"pt_BR", typeid(AppLocalizationsPt), "pt"},
        {"en-US", typeid(AppLocalizationsEn), "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto catalog = lookupAppLocalizations(AppLocale::fromName(c.locale));
        // Has to stop here on null, since the next line dereferences the pointer.
        ASSERT_NE(catalog, nullptr);
        // typeid applied to the object gives its dynamic type, the concrete catalog class; applied
        // to the pointer it would name only the pointer's type.
        const auto& object = *catalog;
        EXPECT_EQ(std::type_index(typeid(object)), c.catalog);
        // The name is the catalog's own and not the one asked for: "pt_BR" gives "pt".
        EXPECT_EQ(catalog->localeName(), c.localeName);
    }
    // The Hans catalog is a kind of the zh catalog.
    const auto hans = lookupAppLocalizations(AppLocale("zh", "Hans"));
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh*>(hans.get()), nullptr);
}

TEST(CatalogLookup, UnsupportedLocaleFailsWithItsName) {
    const char* prefix = "AppLocalizations.delegate failed to load unsupported locale \"sv_SE\". "
                         "This is likely an issue with the localizations generation tool.";
    // Caught by hand because the message is inspected too. An exception of any other type is not
    // caught here and fails the test.
    try {
        (void)lookupAppLocalizations(AppLocale::fromName("sv_SE"));
        FAIL() << "an unsupported locale was loaded";
    } catch (const UnsupportedLocaleError& e) {
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // test.
        EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        // The message must go on past the fixed part by more than ten characters; what it says
        // there is left open.
        EXPECT_GT(std::string(e.what()).size(), std::string(prefix).size() + 10);
    }
    // Deprecated codes are normalised first: "iw" is Hebrew, which has no catalog either.
    try {
        (void)lookupAppLocalizations(AppLocale::fromName("iw"));
        FAIL() << "Hebrew was loaded";
    } catch (const UnsupportedLocaleError& e) {
        EXPECT_NE(std::string(e.what()).find("locale \"he\""), std::string::npos) << e.what();
    }
}

TEST(CatalogLookup, DelegateLooksAtTheLanguageOnly) {
    for (const char* name : {"pt_BR", "en_US", "zh_Hant_TW", "de", "tr_TR"}) {
        EXPECT_TRUE(AppLocalizationsDelegate::isSupportedLocale(AppLocale::fromName(name))) << name;
    }
    // "iw" and "in" are normalised to "he" and "id", for which there is no catalog. The empty name
    // and "C" must be turned down rather than taken for English.
    for (const char* name : {"sv", "sv_SE", "iw", "in", "he", "", "C"}) {
        EXPECT_FALSE(AppLocalizationsDelegate::isSupportedLocale(AppLocale::fromName(name))) << name;
    }
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
}

TEST(CatalogLookup, LocaleNamesAreReadAndNormalised) {
    // Hyphens separate like underscores, and letter case is corrected for each part: language
    // lower, script capitalised, country upper.
    const auto zh = AppLocale::fromName("zh-hant-tw");
    EXPECT_EQ(zh, AppLocale("zh", "Hant", "TW"));
    EXPECT_EQ(zh.toString(), "zh_Hant_TW");
    EXPECT_EQ(AppLocale::fromName("SV_se").toString(), "sv_SE");
    // A country part may also be three digits.
    EXPECT_EQ(AppLocale::fromName("es_419").countryCode(), "419");
    // A part after the country is dropped, so it cannot disturb a later comparison with the
    // declared locales.
    EXPECT_EQ(AppLocale::fromName("en_US_POSIX").toString(), "en_US");
    EXPECT_EQ(AppLocale::fromName("zh").scriptCode(), "") << "no script is filled in";
    // The last pair is the control: a current code must come through unchanged.
    const std::pair<const char*, const char*> deprecated[] = {{"in", "id"}, {"iw", "he"}, {"ji", "yi"},
                                                              {"jw", "jv"}, {"mo", "ro"}, {"de", "de"}};
    for (const auto& [code, preferred] : deprecated) {
        EXPECT_EQ(AppLocale::fromName(code).languageCode(), preferred) << code;
    }
}

TEST(CatalogLookup, ResolutionPrefersExactThenLanguageThenEnglish) {
    const auto& supported = appSupportedLocales();
    // Guards the fixed indexes 13 and 14 used below.
    ASSERT_EQ(supported.size(), 15u);
    EXPECT_EQ(supported.front(), AppLocale("en"));
    // Plain zh is declared before zh_Hans. Both share a language, so for zh_TW, which has no exact
    // match, the cases below expect the plain one.
    EXPECT_EQ(supported[13], AppLocale("zh"));
    EXPECT_EQ(supported[14], AppLocale("zh", "Hans"));
    // The three steps by example: "zh_Hans" matches exactly, "de_AT" matches by language and gives
    // "de", and "sv" matches nothing and gives "en". "iw" is first read as "he" and then also ends
    // at "en".
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"}, {"zh", "zh"}, {"zh_Hans", "zh_Hans"}, {"de_AT", "de"}, {"zh_TW", "zh"}, {"sv", "en"},
        {"iw", "en"}, {"", "en"},   {"ja", "ja"},           {"tr", "tr"},
    };
    for (const auto& [wanted, resolved] : cases) {
        EXPECT_EQ(resolveLocale(AppLocale::fromName(wanted), supported).toString(), resolved) << wanted;
    }
}

TEST(CatalogLookup, ReportFilesAreReachableOnlyForCatalogLanguages) {
    for (const std::string& code : catalogLanguageCodes()) {
        const auto path = reportLanguageFilePath(code);
        ASSERT_TRUE(path.has_value()) << code;
        EXPECT_EQ(*path, ":/lib/locale/l10n/app_" + code + ".arb");
        EXPECT_TRUE(QFile::exists(QString::fromStdString(*path))) << *path;
    }
    // A code must equal a catalog language exactly: "DE" and "en " are refused for case and a
    // trailing space. Since the code becomes part of a path, entries with path parts must be
    // refused as well. "zh_Hans" is refused although that file exists, because it is not a plain
    // language code.
    for (const char* code : {"sv", "", "../../etc/passwd", "de/../en", "zh_Hans", "DE", "en ", "he"}) {
        EXPECT_FALSE(reportLanguageFilePath(code).has_value()) << code;
    }
}

TEST(LocalizationScope, UnsupportedLanguageShowsEnglishAndChangesAreAnnounced) {
    // The order of these declarations matters: children on the stack must be destroyed before
    // their parent, or the parent would try to delete them.
    QObject owner;
    QObject screen(&owner);
    QObject widget(&screen);
    // Owned by owner, which deletes it at the end of the test.
    auto* scope = new LocalizationScope(&owner, AppLocale("sv"));
    EXPECT_EQ(scope->locale(), AppLocale("en"));
    EXPECT_EQ(localizationsOf(&widget).localeName(), "en");
    EXPECT_EQ(LocalizationScope::of(&widget), scope);

    // Created after the scope, so it counts only the changes made from here on.
    QSignalSpy changed(scope, &LocalizationScope::languageChanged);
    scope->setLocale(AppLocale("de"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(localizationsOf(&widget).localeName(), "de");

    scope->setLocale(AppLocale("de", "", "AT")); // resolves to the same locale: nothing reloads
    EXPECT_EQ(changed.count(), 1);

    scope->setLocale(AppLocale("zh"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(localizationsOf(&widget).localeName(), "zh") << "the exact match zh comes before zh_Hans";
}

TEST(LocalizationScope, ContextOutsideEveryScopeIsAnError) {
    // Has no parent and relies on the application having no scope at this moment, because such a
    // scope would be found as a fallback.
    QObject lonely;
    ASSERT_EQ(LocalizationScope::of(&lonely), nullptr);
    EXPECT_THROW((void)localizationsOf(&lonely), StateError);
}

TEST(LocalizationScope, ApplicationScopeTranslatesStandardControls) {
    // Asks for one of Qt's own texts, not a catalog message, so it shows whether the scope has
    // installed Qt's translations.
    auto translate = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // The baseline: if a translator were already installed, the checks below would prove nothing.
    ASSERT_EQ(translate(), "Cancel");
    {
        LocalizationScope scope(QCoreApplication::instance(), AppLocale("de"));
        QObject parentless;
        EXPECT_EQ(localizationsOf(&parentless).localeName(), "de")
            << "the application's scope is the last resort";
        EXPECT_EQ(translate(), "Abbrechen");
        // The scope also sets the default QLocale, which governs number and date formats.
        EXPECT_EQ(QLocale().language(), QLocale::German);
        scope.setLocale(AppLocale("fr"));
        EXPECT_EQ(translate(), "Annuler");
        scope.setLocale(AppLocale("en"));
        EXPECT_EQ(translate(), "Cancel");
        // Leaves the block with a language other than English, so the scope still has a translator
        // to remove. After "en" the check below would pass even if nothing were removed.
        scope.setLocale(AppLocale("ja"));
    }
    EXPECT_EQ(translate(), "Cancel") << "a removed scope leaves no translator behind";
    // The default locale belongs to the whole process, so it is set back to C for the tests that
    // run afterwards.
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace hc
