#pragma once
// The records the records screens show: those on the selected instrument with their data
// (DeviceRecordsRepository), those in the local collection "DataLogger" (LocalRecordsRepository) and
// those in the signed-in user's cloud (CloudRecordsRepository). Each publishes whole new values on a
// stream that gives its latest value to a new listener; a published value is never changed in place,
// except the headers' recordIndex after a deletion on the instrument.
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/errors.h"
#include "app/link/connection_service.h"
#include "app/records/latest_value_stream.h"
#include "app/records/record_model.h"

namespace hc {

class LocalDatabase;
class ConnectionServiceHolder;
class CloudUserRepository;

// A save or deletion refused because the store keeps another record under the record's id.
class RecordIdTakenError : public StateError {
public:
    using StateError::StateError;
};

// A save refused because the store keeps this very record under another id (given to it while a store
// could not be read): the record is to be known by that id.
class RecordStoredAsError : public StateError {
public:
    explicit RecordStoredAsError(std::string id)
        : StateError("The record is stored as " + id), m_id(std::move(id)) {}
    const std::string& id() const { return m_id; }

private:
    std::string m_id;
};

// Records by device model name, keys in the order in which they first appear.
class RecordsMap {
public:
    using Group = std::pair<std::string, std::vector<RecordModel>>;

    const std::vector<RecordModel>* find(const std::string& key) const;
    std::vector<RecordModel>* find(const std::string& key);
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    // The list under the key; a new empty one at the end when the key is missing.
    std::vector<RecordModel>& operator[](const std::string& key);

    bool empty() const { return m_groups.empty(); }
    std::size_t size() const { return m_groups.size(); }
    const std::string& firstKey() const { return m_groups.front().first; }
    auto begin() const { return m_groups.begin(); }
    auto end() const { return m_groups.end(); }

    bool operator==(const RecordsMap&) const = default;

private:
    std::vector<Group> m_groups;
};

// Groups the records by device model, in read order.
RecordsMap groupByDeviceModel(const std::vector<RecordModel>& records);

// A repository whose record stream the root closes when it goes away.
template <class T> class StreamingRepository : public QObject {
public:
    StreamingRepository(T initial, QObject* parent) : QObject(parent), m_stream(this, std::move(initial)) {}

    StreamSubscription subscribe(typename LatestValueStream<T>::Listener listener) {
        return m_stream.subscribe(std::move(listener));
    }
    const T& latest() const { return m_stream.latest(); }
    void closeStream() { m_stream.close(); }
    bool isStreamClosed() const { return m_stream.isClosed(); }

protected:
    void publish(T value) { m_stream.publish(std::move(value)); }

private:
    LatestValueStream<T> m_stream;
};

class LocalRecordsRepository : public StreamingRepository<RecordsMap> {
public:
    explicit LocalRecordsRepository(LocalDatabase& database, QObject* parent = nullptr)
        : StreamingRepository(RecordsMap{}, parent), m_database(&database) {}

    // Every stored record, coloured and marked inLocalDatabase, grouped; published unless there is none.
    // A record that cannot be read, or one of more than 12 channels, fails the whole read.
    QCoro::Task<RecordsMap> readLocalRecords();
    // Saves a copy marked as local only and adds it to the published map; failures pass on. Refused with
    // RecordStoredAsError when the record is stored under another id of its start, and with
    // RecordIdTakenError when another record is stored under its id. `movingFrom` names the id the record
    // leaves, which does not count as another id of it.
    QCoro::Task<> saveRecordLocal(RecordModel record, std::string movingFrom = {});
    // Deletes the document and every entry of its uuid (the key stays); failures pass on. Refused with
    // RecordIdTakenError when the document under its id holds another record.
    QCoro::Task<> deleteRecordLocal(RecordModel record);

private:
    LocalDatabase* m_database;
};

class CloudRecordsRepository : public StreamingRepository<RecordsMap> {
public:
    explicit CloudRecordsRepository(CloudUserRepository& users, QObject* parent = nullptr)
        : StreamingRepository(RecordsMap{}, parent), m_users(&users) {}

    // As the local read, marked inCloud. Any failure is logged as "Failed to read records from cloud: "
    // and publishes and returns an empty map.
    QCoro::Task<RecordsMap> readCloudRecords();
    // Uploads a copy marked as in the cloud only (whatever the edition: callers decide). Refused as the
    // local save is, after a look at what the cloud keeps for the record's start, read before or not.
    QCoro::Task<> saveRecordCloud(RecordModel record, std::string movingFrom = {});
    // Deletes the record document and its chunks; refused as the local deletion is.
    QCoro::Task<> deleteRecordCloud(RecordModel record);

private:
    CloudUserRepository* m_users;
};

// The value stored for a force gauge's downloaded value in `unit`. The newer generation (firmware major
// 2 or more) already reports the channel's unit; the older one reports the base unit of the unit's group
// (N, kg, Nm).
double forceGaugeRecordValue(const std::string& firmware, const std::string& unit, double value);

// Follows the holder's active connection service from its creation.
class DeviceRecordsRepository : public StreamingRepository<std::vector<RecordModel>> {
public:
    explicit DeviceRecordsRepository(ConnectionServiceHolder& holder, QObject* parent = nullptr);
    // Stops following the holder.
    void cancelSubscription();

    // Lists the instrument's records: stored copies in place of their records (with the header the
    // instrument gives now), the data of the others downloaded (a failed download leaves that record without
    // channels). Any other failure is logged as "Failed to load records from device: " and publishes an empty
    // list.
    QCoro::Task<> loadRecordsFromDevice(DeviceModel device, std::vector<RecordModel> stored);
    // The record with its channels and data; unchanged when it has channels already.
    QCoro::Task<RecordModel> downloadRecordData(RecordModel record, DeviceModel device);
    // The channels of the instrument's channel setup; a failure is logged as "Channels could not be
    // created: " and passed on.
    static QCoro::Task<std::vector<ChannelModel>>
    createRecordChannels(DeviceModel device, std::shared_ptr<ConnectionService> service, int count,
                         std::optional<std::vector<std::string>> units = {},
                         std::optional<std::vector<std::string>> infos = {});

    // Gives the listed record with the downloaded record's header its channels.
    void setDownloadedRecord(const RecordModel& downloaded);
    // The entry holding this record (its id and its content) gets the flag.
    void setRecordFlagLocal(const RecordModel& record, bool value);
    void setRecordFlagCloud(const RecordModel& record, bool value);
    // The entry holding this record is listed under another id from now on.
    void renameRecord(const RecordModel& record, const std::string& uuid);
    void setDeviceRecordSelected(std::size_t position, bool selected);
    void toggleAllDeviceRecords();
    void sortDeviceRecordsByDate(bool ascending);
    void sortDeviceRecordsByIndex(bool ascending);

    // Removes the record at the position from the instrument and the list; the headers numbered above
    // it move down by one (except on the moisture meter). A failing removal passes on.
    QCoro::Task<> deleteRecordOnDevice(std::size_t position, DeviceModel device);
    // Removes each of the records still listed, in order; the first failure ends it.
    QCoro::Task<> deleteRecordsOnDevice(std::vector<RecordModel> records, DeviceModel device);

private:
    void setRecordFlag(const RecordModel& record, bool RecordModel::*flag, bool value);
    QCoro::Task<std::vector<RecordModel>> listRecords(DeviceModel device);

    std::shared_ptr<ConnectionService> m_service;
    QMetaObject::Connection m_holderConnection;
};

} // namespace hc
