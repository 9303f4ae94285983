/*
 * Keeps measurement records in step between the instrument, the local database and the user's
 * cloud. Saves and deletions first run against the store or the instrument; only when that
 * succeeds is a copy of the latest published list altered and published, so a failure leaves the
 * list as it was. The stores use that list to judge whether an id is free, the cloud also asking
 * the server before an upload. Loading from the instrument takes the stored copies as input and
 * settles the ids under which the records are saved later.
 */
#include "app/records/record_repositories.h"

#include <algorithm>
#include <set>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_services.h"
#include "app/cloud/user_collections.h"
#include "app/drivers/channel_setup.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/device_protocol_session.h"
#include "app/records/channel_units.h"
#include "app/records/cloud_storage.h"
#include "app/records/local_database.h"

namespace hc {

namespace {

// Colours exist for twelve channels; a record with more cannot be shown.
void checkChannelCount(const RecordModel& record) {
    if (record.channels.size() > static_cast<std::size_t>(kMaxChannels)) {
        throw RangeError("A record has " + std::to_string(record.channels.size()) + " channels, at most " +
                         std::to_string(kMaxChannels) + " have a colour");
    }
}

// The reference points into the object the shared pointer owns, so a caller that suspends must
// hold its own copy of that pointer for as long as it uses the result. A service of another kind
// than serial ends in NotImplementedError, a missing one in StateError.
SerialConnectionService& serialService(const std::shared_ptr<ConnectionService>& service) {
    if (!service) {
        throw StateError("No connection service is known yet");
    }
    auto* serial = dynamic_cast<SerialConnectionService*>(service.get());
    if (serial == nullptr) {
        throw NotImplementedError();
    }
    return *serial;
}

// The kind of instrument is told by a part of its name, so prefixes or suffixes around it do not
// matter. The answer decides whether downloaded values go through forceGaugeRecordValue.
bool isForceGauge(const DeviceModel& device) {
    return device.name().find("Norvell-Brio Q") != std::string::npos ||
           device.name().find("Halden Calder") != std::string::npos;
}

// The moisture meter numbers its stored measurements itself.
bool keepsItsOwnNumbers(const DeviceModel& device) {
    return device.name().find("Norvell-Elva 2") != std::string::npos;
}

// Descending order swaps the operands instead of negating the comparison. Negating would make
// equal keys each come before the other, which std::stable_sort does not allow; swapped, records
// of equal keys keep their present order in both directions.
void sortByHeader(std::vector<RecordModel>& records, bool ascending, auto key) {
    std::stable_sort(records.begin(), records.end(), [&](const RecordModel& a, const RecordModel& b) {
        return ascending ? key(*a.record) < key(*b.record) : key(*b.record) < key(*a.record);
    });
}

// Documents are parsed one after another, and the first that fails to parse or has too many
// channels throws out of the whole read. readCloudRecords turns that into a logged failure and an
// empty map, so a partly read map is never published.
QCoro::Task<RecordsMap> cloudRecordsOf(CloudUserRepository& users) {
    auto reading = readUserCollection(users, user_collection::records);
    const std::vector<CloudDocument> documents = co_await std::move(reading);
    std::vector<RecordModel> records;
    for (const auto& document : documents) {
        auto parsing = parseCloudRecord(users, document);
        ParsedDocument parsed = co_await std::move(parsing);
        RecordModel record = recordModelFrom(std::move(parsed));
        checkChannelCount(record);
        record.inCloud = true;
        records.push_back(std::move(record));
    }
    co_return groupByDeviceModel(records);
}

// A stored copy carries the id the record was listed under, the plain one or the plain one with a suffix.
bool mayBeCopyOf(const RecordModel& stored, const RecordModel& listed) {
    const std::string& plain = listed.uuid;
    const bool idFits = stored.uuid == plain || stored.uuid.starts_with(plain + " #");
    return idFits && stored.record && sameHeader(*stored.record, *listed.record);
}

// The record is told from its twins by position, since by id and header they are equal. The ids
// must still be the plain ones the instrument's records were given, so this has to run before any
// of them is replaced.
bool hasEqualTwin(const std::vector<RecordModel>& records, std::size_t i) {
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k != i && records[k].uuid == records[i].uuid &&
            sameHeader(*records[k].record, *records[i].record)) {
            return true;
        }
    }
    return false;
}

// The stored copy in the listed record's place: its flags, channels and data, with the header the
// instrument gives now, whose number addresses the record on the instrument.
RecordModel asListed(const RecordModel& copy, const RecordModel& listed) {
    // The whole copy is taken first, so its id comes along too: a record stored as "A #5" is
    // listed as "A #5" again. Only the header pointer is then swapped, and later lookups by header
    // find this entry through it.
    RecordModel taken = copy;
    taken.record = listed.record;
    return taken;
}

// Each round adds one more "+", so with "A #3" and "A #3+" both taken the result is "A #3++". The
// id is not entered into the set; the caller must do that before it asks for the next one.
std::string freeId(std::string id, const std::set<std::string>& taken) {
    // An instrument that repeats the number as well still gets one id per record.
    while (taken.contains(id)) {
        id += "+";
    }
    return id;
}

// Who holds the record's id among records of its start, and under which other id, if any, the record
// itself is kept.
struct Occupant {
    bool same = false;
    bool other = false;
    std::optional<std::string> storedAs;

    // Being stored elsewhere is reported before the id being taken, so the caller learns the id to
    // use even when both hold. A record already stored under its own id passes unless another
    // record shares that id, which lets a repeated save write its own document again.
    void refuseSave(const RecordModel& record, const char* store) const {
        if (!same && storedAs) {
            throw RecordStoredAsError(*storedAs);
        }
        if (other) {
            throw RecordIdTakenError("The id " + record.uuid + " holds another record " + store);
        }
    }
};

// Entries under the record's own id are sorted into same or other by their content. Entries under
// further ids of the same start count only when the content matches, and the first such id is
// kept. Example: for a record moving from "A" to "A #7", an equal entry "A" is skipped as the id
// being left, while an equal entry "A #2" is reported.
Occupant occupantAmong(const std::vector<RecordModel>& entries, const RecordModel& record,
                       const std::string& movingFrom = {}) {
    Occupant occupant;
    // The suffix is dropped for this search, as the record may itself carry an id such as "A #5"
    // while its double is stored as plain "A".
    const std::string plain = plainRecordId(record);
    for (const auto& entry : entries) {
        if (entry.uuid == record.uuid) {
            (sameRecordContent(entry, record) ? occupant.same : occupant.other) = true;
        } else if (!occupant.storedAs && entry.uuid != movingFrom &&
                   (entry.uuid == plain || entry.uuid.starts_with(plain + " #")) &&
                   sameRecordContent(entry, record)) {
            occupant.storedAs = entry.uuid;
        }
    }
    return occupant;
}

// Looks only in the group of the record's device model. A missing group gives an empty Occupant,
// which refuses nothing, so the result is only as good as the map last published.
Occupant occupantOf(const RecordsMap& map, const RecordModel& record, const std::string& movingFrom = {}) {
    const auto* list = map.find(record.deviceModel);
    return list ? occupantAmong(*list, record, movingFrom) : Occupant{};
}

RecordIdTakenError idTaken(const RecordModel& record, const char* store) {
    return RecordIdTakenError("The id " + record.uuid + " holds another record " + store);
}

void removeEntries(RecordsMap& map, const RecordModel& record) {
    // Uses find rather than the subscript, which would add an empty group for a device model that
    // has none.
    if (auto* list = map.find(record.deviceModel)) {
        std::erase_if(*list, [&](const RecordModel& entry) { return entry.uuid == record.uuid; });
    }
}

} // namespace

// A linear search, because the groups stay in order of first appearance rather than sorted by key.
// The pointer is valid only until a group is added to the map or the map is replaced.
const std::vector<RecordModel>* RecordsMap::find(const std::string& key) const {
    const auto it = std::find_if(m_groups.begin(), m_groups.end(),
                                 [&](const Group& group) { return group.first == key; });
    return it == m_groups.end() ? nullptr : &it->second;
}

std::vector<RecordModel>* RecordsMap::find(const std::string& key) {
    // Dropping const is allowed here because this overload runs only on a map that is not const
    // itself; the search stays in one place.
    return const_cast<std::vector<RecordModel>*>(std::as_const(*this).find(key));
}

std::vector<RecordModel>& RecordsMap::operator[](const std::string& key) {
    if (auto* list = find(key)) {
        return *list;
    }
    // Appending may move the groups to new memory, so pointers from find and references from
    // earlier calls must not be used after a key has been added.
    return m_groups.emplace_back(key, std::vector<RecordModel>{}).second;
}

RecordsMap groupByDeviceModel(const std::vector<RecordModel>& records) {
    RecordsMap map;
    for (const auto& record : records) {
        map[record.deviceModel].push_back(record);
    }
    return map;
}

QCoro::Task<RecordsMap> LocalRecordsRepository::readLocalRecords() {
    auto querying = m_database->queryDocumentsByType(kRecordDocumentType, LocalCollection::DataLogger);
    std::optional<std::vector<DocumentRow>> rows = co_await std::move(querying);
    // Without rows the function returns before publishing, so listeners keep the value they had.
    // The cloud read differs: it publishes an empty map in such cases.
    if (!rows || rows->empty()) {
        co_return RecordsMap{};
    }
    std::vector<RecordModel> records;
    for (auto& row : *rows) {
        RecordModel record = recordModelFrom(std::move(row.document));
        checkChannelCount(record);
        record.inLocalDatabase = true;
        records.push_back(std::move(record));
    }
    RecordsMap map = groupByDeviceModel(records);
    publish(map);
    co_return map;
}

// The check uses the published map alone, so records the database holds but that have not been
// read yet are not noticed. It comes before the write, because afterwards the other record's
// document could already be replaced.
QCoro::Task<> LocalRecordsRepository::saveRecordLocal(RecordModel record, std::string movingFrom) {
    occupantOf(latest(), record, movingFrom).refuseSave(record, "in the local database");
    // The two flags describe the place this copy lives in, local yes and cloud no, whatever the
    // record passed in says about itself.
    const RecordModel copy = record.copyWith(std::nullopt, true, false);
    auto saving = m_database->saveDocument(copy, LocalCollection::DataLogger);
    co_await std::move(saving);
    // The map is fetched only after the write has finished: another operation may have published
    // during the wait, and a map taken earlier would undo its change.
    RecordsMap map = latest();
    map[copy.deviceModel].push_back(copy);
    publish(std::move(map));
}

QCoro::Task<> LocalRecordsRepository::deleteRecordLocal(RecordModel record) {
    const Occupant occupant = occupantOf(latest(), record);
    // Refuses only when the id is known to belong to a different record. If the published map has
    // no entry under the id, the deletion is still sent to the database, so a record that is not
    // listed can be deleted as well.
    if (occupant.other && !occupant.same) {
        throw idTaken(record, "in the local database");
    }
    auto deleting = m_database->deleteDocument(record, LocalCollection::DataLogger);
    co_await std::move(deleting);
    RecordsMap map = latest();
    removeEntries(map, record);
    publish(std::move(map));
}

QCoro::Task<RecordsMap> CloudRecordsRepository::readCloudRecords() {
    // A run without cloud has no records there: nothing to read and fail at every visit.
    if (!cloudAvailable()) {
        publish(RecordsMap{});
        co_return RecordsMap{};
    }
    // The outcome carries an exception as a value, so the failure can be logged and answered with
    // an empty map instead of reaching the caller.
    auto reading = awaitOutcome(cloudRecordsOf(*m_users));
    auto read = co_await std::move(reading);
    if (!read) {
        logError("Failed to read records from cloud: " + describe(read.failure()));
        publish(RecordsMap{});
        co_return RecordsMap{};
    }
    RecordsMap map = std::move(read).value();
    publish(map);
    co_return map;
}

QCoro::Task<> CloudRecordsRepository::saveRecordCloud(RecordModel record, std::string movingFrom) {
    // A refusal that the published map already justifies comes without asking the server; the same
    // test is repeated below on what the server returns.
    occupantOf(latest(), record, movingFrom).refuseSave(record, "in the cloud");
    // The cloud may hold what this run has not read (it was out of reach, or nobody was signed in): the
    // upload writes its chunks first and must not write them over another record's, nor keep a record
    // twice.
    auto looking = readCloudRecordsOfStart(*m_users, plainRecordId(record));
    const std::vector<RecordModel> ofStart = co_await std::move(looking);
    occupantAmong(ofStart, record, movingFrom).refuseSave(record, "in the cloud");
    const RecordModel copy = record.copyWith(std::nullopt, false, true);
    auto uploading = uploadRecordToCloud(*m_users, copy);
    co_await std::move(uploading);
    RecordsMap map = latest();
    map[copy.deviceModel].push_back(copy);
    publish(std::move(map));
}

QCoro::Task<> CloudRecordsRepository::deleteRecordCloud(RecordModel record) {
    // The same rule as for local deletions, judged by the last published cloud map; unlike a save,
    // a deletion does not query the cloud first.
    const Occupant occupant = occupantOf(latest(), record);
    if (occupant.other && !occupant.same) {
        throw idTaken(record, "in the cloud");
    }
    auto deleting =
        deleteUserDocument(*m_users, record, user_collection::records, user_collection::recordData);
    co_await std::move(deleting);
    RecordsMap map = latest();
    removeEntries(map, record);
    publish(std::move(map));
}

// Applies to one value at a time, with the unit of the channel it belongs to. On firmware below
// major version 2, 500 N for a channel in "kN" becomes 0.5 and 2 kg in "lb" becomes 4.40924; from
// version 2 on, both stay as they are.
double forceGaugeRecordValue(const std::string& firmware, const std::string& unit, double value) {
    if (firmwareMajorVersion(firmware) >= 2) {
        return value;
    }
    struct Factor {
        const char* unit;
        double factor;
    };
    // From N, kg and Nm.
    static constexpr Factor kFactors[] = {{"kN", 1.0 / 1000}, {"t", 1.0 / 1000}, {"lb", 2.20462},
                                          {"g", 1000.0},      {"Ncm", 100.0},    {"lbft", 0.737562}};
    // Units must match exactly, including case. A unit without an entry, such as the base units N,
    // kg and Nm themselves, falls through and keeps its value.
    for (const auto& [name, factor] : kFactors) {
        if (unit == name) {
            return value * factor;
        }
    }
    return value;
}

// Starts with the service active now, because the signal only tells of later changes. Giving this
// object as the context ends the connection when the repository is destroyed, so the lambda never
// runs on a dead object.
DeviceRecordsRepository::DeviceRecordsRepository(ConnectionServiceHolder& holder, QObject* parent)
    : StreamingRepository(std::vector<RecordModel>{}, parent), m_service(holder.activeService()) {
    m_holderConnection =
        connect(&holder, &ConnectionServiceHolder::services, this,
                [this](std::shared_ptr<ConnectionService> service) { m_service = std::move(service); });
}

// The service known last stays in m_service, so requests after this call still go to it.
void DeviceRecordsRepository::cancelSubscription() {
    disconnect(m_holderConnection);
}

QCoro::Task<std::vector<RecordModel>> DeviceRecordsRepository::listRecords(DeviceModel device) {
    // A copy of the shared pointer keeps the service alive while the request is pending; the
    // holder's signal may replace m_service during the wait.
    auto service = m_service;
    auto reading = serialService(service).getRecords(device);
    const std::vector<std::shared_ptr<Record>> headers = co_await std::move(reading);
    std::vector<RecordModel> records;
    for (const auto& header : headers) {
        records.push_back(recordModelFromDeviceRecord(header, device));
    }
    co_return records;
}

// Two records of one instrument may report the same start (a logger whose clock was reset, measurements
// within one second) and so get the same plain id; a logger recording a fixed length even reports equal
// headers. A listed record takes a stored copy only when the copy holds its own record: the header tells
// when it is the only record of that header on both sides; otherwise the record's data is downloaded and
// compared. Every other record gets an id that no stored copy and no other listed record carries, so
// storing it never replaces another record's document: the plain id where it is free; for records of
// equal headers a key of their data, which stays theirs whatever the instrument renumbers; else the
// record number appended. Records of distinct starts keep their plain ids, which stored files and cloud
// documents carry.
QCoro::Task<> DeviceRecordsRepository::loadRecordsFromDevice(DeviceModel device,
                                                             std::vector<RecordModel> stored) {
    auto listing = awaitOutcome(listRecords(device));
    auto listed = co_await std::move(listing);
    if (!listed) {
        logError("Failed to load records from device: " + describe(listed.failure()));
        publish({});
        co_return;
    }
    std::vector<RecordModel> records = std::move(listed).value();
    // A stored copy can stand in for one listed record only. Without this mark, two instrument
    // records with equal headers could both take the same copy, and the data of one would be lost
    // from the list.
    std::vector<bool> claimed(stored.size(), false);
    std::vector<bool> matched(records.size(), false);
    // Worked out for all records before the matching starts, since a match replaces the record's
    // id with that of its copy and would hide it from its twin.
    std::vector<bool> twin(records.size(), false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        twin[i] = hasEqualTwin(records, i);
    }
    // A failed download is logged and leaves the record untouched, so one unreadable record does
    // not end the loading of the others.
    const auto download = [this, &device](RecordModel& record) -> QCoro::Task<> {
        auto downloading = awaitOutcome(downloadRecordData(record, device));
        auto downloaded = co_await std::move(downloading);
        if (downloaded) {
            record = std::move(downloaded).value();
        } else {
            logError("Failed to load record data: " + describe(downloaded.failure()));
        }
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::vector<std::size_t> candidates;
        for (std::size_t j = 0; j < stored.size(); ++j) {
            if (!claimed[j] && mayBeCopyOf(stored[j], records[i])) {
                candidates.push_back(j);
            }
        }
        if (candidates.empty()) {
            continue;
        }
        // The header is trusted only if the single candidate also lies under the plain id. A copy
        // under "A #5" shows that ids of this start had to be told apart before, so its data has
        // to be compared.
        const bool headerTells =
            !twin[i] && candidates.size() == 1 && stored[candidates.front()].uuid == records[i].uuid;
        std::optional<std::size_t> copy;
        if (headerTells) {
            copy = candidates.front();
        } else {
            auto downloading = download(records[i]);
            co_await std::move(downloading);
            for (const std::size_t j : candidates) {
                // Without channels there is nothing to compare, so after a failed download the
                // record stays unmatched and gets an id of its own rather than a copy that may
                // belong to another record.
                if (!records[i].channels.empty() && sameRecordContent(stored[j], records[i])) {
                    copy = j;
                    break;
                }
            }
        }
        if (copy) {
            claimed[*copy] = true;
            matched[i] = true;
            records[i] = asListed(stored[*copy], records[i]);
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!matched[i]) {
            // Records downloaded above for the comparison already have channels and return at
            // once, so their data is not transferred twice. Those whose first download failed are
            // tried again here.
            auto downloading = download(records[i]);
            co_await std::move(downloading);
        }
    }

    // Holds every stored id, also of copies that matched nothing: their documents still exist and
    // would be replaced by a save under the same id.
    std::set<std::string> taken;
    for (const RecordModel& copy : stored) {
        taken.insert(copy.uuid);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (matched[i]) {
            taken.insert(records[i].uuid);
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (matched[i]) {
            continue;
        }
        RecordModel& record = records[i];
        // Twins get the key of their data even when the plain id is free, so that the id does not
        // depend on which of them is listed first. Without data no key can be formed, and the
        // record follows the rule for the others.
        if (twin[i] && !record.channels.empty()) {
            record.uuid = freeId(record.uuid + " #" + recordContentKey(record), taken);
        } else if (taken.contains(record.uuid)) {
            // The number shown counts from one: with "A" taken, the record of index 4 becomes "A
            // #5", or "A #5+" if that is taken too.
            record.uuid = freeId(record.uuid + " #" + std::to_string(record.record->recordIndex + 1), taken);
        }
        taken.insert(record.uuid);
    }
    publish(std::move(records));
}

QCoro::Task<std::vector<ChannelModel>>
DeviceRecordsRepository::createRecordChannels(DeviceModel device, std::shared_ptr<ConnectionService> service,
                                              int count, std::optional<std::vector<std::string>> units,
                                              std::optional<std::vector<std::string>> infos) {
    // The inner coroutine gets everything as parameters, which are kept in its frame. Captures
    // would live in the temporary lambda object, which is gone at the end of this statement while
    // the coroutine may still be waiting.
    auto creating = awaitOutcome(
        [](DeviceModel device, std::shared_ptr<ConnectionService> service, int count,
           std::optional<std::vector<std::string>> units,
           std::optional<std::vector<std::string>> infos) -> QCoro::Task<std::vector<ChannelModel>> {
            if (!service) {
                throw StateError("No connection service is known yet");
            }
            const ChannelSetup& setup = selectChannelSetup(device);
            auto channels =
                hc::createRecordChannels(setup, device, *service, count, std::move(units), std::move(infos));
            co_return co_await std::move(channels);
        }(std::move(device), std::move(service), count, std::move(units), std::move(infos)));
    auto created = co_await std::move(creating);
    if (!created) {
        logError("Channels could not be created: " + describe(created.failure()));
    }
    co_return std::move(created).value();
}

QCoro::Task<RecordModel> DeviceRecordsRepository::downloadRecordData(RecordModel record, DeviceModel device) {
    if (!record.channels.empty()) {
        co_return record;
    }
    // One service is used for both the channels and the data, even if the holder switches to
    // another in between.
    auto service = m_service;
    auto creating = createRecordChannels(device, service, static_cast<int>(record.record->numberOfChannels),
                                         record.record->units, record.record->channelInfo);
    std::vector<ChannelModel> channels = co_await std::move(creating);
    auto reading = serialService(service).getRecordData(device, record.record);
    const std::vector<RecordData> data = co_await std::move(reading);
    // An instrument that sends more channels than its header lists keeps those the header names.
    channels.resize(std::min(channels.size(), data.size()));
    const bool forceGauge = isForceGauge(device);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // The points are collected in a new vector that begins with those the channel already has.
        // The old one is shared through a pointer and may be in use elsewhere, so it is not
        // appended to.
        auto points = std::make_shared<std::vector<RecordDataPoint>>(*channels[i].data);
        for (RecordDataPoint point : data[i].data) {
            if (forceGauge) {
                point.value = forceGaugeRecordValue(device.firmware(), channels[i].unit, point.value);
            }
            points->push_back(point);
        }
        channels[i].data = std::move(points);
    }
    co_return record.copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(channels));
}

// The member pointer picks the flag, so both public setters share one search. Id and content must
// both match, which keeps the flag off a different record that happens to carry the same id.
void DeviceRecordsRepository::setRecordFlag(const RecordModel& record, bool RecordModel::*flag, bool value) {
    std::vector<RecordModel> records = latest();
    const auto entry = std::find_if(records.begin(), records.end(), [&](const RecordModel& r) {
        return r.uuid == record.uuid && sameRecordContent(r, record);
    });
    if (entry == records.end()) {
        logError("Record not in list from device: " + record.uuid);
        return;
    }
    (*entry).*flag = value;
    publish(std::move(records));
}

// Changes the list only, not the document in a store. A record that is no longer listed is passed
// over silently.
void DeviceRecordsRepository::renameRecord(const RecordModel& record, const std::string& uuid) {
    std::vector<RecordModel> records = latest();
    const auto entry = std::find_if(records.begin(), records.end(), [&](const RecordModel& r) {
        return r.uuid == record.uuid && sameRecordContent(r, record);
    });
    if (entry != records.end()) {
        entry->uuid = uuid;
        publish(std::move(records));
    }
}

void DeviceRecordsRepository::setDownloadedRecord(const RecordModel& downloaded) {
    std::vector<RecordModel> records = latest();
    const auto entry = std::find_if(records.begin(), records.end(),
                                    [&](const RecordModel& r) { return r.record == downloaded.record; });
    if (entry == records.end()) {
        return;
    }
    entry->channels = downloaded.channels;
    publish(std::move(records));
}

void DeviceRecordsRepository::setRecordFlagLocal(const RecordModel& record, bool value) {
    setRecordFlag(record, &RecordModel::inLocalDatabase, value);
}

void DeviceRecordsRepository::setRecordFlagCloud(const RecordModel& record, bool value) {
    setRecordFlag(record, &RecordModel::inCloud, value);
}

void DeviceRecordsRepository::setDeviceRecordSelected(std::size_t position, bool selected) {
    std::vector<RecordModel> records = latest();
    // The position refers to the current order of the list; one past its end changes nothing and
    // publishes nothing.
    if (position >= records.size()) {
        return;
    }
    records[position].selected = selected;
    publish(std::move(records));
}

void DeviceRecordsRepository::toggleAllDeviceRecords() {
    std::vector<RecordModel> records = latest();
    // One unselected record is enough to select all: with two of three selected, the call selects
    // all three, and the next call clears them.
    const bool allSelected =
        std::all_of(records.begin(), records.end(), [](const RecordModel& r) { return r.selected; });
    for (auto& record : records) {
        record.selected = !allSelected;
    }
    publish(std::move(records));
}

void DeviceRecordsRepository::sortDeviceRecordsByDate(bool ascending) {
    std::vector<RecordModel> records = latest();
    // Records of the same start keep their present order, so sorting by index first and then by
    // date leaves them ordered by index within one start.
    sortByHeader(records, ascending, [](const Record& header) { return header.start; });
    publish(std::move(records));
}

void DeviceRecordsRepository::sortDeviceRecordsByIndex(bool ascending) {
    std::vector<RecordModel> records = latest();
    sortByHeader(records, ascending, [](const Record& header) { return header.recordIndex; });
    publish(std::move(records));
}

QCoro::Task<> DeviceRecordsRepository::deleteRecordOnDevice(std::size_t position, DeviceModel device) {
    std::vector<RecordModel> records = latest();
    if (position >= records.size()) {
        throw RangeError("No record at position " + std::to_string(position));
    }
    // The shared pointer keeps the removed header alive during the wait and after the entry is
    // erased; both the lookup and the renumbering below need it.
    const std::shared_ptr<Record> removed = records[position].record;
    auto service = m_service;
    auto removing = serialService(service).removeRecord(device, removed);
    co_await std::move(removing);
    // The list may have changed meanwhile; the removed header is looked up again.
    records = latest();
    std::erase_if(records, [&](const RecordModel& r) { return r.record == removed; });
    if (!keepsItsOwnNumbers(device)) {
        // The instrument numbers its records by position in its own list; the list here may be sorted.
        for (auto& record : records) {
            // Compares numbers rather than list positions. After removing index 2, the headers
            // numbered 3 and 4 become 2 and 3, while 0 and 1 stay; otherwise the next request
            // would address the wrong record on the instrument.
            if (record.record->recordIndex > removed->recordIndex) {
                --record.record->recordIndex;
            }
        }
    }
    publish(std::move(records));
}

QCoro::Task<> DeviceRecordsRepository::deleteRecordsOnDevice(std::vector<RecordModel> selected,
                                                             DeviceModel device) {
    for (const auto& record : selected) {
        const std::vector<RecordModel>& records = latest();
        // Looked up anew for each record, because every deletion shifts positions and may renumber
        // headers. The header used for the removal is the one listed now, not the one in the
        // selection.
        const auto entry = std::find_if(records.begin(), records.end(),
                                        [&](const RecordModel& r) { return r.uuid == record.uuid; });
        if (entry == records.end()) {
            continue;
        }
        if (keepsItsOwnNumbers(device)) {
            auto service = m_service;
            auto removing = serialService(service).removeRecord(device, entry->record);
            co_await std::move(removing);
            std::vector<RecordModel> remaining = latest();
            std::erase_if(remaining, [&](const RecordModel& r) { return r.uuid == record.uuid; });
            publish(std::move(remaining));
        } else {
            // The iterator is turned into a position before the deletion starts, as publishing a
            // new list would leave it dangling.
            auto deleting = deleteRecordOnDevice(static_cast<std::size_t>(entry - records.begin()), device);
            co_await std::move(deleting);
        }
    }
}

} // namespace hc
