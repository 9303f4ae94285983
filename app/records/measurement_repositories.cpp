/*
 * Reads, saves and deletes live recordings through the local database and the user's cloud
 * collection. Both reads turn documents into models, check the channel count and mark where each
 * recording came from. They differ in how they fail: a local document that cannot be read is
 * skipped by itself, while one bad cloud document empties the whole cloud list. Saves and deletes
 * pass failures on to the awaiting caller.
 */
#include "app/records/measurement_repositories.h"

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_services.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/cloud/user_collections.h"
#include "app/records/channel_units.h"
#include "app/records/cloud_storage.h"
#include "app/records/document_json.h"
#include "app/records/local_database.h"

namespace hc {

namespace {

// Colours come with reading a channel; a recording with more channels than colours is refused.
void checkChannelCount(const LiveMeasurementModel& measurement) {
    // Exactly kMaxChannels channels still pass.
    if (measurement.channels.size() > static_cast<std::size_t>(kMaxChannels)) {
        throw RangeError("A recording has " + std::to_string(measurement.channels.size()) +
                         " channels, at most " + std::to_string(kMaxChannels) + " have a colour");
    }
}

// Throws at the first document it cannot read; readCloudMeasurements turns that into a log line
// and an empty list.
QCoro::Task<std::vector<LiveMeasurementModel>> cloudMeasurementsOf(CloudUserRepository& users) {
    auto reading = readUserCollection(users, user_collection::measurements);
    const std::vector<CloudDocument> documents = co_await std::move(reading);
    std::vector<LiveMeasurementModel> measurements;
    for (const auto& document : documents) {
        // Tested before parsing so that the failure names the document's path.
        if (document.fields.empty()) {
            throw StateError("The document " + document.path + " has no fields");
        }
        LiveMeasurementModel measurement = LiveMeasurementModel::fromJson(Json(toJson(document.fields)));
        checkChannelCount(measurement);
        measurement.inCloud = true;
        measurements.push_back(std::move(measurement));
    }
    co_return measurements;
}

} // namespace

QCoro::Task<std::vector<LiveMeasurementModel>> LocalMeasurementsRepository::readLocalMeasurements() {
    auto querying =
        m_database->queryDocumentsByType(kLiveMeasurementDocumentType, LocalCollection::LiveMeasurements);
    std::optional<std::vector<DocumentRow>> rows = co_await std::move(querying);
    std::vector<LiveMeasurementModel> measurements;
    // A failed query has already been logged by the database, and callers see the same empty list
    // as for no recordings.
    if (!rows) {
        co_return measurements;
    }
    for (auto& row : *rows) {
        // The handler sits inside the loop, so a row that fails leaves the ones already read in
        // place. The document is moved out of its row, which must not be used for it afterwards.
        try {
            LiveMeasurementModel measurement = liveMeasurementFrom(std::move(row.document));
            checkChannelCount(measurement);
            measurement.inLocalDatabase = true;
            measurements.push_back(std::move(measurement));
        } catch (...) {
            logError("Failed to convert json to live measurement model: " + describeCurrentException());
        }
    }
    co_return measurements;
}

QCoro::Task<bool> LocalMeasurementsRepository::saveMeasurement(LiveMeasurementModel measurement) {
    // The recording is a by-value parameter, so it lives in this coroutine until the save is done
    // and the reference passed on stays valid.
    auto saving = m_database->saveDocument(measurement, LocalCollection::LiveMeasurements);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> LocalMeasurementsRepository::deleteMeasurement(LiveMeasurementModel measurement) {
    auto deleting = m_database->deleteDocument(measurement, LocalCollection::LiveMeasurements);
    co_return co_await std::move(deleting);
}

QCoro::Task<std::vector<LiveMeasurementModel>> CloudMeasurementsRepository::readCloudMeasurements() {
    // An edition without cloud export, or a run without cloud, has no recordings there: nothing to fail.
    if (!hasCompanyConfig() || !companyConfig().enableExportToCloud || !cloudAvailable()) {
        co_return std::vector<LiveMeasurementModel>();
    }
    // The outcome carries a failure as a value, which is logged below instead of thrown.
    auto reading = awaitOutcome(cloudMeasurementsOf(*m_users));
    auto read = co_await std::move(reading);
    if (!read) {
        logError("Failed to read measurements from cloud: " + describe(read.failure()));
        co_return std::vector<LiveMeasurementModel>();
    }
    co_return std::move(read).value();
}

QCoro::Task<> CloudMeasurementsRepository::saveMeasurement(LiveMeasurementModel measurement) {
    auto saving = saveMeasurementCloud(*m_users, std::move(measurement));
    co_await std::move(saving);
}

QCoro::Task<> CloudMeasurementsRepository::deleteMeasurement(LiveMeasurementModel measurement) {
    auto deleting = deleteUserDocument(*m_users, measurement, user_collection::measurements);
    co_await std::move(deleting);
}

} // namespace hc
