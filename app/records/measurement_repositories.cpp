#include "app/records/measurement_repositories.h"

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/records/channel_units.h"
#include "app/records/document_json.h"
#include "app/records/local_database.h"

namespace hc {

namespace {

constexpr const char* kMeasurementsCollection = "measurements";

// A failure whose text is its message alone.
class CloudReadDisabled : public Failure {
public:
    CloudReadDisabled()
        : Failure("read documents from cloud is disabled and not supported",
                  "read documents from cloud is disabled and not supported") {}
};

bool exportsToCloud() {
    return hasCompanyConfig() && companyConfig().enableExportToCloud;
}

// Colours come with reading a channel; a recording with more channels than colours is refused.
void checkChannelCount(const LiveMeasurementModel& measurement) {
    if (measurement.channels.size() > static_cast<std::size_t>(kMaxChannels)) {
        throw RangeError("A recording has " + std::to_string(measurement.channels.size()) +
                         " channels, at most " + std::to_string(kMaxChannels) + " have a colour");
    }
}

QCoro::Task<std::vector<CloudDocument>> listOrFail(std::shared_ptr<CloudStorePlugin> store, std::string path,
                                                   const char* failureText) {
    auto listing = awaitOutcome(store->listDocuments(path));
    auto listed = co_await std::move(listing);
    if (!listed) {
        throw AppException(failureText + describe(listed.failure()));
    }
    co_return std::move(listed).value();
}

QCoro::Task<std::vector<LiveMeasurementModel>> readCloud(CloudUserRepository& users) {
    if (!exportsToCloud()) {
        throw CloudReadDisabled();
    }
    const std::string uid = users.currentUserId();
    auto listing = listOrFail(users.store(), joinCloudPath({"users", uid, kMeasurementsCollection}),
                              "Failed to read documents: ");
    const std::vector<CloudDocument> documents = co_await std::move(listing);
    std::vector<LiveMeasurementModel> measurements;
    for (const auto& document : documents) {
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

QCoro::Task<> deleteCloudDocument(std::shared_ptr<CloudStorePlugin> store, std::string path) {
    // Live recordings have no subcollection: the one named by a single blank is listed, and is empty.
    auto listing = store->listDocuments(path + "/ ");
    const std::vector<CloudDocument> children = co_await std::move(listing);
    for (const auto& child : children) {
        auto deleting = store->deleteDocument(child.path);
        co_await std::move(deleting);
    }
    auto deleting = store->deleteDocument(path);
    co_await std::move(deleting);
}

} // namespace

QCoro::Task<std::vector<LiveMeasurementModel>> LocalMeasurementsRepository::readLocalMeasurements() {
    auto querying =
        m_database->queryDocumentsByType(kLiveMeasurementDocumentType, LocalCollection::LiveMeasurements);
    std::optional<std::vector<DocumentRow>> rows = co_await std::move(querying);
    std::vector<LiveMeasurementModel> measurements;
    if (!rows) {
        co_return measurements;
    }
    for (auto& row : *rows) {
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
    auto saving = m_database->saveDocument(measurement, LocalCollection::LiveMeasurements);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> LocalMeasurementsRepository::deleteMeasurement(LiveMeasurementModel measurement) {
    auto deleting = m_database->deleteDocument(measurement, LocalCollection::LiveMeasurements);
    co_return co_await std::move(deleting);
}

QCoro::Task<std::vector<LiveMeasurementModel>> CloudMeasurementsRepository::readCloudMeasurements() {
    auto reading = awaitOutcome(readCloud(*m_users));
    auto read = co_await std::move(reading);
    if (!read) {
        logError("Failed to read measurements from cloud: " + describe(read.failure()));
        co_return std::vector<LiveMeasurementModel>();
    }
    co_return std::move(read).value();
}

QCoro::Task<> CloudMeasurementsRepository::saveMeasurement(LiveMeasurementModel measurement) {
    if (!exportsToCloud()) {
        co_return;
    }
    const std::string uid = m_users->currentUserId();
    std::shared_ptr<CloudStorePlugin> store = m_users->store();
    std::string path;
    CloudFields fields;
    try {
        path = joinCloudPath({"users", uid, kMeasurementsCollection, measurement.uuid});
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

QCoro::Task<> CloudMeasurementsRepository::deleteMeasurement(LiveMeasurementModel measurement) {
    if (!exportsToCloud()) {
        co_return;
    }
    const std::string uid = m_users->currentUserId();
    std::string path;
    try {
        path = joinCloudPath({"users", uid, kMeasurementsCollection, measurement.uuid});
    } catch (...) {
        throw AppException("Failed to delete record: " + describeCurrentException());
    }
    auto deleting = awaitOutcome(deleteCloudDocument(m_users->store(), path));
    const auto deleted = co_await std::move(deleting);
    if (!deleted) {
        throw AppException("Failed to delete record: " + describe(deleted.failure()));
    }
}

} // namespace hc
