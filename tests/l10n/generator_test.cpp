// The catalog generator refuses broken source files with a message naming the file and the fault.
#include <QDir>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/test_helpers.h"

namespace hc {
namespace {

namespace fs = std::filesystem;

// Runs the Python catalog generator as a child process and judges it by exit code, printed
// messages and the files it writes. Most tests build an input folder with caseFolder, which copies
// a valid fixture set and lays one case's files over it, then pass it to runGenerator. The
// generator's three commands are covered: "generate" writes catalogs, "check" only validates, and
// "contacts" derives a header from the English firm texts. A refusal is expected to be exit code 1
// with a line starting "arbgen: error: ".
struct GeneratorRun {
    int exitCode;
    std::string output;
};

// Gives -1 for a crash or a timeout, so neither can pass for the success code 0 or the refusal
// code 1 that the tests expect.
GeneratorRun runGenerator(const QStringList& arguments) {
    QProcess process;
    // Errors and notices may go to different streams; merging them lets the tests search a single
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(HC_PYTHON3,
                  QStringList{QString::fromStdString((test::sourceRoot() / "tools/arbgen/arbgen.py").string())} +
                      arguments);
    // Also reached when the Python interpreter could not be started, since waiting then fails at
    // once. After a real timeout the killed process is waited for, so that the QProcess is not
    // destroyed while its child still runs.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, "generator did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll().toStdString()};
}

// The set the fixtures are written for. A catalog file outside it, such as app_sv.arb, has to be
// refused.
const QString kLanguages = "en,de,tr,zh,zh_Hans";

// A folder holding the valid fixture set with one case's files laid over it.
fs::path caseFolder(const test::TempDir& dir, const std::string& name) {
    // The case name selects the fixture folder and also names the copy, so within one TempDir each
    // name can be used once: the first copy below throws if its files are already there.
    const fs::path fixtures = test::sourceRoot() / "tests/l10n/fixtures/arbgen";
    const fs::path folder = dir.path() / name;
    fs::create_directories(folder);
    fs::copy(fixtures / "valid", folder, fs::copy_options::recursive);
    // A case without a fixture folder simply keeps the valid set. For "valid" itself the set is
    // copied over itself, which changes nothing.
    if (fs::exists(fixtures / name)) {
        // Overwriting is needed because a case usually replaces a file of the valid set. An
        // overlay can replace or add files but not remove one.
        fs::copy(fixtures / name, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return folder;
}

TEST(CatalogGenerator, AcceptsValidFilesAndGeneratesAccessors) {
    test::TempDir dir;
    const fs::path folder = caseFolder(dir, "valid");
    const fs::path out = dir.path() / "out";
    const GeneratorRun run =
        runGenerator({"generate", "--arb-dir", QString::fromStdString(folder.string()), "--out-dir",
                      QString::fromStdString(out.string()), "--languages", kLanguages});
    // Stops here on failure, because the generated files are read next.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The marked copy of English is accepted and reported.
    EXPECT_NE(run.output.find("app_tr.arb is still a copy of English"), std::string::npos) << run.output;
    const std::string header = test::readFile(out / "hc_l10n/app_localizations.h");
    EXPECT_NE(header.find("QString continue_() const"), std::string::npos);
    EXPECT_NE(header.find("QString newsletterInfo(const QString& firmName) const"), std::string::npos);
    EXPECT_NE(header.find("class AppLocalizationsZhHans final : public AppLocalizationsZh"),
              std::string::npos);
    const std::string source = test::readFile(out / "hc_l10n/app_localizations_data.cpp");
    // Apostrophes are plain text; the Hans catalog takes zh texts where it has no override of its own.
    EXPECT_NE(source.find("{u\"{firmName}'ye ilgili"), std::string::npos);
    // The number after the text is its length: 59 characters between the double quotes, with the
    // apostrophes counted as ordinary characters.
    EXPECT_NE(source.find("{u\"If you select 'Delete Account' we will delete your account.\", 59}"),
              std::string::npos);
}

TEST(CatalogGenerator, RefusesBrokenFiles) {
    struct Case {
        const char* name;
        // Only the part after "arbgen: error: ", and possibly only its beginning, because the
        // output is searched for it. The entry for undeclared_placeholder stops at "differ", for
        // instance.
        const char* message;
    };
    // The Hans file may leave messages out but may not add any, so it has an extra-key case of its
    // own.
    const Case cases[] = {
        {"missing_key", "app_de.arb: missing key \"deleteAccountInfo\""},
        {"extra_key", "app_de.arb: extra key \"cancel\""},
        {"hans_extra_key", "app_zh_Hans.arb: extra key \"cancel\""},
        {"renamed_placeholder",
         "app_de.arb: \"newsletterInfo\": placeholders {firma} differ from English {firmName}"},
        {"dropped_placeholder",
         "app_de.arb: \"newsletterInfo\": placeholders (none) differ from English {firmName}"},
        {"undeclared_placeholder",
         "app_en.arb: \"newsletterInfo\": placeholders in the text {firmName} differ"},
        {"stray_brace", "app_de.arb: \"newsletterInfo\": a brace that is not a placeholder"},
        {"malformed_json", "app_de.arb: malformed JSON at line 7"},
        {"duplicate_key", "app_de.arb: duplicate member \"continue\""},
        {"not_a_text", "app_de.arb: the value of \"continue\" is not a text"},
        {"not_utf8", "app_de.arb: not UTF-8"},
        {"wrong_locale", "app_de.arb: \"@@locale\" must be \"de\""},
        {"stray_language", "app_sv.arb: not a catalog language"},
        {"bad_key", "app_en.arb: key \"Continue\" is not a lowerCamelCase identifier"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = caseFolder(dir, c.name);
        const GeneratorRun run = runGenerator(
            {"check", "--arb-dir", QString::fromStdString(folder.string()), "--languages", kLanguages});
        // EXPECT rather than ASSERT, so one failing case does not hide the results of those after
        // it.
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("arbgen: error: ") + c.message), std::string::npos)
            << run.output;
    }

    // A missing file cannot be expressed as an overlay, so the German file is deleted from a copy
    // of the set.
    const fs::path missing = caseFolder(dir, "missing_file");
    fs::remove(missing / "app_de.arb");
    const GeneratorRun run = runGenerator(
        {"check", "--arb-dir", QString::fromStdString(missing.string()), "--languages", kLanguages});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("arbgen: error: app_de.arb: missing file"), std::string::npos) << run.output;
}

// Uses "generate" rather than "check", as only that command is given a place to write to. The test
// never creates the output folder itself, so a header found there would have come from the refused
// run.
TEST(CatalogGenerator, RefusalWritesNoCatalog) {
    test::TempDir dir;
    const fs::path folder = caseFolder(dir, "extra_key");
    const fs::path out = dir.path() / "out";
    const GeneratorRun run =
        runGenerator({"generate", "--arb-dir", QString::fromStdString(folder.string()), "--out-dir",
                      QString::fromStdString(out.string()), "--languages", kLanguages});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(fs::exists(out / "hc_l10n/app_localizations.h"));
}

TEST(CatalogGenerator, ContactValuesComeFromTheEnglishFirmTexts) {
    // Builds an English file around the given phone line. In the raw strings \n and \" stay as two
    // characters and are resolved by the JSON parser. The phone text is pasted in unescaped, so it
    // must not contain a quote or a backslash.
    const auto english = [](const std::string& haldenPhone) {
        return R"({"@@locale": "en",
            "haldenCompanyAddress": "Halden Example KG\nStreet 1, 12345 Town\nGermany",
            "haldenPhoneAndEmail": ")" +
               haldenPhone + R"(\nhalden@example.org",
            "norvellCompanyAddress": "Norvell \"Example\" GmbH\nRoad 2, 54321 City\nGermany",
            "norvellPhoneAndEmail": "Phone: +49 1 2\nnorvell@example.org"})";
    };
    test::TempDir dir;
    const fs::path out = dir.path() / "out/edition_contacts.h";
    // Captures by reference and takes no arguments: each call reads whatever app_en.arb currently
    // holds and aims at the same output file.
    const auto run = [&] {
        return runGenerator({"contacts", "--arb-dir", QString::fromStdString(dir.path().string()), "--out",
                             QString::fromStdString(out.string())});
    };
    test::writeFile(dir.path() / "app_en.arb", english("Phone: +49 30 1"));
    GeneratorRun generated = run();
    ASSERT_EQ(generated.exitCode, 0) << generated.output;
    const std::string header = test::readFile(out);
    // The "Phone: " label is cut off and only the number is kept: "Phone: +49 30 1" gives "+49 30
    // 1". The e-mail is the second line of the same text.
    EXPECT_NE(header.find(R"(kHalden{"Halden Example KG", "+49 30 1", "halden@example.org"})"),
              std::string::npos)
        << header;
    // The quotes in this name are unescaped when the JSON is read and must be escaped again for
    // the header, or it would not compile.
    EXPECT_NE(header.find(R"(kNorvell{"Norvell \"Example\" GmbH", "+49 1 2", "norvell@example.org"})"),
              std::string::npos)
        << header;

    // One phone line has the wrong label, the other the right label with nothing after it; both
    // get the same refusal.
    for (const std::string phone : {"Tel: +49 30 1", "Phone: "}) {
        test::writeFile(dir.path() / "app_en.arb", english(phone));
        generated = run();
        EXPECT_EQ(generated.exitCode, 1) << phone;
        EXPECT_NE(generated.output.find("arbgen: error: app_en.arb: \"haldenPhoneAndEmail\" must begin with "
                                        "\"Phone: \" and a number"),
                  std::string::npos)
            << generated.output;
    }
}

} // namespace
} // namespace hc
