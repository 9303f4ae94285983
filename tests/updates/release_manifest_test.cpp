// Release documents and release downloads against the cloud stand-in (store and file serving), signed
// out, with a real document-store client registered as the cloud store.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/base/log.h"
#include "app/ui/components/toast.h"
#include "app/ui/navigation.h"
#include "app/updates/release_download.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/doc_store.h"
#include "plugins/plugin_registry.h"
#include "tests/updates/release_fixture.h"

namespace hc {
namespace {

using nlohmann::json;

// Adds nothing to the fixture and just gives these tests a suite name of their own.
class ReleaseManifestTest : public test::ReleaseFixture {};

TEST_F(ReleaseManifestTest, AReleaseDocumentReadsEveryFieldAndFailsOnAMissingOrWrongOne) {
    auto full = releaseFields(7, "1.2.3", "ab12", {"http://mirror/a", "http://mirror/b"});
    // releaseFields leaves this optional field out, so it is added by hand. nextVersion stays
    // absent and has to read as nullopt, not as an error.
    full["previousVersion"] = text("1.2.2");
    putDocument("update/halden/linux/full", full);
    const auto manifest = test::runTask(readManifest("update/halden/linux/full"));
    // The id is not a field of the document; it is the last segment of its path.
    EXPECT_EQ(manifest.id, "full");
    EXPECT_EQ(manifest.build, 7);
    EXPECT_EQ(manifest.version, "1.2.3");
    EXPECT_EQ(manifest.hash, "ab12");
    EXPECT_EQ(manifest.mirror, (std::vector<std::string>{"http://mirror/a", "http://mirror/b"}));
    EXPECT_EQ(manifest.previousVersion, "1.2.2");
    EXPECT_EQ(manifest.nextVersion, std::nullopt);
    EXPECT_EQ(manifest.priority, UpdatePriority::HIGH);
    EXPECT_FALSE(manifest.forceUpdate);

    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::string message;
    };
    // Each case spoils one field of an otherwise complete release, so the message can come from
    // that field alone. A missing field is reported with the document's path, a wrong type with
    // the type found and the type wanted.
    const Case broken[] = {
        {"unknown priority", [](json& f) { f["priority"] = text("URGENT"); },
         "Unknown update priority \"URGENT\""},
        {"no hash", [](json& f) { f.erase("hash"); },
         "Release document update/halden/linux/broken has no field \"hash\""},
        {"no forceUpdate", [](json& f) { f.erase("forceUpdate"); },
         "Release document update/halden/linux/broken has no field \"forceUpdate\""},
        {"build as text", [](json& f) { f["build"] = text("7"); }, "The value is a text, not an integer"},
        {"timestamp as text", [](json& f) { f["timestamp"] = text("2025-01-01"); },
         "The value is a text, not a timestamp"},
        {"mirror as text", [](json& f) { f["mirror"] = text("http://mirror/c"); },
         "The value is a text, not an array"},
        {"mirror entry as truth value",
         [](json& f) {
             // The list itself is valid and its single entry is not, so this reaches the check of
             // the entries, which the case before it does not.
             f["mirror"] = {{"arrayValue", {{"values", {{{"booleanValue", true}}}}}}};
         },
         "A mirror entry is a bool, not a text"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.what);
        // Built anew for each case and written over the same document, so the damage of one case
        // does not reach the next.
        auto fields = releaseFields(8, "1.2.4", "cd34", {"http://mirror/c"});
        c.change(fields);
        putDocument("update/halden/linux/broken", fields);
        try {
            test::runTask(readManifest("update/halden/linux/broken"));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const TypeError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST_F(ReleaseManifestTest, ThePathReaderReadsTheLastDocumentAPathReaches) {
    putDocument("update/halden", {{"latestVersion_linux", text("update/halden/linux/r1")}});
    putDocument("firmware_update/riva5", {{"latestVersion_customer_release", text("x")}});

    try {
        // Store paths alternate between collection and document, so a single segment names a
        // collection and there is no document to read.
        test::runTask(getDocumentByPath("update"));
        FAIL() << "a single segment was read";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "Path must be at least 2 segments long");
    }
    EXPECT_EQ(test::runTask(getDocumentByPath("update/halden")).path, "update/halden");
    // Three segments end in a collection, so the reader drops the last one and reads the document
    // above it. It does not follow that document's latestVersion field, whose "x" is no path.
    const auto reached = test::runTask(getDocumentByPath("firmware_update/riva5/customer_release"));
    EXPECT_EQ(reached.path, "firmware_update/riva5");
    // The log shows that the shortened path is what was requested, not just what was reported.
    EXPECT_EQ(store.requestLog().back(), "GET firmware_update/riva5");
}

TEST_F(ReleaseManifestTest, TheLatestAppReleaseFallsBackToTheHighestBuildOfManifestVersionOne) {
    // Stores a release whose id is "b" and its build number. The version that releaseFields sets
    // is erased first, so that nullopt gives a document without the field.
    auto withVersion = [&](std::int64_t build, std::optional<int> manifestVersion) {
        auto fields = releaseFields(build, "v" + std::to_string(build), "00", {"http://m"});
        fields.erase("manifestVersion");
        if (manifestVersion) {
            fields["manifestVersion"] = integer(*manifestVersion);
        }
        putDocument("update/halden/linux/b" + std::to_string(build), fields);
    };
    withVersion(10, 1);
    // The highest usable build is neither first nor last among those written, so picking by
    // position would give the wrong one.
    withVersion(12, 1);
    withVersion(11, 1);
    withVersion(13, 2);
    withVersion(14, std::nullopt);

    struct Case {
        const char* latest;
        std::int64_t expected;
    };
    // b11 has manifest version 1 and is taken as it is, although build 12 is higher. b13 has
    // version 2 and b14 has none, so both fall back to the highest build of version 1, which is 12
    // and not 13 or 14.
    for (const auto& c : {Case{"b11", 11}, Case{"b13", 12}, Case{"b14", 12}}) {
        putDocument("update/halden",
                    {{"latestVersion_linux", text(std::string("update/halden/linux/") + c.latest)}});
        EXPECT_EQ(test::runTask(latestAppManifest()).build, c.expected) << c.latest;
    }
}

TEST_F(ReleaseManifestTest, TheInstalledAppReleaseIsTheOneOfThisBuild) {
    // Runs before any release is stored: finding no release for this build is an error, not an
    // empty result.
    EXPECT_THROW(test::runTask(installedAppManifest()), AppException);
    putDocument("update/halden/linux/mine", releaseFields(kInstalledBuild, "9.9", "00", {"http://m"}));
    putDocument("update/halden/linux/other", releaseFields(5, "0.5", "00", {"http://m"}));
    EXPECT_EQ(test::runTask(installedAppManifest()).id, "mine");
}

TEST_F(ReleaseManifestTest, FirmwareReleasesAreFoundByModelKeyAndVersion) {
    // The model's key writes the plus sign as "_plus", and the pointer names r2, the newer of the
    // two releases below.
    putDocument("firmware_update/riva5_plus",
                {{"latestVersion_customer_release", text("firmware_update/riva5_plus/customer_release/r2")}});
    putDocument("firmware_update/riva5_plus/customer_release/r1",
                releaseFields(1, "1.0.0", "00", {"http://m"}));
    putDocument("firmware_update/riva5_plus/customer_release/r2",
                releaseFields(2, "1.1.0", "00", {"http://m"}));

    // The trailing 1234 is not part of the key, so this name leads to the same releases as the one
    // without it.
    EXPECT_EQ(test::runTask(latestFirmwareRelease("Norvell-Riva 5+ 1234")).id, "r2");
    EXPECT_EQ(test::runTask(installedFirmwareRelease("Norvell-Riva 5+", "1.0.0"))->id, "r1");
    // A version that no release carries gives nullopt instead of an exception, unlike the
    // installed app release.
    EXPECT_EQ(test::runTask(installedFirmwareRelease("Norvell-Riva 5+", "0.9.0")), std::nullopt);
    EXPECT_EQ(firmwareArchiveName("Norvell-Kado 2"), "Kado2.zip");
    // For a model it does not know the key function returns an empty text, and the callers decide
    // what that means: the archive name throws an AppException, and the release lookup ends in a
    // CloudError with the code invalidArgument.
    EXPECT_EQ(firmwareModelKey("Norvell-Moro 8"), "");
    EXPECT_THROW(firmwareArchiveName("Norvell-Moro 8"), AppException);
    try {
        test::runTask(latestFirmwareRelease("Norvell-Moro 8"));
        FAIL() << "a model without firmware releases was read";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), store_code::invalidArgument);
    }
}

} // namespace
} // namespace hc
