// Records and recordings in the user's cloud tree, through the real account and document-store clients
// against the stand-in server (the account tests' fixture): the record document and its gzip chunks at the
// chunk size's edge, the chunks' order, first-version documents, the edition and sign-in guards, an upload
// interrupted between two chunks, deletion, and the measurement repository's cloud path.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>
#include <zlib.h>

#include "app/base/errors.h"
#include "app/records/cloud_storage.h"
#include "app/records/measurement_repositories.h"
#include "plugins/cloud/cloud_error.h"
#include "tests/account/cloud_account_fixture.h"
#include "tests/records/fixtures.h"

namespace hc {
namespace {

using nlohmann::json;

// Logged when a record document has no version field. The tests look for it as part of the log
// text, once to prove it absent and once to count it.
constexpr const char* kVersionOneLine =
    "Field 'versionForDataParsing' is not set, default value for parsing data is used (version 1).";

// Random text of 64 kinds of characters (a fixed sequence): about six bits a character once compressed.
const std::string& noise() {
    // Built on the first call and kept, so later calls cost nothing and return the same text. The
    // fixed seed makes the sequence repeat from run to run, and with it the compressed sizes the
    // search below depends on.
    static const std::string text = [] {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        QRandomGenerator generator(46);
        // At six bits a character this compresses to about 1,200,000 bytes, enough to pass the
        // million bytes of one chunk with room to spare.
        std::string result(1'600'000, 'A');
        for (auto& c : result) {
            // bounded(64) yields 0 to 63, which covers the 64 letters and never reaches the
            // terminating null of the array.
            c = kAlphabet[generator.bounded(64)];
        }
        return result;
    }();
    return text;
}

// A record of a few points whose channel information holds `noiseLength` characters of noise, so that
// its compressed size can be steered byte by byte.
RecordModel cloudRecord(std::size_t noiseLength, const std::string& model = "Norvell-Brio Q") {
    auto header = std::make_shared<Record>();
    // The quarter second shows whether fractions survive: it returns in the id built below and in
    // the stored startDate.
    header->start = DateTime(2024, 5, 6, 7, 8, 9, 250000, true);
    header->end = DateTime(2024, 5, 6, 7, 8, 11, 250000, true);
    header->numberOfPoints = 3;
    header->units = {"°C"};
    // The noise is a prefix of one fixed text, so a longer record extends a shorter one and the
    // compressed size grows with the length, apart from small steps.
    header->channelInfo = {noise().substr(0, noiseLength)};
    header->sampleRate = 1;
    header->numberOfChannels = 1;
    RecordModel result =
        recordModelFromDeviceRecord(header, DeviceModel(model, "1.0.0", "A1234", "protocol", false, 1));
    // Model and noise length are both in the id, so records that differ in either are stored as
    // separate documents. A test that wants two bodies under one id has to set the id itself.
    result.uuid = model + ":" + std::to_string(noiseLength) + ":2024-05-06 07:08:09.250";
    std::vector<RecordDataPoint> points;
    for (int i = 0; i < 3; ++i) {
        // The points lie one second apart, at 0, 1 and 2 seconds, matching the header's count of
        // three and its end two seconds after the start.
        points.push_back(
            {header->start.addMicroseconds(i * 1000000LL), 20.5 + i, SampleError::ok, i + 1, false});
    }
    result.channels = {ChannelModel::plain("°C", 1, std::move(points), {ChannelType::temperature, "1"})};
    return result;
}

// Remembers the size for each noise length. One measurement may compress more than a megabyte of
// text, and the two searches for neighbouring targets visit many of the same lengths.
std::size_t compressedSize(std::size_t noiseLength) {
    static std::map<std::size_t, std::size_t> sizes;
    // The emplace does lookup and insertion in one step: `added` is true only for a length not
    // seen before, and the zero is then replaced by the measured size.
    const auto [it, added] = sizes.emplace(noiseLength, 0);
    if (added) {
        it->second = compressedRecordBody(cloudRecord(noiseLength)).size();
    }
    return it->second;
}

// The record whose body compresses to exactly `target` bytes: the shortest noise that reaches it, or one
// close by (a character adds six bits, but deflate's tables make the size step unevenly).
RecordModel recordCompressedTo(std::size_t target) {
    std::size_t low = 0;
    std::size_t high = noise().size();
    // Finds the shortest length whose size reaches the target, taking about 21 steps for 1,600,000
    // characters. This presumes that size rises with length, which holds only roughly, so the
    // result is a starting point for the scan that follows.
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (compressedSize(middle) < target) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    for (std::size_t distance = 0; distance < 64; ++distance) {
        // Looks on both sides of the found length, up to 63 characters away. For a target near a
        // million bytes the length is around 1,330,000, so the unsigned subtraction stays far
        // above zero.
        for (const std::size_t length : {low + distance, low - distance}) {
            if (compressedSize(length) == target) {
                return cloudRecord(length);
            }
        }
    }
    // Without an exact match the tests would no longer sit on the edge of a chunk, so the search
    // stops with an error and does not settle for a nearby size.
    throw StateError("No record compresses to " + std::to_string(target) + " bytes");
}

// The search is costly, so the record is made once and shared by the tests. It is constant for
// that reason; a test that needs a variation takes a copy.
const RecordModel& recordOfOneChunk() {
    static const RecordModel model = recordCompressedTo(kRecordChunkSize);
    return model;
}

// The smallest body that needs a second chunk: one full chunk followed by a single byte.
const RecordModel& recordOfOneChunkAndAByte() {
    static const RecordModel model = recordCompressedTo(kRecordChunkSize + 1);
    return model;
}

using test::recording;

// The store's JSON form carries binary data as base64 text under "bytesValue". A field of another
// kind has no such key, and at() then throws, which fails the test.
std::vector<std::uint8_t> bytesOf(const json& field) {
    const auto decoded =
        QByteArray::fromBase64(QByteArray::fromStdString(field.at("bytesValue").get<std::string>()));
    return {decoded.begin(), decoded.end()};
}

class CloudStorageTest : public test::CloudAccountTest {
protected:
    // The path of the record document; its chunks lie below it under RecordData.
    std::string recordPath(const RecordModel& model) const {
        return "users/" + uid + "/records/" + model.uuid;
    }

    // Takes the same route as a reader of the collection: list the documents, parse each one,
    // which for a chunked record includes loading its chunks, and build the model. The tests with
    // several records do not rely on the order of the result.
    std::vector<RecordModel> readRecords() {
        std::vector<RecordModel> models;
        for (const auto& document : test::runTask(readUserCollection(users, "records"))) {
            models.push_back(recordModelFrom(test::runTask(parseCloudRecord(users, document))));
        }
        return models;
    }
};

// Uploads a body of exactly one chunk and one a byte longer, then checks the stored documents, the
// joined bytes and the models read back. An off-by-one in the cutting would show as an empty
// second chunk or as an oversized first one.
TEST_F(CloudStorageTest, TheBodyIsCutIntoChunksOfAMillionBytesNamedByTheirBatchNumber) {
    signIn();
    struct Case {
        const RecordModel* model;
        std::vector<std::size_t> chunkSizes;
    };
    for (const Case& c : {Case{&recordOfOneChunk(), {kRecordChunkSize}},
                          Case{&recordOfOneChunkAndAByte(), {kRecordChunkSize, 1}}}) {
        SCOPED_TRACE(c.chunkSizes.size());
        const RecordModel& model = *c.model;
        test::runTask(uploadRecordToCloud(users, model));

        const std::string path = recordPath(model);
        std::vector<std::string> expectedPaths = {path};
        std::vector<std::uint8_t> body;
        for (std::size_t batch = 1; batch <= c.chunkSizes.size(); ++batch) {
            const std::string chunkPath = path + "/RecordData/" + std::to_string(batch);
            expectedPaths.push_back(chunkPath);
            const auto fields = store.documentFields(chunkPath).value();
            // Integers travel as text in the store's JSON, so batch 1 is expected as the string
            // "1".
            EXPECT_EQ(fields.at("batchNumber"), (json{{"integerValue", std::to_string(batch)}}));
            const auto blob = bytesOf(fields.at("blob"));
            EXPECT_EQ(blob.size(), c.chunkSizes[batch - 1]);
            body.insert(body.end(), blob.begin(), blob.end());
        }
        // Comparing the complete list also rules out extra documents, such as a trailing empty
        // chunk for the body that fills one chunk exactly.
        EXPECT_EQ(store.documentPathsUnder(path), expectedPaths);
        // This compresses the model a second time and expects the same bytes, so the compression
        // has to be repeatable and must not include, say, the current time.
        EXPECT_EQ(body, compressedRecordBody(model));
        // A gzip member with the deflate settings asked for: method 8, no flags, XFL 0 (level 6), Unix.
        ASSERT_GE(body.size(), 10u);
        EXPECT_EQ((std::vector<std::uint8_t>(body.begin(), body.begin() + 4)),
                  (std::vector<std::uint8_t>{0x1f, 0x8b, 8, 0}));
        // In the ten-byte gzip header the extra flags are at index 8, after the four bytes of the
        // modification time.
        EXPECT_EQ(body[8], 0);

        const auto document = store.documentFields(path).value();
        EXPECT_EQ(document.at("versionForDataParsing"), (json{{"integerValue", "2"}}));
        EXPECT_EQ(document.at("deviceName"), (json{{"stringValue", "Norvell-Brio Q"}}));
        EXPECT_EQ(document.at("deviceSerialNumber"), (json{{"stringValue", "A1234"}}));
        // The creation time comes from the server, not from the client's clock. It equals the time
        // of the last write, as it should when the record document is stored after its chunks.
        EXPECT_EQ(document.at("createdAt"), (json{{"timestampValue", store.lastWriteTime()}}));
        EXPECT_EQ(document.at("startDate"), (json{{"timestampValue", "2024-05-06T07:08:09.250Z"}}));
    }
    const auto read = readRecords();
    ASSERT_EQ(read.size(), 2u);
    for (const auto& model : read) {
        // The expected record is picked by id because the order of the listing is not part of the
        // check.
        EXPECT_EQ(model,
                  model.uuid == recordOfOneChunk().uuid ? recordOfOneChunk() : recordOfOneChunkAndAByte());
    }
    // Both documents name their version, so the fallback to version 1 must not have been logged.
    EXPECT_EQ(logText().find(kVersionOneLine), std::string::npos);
}

// A record stored again with a shorter body (renamed, or another record's data under its id) leaves no
// chunk of the longer one behind: the reader takes every chunk.
TEST_F(CloudStorageTest, AShorterBodyStoredAgainLeavesNoChunkOfTheLongerOne) {
    signIn();
    const RecordModel& longer = recordOfOneChunkAndAByte();
    // A copy, since its id is changed to that of the longer record and the shared original must
    // stay as it is.
    RecordModel shorter = recordOfOneChunk();
    shorter.uuid = longer.uuid;
    test::runTask(uploadRecordToCloud(users, longer));
    test::runTask(uploadRecordToCloud(users, shorter));
    const std::string path = recordPath(shorter);
    // The first upload wrote chunks 1 and 2, the second needs only chunk 1. A chunk 2 left over
    // would add its byte to the end of the shorter body when it is read.
    EXPECT_EQ(store.documentPathsUnder(path), (std::vector<std::string>{path, path + "/RecordData/1"}));
    // Reads by id straight from the chunks, so the comparison covers the stored body without the
    // record document's own fields.
    EXPECT_EQ(recordModelFrom(test::runTask(readRecordChunks(users, shorter.uuid))), shorter);

    // And the longer again: both chunks.
    test::runTask(uploadRecordToCloud(users, longer));
    EXPECT_EQ(recordModelFrom(test::runTask(readRecordChunks(users, longer.uuid))), longer);
}

TEST_F(CloudStorageTest, ChunksAreReadInBatchNumberOrderNotInTheOrderOfTheirIds) {
    signIn();
    const RecordModel& model = recordOfOneChunkAndAByte();
    test::runTask(uploadRecordToCloud(users, model));
    const std::string chunks = recordPath(model) + "/RecordData/";
    const auto first = store.documentFields(chunks + "1").value();
    const auto second = store.documentFields(chunks + "2").value();

    // As another client may have written them: ids that do not follow the batch numbers.
    store.putDocument(chunks + "1", second);
    store.putDocument(chunks + "2", first);
    // Document "1" now holds the last byte with batch number 2, and document "2" the full chunk
    // with batch number 1. Joining by document id would put the last byte in front; joining by
    // batch number restores the body.
    store.putDocument(chunks + "1", {{"blob", second.at("blob")}, {"batchNumber", {{"integerValue", "2"}}}});
    store.putDocument(chunks + "2", {{"blob", first.at("blob")}, {"batchNumber", {{"integerValue", "1"}}}});
    EXPECT_EQ(recordModelFrom(test::runTask(readRecordChunks(users, model.uuid))), model);

    // The same chunks in the other order are no record.
    store.putDocument(chunks + "1", {{"blob", second.at("blob")}, {"batchNumber", {{"integerValue", "1"}}}});
    // Here the batch numbers agree with the ids but the contents are swapped. The body then begins
    // with its own last byte instead of the gzip header and cannot be unpacked.
    store.putDocument(chunks + "2", {{"blob", first.at("blob")}, {"batchNumber", {{"integerValue", "2"}}}});
    EXPECT_THROW(test::runTask(readRecordChunks(users, model.uuid)), FormatException);

    // Neither is a body that is not a JSON object, nor one with a chunk too many.
    const auto gzipOf = [](const std::string& text) {
        // compressBound covers zlib's own wrapper; the extra 32 bytes leave room for the larger
        // gzip header and trailer, so that a single deflate call can finish.
        uLongf size = compressBound(uLong(text.size())) + 32;
        std::vector<std::uint8_t> out(size);
        z_stream stream{};
        // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip
        // wrapper instead of its own.
        deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        // zlib's input pointer is not const by default, hence the cast; deflate only reads through
        // it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = uInt(text.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FINISH);
        // The buffer was sized for the worst case, so it is cut to the bytes actually written
        // before it is encoded.
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return json{
            {"bytesValue", QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()))
                               .toBase64()
                               .toStdString()}};
    };
    // "[1,2]" unpacks properly and is valid JSON, but it is an array, so the refusal has to come
    // from the check for an object.
    store.putDocument(chunks + "1", {{"blob", gzipOf("[1,2]")}, {"batchNumber", {{"integerValue", "1"}}}});
    store.putDocument(chunks + "2",
                      {{"blob", {{"bytesValue", ""}}}, {"batchNumber", {{"integerValue", "2"}}}});
    EXPECT_THROW(test::runTask(readRecordChunks(users, model.uuid)), FormatException);
    store.putDocument(chunks + "2", {{"blob", gzipOf("{}")}, {"batchNumber", {{"integerValue", "2"}}}});
    EXPECT_THROW(test::runTask(readRecordChunks(users, model.uuid)), FormatException);
}

TEST_F(CloudStorageTest, AFirstVersionDocumentIsReadFromItsOwnFields) {
    signIn();
    const RecordModel model = cloudRecord(8, "Norvell-Kado 2");
    // Stores the whole model as the fields of one document, with no chunks below it, which is the
    // form of the first version.
    test::runTask(client->writeDocument(recordPath(model), nlohmann::json(model.toJson()), false));
    // A record in the current form beside it: the reader has to choose the format document by
    // document.
    test::runTask(uploadRecordToCloud(users, cloudRecord(8)));

    const auto read = readRecords();
    ASSERT_EQ(read.size(), 2u);
    // Finds the first-version record by its model name, whichever position it was listed in.
    EXPECT_EQ(read[0].deviceModel == "Norvell-Kado 2" ? read[0] : read[1], model);
    const std::string text = logText();
    const auto line = text.find(kVersionOneLine);
    ASSERT_NE(line, std::string::npos) << text;
    // The second search starts just past the first hit. Two documents were read, but only one of
    // them lacks the version field, so a second line would be wrong.
    EXPECT_EQ(text.find(kVersionOneLine, line + 1), std::string::npos) << "logged once";
}

TEST_F(CloudStorageTest, TheEditionAndTheSignedInUserGuardEveryOperation) {
    const RecordModel model = cloudRecord(8);
    // Runs a task and turns its outcome into text, so that refusals can be compared in one line
    // each. CloudError is caught first to give its short code; other failures give their text
    // form. The parameter is generic because the tasks have different result types.
    const auto refusal = [](auto task) -> std::string {
        try {
            test::runTask(std::move(task));
        } catch (const CloudError& e) {
            return e.code();
        } catch (const Failure& e) {
            return e.textForm();
        }
        return "no failure";
    };

    // Nobody signed in: refused before any request.
    EXPECT_EQ(refusal(uploadRecordToCloud(users, model)), "permission-denied");
    EXPECT_EQ(refusal(readUserCollection(users, "records")), "permission-denied");
    EXPECT_EQ(refusal(readRecordChunks(users, model.uuid)), "permission-denied");
    EXPECT_EQ(refusal(deleteUserDocument(users, model, "records", "RecordData")), "permission-denied");
    EXPECT_EQ(refusal(saveMeasurementCloud(users, recording("r"))), "permission-denied");
    // The empty request log shows that the refusal was decided in the client and not by the
    // server's answer.
    EXPECT_TRUE(store.requestLog().empty());

    signIn();
    // Stored while the edition still allows it, so the delete further down has a document it could
    // remove by mistake.
    test::runTask(uploadRecordToCloud(users, model));
    test::useEdition(false);
    const auto before = store.requestLog().size();
    // Reads fail with a message in this edition, whereas the delete and the save below finish
    // quietly without doing anything. Callers of those two get no sign that nothing happened.
    EXPECT_EQ(refusal(readUserCollection(users, "records")),
              "read documents from cloud is disabled and not supported");
    EXPECT_EQ(refusal(readUserCollection(users, "measurements")),
              "read documents from cloud is disabled and not supported");
    EXPECT_EQ(refusal(deleteUserDocument(users, model, "records", "RecordData")), "no failure");
    EXPECT_EQ(refusal(saveMeasurementCloud(users, recording("r"))), "no failure");
    // No request was sent by the four calls, including the two that reported no failure.
    EXPECT_EQ(store.requestLog().size(), before);
    EXPECT_TRUE(store.documentFields(recordPath(model)));

    // The upload leaves the edition to its callers.
    const RecordModel other = cloudRecord(9);
    // The upload succeeds even in the restricted edition, so a new caller has to check the edition
    // before calling it.
    test::runTask(uploadRecordToCloud(users, other));
    EXPECT_TRUE(store.documentFields(recordPath(other)));
}

TEST_F(CloudStorageTest, AnUploadInterruptedBetweenChunksLeavesNoRecordAndCanBeRepeated) {
    signIn();
    const RecordModel& model = recordOfOneChunkAndAByte();
    // Matches only the write of the second chunk; the first goes through, which leaves the upload
    // half done.
    test::StandInServer::Fault fault;
    fault.statusCode = 503;
    fault.method = "PATCH";
    fault.pathContains = "/RecordData/2";
    server.injectFault(fault);
    try {
        test::runTask(uploadRecordToCloud(users, model));
        // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the message is checked as well.
        ADD_FAILURE() << "the upload went through";
    } catch (const AppException& e) {
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the cause after it open.
        EXPECT_EQ(e.message().rfind("Failed to add document: ", 0), 0u) << e.message();
    }
    // The record document is written after the chunks, so a broken upload is invisible to readers.
    // Written first, it would be listed with an incomplete body.
    EXPECT_TRUE(readRecords().empty());
    // The first chunk does remain in the store. It does no harm because the repeated upload below
    // writes to the same path.
    EXPECT_EQ(store.documentPathsUnder(recordPath(model)),
              (std::vector<std::string>{recordPath(model) + "/RecordData/1"}));

    // The first repeat runs over the leftover chunk, the second over a complete record. Both must
    // end in the same three documents, with nothing duplicated.
    test::runTask(uploadRecordToCloud(users, model));
    test::runTask(uploadRecordToCloud(users, model));
    EXPECT_EQ(store.documentPathsUnder(recordPath(model)),
              (std::vector<std::string>{recordPath(model), recordPath(model) + "/RecordData/1",
                                        recordPath(model) + "/RecordData/2"}));
    EXPECT_EQ(readRecords(), std::vector<RecordModel>{model});
}

TEST_F(CloudStorageTest, DeletingARecordTakesItsChunksAndNothingElse) {
    signIn();
    const RecordModel& big = recordOfOneChunkAndAByte();
    const RecordModel small = cloudRecord(8);
    test::runTask(uploadRecordToCloud(users, big));
    test::runTask(uploadRecordToCloud(users, small));
    // A recording under the record's own id, to show that the delete is confined to the collection
    // it was given.
    test::runTask(saveMeasurementCloud(users, recording(big.uuid)));

    // The two names are the collection and the collection of chunks below each document. The
    // chunks have to be deleted as documents of their own, since removing a parent document does
    // not remove what lies beneath it.
    test::runTask(deleteUserDocument(users, big, "records", "RecordData"));
    EXPECT_TRUE(store.documentPathsUnder(recordPath(big)).empty());
    EXPECT_EQ(readRecords(), std::vector<RecordModel>{small});
    EXPECT_TRUE(store.documentFields("users/" + uid + "/measurements/" + big.uuid))
        << "same id, other collection";

    // A store failure on the way names what failed.
    server.injectFault({.kind = test::StandInServer::Fault::status, .statusCode = 503, .method = "DELETE"});
    try {
        test::runTask(deleteUserDocument(users, small, "records", "RecordData"));
        ADD_FAILURE() << "the delete went through";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message().rfind("Failed to delete record: ", 0), 0u) << e.message();
    }
}

// Goes through the repository and not the storage functions directly, from saving to listing to
// deleting.
TEST_F(CloudStorageTest, RecordingsAreSavedListedAndDeletedThroughTheCloudRepository) {
    signIn();
    CloudMeasurementsRepository repository(users);
    test::runTask(
        repository.saveMeasurement(recording("2025-03-07 14:05:09.123:Boiler:Norvell-Kado 2:K2-7")));
    test::runTask(repository.saveMeasurement(recording("other")));

    auto read = test::runTask(repository.readCloudMeasurements());
    ASSERT_EQ(read.size(), 2u);
    for (const auto& m : read) {
        // Recordings that come from the cloud are marked as such when read, and their first
        // channel has the colour of channel 1.
        EXPECT_TRUE(m.inCloud);
        EXPECT_EQ(m.channels.at(0).colour, channelColour(1));
    }
    // The listing is in id order here, and "2025…" sorts before "other", so index 1 is the second
    // recording. State that belongs to a running session is not brought back: it is collapsed,
    // finished and in its initial setup status.
    EXPECT_EQ(read[1], recording("other").copyWith({.isExpanded = false,
                                                    .liveStatus = LiveMeasurementStatus::finished,
                                                    .inCloud = true,
                                                    .setupStatus = ProcessStatus::initial}));

    // A newly built recording with the same id is enough to delete the stored one; it need not be
    // the object that was read.
    test::runTask(repository.deleteMeasurement(recording("other")));
    read = test::runTask(repository.readCloudMeasurements());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].uuid, "2025-03-07 14:05:09.123:Boiler:Norvell-Kado 2:K2-7");
    // The listing is the last request, so reading recordings takes no further request per
    // document, unlike records with their chunks.
    EXPECT_EQ(store.requestLog().back(), "GET users/" + uid + "/measurements");
}

} // namespace
} // namespace hc
