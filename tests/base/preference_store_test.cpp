/*
 * Checks a store of small settings kept as one JSON object on disk, with asynchronous reads and
 * writes run to their end by a helper. Keys get the prefix "halden" before they reach the file,
 * and values keep their type: truth value, text or list of texts. Tests often open a second store
 * on the same file, so that what they read must have come from disk. The rest covers damaged
 * files, failed writes and file permissions, where earlier values must not be lost.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "app/base/errors.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    // The file lies one folder below the temporary one, and the fixture does not make that folder,
    // so a first write has to create it.
    std::filesystem::path file() const { return dir.path() / "config" / kPreferencesFileName; }
    // Reads the file past the store, to check the raw keys and types. It throws if the file is
    // missing or not JSON.
    nlohmann::json onDisk() const { return nlohmann::json::parse(test::readFile(file())); }

    test::TempDir dir;
};

TEST_F(PreferenceStoreTest, ValuesSurviveARestartUnderThePrefixedKeys) {
    {
        PreferenceStore store(file());
        // The prefix and the key are joined directly: "halden" and "languageCode" give
        // "haldenlanguageCode".
        EXPECT_EQ(store.prefixedKey("languageCode"), "haldenlanguageCode");
        test::runTask(store.writeValue("automaticUpdates", true));
        test::runTask(store.writeValue("userDefinedUpdates", false));
        // A text literal is passed on purpose as well as a std::string below. In C++ a literal
        // converts to bool more readily than to std::string, so a careless overload would store
        // true instead of "dark".
        test::runTask(store.writeValue("themeSetting", "dark"));
        test::runTask(store.writeValue("languageCode", std::string("de")));
        test::runTask(store.saveLastUsedDevices({R"({"name":"Riva 1"})", R"({"name":"Kado 4"})"}));
    }
    // The first store is gone by now, so these values can only come from the file.
    PreferenceStore again(file());
    EXPECT_EQ(test::runTask(again.readBool("automaticUpdates")), std::optional<bool>(true));
    EXPECT_EQ(test::runTask(again.readBool("userDefinedUpdates")), std::optional<bool>(false));
    EXPECT_EQ(test::runTask(again.readString("themeSetting")), std::optional<std::string>("dark"));
    EXPECT_EQ(test::runTask(again.readString("languageCode")), std::optional<std::string>("de"));
    EXPECT_EQ(test::runTask(again.readLastUsedDevices()),
              (std::optional<std::vector<std::string>>({R"({"name":"Riva 1"})", R"({"name":"Kado 4"})"})));
    // A key that was never written gives no value, which is different from a false or an empty
    // text.
    EXPECT_EQ(test::runTask(again.readString("neverWritten")), std::nullopt);
    EXPECT_EQ(test::runTask(again.readBool("neverWritten")), std::nullopt);

    // Stored as one flat, typed map whose keys carry the prefix without a separator.
    EXPECT_EQ(onDisk().at("haldenlanguageCode"), "de");
    EXPECT_EQ(onDisk().at("haldenautomaticUpdates"), true);
    EXPECT_FALSE(onDisk().contains("languageCode"));
}

TEST_F(PreferenceStoreTest, TheFileIsReadableByTheUserOnly) {
    PreferenceStore store(file());
    test::runTask(store.writeValue("themeSetting", "light"));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PreferenceStoreTest, EntriesWithoutThePrefixAreNeverSeen) {
    // The first entry lacks the prefix. Reading "languageCode" looks for "haldenlanguageCode", so
    // "fr" stays unseen.
    test::writeFile(file(), R"({"languageCode": "fr", "haldenthemeSetting": "dark"})");
    PreferenceStore store(file());
    EXPECT_EQ(test::runTask(store.readString("languageCode")), std::nullopt);
    EXPECT_EQ(test::runTask(store.readString("themeSetting")), std::optional<std::string>("dark"));
}

TEST_F(PreferenceStoreTest, AValueOfAnotherTypeIsATypeError) {
    PreferenceStore store(file());
    test::runTask(store.writeValue("automaticUpdates", true));
    // Writing does not check the earlier type; a mismatch shows when the value is read back as
    // something else.
    test::runTask(store.writeValue("automaticUpdates", "yes")); // a text replaces the truth value
    EXPECT_EQ(test::runTask(store.readString("automaticUpdates")), std::optional<std::string>("yes"));
    try {
        test::runTask(store.readBool("automaticUpdates"));
        FAIL() << "no type error";
    } catch (const TypeError& e) {
        EXPECT_EQ(e.textForm(), "Preference \"haldenautomaticUpdates\" holds a text, not a truth value");
    }
    // A truth value under the list's key must be refused by the list reader and by the text reader
    // alike.
    test::runTask(store.writeValue("lastUsedDevices", true));
    EXPECT_THROW(test::runTask(store.readLastUsedDevices()), TypeError);
    EXPECT_THROW(test::runTask(store.readString("lastUsedDevices")), TypeError);
    test::writeFile(file(), R"({"haldenlastUsedDevices": ["a", 3]})");
    EXPECT_THROW(test::runTask(store.readLastUsedDevices()), TypeError);
}

TEST_F(PreferenceStoreTest, RemovingMakesTheNextReadNone) {
    PreferenceStore store(file());
    // Removing a missing key is no error and must not leave an empty file behind.
    test::runTask(store.removeValue("userProfile")); // no entry, no file: nothing happens
    EXPECT_FALSE(std::filesystem::exists(file()));
    test::runTask(store.writeValue("userProfile", "{}"));
    test::runTask(store.writeValue("companyProfile", "{}"));
    test::runTask(store.removeValue("userProfile"));
    EXPECT_EQ(test::runTask(store.readString("userProfile")), std::nullopt);
    EXPECT_EQ(test::runTask(store.readString("companyProfile")), std::optional<std::string>("{}"));
    // An empty list is a stored value: it reads back as a list without entries, not as no value.
    test::runTask(store.saveLastUsedDevices({}));
    EXPECT_EQ(test::runTask(store.readLastUsedDevices()),
              std::optional<std::vector<std::string>>(std::vector<std::string>{}));
}

TEST_F(PreferenceStoreTest, AnUnreadableFileIsMovedAsideAndLogged) {
    resetLogForTests();
    createLogFile(dir.path());
    // Three kinds of damage: an object cut off in the middle, valid JSON that is not an object,
    // and bytes that are not text. From the second pass on, a moved file from the pass before
    // already exists and must be replaced.
    for (const std::string content : {"{\"haldenthemeSetting\": \"da", "[1, 2]", "\xff\xfe garbage"}) {
        test::writeFile(file(), content);
        PreferenceStore store(file());
        // The damage is not raised to the caller; the key simply reads as not set.
        EXPECT_EQ(test::runTask(store.readString("themeSetting")), std::nullopt) << content;
        auto aside = file();
        aside += ".corrupt";
        // The moved file must hold the damaged bytes unchanged, so that its content is not lost.
        EXPECT_EQ(test::readFile(aside), content);
        EXPECT_FALSE(std::filesystem::exists(file()));
        // The store starts empty and writes work again.
        test::runTask(store.writeValue("themeSetting", "light"));
        EXPECT_EQ(test::runTask(store.readString("themeSetting")), std::optional<std::string>("light"));
    }
    // The message names both paths in full, so the user can find the old content.
    const auto log = test::readFile(dir.path() / kLogFileName);
    EXPECT_NE(log.find("ERROR: Preferences file " + file().string() + " could not be read; moved aside to " +
                       file().string() + ".corrupt"),
              std::string::npos)
        << log;
    resetLogForTests();
}

TEST_F(PreferenceStoreTest, AWriteThatFailsRaisesAndKeepsEveryEarlierValue) {
    PreferenceStore store(file());
    test::runTask(store.writeValue("languageSetting", "userDefinedLanguage"));
    test::runTask(store.writeValue("languageCode", "de"));
    test::runTask(store.writeValue("dataPrivacySettings", R"({"sendErrorReports":true})"));
    test::runTask(store.writeValue("userProfile", R"({"name":"Ada Lind"})"));
    // The exact bytes before the failing writes, compared again afterwards.
    const std::string before = test::readFile(file());

    // A full disk: the new file cannot be written (it stays far below the write buffer's size).
    std::string failure;
    {
        // The limit object lives to the end of this block, so that the checks and writes after it
        // run without the limit.
        const test::FileSizeLimit limit(16);
        try {
            test::runTask(store.writeValue("themeSetting", "dark"));
        } catch (const AppException& e) {
            failure = e.message();
        }
        // Removing rewrites the file as well, so it fails under the same limit and must leave the
        // entry in place.
        EXPECT_THROW(test::runTask(store.removeValue("userProfile")), AppException);
    }
    // The end of the message is the system's own text for the error.
    EXPECT_EQ(failure, "Could not save preferences to " + file().string() + ": File too large");
    EXPECT_EQ(test::readFile(file()), before);
    // The folder must hold one entry, the preferences file, although two writes were broken off.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    // A fresh store shows what is on disk, apart from anything the failing store may hold in
    // memory.
    PreferenceStore again(file());
    EXPECT_EQ(test::runTask(again.readString("languageCode")), std::optional<std::string>("de"));
    EXPECT_EQ(test::runTask(again.readString("userProfile")),
              std::optional<std::string>(R"({"name":"Ada Lind"})"));
    EXPECT_EQ(test::runTask(again.readString("themeSetting")), std::nullopt);

    // A folder that cannot be made fails the same way.
    test::writeFile(dir.path() / "blocker", "a file where the folder should be");
    PreferenceStore blocked(dir.path() / "blocker" / kPreferencesFileName);
    EXPECT_THROW(test::runTask(blocked.writeValue("themeSetting", "dark")), AppException);
    // Read from the very store whose write failed: the refused value must not appear as if it had
    // been saved.
    EXPECT_EQ(test::runTask(blocked.readString("themeSetting")), std::nullopt);
}

TEST_F(PreferenceStoreTest, TheDefaultFileLiesInTheConfigurationFolder) {
    PreferenceStore store;
    // Stops the test here if there is no folder, since the next check dereferences the optional.
    ASSERT_TRUE(KnownFolders::instance().configuration().has_value());
    EXPECT_EQ(store.file(), *KnownFolders::instance().configuration() / kPreferencesFileName);
    const auto home = std::filesystem::path(qgetenv("HOME").toStdString());
    EXPECT_TRUE(store.file().string().starts_with(home.string())) << store.file();
}

} // namespace
} // namespace hc
