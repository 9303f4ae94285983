// The English source file against the reference table of every message (written down independently of
// the source file), and the keys every language file must hold for the PDF report.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/l10n/localizations.h"
#include "tests/l10n/l10n_test_support.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Checks language files against a JSON table that each test parses afresh through reference(), so
// the tests share no state. The English file is compared text by text over three sections of the
// table: plain messages, messages split around the firm name, and contact rows of which only the
// shape is given. The other two tests look at keys: which ones every language must hold, and which
// ones the zh_Hans file overrides.
nlohmann::ordered_json reference() {
    return nlohmann::ordered_json::parse(test::readFile(test::sourceRoot() / "tests/l10n/fixtures/reference_messages.json"));
}

TEST(ReferenceTexts, EnglishFileHoldsEveryMessageWithItsExactText) {
    const auto ref = reference();
    const auto english = test::readArb("en");
    std::size_t checked = 0;
    for (const auto& [key, text] : ref.at("messages").items()) {
        ASSERT_TRUE(english.contains(key)) << "missing " << key;
        EXPECT_EQ(english.at(key).get<std::string>(), text.get<std::string>()) << key;
        ++checked;
    }
    // The table stores the text before and after the name as two parts. Parts "Ask " and " first"
    // must appear in the file as "Ask {firmName} first", and the key's "@" entry must declare that
    // placeholder.
    for (const auto& [key, parts] : ref.at("withFirmName").items()) {
        ASSERT_TRUE(english.contains(key)) << "missing " << key;
        EXPECT_EQ(english.at(key).get<std::string>(),
                  parts.at(0).get<std::string>() + "{firmName}" + parts.at(1).get<std::string>())
            << key;
        EXPECT_TRUE(english.at("@" + key).at("placeholders").contains("firmName")) << key;
        ++checked;
    }
    // Contact rows are our own edition data: only their shape and fixed lines are given.
    for (const auto& [key, shape] : ref.at("editionData").items()) {
        ASSERT_TRUE(english.contains(key)) << "missing " << key;
        // Splitting keeps empty parts, so two line breaks give three lines, and blank lines count
        // towards the expected number.
        const QStringList lines = QString::fromStdString(english.at(key).get<std::string>()).split('\n');
        EXPECT_EQ(lines.size(), shape.at("lines").get<int>()) << key;
        const auto empty = nlohmann::ordered_json::object();
        // These are named copies because value() returns by value: items() only refers to its
        // object, so looping over a temporary would read destroyed data.
        const auto fixedLines = shape.value("line", empty);
        const auto prefixes = shape.value("prefix", empty);
        const auto parts = shape.value("contains", empty);
        for (const auto& [index, line] : fixedLines.items()) {
            // Keys are zero-based line numbers written as text. value() yields an empty string for
            // a number past the end, so a missing line fails the comparison instead of stopping
            // the test program.
            EXPECT_EQ(lines.value(std::stoi(index)).toStdString(), line.get<std::string>()) << key;
        }
        for (const auto& [index, prefix] : prefixes.items()) {
            EXPECT_TRUE(lines.value(std::stoi(index)).startsWith(QString::fromStdString(prefix))) << key;
        }
        for (const auto& [index, part] : parts.items()) {
            EXPECT_TRUE(lines.value(std::stoi(index)).contains(QString::fromStdString(part))) << key;
        }
        ++checked;
    }
    // Guards against a section of the table shrinking unnoticed, since a loop over fewer entries
    // would still pass.
    EXPECT_EQ(checked, 520u);
}

TEST(ReferenceTexts, EveryLanguageFileHoldsTheReportKeys) {
    const auto ref = reference();
    for (const std::string& code : catalogLanguageCodes()) {
        const auto arb = test::readArb(code);
        for (const auto& key : ref.at("reportKeys")) {
            const auto k = key.get<std::string>();
            ASSERT_TRUE(arb.contains(k)) << code << " lacks " << k;
            EXPECT_TRUE(arb.at(k).is_string()) << code << ": " << k;
        }
    }
    const auto english = test::readArb("en");
    for (const char* key : {"minimum", "maximum", "average", "generalInformation", "profileData", "ok"}) {
        EXPECT_FALSE(english.at(key).get<std::string>().empty()) << key;
    }
}

TEST(ReferenceTexts, HansFileOverridesExactlyItsMessages) {
    const auto ref = reference();
    std::set<std::string> expected;
    for (const auto& key : ref.at("zhHansOverrides")) {
        expected.insert(key.get<std::string>());
    }
    // A set merges duplicates, so 57 entries with one key listed twice would give 56 here.
    ASSERT_EQ(expected.size(), 57u);
    std::set<std::string> actual;
    const auto hans = test::readArb("zh_Hans");
    for (const auto& [key, value] : hans.items()) {
        if (key.front() != '@') {
            actual.insert(key);
        }
    }
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace hc
