/*
 * Turns record events into repository calls and state changes. The constructor registers a handler
 * for each event; handlers change RecordsState through update() and await slow work wrapped in
 * awaitOutcome, so a failure arrives as a value that can be logged and shown as a status.
 * Deliveries from the local and cloud repositories are merged into the groups on display, while
 * the instrument's list is mirrored from its own repository. RecordStores does the saving and
 * deleting apart from the controller and keeps a record's id and store flags in step across both
 * stores and the instrument's list. Copies of the selected instrument and of record lists are
 * taken before an await, because the state can change while a handler is suspended.
 */
#include "app/records/records_controller.h"

#include <algorithm>

#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/link/shared_device_set.h"

namespace hc {

namespace {

// Gives a copy, so a caller can filter the list or carry it across an await without depending on
// the map. An absent key gives an empty list, not an error.
std::vector<RecordModel> storedOf(const RecordsMap& map, const std::string& key) {
    const auto* list = map.find(key);
    return list ? *list : std::vector<RecordModel>{};
}

// A stored record without data would take the place of the instrument's record at every load, and its
// data would never be downloaded again.
StateError withoutDataError(const RecordModel& record) {
    return StateError("The record " + record.uuid + " holds no data: its download failed");
}

// Throws instead of returning a flag, so it has to run inside a task wrapped by awaitOutcome, as
// in saveOne, where the refusal then takes the same path as a failed save.
void requireRecordData(const RecordModel& record) {
    if (record.channels.empty()) {
        throw withoutDataError(record);
    }
}

const char* saveFailurePrefix(bool toCloud) {
    return toCloud ? "Failed to save record to cloud: " : "Failed to save record to local database: ";
}

// The entry holding this record: its id and its content (two stores may keep different records under
// one id, written while one of them could not be read).
std::optional<std::size_t> positionOf(const std::vector<RecordModel>& records, const RecordModel& record) {
    // Matching by id alone could pick a different record that happens to share the id, and flags,
    // selection or a move would then land on the wrong entry.
    const auto entry = std::find_if(records.begin(), records.end(), [&](const RecordModel& r) {
        return r.uuid == record.uuid && sameRecordContent(r, record);
    });
    if (entry == records.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(entry - records.begin());
}

// Looks only in the group named by the record's deviceModel; the same record filed under another
// key is not found.
bool holds(const RecordsMap& map, const RecordModel& record) {
    const auto* list = map.find(record.deviceModel);
    return list && positionOf(*list, record).has_value();
}

} // namespace

// Tries the save under the record's own id first. Two failures are recovered from: the store
// already has this data under another id, or the id belongs to another record. An error of another
// type leaves the coroutine, with neither the device entry nor its flags changed.
QCoro::Task<RecordModel> RecordStores::store(RecordModel record, bool toCloud) const {
    // Nothing after the first co_await reads a member, so the coroutine works on these references
    // to the repositories and does not need the RecordStores object itself to stay alive. Keep it
    // so when adding steps.
    LocalRecordsRepository& localRecords = local;
    CloudRecordsRepository& cloudRecords = cloud;
    DeviceRecordsRepository& deviceRecords = device;
    const auto save = [&localRecords, &cloudRecords](const RecordModel& r, bool inCloud,
                                                     const std::string& movingFrom = {}) {
        return inCloud ? cloudRecords.saveRecordCloud(r, movingFrom)
                       : localRecords.saveRecordLocal(r, movingFrom);
    };
    auto saving = awaitOutcome(save(record, toCloud));
    auto saved = co_await std::move(saving);
    if (!saved) {
        std::optional<std::string> storedAs;
        // C++ does not allow co_await inside a catch handler, so the handlers only note what
        // happened and the follow-up saves run after the try block.
        try {
            saved.rethrowFailure();
        } catch (const RecordStoredAsError& failure) {
            storedAs = failure.id();
        } catch (const RecordIdTakenError&) {
            // Another record holds the id in that store: this one moves to an id of its data.
        }
        RecordModel moved = record;
        // The data is already in this store, so taking over the id it has there is enough and
        // nothing is written again.
        if (storedAs) {
            moved.uuid = *storedAs;
        } else {
            // The key of its data names it unless yet another record holds that id too.
            moved.uuid = plainRecordId(record) + " #" + recordContentKey(record);
            // Four ids are tried at most, each one "+" longer than the last: "X #K", "X #K+", "X
            // #K++", "X #K+++". When the fourth is taken too, attempt is 3 and the error goes to
            // the caller. The loop is left early only by a successful save or an error of another
            // type.
            for (int attempt = 0;; ++attempt) {
                auto savingMoved = awaitOutcome(save(moved, toCloud));
                auto savedMoved = co_await std::move(savingMoved);
                if (savedMoved) {
                    break;
                }
                try {
                    savedMoved.rethrowFailure();
                } catch (const RecordIdTakenError&) {
                    if (attempt == 3) {
                        throw;
                    }
                }
                moved.uuid += "+";
            }
        }
        // The copy in the other store follows, so that one id names the record in both; it is written
        // under the new id before the old one goes.
        const bool otherFlag = toCloud ? record.inLocalDatabase : record.inCloud;
        // The flag on the record may be out of date, so the other store's latest list must also
        // hold the same id and content before a copy is moved there. Otherwise the else branches
        // below clear the flag, since nothing in that store is known under the new id.
        if (otherFlag && holds(toCloud ? localRecords.latest() : cloudRecords.latest(), record)) {
            // The roles are swapped here: !toCloud addresses the other store, and the old id goes
            // along as the one the copy is moving from.
            auto copying = awaitOutcome(save(moved, !toCloud, record.uuid));
            auto copied = co_await std::move(copying);
            bool keptThere = copied.succeeded();
            if (!copied) {
                try {
                    copied.rethrowFailure();
                } catch (const RecordStoredAsError&) {
                    // Kept there under that id as well (an earlier move stopped halfway).
                    keptThere = true;
                }
            }
            // The old entry is removed only once the other store is known to have the data under
            // the new id. If the copy failed, the old entry stays as the sole one there, and only
            // the flag is dropped. The deletion takes `record`, which still has the old id at this
            // point.
            if (keptThere) {
                auto removing =
                    toCloud ? localRecords.deleteRecordLocal(record) : cloudRecords.deleteRecordCloud(record);
                co_await std::move(removing);
            } else if (toCloud) {
                // It stays there under its old id, which the row no longer names.
                moved.inLocalDatabase = false;
            } else {
                moved.inCloud = false;
            }
        } else if (toCloud) {
            moved.inLocalDatabase = false;
        } else {
            moved.inCloud = false;
        }
        // The device entry is looked up by the old record, so the rename has to come before
        // `record` takes the new id. The flag calls below then use the new id, which the entry has
        // by now.
        deviceRecords.renameRecord(record, moved.uuid);
        record = moved;
    }
    // Reached only after the save, or after the data was found in the store. The returned copy
    // carries the flag as well, so a caller can pass it straight on to the second store.
    if (toCloud) {
        deviceRecords.setRecordFlagCloud(record, true);
        record.inCloud = true;
    } else {
        deviceRecords.setRecordFlagLocal(record, true);
        record.inLocalDatabase = true;
    }
    co_return record;
}

// The flag is cleared only after the deletion has finished. If the deletion throws, the device
// entry goes on showing the record as stored.
QCoro::Task<> RecordStores::deleteFrom(RecordModel record, bool fromCloud) const {
    // Only the repositories are touched: they outlive the controller.
    DeviceRecordsRepository& deviceRecords = device;
    if (fromCloud) {
        auto deleting = cloud.deleteRecordCloud(record);
        co_await std::move(deleting);
        deviceRecords.setRecordFlagCloud(record, false);
    } else {
        auto deleting = local.deleteRecordLocal(record);
        co_await std::move(deleting);
        deviceRecords.setRecordFlagLocal(record, false);
    }
}

// For example, first {M: [a, b]} and second {M: [b, c], N: [d]} give {M: [a, b, c], N: [d]}. Here
// a and b get firstFlag and b also gets secondFlag, while c and d keep the flags they came with,
// because secondFlag is set only on a match.
RecordsMap mergeRecordMaps(const RecordsMap& first, bool RecordModel::*firstFlag, const RecordsMap& second,
                           bool RecordModel::*secondFlag) {
    RecordsMap result;
    for (const auto& [key, records] : first) {
        auto& list = result[key];
        for (RecordModel record : records) {
            // The loop variable is a copy, so setting the flag leaves the caller's map unchanged.
            record.*firstFlag = true;
            list.push_back(std::move(record));
        }
    }
    for (const auto& [key, records] : second) {
        if (!result.contains(key)) {
            result[key] = records;
            continue;
        }
        auto& list = result[key];
        for (const auto& record : records) {
            // The search covers the records already appended from the second map too, so a repeat
            // within a shared group only marks the earlier entry instead of adding another row.
            if (const auto position = positionOf(list, record)) {
                list[*position].*secondFlag = true;
            } else {
                list.push_back(record);
            }
        }
    }
    return result;
}

// The current group is checked against state.records, not against the incoming map, so the result
// depends on whether the caller has already replaced the records. The map decides only when that
// check fails.
std::string chooseCurrentGroup(const RecordsState& state, const RecordsMap& map) {
    if (!state.currentGroup.empty() && state.records.contains(state.currentGroup)) {
        return state.currentGroup;
    }
    if (map.empty()) {
        return {};
    }
    if (state.selectedDevice && map.contains(state.selectedDevice->name())) {
        return state.selectedDevice->name();
    }
    // The empty map has been handled above, so there is a first key to give.
    return map.firstKey();
}

RecordsController::RecordsController(CloudRecordsRepository& cloud, DeviceRecordsRepository& device,
                                     SharedDeviceSet& devices, ExportService& exportService,
                                     LocalRecordsRepository& local, QObject* parent)
    : StateController<RecordsState>(RecordsState{}, parent), m_cloud(cloud), m_device(device),
      m_devices(devices), m_exportService(exportService), m_local(local) {
    on<RecordsExportRequested>(
        [this](RecordsExportRequested event) { return onExportRecords(std::move(event)); });
    on<LocalRecordsSubscriptionRequested>([this](LocalRecordsSubscriptionRequested) -> Handler {
        m_localSubscription = m_local.subscribe([this](const RecordsMap& map) {
            update([&](RecordsState& s) {
                // Has to run before s.records is replaced, because it reads the groups from before
                // this delivery. A current group that disappears with this delivery is therefore
                // kept until a later choice finds it gone.
                const std::string group = chooseCurrentGroup(s, map);
                // The merge is rebuilt from the two stores' latest maps. Selections and sorting
                // done in s.records are not written to those maps, so they last only until the
                // next delivery from either store.
                s.records = mergeRecordMaps(map, &RecordModel::inLocalDatabase, s.cloudRecords,
                                            &RecordModel::inCloud);
                s.localRecords = map;
                s.currentGroup = group;
            });
        });
        co_return;
    });
    on<CloudRecordsSubscriptionRequested>([this](CloudRecordsSubscriptionRequested) -> Handler {
        m_cloudSubscription = m_cloud.subscribe([this](const RecordsMap& map) {
            update([&](RecordsState& s) {
                const std::string group = chooseCurrentGroup(s, map);
                // The delivering store comes first in the merge, so a group's order follows
                // whichever store reported last. The other side comes from s.localRecords, the
                // last local delivery kept for this purpose.
                s.records = mergeRecordMaps(map, &RecordModel::inCloud, s.localRecords,
                                            &RecordModel::inLocalDatabase);
                s.cloudRecords = map;
                s.currentGroup = group;
            });
        });
        co_return;
    });
    on<DeviceRecordsSubscriptionRequested>([this](DeviceRecordsSubscriptionRequested) -> Handler {
        m_deviceSubscription = m_device.subscribe([this](const std::vector<RecordModel>& records) {
            update([&](RecordsState& s) { s.deviceRecords = records; });
        });
        co_return;
    });

    on<ConnectedDevicesRefreshRequested>([this](ConnectedDevicesRefreshRequested) -> Handler {
        update([](RecordsState& s) { s.deviceRecordsStatus = ProcessStatus::loading; });
        if (m_devices.empty()) {
            // With no instrument connected, the whole state goes back to its defaults. This also
            // keeps the front() calls below away from an empty list.
            emit(RecordsState{});
        } else {
            update([&](RecordsState& s) {
                s.devices = m_devices.devices();
                // Another instrument now: the open record, if one was open, does not belong to it.
                if (s.selectedDevice != m_devices.devices().front()) {
                    s.recordOpen = false;
                }
                s.selectedDevice = m_devices.devices().front();
            });
        }
        update([](RecordsState& s) { s.deviceRecordsStatus = ProcessStatus::success; });
        add(RecordsLoadRequested{});
        co_return;
    });
    on<RecordsDeviceSelected>([this](RecordsDeviceSelected event) -> Handler {
        update([&](RecordsState& s) {
            s.selectedDevice = event.device;
            s.recordOpen = false;
        });
        add(RecordsLoadRequested{});
        co_return;
    });
    // Reads both stores, then the instrument. The merged map made here is not put into the state:
    // it tells the device repository which records are already stored, and it serves the choice of
    // group. The displayed groups come from the subscriptions.
    on<RecordsLoadRequested>([this](RecordsLoadRequested) -> Handler {
        update([](RecordsState& s) {
            s.deviceRecordsStatus = ProcessStatus::loading;
            s.status = ProcessStatus::loading;
        });
        auto readingLocal = awaitOutcome(m_local.readLocalRecords());
        auto local = co_await std::move(readingLocal);
        RecordsMap merged;
        // When the local read fails, the cloud is not read and `merged` stays empty. The
        // instrument is still loaded, just without any stored records to match.
        if (!local) {
            update([](RecordsState& s) { s.status = ProcessStatus::failure; });
        } else {
            auto readingCloud = m_cloud.readCloudRecords();
            const RecordsMap cloud = co_await std::move(readingCloud);
            merged = mergeRecordMaps(*local, &RecordModel::inLocalDatabase, cloud, &RecordModel::inCloud);
        }
        // A copy of the selection, so the instrument being read stays the same even if another is
        // chosen during the await.
        if (const auto device = state().selectedDevice) {
            auto loading = m_device.loadRecordsFromDevice(*device, storedOf(merged, device->name()));
            co_await std::move(loading);
        }
        update([&](RecordsState& s) {
            s.deviceRecordsStatus = ProcessStatus::success;
            s.currentGroup = chooseCurrentGroup(s, merged);
            // A failed read of the stored records stays reported.
            if (local) {
                s.status = ProcessStatus::success;
            }
        });
    });

    on<RecordSelectionToggled>([this](RecordSelectionToggled event) -> Handler {
        update([&](RecordsState& s) {
            auto* list = s.records.find(event.record.deviceModel);
            const auto position = list ? positionOf(*list, event.record) : std::nullopt;
            // The whole entry is replaced by the event's copy with its selection inverted, so the
            // event's other fields win as well. A group or record that is no longer there is
            // ignored.
            if (position) {
                (*list)[*position] = event.record.copyWith(!event.record.selected);
            }
        });
        co_return;
    });
    on<RecordGroupSelectAllToggled>([this](RecordGroupSelectAllToggled) -> Handler {
        update([](RecordsState& s) {
            if (auto* list = s.records.find(s.currentGroup)) {
                // A partly selected group becomes fully selected, and only a fully selected one is
                // cleared: [on, off] becomes [on, on], then [off, off].
                const bool allSelected =
                    std::all_of(list->begin(), list->end(), [](const RecordModel& r) { return r.selected; });
                for (auto& record : *list) {
                    record.selected = !allSelected;
                }
            }
        });
        co_return;
    });
    on<RecordGroupSortedByDate>([this](RecordGroupSortedByDate) -> Handler {
        update([](RecordsState& s) {
            if (auto* list = s.records.find(s.currentGroup)) {
                // The flag says how to sort now and is flipped afterwards for the next request. It
                // starts out false, so the first sort puts the latest start first. The descending
                // case swaps the operands instead of negating the result, because equal starts
                // must not compare as less in either direction.
                const bool ascending = s.groupSortAscending;
                std::stable_sort(list->begin(), list->end(), [&](const RecordModel& a, const RecordModel& b) {
                    return ascending ? a.record->start < b.record->start : b.record->start < a.record->start;
                });
            }
            s.groupSortAscending = !s.groupSortAscending;
        });
        co_return;
    });
    on<DeviceRecordSelectionToggled>([this](DeviceRecordSelectionToggled event) -> Handler {
        const auto& records = m_device.latest();
        // The list may have become shorter since the event was sent, so a position past its end is
        // ignored. The selection is changed in the repository, since s.deviceRecords only mirrors
        // what the device subscription delivers.
        if (event.position < records.size()) {
            m_device.setDeviceRecordSelected(event.position, !records[event.position].selected);
        }
        co_return;
    });
    on<DeviceRecordsSelectAllToggled>([this](DeviceRecordsSelectAllToggled) -> Handler {
        m_device.toggleAllDeviceRecords();
        co_return;
    });
    on<DeviceRecordsSortedByDate>([this](DeviceRecordsSortedByDate) -> Handler {
        // Sorting by date and by index share one direction flag. A sort by date passing false is
        // followed by a sort by index passing true, not by a fresh start.
        m_device.sortDeviceRecordsByDate(state().deviceSortAscending);
        update([](RecordsState& s) { s.deviceSortAscending = !s.deviceSortAscending; });
        co_return;
    });
    on<DeviceRecordsSortedByIndex>([this](DeviceRecordsSortedByIndex) -> Handler {
        m_device.sortDeviceRecordsByIndex(state().deviceSortAscending);
        update([](RecordsState& s) { s.deviceSortAscending = !s.deviceSortAscending; });
        co_return;
    });

    on<StoredRecordOpened>([this](StoredRecordOpened event) -> Handler {
        update([&](RecordsState& s) { openRecord(s, event.record); });
        co_return;
    });
    on<DeviceRecordOpened>([this](DeviceRecordOpened event) -> Handler {
        // Opening a row also selects it. A record that is not in the instrument's list is still
        // opened below, without any selection.
        if (const auto position = positionOf(m_device.latest(), event.record)) {
            m_device.setDeviceRecordSelected(*position, true);
        }
        update([&](RecordsState& s) { openRecord(s, event.record); });
        // A record whose download failed is downloaded again when it is opened again: from the selected
        // instrument only, and only when it is that instrument's record still listed.
        const auto device = state().selectedDevice;
        // Fetched again after the selection change above, so the check runs on the current list.
        // It asks for an entry still without channels, so a record whose data has arrived in the
        // meantime is not downloaded twice.
        const auto& listed = m_device.latest();
        const bool ownListed = std::any_of(listed.begin(), listed.end(), [&](const RecordModel& r) {
            return r.record == event.record.record && r.channels.empty();
        });
        if (!event.record.channels.empty() || event.record.inLocalDatabase || event.record.inCloud ||
            !device || !ownListed || device->name() != event.record.deviceModel ||
            device->serialNumber() != event.record.deviceSerialNumber) {
            co_return;
        }
        // Replaces the failure status that openRecord has just set for a record without channels.
        update([](RecordsState& s) { s.openRecordStatus = ProcessStatus::loading; });
        auto downloading = awaitOutcome(m_device.downloadRecordData(event.record, *device));
        auto downloaded = co_await std::move(downloading);
        if (!downloaded) {
            logError("Failed to load record data: " + describe(downloaded.failure()));
        } else if (!downloaded.value().channels.empty()) {
            // Done whatever the user has open by now: the data belongs to the instrument's list,
            // and only the update below depends on the screen.
            m_device.setDownloadedRecord(downloaded.value());
        }
        // Meanwhile the user may have closed it, opened another or chosen another instrument.
        update([&](RecordsState& s) {
            if (!s.recordOpen || !s.openRecord || s.openRecord->record != event.record.record ||
                s.selectedDevice != device) {
                return;
            }
            // A download that succeeds but brings no channels counts as a failure too. The
            // selection is taken from the open record, as the downloaded copy may carry an older
            // one.
            if (downloaded && !downloaded.value().channels.empty()) {
                openRecord(s, downloaded.value().copyWith(s.openRecord->selected));
            } else {
                s.openRecordStatus = ProcessStatus::failure;
            }
        });
    });
    on<RecordChannelSelected>([this](RecordChannelSelected event) -> Handler {
        update([&](RecordsState& s) { s.selectedChannel = event.channel; });
        co_return;
    });
    on<RecordClosed>([this](RecordClosed) -> Handler {
        // openRecord keeps its value; recordOpen alone says that the record is closed. Code that
        // needs the open record has to test both, as the download handler does.
        update([](RecordsState& s) { s.recordOpen = false; });
        co_return;
    });
    on<RecordPanelToggled>([this](RecordPanelToggled) -> Handler {
        update([](RecordsState& s) { s.recordPanelExpanded = !s.recordPanelExpanded; });
        co_return;
    });
    on<RecordsPanelToggled>([this](RecordsPanelToggled) -> Handler {
        update([](RecordsState& s) { s.recordsPanelExpanded = !s.recordsPanelExpanded; });
        co_return;
    });
    on<RecordGroupSelected>([this](RecordGroupSelected event) -> Handler {
        // The name is not checked against the groups. With an unknown name the select-all and sort
        // handlers find no list and change no records.
        update([&](RecordsState& s) { s.currentGroup = event.group; });
        co_return;
    });

    on<StoreRecordsRequested>([this](StoreRecordsRequested event) -> Handler {
        update([](RecordsState& s) { s.storeStatus = ProcessStatus::loading; });
        // Copied before the await, so the group shown at the end is that of the instrument whose
        // storing was requested, even if another has been chosen by then.
        const auto device = state().selectedDevice;
        if (!device) {
            update([](RecordsState& s) { s.storeStatus = ProcessStatus::failure; });
            co_return;
        }
        // Records uploaded where the edition does not export to the cloud could never be read back.
        const bool toCloud = event.toCloud && companyConfig().enableExportToCloud;
        // The lambda captures nothing and gets its data as parameters, because parameters are
        // copied into the coroutine's frame. Captures would stay in the temporary closure, which
        // is gone once this statement ends.
        auto storing = awaitOutcome([](RecordStores stores, bool toCloud) -> QCoro::Task<> {
            // A copy of the list, since store() renames entries and sets flags in the repository
            // while the loop runs.
            const std::vector<RecordModel> records = stores.device.latest();
            std::size_t withoutData = 0;
            for (const auto& record : records) {
                // Refused as a single save refuses it; the others are still stored, and the store
                // fails at the end, so nobody clears the instrument believing everything was kept.
                if (record.channels.empty()) {
                    logError(saveFailurePrefix(false) + describe(withoutDataError(record)));
                    ++withoutData;
                    continue;
                }
                // The result of the local save feeds the upload. If the local store gave the
                // record a new id, the upload uses that id, and the local flag lets store() move
                // the local copy if the cloud demands another one.
                RecordModel current = record;
                if (!current.inLocalDatabase) {
                    auto saving = awaitOutcome(stores.store(current, false));
                    auto saved = co_await std::move(saving);
                    if (!saved) {
                        logError(saveFailurePrefix(false) + describe(saved.failure()));
                        // Unlike a record without data, a failed save ends the loop: later records
                        // are not tried, and those saved before stay stored.
                        saved.rethrowFailure();
                    }
                    current = std::move(saved).value();
                }
                if (!current.inCloud && toCloud) {
                    auto uploading = awaitOutcome(stores.store(current, true));
                    const auto uploaded = co_await std::move(uploading);
                    if (!uploaded) {
                        logError(saveFailurePrefix(true) + describe(uploaded.failure()));
                        uploaded.rethrowFailure();
                    }
                }
            }
            // With 5 records of which 2 hold no data, the other 3 are stored, the message reads "2
            // of 5 records were not stored", and storeStatus becomes failure.
            if (withoutData > 0) {
                throw StateError(std::to_string(withoutData) + " of " + std::to_string(records.size()) +
                                 " records were not stored: their download failed");
            }
        }(stores(), toCloud));
        const auto stored = co_await std::move(storing);
        update([&](RecordsState& s) {
            if (stored) {
                s.currentGroup = device->name();
                s.storeStatus = ProcessStatus::success;
            } else {
                s.storeStatus = ProcessStatus::failure;
            }
        });
    });
    on<SaveRecordToLocalDatabase>([this](SaveRecordToLocalDatabase event) -> Handler {
        return saveOne(std::move(event.record), false);
    });
    on<SaveRecordToCloud>(
        [this](SaveRecordToCloud event) -> Handler { return saveOne(std::move(event.record), true); });

    on<DeleteSelectedRecords>([this](DeleteSelectedRecords) -> Handler {
        // The selection is copied when the event is handled, so later deliveries that rebuild the
        // groups do not change what gets deleted.
        std::vector<RecordModel> selected = storedOf(state().records, state().currentGroup);
        std::erase_if(selected, [](const RecordModel& r) { return !r.selected; });
        return deleteStored(
            [stores = stores(), selected]() -> QCoro::Task<> {
                for (const auto& record : selected) {
                    // The flags are tested separately, so a record held in both stores is deleted
                    // from both. An exception ends the loop, and the deletions done before it
                    // stand.
                    if (record.inLocalDatabase) {
                        auto deleting = stores.deleteFrom(record, false);
                        co_await std::move(deleting);
                    }
                    if (record.inCloud) {
                        auto deleting = stores.deleteFrom(record, true);
                        co_await std::move(deleting);
                    }
                }
            },
            false);
    });
    on<DeleteGroupFromLocalDatabase>([this](DeleteGroupFromLocalDatabase) -> Handler {
        // Taken from the local map rather than the merged groups, because deleteFrom does not look
        // at the flags and would also be called for records that exist only in the cloud.
        const std::vector<RecordModel> group = storedOf(state().localRecords, state().currentGroup);
        return deleteStored(
            [stores = stores(), group]() -> QCoro::Task<> {
                for (const auto& record : group) {
                    auto deleting = stores.deleteFrom(record, false);
                    co_await std::move(deleting);
                }
            },
            false);
    });
    on<DeleteGroupFromCloud>([this](DeleteGroupFromCloud) -> Handler {
        const std::vector<RecordModel> group = storedOf(state().cloudRecords, state().currentGroup);
        return deleteStored(
            [stores = stores(), group]() -> QCoro::Task<> {
                for (const auto& record : group) {
                    auto deleting = stores.deleteFrom(record, true);
                    co_await std::move(deleting);
                }
            },
            false);
    });
    on<DeleteRecordFromLocalDatabase>([this](DeleteRecordFromLocalDatabase event) -> Handler {
        return deleteStored(
            [stores = stores(), record = event.record] { return stores.deleteFrom(record, false); }, true);
    });
    on<DeleteRecordFromCloud>([this](DeleteRecordFromCloud event) -> Handler {
        return deleteStored(
            [stores = stores(), record = event.record] { return stores.deleteFrom(record, true); }, true);
    });

    on<DeleteSelectedDeviceRecords>([this](DeleteSelectedDeviceRecords) -> Handler {
        return deleteOnDevice([this](DeviceModel device) {
            // Works on a copy filtered down to the selected rows; the repository's own list is not
            // touched here.
            std::vector<RecordModel> selected = m_device.latest();
            std::erase_if(selected, [](const RecordModel& r) { return !r.selected; });
            return m_device.deleteRecordsOnDevice(std::move(selected), std::move(device));
        });
    });
    on<DeviceRecordDeleteRequested>([this](DeviceRecordDeleteRequested event) -> Handler {
        return deleteOnDevice([this, position = event.position](DeviceModel device) {
            return m_device.deleteRecordOnDevice(position, std::move(device));
        });
    });
}

void RecordsController::openRecord(RecordsState& s, const RecordModel& record) const {
    // Without channels there is none to select, so selectedChannel keeps its earlier value and
    // only the status tells that there is nothing to show. front() relies on this check.
    if (record.channels.empty()) {
        s.openRecordStatus = ProcessStatus::failure;
    } else {
        s.openRecordStatus = ProcessStatus::success;
        s.selectedChannel = record.channels.front();
    }
    s.openRecord = record;
    s.recordOpen = true;
}

RecordsController::Handler RecordsController::saveOne(RecordModel record, bool toCloud) {
    update([](RecordsState& s) { s.storeStatus = ProcessStatus::loading; });
    // The data check runs inside the awaited task, so its exception becomes a failed outcome and
    // ends in storeStatus. As in the store handler, everything is passed as parameters so that it
    // lives in the coroutine's frame.
    auto saving = awaitOutcome([](RecordModel record, bool toCloud, RecordStores stores) -> QCoro::Task<> {
        requireRecordData(record);
        auto storing = stores.store(record, toCloud);
        co_await std::move(storing);
    }(record, toCloud, stores()));
    const auto saved = co_await std::move(saving);
    if (!saved) {
        logError(std::string(saveFailurePrefix(toCloud)) + describe(saved.failure()));
        update([](RecordsState& s) { s.storeStatus = ProcessStatus::failure; });
        co_return;
    }
    update([](RecordsState& s) { s.storeStatus = ProcessStatus::success; });
}

// `operation` must be taken by value: its coroutine may read the lambda's captures after
// suspending, and this frame keeps them alive until the await is over. A reference would point to
// a closure that is already gone.
RecordsController::Handler RecordsController::deleteStored(std::function<QCoro::Task<>()> operation,
                                                           bool single) {
    update([](RecordsState& s) {
        s.status = ProcessStatus::loading;
        s.recordOpen = false;
    });
    auto deleting = awaitOutcome(operation());
    const auto deleted = co_await std::move(deleting);
    update([&](RecordsState& s) {
        if (deleted) {
            s.status = ProcessStatus::success;
        } else {
            // A failed deletion is reported through deleteStatus, while status returns to initial,
            // which keeps it apart from the failure that a failed read of the stores sets.
            s.deleteStatus = ProcessStatus::failure;
            s.status = ProcessStatus::initial;
        }
    });
    // For a single record the failure shows only briefly, as deleteStatus is reset in an update of
    // its own. For a group or a selection it stays at failure until another handler resets it.
    if (single) {
        update([](RecordsState& s) { s.deleteStatus = ProcessStatus::initial; });
    }
}

RecordsController::Handler
RecordsController::deleteOnDevice(std::function<QCoro::Task<>(DeviceModel)> operation) {
    update([](RecordsState& s) {
        s.deviceRecordsStatus = ProcessStatus::loading;
        s.recordOpen = false;
    });
    // Starts as true so that a request with no instrument selected is reported as a failure as
    // well.
    bool failed = true;
    if (const auto device = state().selectedDevice) {
        auto deleting = awaitOutcome(operation(*device));
        const auto deleted = co_await std::move(deleting);
        failed = !deleted;
    }
    if (failed) {
        update([](RecordsState& s) { s.deleteStatus = ProcessStatus::failure; });
    }
    // A separate update, so that the failure above exists as a state of its own before the reset;
    // in one update it would be overwritten. The list leaves loading whether or not the deletion
    // worked.
    update([](RecordsState& s) {
        s.deviceRecordsStatus = ProcessStatus::success;
        s.deleteStatus = ProcessStatus::initial;
    });
}

} // namespace hc

namespace hc {

RecordsController::Handler RecordsController::onExportRecords(RecordsExportRequested event) {
    update([](RecordsState& s) { s.exportStatus = ProcessStatus::loading; });
    auto exporting =
        awaitOutcome(m_exportService.runExport(std::move(event.request), std::move(event.context)));
    const auto outcome = co_await std::move(exporting);
    if (!outcome) {
        logError("Failed to export data: " + describe(outcome.failure()));
    }
    const ProcessStatus status = outcome ? ProcessStatus::success : ProcessStatus::failure;
    update([&](RecordsState& s) { s.exportStatus = status; });
    // Kept apart from the update before it, since merging the two would drop the success or
    // failure state and leave just the initial one.
    update([](RecordsState& s) { s.exportStatus = ProcessStatus::initial; });
}

} // namespace hc
