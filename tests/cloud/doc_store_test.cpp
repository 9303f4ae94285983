// The document-store client against the stand-in server on 127.0.0.1 (account and store parts), with
// a real account client signed in and time on the virtual scheduler.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>

#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/cloud/cloud_services.h"
#include "app/link/configured_devices.h"
#include "plugins/cloud/cloud_auth.h"
#include "plugins/cloud/cloud_error.h"
#include "plugins/cloud/doc_store.h"
#include "plugins/plugin_registry.h"
#include "tests/cloud/test_accounts.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/stand_in_store.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using namespace test_accounts;

using namespace std::chrono;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kProject = "stand-in-project";

// The code of the store's CloudError the task fails with; "no failure" when it succeeds.
template <class T> std::string storeFailureCode(QCoro::Task<T> task) {
    // Nothing but CloudError is caught, so another exception type still fails the test. The
    // plug-in name is checked here because the account client throws CloudError as well, and its
    // errors must not pass for the store's.
    try {
        test::runTask(std::move(task));
    } catch (const CloudError& e) {
        EXPECT_EQ(e.plugin(), kCloudStorePluginName) << describe(e);
        return e.code();
    }
    return "no failure";
}

// Builds a UTC instant to the microsecond; sinceMidnight is simply added, so 23h + 59min + 59s +
// 123456us gives 23:59:59.123456 of that day.
CloudTimestamp at(sys_days day, microseconds sinceMidnight) {
    return CloudTimestamp{day + sinceMidnight};
}

// The content differs from run to run, so a case can compare it only with the bytes it kept or by
// its size. The upper bound of bounded() is exclusive, giving 0 to 255.
CloudBytes randomBytes(std::size_t size) {
    CloudBytes bytes;
    bytes.data.resize(size);
    for (auto& byte : bytes.data) {
        byte = std::uint8_t(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

class DocStoreTest : public ::testing::Test {
protected:
    // Points both emulator hosts at the one server and creates two accounts. Nobody is signed in
    // afterwards; a case that needs a user calls signIn itself, which lets others check signed-out
    // access.
    void SetUp() override {
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        options.authEmulatorHost = server.hostAndPort();
        options.firestoreEmulatorHost = server.hostAndPort();
        test::runTask(core->initializeApp(kDefaultCloudAppName, options));
        uid = accounts.addAccount(kEmail, kPassword);
        otherUid = accounts.addAccount(kOtherEmail, kPassword);
    }

    void signIn(const std::string& email = kEmail) { test::runTask(auth->signIn(email, kPassword)); }

    // Usable only after SetUp has filled in uid. The rest is taken as it stands, blanks included;
    // encoding is left to the client.
    std::string userPath(const std::string& rest) const { return "users/" + uid + "/" + rest; }

    // Counts requests to the store alone. server.requests() also holds those of the account
    // client, since both share the server.
    std::size_t storeRequests() const { return store.requestLog().size(); }

    // Declared first, so virtual time is in place before any other member is constructed and is
    // removed after the last of them is destroyed.
    test::VirtualTime time;
    test::TempDir config;
    test::StandInServer server;
    test::StandInAccounts accounts{server, kApiKey};
    test::StandInStore store{server, accounts, kProject};
    std::shared_ptr<CloudCorePlugin> core = createCloudCorePlugin();
    // The client receives functions instead of objects: one finds the core plug-in, one names the
    // folder and one builds the refresh token's store in that folder. The folder is the case's
    // temporary one, so no token outlives the case. Each lambda captures a copy of what it needs,
    // not the fixture.
    std::shared_ptr<CloudAuth> auth = std::make_shared<CloudAuth>(
        [core = core] { return core; }, [folder = config.path()] { return std::optional(folder); },
        [](const std::filesystem::path& folder) {
            return std::make_unique<FileRefreshTokenStore>(folder / kRefreshTokenFileName);
        });
    // Core plug-in and account client are handed over as functions here too, so the client can be
    // constructed before SetUp has initialised the app.
    DocStore client{[core = core] { return core; }, [auth = auth] { return auth; }};
    std::string uid;
    std::string otherUid;
};

// Writes a single document with all the value kinds, reads it back and compares the whole map at
// once. The server timestamp is the one value not known beforehand, so it is checked against a
// time window and then copied into the expectation.
TEST_F(DocStoreTest, EveryValueTypeMakesTheRoundTrip) {
    signIn();
    // Close to the document limit of 1048576 bytes, but with 48576 bytes left for the other fields
    // and the name.
    const auto blob = randomBytes(1000000);
    // Holds the values that a careless conversion would change. Passed through a double,
    // 9007199254740993 would become 9007199254740992. The instant before 1970 is one microsecond
    // before the epoch, so its count is -1, and rounding towards zero would move it into the wrong
    // second.
    const CloudFields written = {
        {"null", nullptr},
        {"yes", true},
        {"no", false},
        {"beyondDouble", std::int64_t(9007199254740993)}, // 2^53 + 1
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"tenth", 0.1},
        {"infinite", -std::numeric_limits<double>::infinity()},
        {"text", "Grüße – 温度 \"quoted\""},
        {"empty text", ""},
        {"blob", blob},
        {"micros", at(sys_days(2024y / 2 / 29), 23h + 59min + 59s + 123456us)},
        {"millis", at(sys_days(2024y / 3 / 1), 1s + 500ms)},
        {"before 1970", at(sys_days(1969y / 12 / 31), 23h + 59min + 59s + 999999us)},
        {"list", CloudValue::Array{1, "two", CloudFields{{"three", 3.5}}}},
        {"empty list", CloudValue::Array{}},
        {"map", CloudFields{{"inner", CloudFields{{"deep", true}}}, {"with blank", "x"}}},
        {"empty map", CloudFields{}},
        {"createdAt", CloudServerTimestamp{}},
    };
    // Floored because a timestamp holds whole microseconds and the system clock may be finer; the
    // explicit floor also provides the conversion, which is not implicit when digits get lost.
    const auto before = CloudTimestamp{floor<microseconds>(system_clock::now())};
    test::runTask(client.setDocument(userPath("values/all"), written, false));
    const auto after = CloudTimestamp{floor<microseconds>(system_clock::now())};

    const auto read = test::runTask(client.getDocument(userPath("values/all")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, "all");
    EXPECT_EQ(read->path, userPath("values/all"));
    auto expected = written;
    const auto& filledIn = read->fields.at("createdAt");
    // Fatal on purpose: the lines below read the value as a timestamp, which makes sense only if
    // the store has replaced the placeholder.
    ASSERT_TRUE(filledIn.is<CloudTimestamp>()) << kindName(filledIn);
    EXPECT_LE(before, filledIn.as<CloudTimestamp>());
    EXPECT_GE(after, filledIn.as<CloudTimestamp>());
    expected["createdAt"] = filledIn;
    EXPECT_EQ(read->fields, expected);
    // The first 19 characters are the date and the time down to the second, as in
    // "2024-02-29T23:59:59". The fraction is cut off, since its number of digits varies.
    EXPECT_EQ(rfc3339(filledIn.as<CloudTimestamp>()).substr(0, 19), store.lastWriteTime().substr(0, 19));

    // On the wire as the API keeps them: the integer as exact decimal text, the timestamp in RFC 3339.
    const auto stored = store.documentFields(userPath("values/all"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["beyondDouble"], (json{{"integerValue", "9007199254740993"}}));
    EXPECT_EQ((*stored)["micros"], (json{{"timestampValue", "2024-02-29T23:59:59.123456Z"}}));
    // The fraction is as long as the value needs: 500 ms is written with three digits, while
    // 123456 µs above takes six.
    EXPECT_EQ((*stored)["millis"], (json{{"timestampValue", "2024-03-01T00:00:01.500Z"}}));

    // The JSON view keeps the 64-bit integer exact.
    const auto asJson = test::runTask(client.readDocument(userPath("values/all")));
    ASSERT_TRUE(asJson);
    EXPECT_EQ((*asJson)["beyondDouble"].get<std::int64_t>(), 9007199254740993);
    EXPECT_EQ((*asJson)["micros"], "2024-02-29T23:59:59.123456Z");

    // NaN is never equal to itself; it comes back as NaN.
    test::runTask(client.setDocument(userPath("values/nan"), {{"nan", std::nan("")}}, false));
    const auto nan = test::runTask(client.getDocument(userPath("values/nan")));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->fields.at("nan").as<double>()));

    // A document that does not exist is none.
    EXPECT_EQ(test::runTask(client.getDocument(userPath("values/none"))), std::nullopt);
}

// The last argument of setDocument chooses between replacing the whole document (false) and
// merging into it (true); the steps build on each other's result.
TEST_F(DocStoreTest, SetReplacesMergeKeepsAndDeleteRemoves) {
    signIn();
    const auto path = userPath("login setting/login status");
    test::runTask(client.setDocument(
        path, {{"a", 1}, {"configured devices", "[]"}, {"nested", CloudFields{{"x", 1}, {"y", 2}}}}, false));
    // Names a single new field without merging, so the three fields written before must all be
    // gone.
    test::runTask(client.setDocument(path, {{"b", 2}}, false));
    EXPECT_EQ(test::runTask(client.getDocument(path))->fields, (CloudFields{{"b", 2}}));

    // Names that are no plain identifiers travel quoted in the update mask.
    test::runTask(
        client.setDocument(path, {{"configured devices", "[{}]"}, {"a.b", 3}, {"`tick`", 4}}, false));
    // The two merges name different keys of "nested": the first leaves {x: 10}, the second adds y,
    // and the result is {x: 10, y: 20}. A merge thus reaches into maps instead of replacing them.
    // "a.b" and "`tick`" are named by neither merge and must survive; "a.b" is one field name, not
    // field b inside a.
    test::runTask(client.setDocument(
        path, {{"configured devices", "[]"}, {"nested", CloudFields{{"x", 10}}}, {"c", "new"}}, true));
    test::runTask(
        client.setDocument(path, {{"nested", CloudFields{{"y", 20}}}, {"at", CloudServerTimestamp{}}}, true));
    const auto merged = test::runTask(client.getDocument(path));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->fields.at("configured devices"), CloudValue("[]"));
    EXPECT_EQ(merged->fields.at("a.b"), CloudValue(3));
    EXPECT_EQ(merged->fields.at("`tick`"), CloudValue(4));
    EXPECT_EQ(merged->fields.at("c"), CloudValue("new"));
    EXPECT_EQ(merged->fields.at("nested"), CloudValue(CloudFields{{"x", 10}, {"y", 20}}));
    // The placeholder for the server's time is filled in on a merge as well, not just on a full
    // write.
    EXPECT_TRUE(merged->fields.at("at").is<CloudTimestamp>());

    // A merge of nothing creates a missing document and leaves an existing one alone.
    test::runTask(client.setDocument(userPath("data saving/data saving"), {}, true));
    EXPECT_EQ(test::runTask(client.getDocument(userPath("data saving/data saving")))->fields, CloudFields{});
    // Compared with the document read before: an empty merge must not be mistaken for an empty
    // replacement, which would clear all fields.
    test::runTask(client.setDocument(path, {}, true));
    EXPECT_EQ(test::runTask(client.getDocument(path))->fields, merged->fields);

    test::runTask(client.deleteDocument(path));
    EXPECT_EQ(test::runTask(client.getDocument(path)), std::nullopt);
    test::runTask(client.deleteDocument(path)); // deleting what is gone succeeds
}

// Callers pass paths with plain blanks and special characters, and get the same names back; the
// encoded form appears only in the request line.
TEST_F(DocStoreTest, PathSegmentsArePercentEncoded) {
    signIn();
    const auto path = userPath("user profile/profile settings");
    test::runTask(client.writeDocument(path, {{"reuseContactDataForCompanyTab", true}}, false));
    EXPECT_EQ(test::runTask(client.readDocument(path)), (json{{"reuseContactDataForCompanyTab", true}}));
    // The store logs decoded paths, so this shows that the names arrive as they were given. The
    // encoding itself is checked on the raw path below.
    EXPECT_EQ(store.requestLog(), (std::vector<std::string>{"PATCH " + path, "GET " + path}));
    // The last request is the read. A blank inside a segment becomes %20, while the slashes
    // between the segments stay as they are.
    const auto& raw = server.requests().back().rawPath;
    EXPECT_TRUE(
        raw.endsWith("/users/" + QByteArray::fromStdString(uid) + "/user%20profile/profile%20settings"))
        << raw.toStdString();

    // Characters that mean something in a URL are only data inside a name.
    const auto odd = userPath("odd?#:%&=+/ä ö");
    test::runTask(client.setDocument(odd, {{"n", 1}}, false));
    EXPECT_TRUE(store.documentFields(odd));
    EXPECT_EQ(test::runTask(client.getDocument(odd))->id, "ä ö");
}

TEST_F(DocStoreTest, OnlyTheOwnerReachesAUsersDocumentsAndReleasesArePublic) {
    signIn();
    test::runTask(
        client.setDocument(userPath("settings/data privacy settings"), {{"sendNewsletter", true}}, false));

    // Another user's documents.
    const auto others = "users/" + otherUid + "/settings/data privacy settings";
    EXPECT_EQ(storeFailureCode(client.getDocument(others)), "permission-denied");
    EXPECT_EQ(storeFailureCode(client.setDocument(others, {{"x", 1}}, false)), "permission-denied");
    EXPECT_EQ(storeFailureCode(client.listDocuments("users/" + otherUid + "/records")), "permission-denied");
    // The collection above the user's own document is closed too, as a listing would reveal other
    // users.
    EXPECT_EQ(storeFailureCode(client.listDocuments("users")), "permission-denied");
    // Release documents are open for reading only; being signed in does not allow a write.
    EXPECT_EQ(storeFailureCode(client.setDocument("update/halden", {{"x", 1}}, false)), "permission-denied");
    // Looks into the store directly, past the rules, to show that the refused write left nothing
    // behind.
    EXPECT_FALSE(store.documentFields(others));

    // Signed out: no bearer token; the user's own documents are closed, the release documents open.
    store.putDocument("update/halden",
                      {{"latestVersion_windows", {{"stringValue", "update/halden/windows/r7"}}}});
    // From here on the client has no user. The release document was put into the store directly,
    // since no client may write it.
    test::runTask(auth->signOut());
    EXPECT_EQ(storeFailureCode(client.getDocument(userPath("settings/data privacy settings"))),
              "permission-denied");
    const auto release = test::runTask(client.getDocument("update/halden"));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->fields.at("latestVersion_windows"), CloudValue("update/halden/windows/r7"));
    EXPECT_TRUE(server.requests().back().header("authorization").isEmpty());
    // A public document that does not exist reads as none, so a missing release is no error.
    EXPECT_EQ(test::runTask(client.getDocument("firmware_update/riva5")), std::nullopt);
}

// Runs the queries against a small set of release documents, where the one with the highest build
// is deliberately not the right answer to the first query.
TEST_F(DocStoreTest, QueriesFilterOrderAndLimit) {
    // Builds the fields in the API's own JSON form, where an integer is decimal text. Without a
    // manifestVersion the field is left out entirely, not set to null.
    const auto release = [](std::int64_t build, std::optional<std::int64_t> manifestVersion) {
        json fields = {{"build", {{"integerValue", std::to_string(build)}}}};
        if (manifestVersion) {
            fields["manifestVersion"] = {{"integerValue", std::to_string(*manifestVersion)}};
        }
        return fields;
    };
    // Each document is there to be told apart: c has the highest build in the collection but
    // another manifestVersion, d has no manifestVersion, e has no build, and f has the highest
    // build of all but lies in a neighbouring collection.
    store.putDocument("update/halden/windows/a", release(435214, 1));
    store.putDocument("update/halden/windows/b", release(435300, 1));
    store.putDocument("update/halden/windows/c", release(435400, 2));
    store.putDocument("update/halden/windows/d", release(435250, std::nullopt));
    store.putDocument("update/halden/windows/e", {{"manifestVersion", {{"integerValue", "1"}}}});
    store.putDocument("update/halden/linux/f", release(999999, 1));

    // Keeps the order of the answer, so the comparisons below check the sorting along with the
    // selection.
    auto ids = [](const std::vector<CloudDocument>& documents) {
        std::vector<std::string> result;
        for (const auto& document : documents) {
            result.push_back(document.id);
        }
        return result;
    };
    // Signed out, as the application's update check may run.
    CloudQuery latest{"update/halden/windows", CloudQuery::Equal{"manifestVersion", 1},
                      CloudQuery::Order{"build", true}, 1};
    // The filter leaves a, b and e. Ordering by build drops e, which has none, and puts b (435300)
    // before a (435214); the limit of one then leaves b.
    const auto newest = test::runTask(client.runQuery(latest));
    EXPECT_EQ(ids(newest), (std::vector<std::string>{"b"}));
    EXPECT_EQ(newest.front().fields.at("build"), CloudValue(435300));
    EXPECT_EQ(newest.front().path, "update/halden/windows/b");

    struct Case {
        const char* name;
        CloudQuery query;
        std::vector<std::string> ids;
    };
    // Expected ids follow from the builds: ascending 435214, 435250, 435300, 435400 gives a, d, b,
    // c, and the two highest in descending order are c and b. The double 435214.0 must match the
    // stored integer. A null filter does not find e, because an absent field is not a null one.
    // "update" itself yields nothing, as only collections further down were filled.
    const Case cases[] = {
        {"equal", {"update/halden/windows", CloudQuery::Equal{"build", 435214}, {}, {}}, {"a"}},
        {"equal to a double", {"update/halden/windows", CloudQuery::Equal{"build", 435214.0}, {}, {}}, {"a"}},
        {"no match", {"update/halden/windows", CloudQuery::Equal{"build", 1}, {}, {}}, {}},
        {"order leaves out documents without the field",
         {"update/halden/windows", {}, CloudQuery::Order{"build", false}, {}},
         {"a", "d", "b", "c"}},
        {"limit", {"update/halden/windows", {}, CloudQuery::Order{"build", true}, 2}, {"c", "b"}},
        {"filter and order",
         {"update/halden/windows",
          CloudQuery::Equal{"manifestVersion", 1},
          CloudQuery::Order{"build", false},
          {}},
         {"a", "b"}},
        {"null filter", {"update/halden/windows", CloudQuery::Equal{"build", nullptr}, {}, {}}, {}},
        {"a top-level collection", {"update", {}, {}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(test::runTask(client.runQuery(c.query))), c.ids);
    }
    EXPECT_EQ(store.requestLog().back(), "POST :runQuery");
    // A query is posted to the document that owns the collection, here update/halden for its
    // collection "windows". A top-level collection has no such document, which leaves the path
    // before ":runQuery" empty in the entry checked above.
    EXPECT_EQ(store.requestLog().front(), "POST update/halden:runQuery");

    // A field name with a blank is quoted in the query.
    signIn();
    // A user's collection needs the sign-in just made, unlike the release documents queried so
    // far.
    test::runTask(client.setDocument(userPath("devices/d1"), {{"serial number", "A 1"}}, false));
    test::runTask(client.setDocument(userPath("devices/d2"), {{"serial number", "B 2"}}, false));
    EXPECT_EQ(ids(test::runTask(
                  client.runQuery({userPath("devices"), CloudQuery::Equal{"serial number", "B 2"}, {}, {}}))),
              (std::vector<std::string>{"d2"}));
}

TEST_F(DocStoreTest, ListingsFollowPageTokensAndAddedDocumentsGetIds) {
    signIn();
    // Makes the store cut its pages to two documents whatever the client asks for, so six
    // documents need three pages.
    store.setMaxPageSize(2);
    const auto chunks = userPath("records/r 1/RecordData");
    std::vector<std::string> added;
    for (int batch = 1; batch <= 5; ++batch) {
        // Adds five documents; the one with the server timestamp below is the sixth.
        added.push_back(test::runTask(client.addDocument(
            chunks, {{"blob", CloudBytes{{std::uint8_t(batch)}}}, {"batchNumber", batch}})));
    }
    const auto stamped = test::runTask(client.addDocument(chunks, {{"createdAt", CloudServerTimestamp{}}}));
    added.push_back(stamped);
    for (const auto& id : added) {
        // The ids come back from the client, and the set below would shrink if two of them were
        // equal.
        EXPECT_EQ(id.size(), 20u) << id;
    }
    EXPECT_EQ(std::set<std::string>(added.begin(), added.end()).size(), 6u);

    // The additions have been logged as well, so only the difference counts for the listing.
    const auto before = storeRequests();
    const auto listed = test::runTask(client.listDocuments(chunks));
    // Also shows that the client stops at the full last page: asking once more to find the end
    // would make four requests.
    EXPECT_EQ(storeRequests() - before, 3u) << "three pages of two";
    ASSERT_EQ(listed.size(), 6u);
    // Documents are listed by id, not in the order they were added, so the ids are sorted before
    // the comparison by position.
    auto sorted = added;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].id, sorted[i]);
        EXPECT_EQ(listed[i].path, chunks + "/" + sorted[i]);
    }
    const auto stampedDocument =
        std::find_if(listed.begin(), listed.end(), [&](auto& d) { return d.id == stamped; });
    EXPECT_TRUE(stampedDocument->fields.at("createdAt").is<CloudTimestamp>());

    // A collection that holds no documents is an empty list, not a failure.
    EXPECT_TRUE(test::runTask(client.listDocuments(userPath("records/r 2/RecordData"))).empty());
}

TEST_F(DocStoreTest, ADocumentOverOneMebibyteIsRefused) {
    signIn();
    // 1 MiB less the name, the field name and the fixed parts, as the store counts them.
    const auto path = userPath("records/r1");
    // The summands after the 16 are the path's segments, each counted with one byte more: "users"
    // 6, the user's id, "records" 8 and "r1" 3. With an id of 28 characters that is 16 + 6 + 29 +
    // 8 + 3 = 62.
    const std::size_t nameSize = 16 + 6 + (uid.size() + 1) + 8 + 3;
    // 32 is the fixed part of a document and 5 stands for the field name "blob" with its extra
    // byte. For a name size of 62 this leaves 1048576 - 62 - 32 - 5 = 1048477 bytes for the blob.
    const std::size_t fits = 1048576 - nameSize - 32 - 5;
    test::runTask(client.setDocument(path, {{"blob", randomBytes(fits)}}, false));
    // One byte above the size that has just been accepted, so the boundary is exact.
    EXPECT_EQ(storeFailureCode(client.setDocument(path, {{"blob", randomBytes(fits + 1)}}, false)),
              "invalid-argument");
    // Still the first blob: the refused write must not have touched the document.
    EXPECT_EQ(test::runTask(client.getDocument(path))->fields.at("blob").as<CloudBytes>().data.size(), fits);
    // The blob alone takes up the whole limit here, so the document is too large whatever id it is
    // given.
    EXPECT_EQ(storeFailureCode(client.addDocument(userPath("records"), {{"blob", randomBytes(1048576)}})),
              "invalid-argument");
}

// The client has to recognise these calls by itself: each must fail with "invalid-argument" while
// the server's request count stays as it is.
TEST_F(DocStoreTest, ForbiddenNamesAreRefusedBeforeAnyRequest) {
    signIn();
    // Taken after the sign-in, which makes requests to the same server.
    const auto before = server.requests().size();
    // One character more than the 1500 bytes a name may have.
    const std::string longName(1501, 'x');
    // The calls are kept as functions and started one at a time in the loop. Their coroutines use
    // the captures of the function objects, which are not copied into the coroutine, so the list
    // must live until runTask has returned; it does, as a local of the test.
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> call;
    };
    // Takes and captures the path by value, because the call runs long after the argument is gone.
    // The document read is dropped so that all cases share the type Task<>.
    auto get = [this](std::string path) {
        return [this, path]() -> QCoro::Task<> {
            auto getting = client.getDocument(path);
            co_await std::move(getting);
        };
    };
    // Documents have an even number of path segments and collections an odd one:
    // users/<uid>/records has three and cannot be read as a document, while users/<uid>/records/r1
    // has four and can neither be listed nor added to.
    const std::vector<Case> cases = {
        {"a collection for a document", get(userPath("records"))},
        {"an empty segment", get("users//x")},
        {"an empty id", get(userPath("records/"))},
        {"a dot", get(userPath("records/."))},
        {"two dots", get(userPath("records/.."))},
        {"a reserved name", get(userPath("__records__/x"))},
        {"a name over 1500 bytes", get(userPath("records/" + longName))},
        {"an empty path", get("")},
        {"a slash inside an id",
         [this]() -> QCoro::Task<> {
             // The path is joined inside the coroutine, so a refusal by joinCloudPath would reach
             // the same catch as one by the client.
             auto setting =
                 client.setDocument(joinCloudPath({"users", uid, "records", "Kado 2/SN 7"}), {}, false);
             co_await std::move(setting);
         }},
        {"a document for a collection",
         [this]() -> QCoro::Task<> {
             auto listing = client.listDocuments(userPath("records/r1"));
             co_await std::move(listing);
         }},
        {"adding to a document",
         [this]() -> QCoro::Task<> {
             auto adding = client.addDocument(userPath("records/r1"), {});
             co_await std::move(adding);
         }},
        {"a server timestamp in an array",
         [this]() -> QCoro::Task<> {
             // The name is fine here and the value is not: the placeholder for the server's time
             // may be a field, but not an element of an array.
             auto setting = client.setDocument(userPath("records/r1"),
                                               {{"list", CloudValue::Array{CloudServerTimestamp{}}}}, false);
             co_await std::move(setting);
         }},
        {"a zero limit",
         [this]() -> QCoro::Task<> {
             // Zero is not the same as no limit, which is written as {} in the other queries.
             auto querying = client.runQuery({userPath("records"), {}, {}, 0});
             co_await std::move(querying);
         }},
        {"a reserved collection in a query",
         [this]() -> QCoro::Task<> {
             auto querying = client.runQuery({userPath("__x__"), {}, {}, {}});
             co_await std::move(querying);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            test::runTask(c.call());
            ADD_FAILURE() << "no failure";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.plugin(), kCloudStorePluginName);
            EXPECT_EQ(e.code(), "invalid-argument");
        }
    }
    EXPECT_EQ(server.requests().size(), before);
    // The counterpart to the refusals: blanks inside the parts are allowed and are joined
    // unchanged.
    EXPECT_EQ(joinCloudPath({"users", uid, "user profile", "company profile data"}),
              userPath("user profile/company profile data"));
}

// Maps each way a request can go wrong to the code the caller sees, first for answers that arrive,
// then for one that never does, and last for a server that is gone.
TEST_F(DocStoreTest, FaultsAndATimeOutAreFailures) {
    signIn();
    const auto path = userPath("records/r1");
    // The document exists, so a read that fails below does so because of the fault.
    test::runTask(client.setDocument(path, {{"n", 1}}, false));

    struct Case {
        const char* name;
        test::StandInServer::Fault fault;
        const char* code;
    };
    // A plain status is mapped by its number, 503 to "unavailable" and 500 to "internal". If the
    // body carries the store's error, its status name gives the code: RESOURCE_EXHAUSTED becomes
    // "resource-exhausted". An answer that cannot be read is "internal", while one that breaks off
    // counts as a lost connection.
    const Case cases[] = {
        {"unavailable", {test::StandInServer::Fault::status, 503}, "unavailable"},
        {"an error without a body", {test::StandInServer::Fault::status, 500}, "internal"},
        {"the store's own error",
         {test::StandInServer::Fault::status, 429,
          R"({"error":{"code":429,"message":"Quota exceeded.","status":"RESOURCE_EXHAUSTED"}})"},
         "resource-exhausted"},
        {"a malformed answer", {test::StandInServer::Fault::malformedBody}, "internal"},
        {"an answer broken off", {test::StandInServer::Fault::brokenOff}, "unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.injectFault(c.fault);
        EXPECT_EQ(storeFailureCode(client.getDocument(path)), c.code);
        // Injected anew so that the listing meets the fault too; both calls must report it with
        // the same code.
        server.injectFault(c.fault);
        EXPECT_EQ(storeFailureCode(client.listDocuments(userPath("records"))), c.code);
    }

    // A held request ends at the client's time-out.
    server.injectFault({test::StandInServer::Fault::noAnswer});
    std::string code;
    bool done = false;
    // Started without runTask, since the test has to move the clock while the request hangs. The
    // lambda captures nothing and takes parameters instead: these live in the coroutine, whereas
    // the captures of this temporary lambda would be gone at the first suspension.
    auto running = [](DocStore& client, std::string path, std::string& code, bool& done) -> QCoro::Task<> {
        try {
            auto setting = client.setDocument(path, {{"n", 2}}, false);
            co_await std::move(setting);
            code = "no failure";
        } catch (const CloudError& e) {
            code = e.code();
        }
        done = true;
    }(client, path, code, done);
    // Waits until the request has reached the server. Moving the clock earlier could pass the
    // time-out before the client had begun to wait.
    ASSERT_TRUE(test::spinUntil([&] { return server.heldRequests() == 1; }));
    time.advance(kCloudRequestTimeout - Millis(1));
    // One millisecond before the time-out the call must still be open. The 50 ms give a premature
    // end the chance to show itself; the last millisecond then has to finish the call.
    EXPECT_FALSE(test::spinUntil([&] { return done; }, Millis(50)));
    time.advance(Millis(1));
    ASSERT_TRUE(test::spinUntil([&] { return done; }));
    EXPECT_EQ(code, "unavailable");

    server.stop();
    // Without any server the call fails with the same code as after a time-out.
    EXPECT_EQ(storeFailureCode(client.getDocument(path)), "unavailable");
}

TEST_F(DocStoreTest, ATokenTheStoreRefusesIsRenewedOnce) {
    signIn();
    const auto path = userPath("records/r1");
    // The service's clock passes the token's end while the client still holds it as valid.
    accounts.advanceClock(2h);
    // Succeeds from the caller's point of view. The log shows what happened: the first PATCH was
    // refused with the old token, the client fetched a new one, and the second PATCH went through.
    test::runTask(client.setDocument(path, {{"n", 1}}, false));
    EXPECT_EQ(store.requestLog(), (std::vector<std::string>{"PATCH " + path, "PATCH " + path}));
    EXPECT_TRUE(store.documentFields(path));

    // A user whose sign-in is gone is signed out and reads as nobody.
    accounts.advanceClock(2h);
    // Now the renewal fails as well, because the account service no longer knows the session. The
    // first call reports that as "unauthenticated" and signs the user out, so the next one is sent
    // without a token and gets the plain refusal.
    accounts.revokeSessions(kEmail);
    EXPECT_EQ(storeFailureCode(client.getDocument(path)), "unauthenticated");
    EXPECT_EQ(auth->currentUser(), std::nullopt);
    EXPECT_EQ(storeFailureCode(client.getDocument(path)), "permission-denied");
}

TEST_F(DocStoreTest, WithoutAProjectEveryCallFailsAndNothingIsSent) {
    // In turn: no app at all, an app with empty options, a key and a host but no project, and a
    // project whose host is not a loopback address. The last uses the server's real port, so only
    // the address is wrong.
    for (auto options :
         {std::optional<CloudOptions>(), std::optional(CloudOptions{}),
          std::optional(CloudOptions{kApiKey, "", "", "", "", "", "", "", server.hostAndPort()}),
          // A project whose stand-in is not on this computer: documents and tokens would go in clear.
          std::optional(CloudOptions{kApiKey, "", "", kProject, "", "", "", "",
                                     "192.0.2.7:" + std::to_string(server.port())})}) {
        auto unconfigured = createCloudCorePlugin();
        if (options) {
            test::runTask(unconfigured->initializeApp(kDefaultCloudAppName, *options));
        }
        DocStore unconfiguredClient([unconfigured] { return unconfigured; }, [] { return nullptr; });
        auto& c = unconfiguredClient;
        // All seven calls run while the list is being built; the loop then compares their codes.
        for (const auto& code :
             {storeFailureCode(c.getDocument("users/u1")),
              storeFailureCode(c.setDocument("users/u1", {}, false)),
              storeFailureCode(c.addDocument("users", {})), storeFailureCode(c.deleteDocument("users/u1")),
              storeFailureCode(c.listDocuments("users")),
              storeFailureCode(c.listDocumentsWithMissing("users")),
              storeFailureCode(c.runQuery({"users", {}, {}, {}}))}) {
            EXPECT_EQ(code, kCloudNotConfiguredCode);
        }
    }
    // The fixture's server has seen nothing in the whole case, as nobody signs in here either.
    EXPECT_TRUE(server.requests().empty());
}

// The in-memory store of the controller tests answers as the real one.
TEST_F(DocStoreTest, TheMemoryStoreAnswersAsTheRealStore) {
    signIn();
    test::MemoryCloudStore memory;
    const auto records = userPath("records");
    // Performs the same steps on whichever store it is given and records the answers as text. The
    // expected values are not spelled out; what counts is that both stores give the same list. A
    // new step belongs in here, so that it runs on both.
    auto run = [&](CloudStorePlugin& target) {
        std::vector<std::string> answers;
        // Puts path and fields into the text, in the order received, so a difference in sorting
        // shows as well.
        auto describeAll = [](const std::vector<CloudDocument>& documents) {
            std::string text;
            for (const auto& document : documents) {
                text += document.path + " " + toJson(document.fields).dump() + "; ";
            }
            return text;
        };
        test::runTask(target.setDocument(
            records + "/r1", {{"n", 1}, {"name", "a"}, {"map", CloudFields{{"x", 1}, {"y", 2}}}}, false));
        test::runTask(target.setDocument(records + "/r2", {{"n", 3}, {"name", "b"}}, false));
        test::runTask(target.setDocument(records + "/r3", {{"n", 2.5}, {"name", "a"}}, false));
        test::runTask(target.setDocument(records + "/r4", {{"name", "a"}}, false));
        // Merges into the map that r1 already has: x stays 1, y becomes 20 and z is added as an
        // empty map. The fields n and name are not mentioned and stay.
        test::runTask(target.setDocument(records + "/r1",
                                         {{"map", CloudFields{{"y", 20}, {"z", CloudFields{}}}}}, true));
        // Replaces r2 without its n, so it drops out of the query ordered by n further down.
        test::runTask(target.setDocument(records + "/r2", {{"name", "c"}}, false));
        test::runTask(target.deleteDocument(records + "/r4"));
        // r9 was never written; deleting it must succeed on both stores.
        test::runTask(target.deleteDocument(records + "/r9"));
        answers.push_back(toJson(test::runTask(target.getDocument(records + "/r1"))->fields).dump());
        answers.push_back(test::runTask(target.getDocument(records + "/r4")) ? "r4" : "no r4");
        answers.push_back(describeAll(test::runTask(target.listDocuments(records))));
        // Chunks under a record that was never written: listed as a missing record, without fields.
        test::runTask(target.setDocument(records + "/r8/RecordData/1", {{"batchNumber", 1}}, false));
        answers.push_back(describeAll(test::runTask(target.listDocuments(records))));
        // Differs from the plain listing above by r8, which exists only as the parent of its
        // chunk.
        answers.push_back(describeAll(test::runTask(target.listDocumentsWithMissing(records))));
        // Descending by n with a limit of two gives r3 (2.5) and r1 (1): r2 has lost its n, and r4
        // is deleted. Integers and doubles are thus sorted as one kind of number.
        answers.push_back(
            describeAll(test::runTask(target.runQuery({records, {}, CloudQuery::Order{"n", true}, 2}))));
        // Filter and order together: r1 and r3 are named "a", with n at 1 and 2.5.
        answers.push_back(describeAll(test::runTask(
            target.runQuery({records, CloudQuery::Equal{"name", "a"}, CloudQuery::Order{"n", false}, {}}))));
        // The double 1.0 has to find the integer 1 of r1.
        answers.push_back(
            describeAll(test::runTask(target.runQuery({records, CloudQuery::Equal{"n", 1.0}, {}, {}}))));
        // A collection's path given for a document, so that the refusals are compared too.
        answers.push_back(storeFailureCode(target.getDocument(records)));
        return answers;
    };
    EXPECT_EQ(run(memory), run(client));
}

// A hostile store: answers longer than any real one stop where they pass their limit, as malformed
// answers, and one that announces such a length stops before its body.
TEST(DocStoreLimits, AnAnswerLongerThanAnyRealOneStopsAtItsLimitAsAMalformedAnswer) {
    test::VirtualTime time;
    // With 0 the server announces no length and sends on without end; the other value announces
    // 300 MiB, which is 314572800 bytes.
    for (const qint64 announced : {qint64(0), qint64(300) << 20}) {
        test::EndlessAnswerServer hostile(announced);
        auto core = createCloudCorePlugin();
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        options.firestoreEmulatorHost = hostile.hostAndPort();
        test::runTask(core->initializeApp(kDefaultCloudAppName, options));
        // There is no account plug-in here, so the requests go out without a token.
        DocStore client([core] { return core; }, [] { return std::shared_ptr<CloudAuthPlugin>(); });
        // Pairs a call with the limit that applies to it: a single document has one of its own,
        // while listings and queries share another.
        struct Call {
            const char* what;
            std::function<QCoro::Task<>()> run;
            qint64 limit;
        };
        const Call calls[] = {
            {"get",
             [&]() -> QCoro::Task<> {
                 auto getting = client.getDocument("users/u/records/r");
                 co_await std::move(getting);
             },
             kMaxDocumentReplyBytes},
            {"list",
             [&]() -> QCoro::Task<> {
                 auto listing = client.listDocuments("users/u/records");
                 co_await std::move(listing);
             },
             kMaxListReplyBytes},
            {"query",
             [&]() -> QCoro::Task<> {
                 CloudQuery query{
                     "users/u/records/r/RecordData", {}, CloudQuery::Order{"batchNumber", false}, {}};
                 auto querying = client.runQuery(std::move(query));
                 co_await std::move(querying);
             },
             kMaxListReplyBytes},
        };
        for (const auto& call : calls) {
            // One endless answer shows where the transfer stops; the longer limits by the length announced.
            if (announced == 0 && call.limit != kMaxDocumentReplyBytes) {
                continue;
            }
            // The server counts across all calls, so the difference belongs to this one.
            const auto sentBefore = hostile.bodyBytesSent();
            try {
                test::runTask(call.run());
                ADD_FAILURE() << call.what << ": no failure";
            } catch (const CloudError& e) {
                EXPECT_EQ(e.plugin(), kCloudStorePluginName) << call.what;
                EXPECT_EQ(e.code(), store_code::internal) << call.what;
                // The text names the limit in bytes, which proves that the right one was applied
                // to this call.
                EXPECT_EQ(e.message(),
                          "Malformed answer from the cloud store: The answer of the cloud service is "
                          "longer than " +
                              std::to_string(call.limit) + " bytes")
                    << call.what;
            }
            // The transfer stopped: what the sockets' buffers and the network layer's read-ahead took
            // beyond the limit stays a few times the limit, whatever the load.
            EXPECT_LT(hostile.bodyBytesSent() - sentBefore, 8 * call.limit) << call.what;
        }
        // One request for the endless answer, as only "get" runs then, and three for the announced
        // length. A higher count would mean that the client had tried again after a malformed
        // answer.
        EXPECT_EQ(hostile.requests(), announced == 0 ? 1 : 3);
    }
}

// A hostile store sending a chunked answer from a thread of its own as fast as the connection takes it:
// the call fails as too long. Qt's reader takes such an answer ahead of the client for as long as the
// peer keeps sending (see the README), so this one falls silent after four times the limit.
TEST(DocStoreLimits, AnUnpacedChunkedAnswerStopsAtItsLimit) {
    test::VirtualTime time;
    // What the second argument means depends on the mode: here it is the number of bytes after
    // which the server falls silent.
    test::EndlessAnswerServer hostile(test::EndlessAnswerServer::Mode::unpacedChunked,
                                      4 * kMaxDocumentReplyBytes);
    auto core = createCloudCorePlugin();
    CloudOptions options;
    options.apiKey = kApiKey;
    options.projectId = kProject;
    options.firestoreEmulatorHost = hostile.hostAndPort();
    test::runTask(core->initializeApp(kDefaultCloudAppName, options));
    DocStore client([core] { return core; }, [] { return std::shared_ptr<CloudAuthPlugin>(); });
    try {
        test::runTask(client.getDocument("users/u/records/r"));
        ADD_FAILURE() << "no failure";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), store_code::internal);
        // The same wording as for an announced length, although a chunked answer announces none:
        // the client has to count the bytes as they come in.
        EXPECT_EQ(e.message(),
                  "Malformed answer from the cloud store: The answer of the cloud service is longer "
                  "than " +
                      std::to_string(kMaxDocumentReplyBytes) + " bytes");
    }
}

// A hostile store whose listing always offers a further page: the listing ends at its bound of pages
// (empty pages) or of bytes (full pages) as a malformed answer. The bounds are the test's, smaller than
// the client's own, which take thousands of requests or hundreds of megabytes to reach: a few pages of
// some 2 MB each pass the byte bound.
TEST(DocStoreLimits, AListingThatAlwaysOffersAnotherPageEndsAtItsBoundAsAMalformedAnswer) {
    test::VirtualTime time;
    // Ten pages and 4 MiB (4194304 bytes), handed to the client through setListingLimits below.
    constexpr int kPages = 10;
    constexpr qint64 kBytes = qint64(4) << 20;
    struct Case {
        qint64 documentsPerPage;
        std::string detail;
    };
    // Each case reaches one bound without the other. Empty pages add too little to reach the byte
    // bound, so the number of pages has to stop them; full pages pass the byte bound long before
    // the tenth.
    const Case cases[] = {
        {0, "a list of more than " + std::to_string(kPages) + " pages"},
        {kListPageSize, "a list longer than " + std::to_string(kBytes) + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documentsPerPage);
        // In this mode the second argument is the number of documents on a page.
        test::EndlessAnswerServer hostile(test::EndlessAnswerServer::Mode::pageChain, c.documentsPerPage);
        auto core = createCloudCorePlugin();
        CloudOptions options;
        options.apiKey = kApiKey;
        options.projectId = kProject;
        options.firestoreEmulatorHost = hostile.hostAndPort();
        test::runTask(core->initializeApp(kDefaultCloudAppName, options));
        DocStore client([core] { return core; }, [] { return std::shared_ptr<CloudAuthPlugin>(); });
        client.setListingLimits(kPages, kBytes);
        // The listing that includes missing documents must keep to the same bounds as the plain
        // one.
        for (const bool withMissing : {false, true}) {
            const int before = hostile.requests();
            try {
                test::runTask(withMissing ? client.listDocumentsWithMissing("users/u/records")
                                          : client.listDocuments("users/u/records"));
                ADD_FAILURE() << "no failure";
            } catch (const CloudError& e) {
                EXPECT_EQ(e.plugin(), kCloudStorePluginName);
                EXPECT_EQ(e.code(), store_code::internal);
                EXPECT_EQ(e.message(), "Malformed answer from the cloud store: " + c.detail);
            }
            const int pages = hostile.requests() - before;
            if (c.documentsPerPage == 0) {
                // Exactly ten: the eleventh page is not even requested.
                EXPECT_EQ(pages, kPages);
            } else {
                // A single full page has to stay within the bound, or the case would not show that
                // sizes are added up over the pages.
                EXPECT_GE(pages, 2);
                // Reckons with 100,000 bytes for each document. With 20 documents to a page, for
                // example, 4194304 / 2000000 gives 2, plus one for the page that passes the bound:
                // three requests at most.
                EXPECT_LE(pages, kBytes / (c.documentsPerPage * 100'000) + 1);
            }
        }
    }
}

// A store that redirects: the request is not sent again to the other address, whose listener gets no
// connection at all; the redirect is a malformed answer.
TEST(DocStoreLimits, ARedirectIsNotFollowed) {
    test::VirtualTime time;
    test::EndlessAnswerServer elsewhere;
    // Takes the digits after the first colon, which works because the address is an IPv4 one. In
    // redirect mode the second server sends its callers to this port.
    const auto elsewherePort =
        std::stoll(elsewhere.hostAndPort().substr(elsewhere.hostAndPort().find(':') + 1));
    test::EndlessAnswerServer hostile(test::EndlessAnswerServer::Mode::redirect, elsewherePort);
    auto core = createCloudCorePlugin();
    CloudOptions options;
    options.apiKey = kApiKey;
    options.projectId = kProject;
    options.firestoreEmulatorHost = hostile.hostAndPort();
    test::runTask(core->initializeApp(kDefaultCloudAppName, options));
    // Signed in, so that every request carries the user's id token.
    auto auth = std::make_shared<test::ScriptedCloudAuth>();
    auth->user = CloudUser{"u", {}, {}};
    DocStore client([core] { return core; }, [auth] { return auth; });
    // Covers reading, writing, listing, querying and deleting, because a redirect has to be
    // refused whatever the HTTP method.
    const std::vector<std::pair<std::string, std::function<QCoro::Task<>()>>> calls = {
        {"get",
         [&]() -> QCoro::Task<> {
             auto getting = client.getDocument("users/u");
             co_await std::move(getting);
         }},
        {"set",
         [&]() -> QCoro::Task<> {
             auto setting = client.setDocument("users/u", {{"name", "Ada"}}, true);
             co_await std::move(setting);
         }},
        {"list",
         [&]() -> QCoro::Task<> {
             auto listing = client.listDocuments("users/u/records");
             co_await std::move(listing);
         }},
        {"query",
         [&]() -> QCoro::Task<> {
             auto querying = client.runQuery({"users/u/records", {}, {}, {}});
             co_await std::move(querying);
         }},
        {"delete",
         [&]() -> QCoro::Task<> {
             auto deleting = client.deleteDocument("users/u");
             co_await std::move(deleting);
         }},
    };
    for (const auto& [what, call] : calls) {
        try {
            test::runTask(call());
            ADD_FAILURE() << what << ": no failure";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), store_code::internal) << what;
            EXPECT_EQ(e.message(), "Malformed answer from the cloud store: The cloud service answered with a "
                                   "redirect (HTTP status 307), which is not followed")
                << what;
        }
    }
    // One request for each call, so the redirect is not answered by a second attempt at the same
    // address either.
    EXPECT_EQ(hostile.requests(), int(calls.size()));
    // Counts connections, not requests: even a connection opened without sending anything would be
    // noticed.
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST_F(DocStoreTest, TheDeviceManagersConfiguredDevicesComeThroughTheRegisteredClient) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/hc-no-bus", 1);
    // initCloudServices() is called without a folder below, so the known folders have to lead it
    // to the temporary one with the options file.
    KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(config.path()));
    test::writeFile(config.path() / kCloudOptionsFileName,
                    json{{"apiKey", kApiKey},
                         {"projectId", kProject},
                         {"authEmulatorHost", server.hostAndPort()},
                         {"firestoreEmulatorHost", server.hostAndPort()}}
                        .dump());
    resetCompanyConfigForTests();
    CompanyConfig edition;
    edition.enableExportToCloud = true;
    setCompanyConfig(edition);
    // Neither of the names loaded below is in this list, which shows that the user's configured
    // devices are returned without being filtered by it.
    supportedModelNames().clear();
    supportedModelNames().add("Norvell-Kado 2");
    // As the host does: the plug-ins first, the options after.
    auto& registry = PluginRegistry::instance();
    registry.clear();
    // Kept in a variable because the user has to be signed in on this very object: the registered
    // store asks the registry's account plug-in, and the fixture's own client is not part of it.
    auto registeredAuth = createCloudAuthPlugin();
    registry.add(registeredAuth);
    registry.add(createCloudStorePlugin());
    registry.add(createCloudCorePlugin());
    test::runTask(initCloudServices());
    test::runTask(registeredAuth->signIn(kEmail, kPassword));
    // The device list is a JSON array stored as text in a single string field of the user's
    // document, not as an array of the store.
    store.putDocument(
        "users/" + uid,
        {{"configured devices", {{"stringValue", R"([{"name":"Norvell-Yuna 1"},{"name":"Gora 3"}])"}}}});

    EXPECT_EQ(test::runTask(loadConfiguredDeviceNames()).values(),
              (std::vector<std::string>{"Norvell-Yuna 1", "Gora 3"}));
    // The only request is one read of the user's document; putting it into the store directly is
    // not logged.
    EXPECT_EQ(store.requestLog(), (std::vector<std::string>{"GET users/" + uid}));
    EXPECT_FALSE(server.requests().back().header("authorization").isEmpty());

    // Registry, edition and known folders are process-wide, and the folder set above disappears
    // with the fixture, so they are put back for the cases that follow.
    registry.clear();
    resetCompanyConfigForTests();
    KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
}

} // namespace
} // namespace hc
