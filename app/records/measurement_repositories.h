#pragma once
// Reading, saving and deleting live recordings in the local collection "LiveMeasurements" and in the
// signed-in user's cloud collection users/<uid>/measurements. They publish nothing: the
// live-measurement controller keeps the list. The operations are virtual so controller tests can put
// fakes in their place.
#include <QCoro/QCoroTask>
#include <QObject>
#include <vector>

#include "app/records/live_measurement_model.h"

namespace hc {

class CloudUserRepository;
class LocalDatabase;

class LocalMeasurementsRepository : public QObject {
    Q_OBJECT
public:
    explicit LocalMeasurementsRepository(LocalDatabase& database, QObject* parent = nullptr)
        : QObject(parent), m_database(&database) {}

    // The stored recordings in the query's order, each marked `inLocalDatabase`. A stored recording that
    // cannot be read is left out with the log line "Failed to convert json to live measurement model: "
    // + the failure; the others are still returned.
    virtual QCoro::Task<std::vector<LiveMeasurementModel>> readLocalMeasurements();
    // Replaces an earlier document of the same uuid; fails as the database's save does.
    virtual QCoro::Task<bool> saveMeasurement(LiveMeasurementModel measurement);
    // False when there was no such document.
    virtual QCoro::Task<bool> deleteMeasurement(LiveMeasurementModel measurement);

protected:
    LocalMeasurementsRepository() = default;

private:
    LocalDatabase* m_database = nullptr;
};

class CloudMeasurementsRepository : public QObject {
    Q_OBJECT
public:
    explicit CloudMeasurementsRepository(CloudUserRepository& users, QObject* parent = nullptr)
        : QObject(parent), m_users(&users) {}

    // The user's recordings in the store's order, each marked `inCloud`. Any failure (an edition that
    // does not export to the cloud, nobody signed in, the store, a document that cannot be read) is
    // logged as "Failed to read measurements from cloud: " + the failure and gives an empty list.
    virtual QCoro::Task<std::vector<LiveMeasurementModel>> readCloudMeasurements();
    // Set users/<uid>/measurements/<uuid> to the stored form. Nothing happens where the edition does not
    // export to the cloud; "permission-denied" without a signed-in user; a store failure is
    // "Failed to add document: " + the failure.
    virtual QCoro::Task<> saveMeasurement(LiveMeasurementModel measurement);
    // Deletes that document. Nothing happens where the edition does not export to the cloud;
    // "permission-denied" without a signed-in user; a store failure is "Failed to delete record: " + it.
    virtual QCoro::Task<> deleteMeasurement(LiveMeasurementModel measurement);

protected:
    CloudMeasurementsRepository() = default;

private:
    CloudUserRepository* m_users = nullptr;
};

} // namespace hc
