#pragma once
// The signed-in user's records and live recordings in the cloud store, under users/<uid>, on the store
// handle of CloudUserRepository.
//
// A record is a small record document ("createdAt", "deviceName", "deviceSerialNumber", "startDate",
// "versionForDataParsing" 2) and its body: the record's stored text, one gzip member, cut into chunks of
// 1,000,000 bytes kept in the subcollection "RecordData" as {"blob", "batchNumber"}. Records of the first
// version are a document holding the stored form itself. A live recording is a document holding its
// stored form.
//
// Without a signed-in user every operation fails with the cloud authentication's "permission-denied"
// before it touches the store. Where the edition does not export to the cloud, collection reads fail,
// saving and deleting do nothing; the upload does not look (its callers decide).
#include <QCoro/QCoroTask>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/document_json.h"
#include "app/records/live_measurement_model.h"
#include "app/records/record_model.h"
#include "plugins/cloud/cloud_store_plugin.h"

namespace hc {

class CloudUserRepository;

// The size of a body chunk.
inline constexpr std::size_t kRecordChunkSize = 1'000'000;
// The record documents this application writes.
inline constexpr std::int64_t kRecordDataVersion = 2;

// The stored text of the record as one gzip member (deflate level 6, window bits 15, memory level 8,
// default strategy), compressed as the text is written.
std::vector<std::uint8_t> compressedRecordBody(const RecordModel& record);

// Writes the body's chunks, each as RecordData/<batch number> so that an upload repeated after an
// interruption replaces them, and then the record document, so that an interrupted upload leaves no
// record that lists. A chunk that fails: "Failed to add document: " + the failure; a failure of the
// record document is passed on as it is.
QCoro::Task<> uploadRecordToCloud(CloudUserRepository& users, RecordModel record);

// Every document of users/<uid>/<collection>. Refused with "read documents from cloud is disabled and
// not supported" where the edition does not export to the cloud; a store failure is
// "Failed to read documents: " + the failure.
QCoro::Task<std::vector<CloudDocument>> readUserCollection(CloudUserRepository& users,
                                                           std::string collection);

// A record document read: the body of a second-version document from its chunks, the document's own
// fields otherwise (an info line when it names no version). Made into a model by recordModelFrom().
QCoro::Task<ParsedDocument> parseCloudRecord(CloudUserRepository& users, CloudDocument document);

// The record's body from its chunks in "batchNumber" order, read as its stored text is. A store failure
// is "Failed to read documents: " + the failure; a body that does not decompress, is not UTF-8 or is no
// JSON object fails too.
QCoro::Task<ParsedDocument> readRecordChunks(CloudUserRepository& users, std::string uuid);

// The records stored under users/<uid>/records whose id is `plainId` or `plainId` followed by " #" and
// a suffix: the records of one instrument and start. Where the edition does not export to the cloud, only
// the document named `plainId` exactly is looked at. A store failure is "Failed to read documents: " +
// the failure.
QCoro::Task<std::vector<RecordModel>> readCloudRecordsOfStart(CloudUserRepository& users,
                                                              std::string plainId);

// Deletes users/<uid>/<collection>/<uuid> after every document of its subcollection (records:
// "RecordData"; a single blank names none, which holds nothing). Does nothing where the edition does
// not export to the cloud. A failure: "Failed to delete record: " + the failure; chunks deleted before
// it stay deleted.
QCoro::Task<> deleteUserDocument(CloudUserRepository& users, DocumentModel model, std::string collection,
                                 std::string subcollection = " ");

// Sets users/<uid>/measurements/<uuid> to the recording's stored form. Does nothing where the edition
// does not export to the cloud; a failure is "Failed to add document: " + the failure.
QCoro::Task<> saveMeasurementCloud(CloudUserRepository& users, LiveMeasurementModel measurement);

} // namespace hc
