// The translated message source files against their reviewed data: which texts may stay English and
// why (identical/<code>.txt), the texts whose wording is fixed in a language (given/<code>.json), and
// the keys the zh/Hans overlay overrides (given/zh_Hans_keys.txt).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_helpers.h"

namespace hc {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

fs::path l10nDir() {
    return test::sourceRoot() / "lib/locale/l10n";
}

fs::path dataDir() {
    return test::sourceRoot() / "tests/l10n";
}

// The messages of a source file (metadata and file members left out).
std::map<std::string, std::string> messagesOf(const Json& arb) {
    std::map<std::string, std::string> messages;
    for (const auto& [key, value] : arb.items()) {
        if (key.front() != '@' && value.is_string()) {
            messages.emplace(key, value.get<std::string>());
        }
    }
    return messages;
}

struct Catalog {
    std::string code;
    bool copyOfEnglish = false;
    std::map<std::string, std::string> messages;
};

// Every catalog except English, by file name.
std::vector<Catalog> otherCatalogs() {
    std::vector<Catalog> catalogs;
    for (const auto& entry : fs::directory_iterator(l10nDir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("app_", 0) != 0 || entry.path().extension() != ".arb" || name == "app_en.arb") {
            continue;
        }
        const Json arb = Json::parse(test::readFile(entry.path()));
        catalogs.push_back(
            {name.substr(4, name.size() - 8), arb.value("@@x-copy-of-english", false), messagesOf(arb)});
    }
    return catalogs;
}

// identical/<code>.txt: "key<TAB>reason" per line; a missing file lists nothing.
std::map<std::string, std::string> identicalList(const std::string& code) {
    std::map<std::string, std::string> listed;
    std::ifstream in(dataDir() / "identical" / (code + ".txt"));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) {
            continue;
        }
        const auto tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        const bool hasReason =
            tab != std::string::npos && line.find_first_not_of(" \t", tab) != std::string::npos;
        EXPECT_TRUE(hasReason) << code << ".txt line " << number << ": no reason for " << key;
        EXPECT_TRUE(listed.emplace(key, hasReason ? line.substr(tab + 1) : "").second)
            << code << ".txt lists " << key << " twice";
    }
    return listed;
}

class Translations : public ::testing::Test {
protected:
    void SetUp() override {
        english = messagesOf(Json::parse(test::readFile(l10nDir() / "app_en.arb")));
        ASSERT_FALSE(english.empty());
        catalogs = otherCatalogs();
        ASSERT_FALSE(catalogs.empty());
    }

    const Catalog* catalog(const std::string& code) const {
        for (const auto& c : catalogs) {
            if (c.code == code) {
                return &c;
            }
        }
        return nullptr;
    }

    std::map<std::string, std::string> english;
    std::vector<Catalog> catalogs;
};

// A translated text equal to English must be listed with its reason, and every listed key must still be
// equal to English, so the list can neither hide an untranslated sentence nor go stale.
TEST_F(Translations, TextsIdenticalToEnglishAreExactlyTheListedOnes) {
    for (const auto& c : catalogs) {
        if (c.copyOfEnglish) {
            continue;
        }
        SCOPED_TRACE(c.code);
        const auto listed = identicalList(c.code);
        for (const auto& [key, text] : c.messages) {
            const auto en = english.find(key);
            if (en != english.end() && en->second == text) {
                EXPECT_TRUE(listed.count(key)) << key << " is identical to English (\"" << text
                                               << "\") but not listed in identical/" << c.code << ".txt";
            }
        }
        for (const auto& [key, reason] : listed) {
            const auto en = english.find(key);
            const auto own = c.messages.find(key);
            if (en == english.end() || own == c.messages.end()) {
                // Also catches a key the zh/Hans overlay does not override: that text is not its own.
                ADD_FAILURE() << "identical/" << c.code << ".txt lists " << key << ", which "
                              << (en == english.end() ? "is no message" : "the file does not hold");
                continue;
            }
            EXPECT_EQ(own->second, en->second)
                << key << " is listed as identical to English (" << reason << ") but is translated";
        }
    }
}

// Texts whose wording is fixed for a language are used exactly, whatever the rest of the file says.
TEST_F(Translations, GivenTextsAreUsedExactly) {
    const fs::path givenDir = dataDir() / "given";
    ASSERT_TRUE(fs::is_directory(givenDir));
    for (const auto& entry : fs::directory_iterator(givenDir)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string code = entry.path().stem().string();
        SCOPED_TRACE(code);
        const Catalog* c = catalog(code);
        ASSERT_NE(c, nullptr) << "given/" << code << ".json names no catalog";
        const Json given = Json::parse(test::readFile(entry.path()));
        ASSERT_TRUE(given.is_object());
        EXPECT_FALSE(given.empty());
        for (const auto& [key, text] : given.items()) {
            ASSERT_TRUE(english.count(key)) << "given/" << code << ".json names unknown key " << key;
            const auto own = c->messages.find(key);
            ASSERT_TRUE(own != c->messages.end()) << key;
            EXPECT_EQ(own->second, text.get<std::string>()) << key;
        }
    }
}

// The zh/Hans overlay holds exactly the messages it overrides; everything else comes from zh.
TEST_F(Translations, HansOverlayOverridesExactlyItsKeys) {
    const Catalog* hans = catalog("zh_Hans");
    ASSERT_NE(hans, nullptr);
    const fs::path keysFile = dataDir() / "given" / "zh_Hans_keys.txt";
    if (!fs::exists(keysFile)) {
        ASSERT_TRUE(hans->copyOfEnglish) << "zh_Hans is translated but given/zh_Hans_keys.txt is missing";
        GTEST_SKIP() << "zh_Hans not translated yet";
    }
    std::set<std::string> expected;
    std::istringstream in(test::readFile(keysFile));
    for (std::string key; std::getline(in, key);) {
        if (!key.empty()) {
            EXPECT_TRUE(english.count(key)) << "zh_Hans_keys.txt names unknown key " << key;
            expected.insert(key);
        }
    }
    EXPECT_EQ(expected.size(), 57u) << "zh_Hans_keys.txt";
    std::set<std::string> actual;
    for (const auto& [key, text] : hans->messages) {
        actual.insert(key);
    }
    EXPECT_EQ(actual, expected);
}

} // namespace
} // namespace hc
