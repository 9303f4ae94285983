/*
 * Moves records between their model form and cloud documents, and stores and deletes the user's
 * documents. An upload streams the record's text through GzipWriter, cuts the result into numbered
 * chunks and writes the record document last; reading fetches the chunks in order, feeds them to
 * GzipReader and parses the joined text. parseCloudRecord() picks between that path and the
 * document's own fields by the stored version. Store calls mostly pass through awaitOutcome(), so
 * that a failure can be rethrown with a text naming the operation. The coroutines hold
 * CloudUserRepository by reference, so it must outlive them.
 */
#include "app/records/cloud_storage.h"

#include <algorithm>
#include <zlib.h>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/cloud/user_collections.h"
#include "app/records/large_pages.h"

namespace hc {
namespace {

constexpr int kGzipLevel = 6;
// 15 bits of window, and 16 more for the gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kGzipMemoryLevel = 8;
// Room given to zlib's output at a time.
constexpr std::size_t kZlibStep = 256 * 1024;
// The most output room given to the decompressor at a time.
constexpr std::size_t kZlibWindow = 4 * 1024 * 1024;
// No deflate stream expands by more than this; it bounds what a damaged size trailer can make us reserve.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Shared by the upload and parseCloudRecord(), which must agree on the name: a document without it
// is read as version 1.
constexpr const char* kVersionField = "versionForDataParsing";

// A failure whose text is its message alone.
class CloudReadDisabled : public Failure {
public:
    CloudReadDisabled()
        : Failure("read documents from cloud is disabled and not supported",
                  "read documents from cloud is disabled and not supported") {}
};

// The presence test comes first so that the configuration is not asked for when there is none;
// without one, export counts as off.
bool exportsToCloud() {
    return hasCompanyConfig() && companyConfig().enableExportToCloud;
}

// zlib leaves msg null when it has no text for an error, and building a std::string from null is
// undefined, hence the test. With a text the result reads like "The record's body does not
// decompress: incorrect header check".
FormatException bodyError(const std::string& what, const z_stream& stream) {
    return FormatException("The record's body " + what +
                           (stream.msg != nullptr ? ": " + std::string(stream.msg) : ""));
}

// Call write() for the pieces in order, then finish() once: it ends the stream and moves the
// buffer out, so the object cannot be used again. The first m_used bytes of m_out are output, and
// the rest is room for zlib.
class GzipWriter {
public:
    GzipWriter() {
        if (deflateInit2(&m_stream, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw StateError("The compressor cannot be set up");
        }
    }
    ~GzipWriter() { deflateEnd(&m_stream); }
    // zlib's internal state points back at its z_stream, and two copies would both release that
    // state in their destructors.
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void write(std::string_view text) { run(text, Z_NO_FLUSH); }
    std::vector<std::uint8_t> finish() {
        // No input is left here; Z_FINISH makes zlib flush what it still holds and append the gzip
        // trailer. The resize then cuts off the unused room.
        run({}, Z_FINISH);
        m_out.resize(m_used);
        return std::move(m_out);
    }

private:
    void run(std::string_view text, int flush) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        m_stream.avail_in = static_cast<uInt>(text.size());
        for (;;) {
            // Keeps at least kZlibStep free before each call. The first call makes 256 KiB; once
            // less than that is free the buffer doubles to 512 KiB, then 1 MiB, so copying stays
            // in proportion to the output.
            if (m_out.size() - m_used < kZlibStep) {
                m_out.resize(std::max(m_out.size() * 2, m_used + kZlibStep));
            }
            // Set anew on each round, because the resize above may have moved the buffer.
            m_stream.next_out = m_out.data() + m_used;
            m_stream.avail_out = static_cast<uInt>(m_out.size() - m_used);
            const int result = deflate(&m_stream, flush);
            m_used = m_out.size() - m_stream.avail_out;
            // A plain write is done when its input is consumed, even if zlib still holds output
            // back. A finishing run has no input from the start, so only Z_STREAM_END may end it.
            if (result == Z_STREAM_END || (flush == Z_NO_FLUSH && m_stream.avail_in == 0)) {
                return;
            }
            // Z_BUF_ERROR only means that no progress was possible with the room given, so the
            // loop goes round again.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                throw bodyError("cannot be compressed", m_stream);
            }
        }
    }

    z_stream m_stream{};
    std::vector<std::uint8_t> m_out;
    std::size_t m_used = 0;
};

// One gzip member from its pieces in order, into text. Anything after the member is refused: a body
// with a chunk too many is damaged.
class GzipReader {
public:
    // The hint only reserves memory. One that is too small makes read() grow the text, and one
    // that is too large wastes room; the decompressed result is the same.
    explicit GzipReader(std::size_t sizeHint) {
        if (inflateInit2(&m_stream, kGzipWindowBits) != Z_OK) {
            throw StateError("The decompressor cannot be set up");
        }
        reserveText(m_text, sizeHint);
    }
    ~GzipReader() { inflateEnd(&m_stream); }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    void read(const std::vector<std::uint8_t>& piece) {
        // Tested before m_ended, so an empty chunk is harmless even after the member's end.
        if (piece.empty()) {
            return;
        }
        if (m_ended) {
            throw FormatException("The record's body goes on after its end");
        }
        m_stream.next_in = const_cast<Bytef*>(piece.data());
        m_stream.avail_in = static_cast<uInt>(piece.size());
        while (m_stream.avail_in > 0 && !m_ended) {
            std::size_t used = m_text.size();
            // With 4 MiB reserved and 3.9 MiB used, less than kZlibStep is left, so the capacity
            // doubles to 8 MiB. The doubling keeps a text without a usable hint from being copied
            // at every step.
            if (m_text.capacity() - used < kZlibStep) {
                m_text.reserve(std::max(m_text.capacity() * 2, used + kZlibStep));
            }
            // Only the room zlib gets is filled first, so a large reservation is written once.
            m_text.resize(used + std::min(m_text.capacity() - used, kZlibWindow));
            m_stream.next_out = reinterpret_cast<Bytef*>(m_text.data() + used);
            m_stream.avail_out = static_cast<uInt>(m_text.size() - used);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            // next_out stands just past the last byte written, so the text is cut back to real
            // output. Without this the filler bytes of the resize would stay in the text.
            used = reinterpret_cast<char*>(m_stream.next_out) - m_text.data();
            m_text.resize(used);
            if (result == Z_STREAM_END) {
                m_ended = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                throw bodyError("does not decompress", m_stream);
            }
        }
        // Catches surplus bytes in the same piece as the member's end; the m_ended test above
        // catches those in a later piece.
        if (m_stream.avail_in > 0) {
            throw FormatException("The record's body goes on after its end");
        }
    }

    std::string finish() {
        // Z_STREAM_END comes only after the trailer's checksum and length have matched, so a
        // missing last chunk, or no chunks at all, ends here.
        if (!m_ended) {
            throw FormatException("The record's body ends early");
        }
        return std::move(m_text);
    }

private:
    z_stream m_stream{};
    std::string m_text;
    bool m_ended = false;
};

// The uncompressed size the gzip trailer gives (modulo 4 GiB), bounded by what deflate can reach.
std::size_t sizeHint(const std::vector<CloudDocument>& chunks, std::uint64_t compressed) {
    if (chunks.empty()) {
        return 0;
    }
    const auto it = chunks.back().fields.find("blob");
    if (it == chunks.back().fields.end() || !it->second.is<CloudBytes>()) {
        return 0;
    }
    const auto& tail = it->second.as<CloudBytes>().data;
    if (tail.size() < 4) {
        return 0;
    }
    // The size is stored lowest byte first: 00 00 10 00 gives 0x100000, which is 1,048,576.
    const std::uint64_t size =
        std::uint64_t(tail[tail.size() - 4]) | std::uint64_t(tail[tail.size() - 3]) << 8 |
        std::uint64_t(tail[tail.size() - 2]) << 16 | std::uint64_t(tail[tail.size() - 1]) << 24;
    // For 1,000 compressed bytes the bound is 1,032,000, so a trailer claiming 1,048,576 is cut to
    // that.
    return static_cast<std::size_t>(std::min(size, compressed * kMaxInflateRatio));
}

CloudTimestamp timestampOf(const DateTime& time) {
    return CloudTimestamp{std::chrono::sys_time<std::chrono::microseconds>(
        std::chrono::microseconds(time.microsecondsSinceEpoch()))};
}

std::string recordPath(const std::string& uid, const std::string& uuid) {
    return joinCloudPath({user_collection::users, uid, user_collection::records, uuid});
}

// The arguments are taken by value because they must live in the coroutine across the suspension;
// the shared pointer keeps the store alive meanwhile.
QCoro::Task<> addChunk(std::shared_ptr<CloudStorePlugin> store, std::string path, CloudFields fields) {
    auto writing = awaitOutcome(store->setDocument(path, std::move(fields), false));
    const auto written = co_await std::move(writing);
    if (!written) {
        throw AppException("Failed to add document: " + describe(written.failure()));
    }
}

// The children go first, so a deletion that fails halfway leaves the parent document in place and
// can be repeated.
QCoro::Task<> deleteWithSubcollection(std::shared_ptr<CloudStorePlugin> store, std::string path,
                                      std::string subcollection) {
    auto listing = store->listDocuments(path + "/" + subcollection);
    const std::vector<CloudDocument> children = co_await std::move(listing);
    for (const auto& child : children) {
        auto deleting = store->deleteDocument(child.path);
        co_await std::move(deleting);
    }
    auto deleting = store->deleteDocument(path);
    co_await std::move(deleting);
}

} // namespace

std::vector<std::uint8_t> compressedRecordBody(const RecordModel& record) {
    GzipWriter writer;
    // The text is compressed piece by piece as it is produced, so the whole uncompressed text is
    // not held here.
    writeDocumentJsonText(record, [&](std::string_view piece) { writer.write(piece); });
    return writer.finish();
}

// The user id and the store handle are taken once at the start, so all chunks and the record
// document go under the same user even if the repository changes while the upload is suspended.
QCoro::Task<> uploadRecordToCloud(CloudUserRepository& users, RecordModel record) {
    const std::string uid = users.currentUserId();
    std::shared_ptr<CloudStorePlugin> store = users.store();
    const std::string path = recordPath(uid, record.uuid);
    CloudFields document{
        {"createdAt", CloudServerTimestamp{}},
        {"deviceName", record.deviceModel},
        {"deviceSerialNumber", record.deviceSerialNumber},
        {"startDate", timestampOf(record.record->start)},
        {kVersionField, kRecordDataVersion},
    };
    {
        // The enclosing block frees the compressed body before the record document is written.
        const std::vector<std::uint8_t> body = compressedRecordBody(record);
        std::int64_t batch = 1;
        // A body of 2,500,000 bytes gives batches 1 and 2 of 1,000,000 bytes and batch 3 of
        // 500,000. The loop leaves batch at 4, the first number the clean-up below has to probe.
        for (std::size_t offset = 0; offset < body.size(); offset += kRecordChunkSize, ++batch) {
            const auto end =
                body.begin() + static_cast<std::ptrdiff_t>(std::min(offset + kRecordChunkSize, body.size()));
            CloudFields chunk{{"blob", CloudBytes{{body.begin() + static_cast<std::ptrdiff_t>(offset), end}}},
                              {"batchNumber", batch}};
            auto adding =
                addChunk(store, path + "/" + user_collection::recordData + "/" + std::to_string(batch),
                         std::move(chunk));
            co_await std::move(adding);
        }
        // A longer body stored under this id before left chunks past the new last one; a reader takes
        // every chunk, so they would spoil the record. Uploads write their chunks from the first without
        // gaps: the first missing one ends them.
        for (;; ++batch) {
            const std::string stale = path + "/" + user_collection::recordData + "/" + std::to_string(batch);
            auto probing = awaitOutcome(store->getDocument(stale));
            const auto probed = co_await std::move(probing);
            if (!probed) {
                throw AppException("Failed to read documents: " + describe(probed.failure()));
            }
            // No document under this number means that the chunks of the earlier upload are used
            // up. After a first upload the very first probe ends the loop.
            if (!probed.value()) {
                break;
            }
            auto deleting = awaitOutcome(store->deleteDocument(stale));
            const auto deleted = co_await std::move(deleting);
            if (!deleted) {
                throw AppException("Failed to delete document: " + describe(deleted.failure()));
            }
        }
    }
    auto writing = store->setDocument(path, std::move(document), false);
    co_await std::move(writing);
}

QCoro::Task<std::vector<CloudDocument>> readUserCollection(CloudUserRepository& users,
                                                           std::string collection) {
    // Being a coroutine, this reports the refusal when the task is awaited, like any other
    // failure.
    if (!exportsToCloud()) {
        throw CloudReadDisabled();
    }
    const std::string uid = users.currentUserId();
    std::shared_ptr<CloudStorePlugin> store = users.store();
    std::string path;
    try {
        path = joinCloudPath({user_collection::users, uid, collection});
    } catch (...) {
        throw AppException("Failed to read documents: " + describeCurrentException());
    }
    auto listing = awaitOutcome(store->listDocuments(path));
    auto listed = co_await std::move(listing);
    if (!listed) {
        throw AppException("Failed to read documents: " + describe(listed.failure()));
    }
    co_return std::move(listed).value();
}

QCoro::Task<ParsedDocument> parseCloudRecord(CloudUserRepository& users, CloudDocument document) {
    std::int64_t version = 1;
    const auto field = document.fields.find(kVersionField);
    // A version stored as anything but an integer counts as missing and is read as version 1.
    if (field != document.fields.end() && field->second.is<std::int64_t>()) {
        version = field->second.as<std::int64_t>();
    } else {
        logInfo(
            "Field 'versionForDataParsing' is not set, default value for parsing data is used (version 1).");
    }
    if (version == kRecordDataVersion) {
        auto reading = readRecordChunks(users, document.id);
        co_return co_await std::move(reading);
    }
    // The fields themselves are the stored form here, so no further request is made.
    ParsedDocument parsed;
    parsed.tree = Json(toJson(document.fields));
    co_return parsed;
}

QCoro::Task<std::vector<RecordModel>> readCloudRecordsOfStart(CloudUserRepository& users,
                                                              std::string plainId) {
    const std::string uid = users.currentUserId();
    std::shared_ptr<CloudStorePlugin> store = users.store();
    std::vector<CloudDocument> documents;
    // The whole collection is fetched and filtered by id below. The other branch asks for one
    // document by name, and a missing one gives an empty result, not an error.
    if (exportsToCloud()) {
        auto reading = readUserCollection(users, user_collection::records);
        documents = co_await std::move(reading);
    } else {
        std::string path;
        try {
            path = recordPath(uid, plainId);
        } catch (...) {
            throw AppException("Failed to read documents: " + describeCurrentException());
        }
        auto getting = awaitOutcome(store->getDocument(path));
        auto got = co_await std::move(getting);
        if (!got) {
            throw AppException("Failed to read documents: " + describe(got.failure()));
        }
        if (std::optional<CloudDocument> document = std::move(got).value()) {
            documents.push_back(std::move(*document));
        }
    }
    std::vector<RecordModel> records;
    for (auto& document : documents) {
        // For the plain id "A" this keeps "A" and "A #2" but skips "A2" and "AB"; the blank and
        // the hash are what keep longer ids of other records out.
        if (document.id != plainId && !document.id.starts_with(plainId + " #")) {
            continue;
        }
        // Copied before the document is moved into the parser. The model's uuid is then set from
        // the document id, whatever the stored body says.
        const std::string id = document.id;
        auto parsing = parseCloudRecord(users, std::move(document));
        ParsedDocument parsed = co_await std::move(parsing);
        RecordModel record = recordModelFrom(std::move(parsed));
        record.uuid = id;
        records.push_back(std::move(record));
    }
    co_return records;
}

QCoro::Task<ParsedDocument> readRecordChunks(CloudUserRepository& users, std::string uuid) {
    const std::string uid = users.currentUserId();
    std::shared_ptr<CloudStorePlugin> store = users.store();
    CloudQuery query;
    // Building the path can fail too, and gets the same message prefix as a failure of the store.
    try {
        query.collection = recordPath(uid, uuid) + "/" + user_collection::recordData;
    } catch (...) {
        throw AppException("Failed to read documents: " + describeCurrentException());
    }
    // The pieces of one gzip stream only decompress in their original order. Sorting by document
    // name would put "10" before "2", so the numeric field is used.
    query.orderBy = CloudQuery::Order{"batchNumber", false};
    auto querying = awaitOutcome(store->runQuery(std::move(query)));
    auto queried = co_await std::move(querying);
    if (!queried) {
        throw AppException("Failed to read documents: " + describe(queried.failure()));
    }
    std::vector<CloudDocument> chunks = std::move(queried).value();

    std::uint64_t compressed = 0;
    // Runs over all chunks before decompression starts: it refuses a chunk without a blob, which
    // the at() call below relies on, and adds up the compressed size that bounds the reservation.
    for (const auto& chunk : chunks) {
        const auto it = chunk.fields.find("blob");
        if (it == chunk.fields.end()) {
            throw FormatException("The chunk " + chunk.path + " has no blob");
        }
        compressed += it->second.as<CloudBytes>().data.size();
    }
    GzipReader reader(sizeHint(chunks, compressed));
    for (auto& chunk : chunks) {
        reader.read(chunk.fields.at("blob").as<CloudBytes>().data);
        // Releases each compressed chunk once it is inflated, so the compressed body shrinks while
        // the text grows.
        chunk.fields.clear();
    }
    const std::string text = reader.finish();
    ParsedDocument parsed = parseDocumentText(text);
    // Valid JSON may also be an array or a bare value, neither of which can hold a record's
    // fields.
    if (!parsed.tree.is_object()) {
        throw FormatException("The record's body is not a JSON object");
    }
    co_return parsed;
}

QCoro::Task<> deleteUserDocument(CloudUserRepository& users, DocumentModel model, std::string collection,
                                 std::string subcollection) {
    if (!exportsToCloud()) {
        co_return;
    }
    const std::string uid = users.currentUserId();
    std::string path;
    try {
        path = joinCloudPath({user_collection::users, uid, collection, model.uuid});
    } catch (...) {
        throw AppException("Failed to delete record: " + describeCurrentException());
    }
    // Listing the children, deleting them and deleting the parent run as one task, so a failure in
    // any of these steps gets the same prefix.
    auto deleting = awaitOutcome(deleteWithSubcollection(users.store(), path, subcollection));
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        throw AppException("Failed to delete record: " + describe(deleted.failure()));
    }
}

QCoro::Task<> saveMeasurementCloud(CloudUserRepository& users, LiveMeasurementModel measurement) {
    if (!exportsToCloud()) {
        co_return;
    }
    const std::string uid = users.currentUserId();
    std::shared_ptr<CloudStorePlugin> store = users.store();
    std::string path;
    CloudFields fields;
    // Both the path and the conversion of the recording to cloud fields finish before the store is
    // called, so a recording that cannot be converted writes nothing.
    try {
        path = joinCloudPath({user_collection::users, uid, user_collection::measurements, measurement.uuid});
        fields = cloudFieldsFromJson(nlohmann::json(measurement.toJson()));
    } catch (...) {
        throw AppException("Failed to add document: " + describeCurrentException());
    }
    auto writing = awaitOutcome(store->setDocument(path, std::move(fields), false));
    const auto written = co_await std::move(writing);
    if (!written) {
        throw AppException("Failed to add document: " + describe(written.failure()));
    }
}

} // namespace hc
