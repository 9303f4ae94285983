#pragma once
// The records screens' state: the connected instruments and the records on the selected one, the
// records stored locally and in the cloud merged into groups by instrument model, and the user's
// actions on them (select, open, sort, store, delete from either store or from the instrument). The
// root sends the three subscription events at creation; each follows its repository's stream for the
// controller's life.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/protocol/device_model.h"
#include "app/records/export_service.h"
#include "app/records/record_repositories.h"

namespace hc {

class SharedDeviceSet;

struct RecordsState {
    std::vector<DeviceModel> devices;
    std::optional<DeviceModel> selectedDevice;
    std::vector<RecordModel> deviceRecords;
    ProcessStatus deviceRecordsStatus = ProcessStatus::loading;
    ProcessStatus deleteStatus = ProcessStatus::initial;
    bool recordsPanelExpanded = true;
    bool deviceSortAscending = false;
    bool groupSortAscending = false;
    bool recordPanelExpanded = true;
    bool recordOpen = false;
    std::optional<RecordModel> openRecord;
    ProcessStatus openRecordStatus = ProcessStatus::initial;
    std::optional<ChannelModel> selectedChannel;
    ProcessStatus exportStatus = ProcessStatus::initial;
    RecordsMap records;
    RecordsMap localRecords;
    RecordsMap cloudRecords;
    ProcessStatus storeStatus = ProcessStatus::initial;
    // Empty: no group.
    std::string currentGroup;
    ProcessStatus status = ProcessStatus::initial;

    bool operator==(const RecordsState&) const = default;
};

// Each stored record once: those of the first map in their order with `firstFlag` set, then those only
// in the second; a record in both carries both flags.
RecordsMap mergeRecordMaps(const RecordsMap& first, bool RecordModel::*firstFlag, const RecordsMap& second,
                           bool RecordModel::*secondFlag);
// The group to show once `map` arrives: the current one while it is a key of the state's records, else
// the selected instrument's name when the map has it, else the map's first key (empty for an empty map).
std::string chooseCurrentGroup(const RecordsState& state, const RecordsMap& map);

struct LocalRecordsSubscriptionRequested {};
struct DeviceRecordsSubscriptionRequested {};
struct CloudRecordsSubscriptionRequested {};
struct ConnectedDevicesRefreshRequested {};
struct RecordsDeviceSelected {
    DeviceModel device;
};
struct RecordsLoadRequested {};
struct RecordSelectionToggled {
    RecordModel record;
};
struct RecordGroupSelectAllToggled {};
struct RecordGroupSelected {
    std::string group;
};
struct RecordGroupSortedByDate {};
struct DeviceRecordSelectionToggled {
    std::size_t position = 0;
};
struct DeviceRecordsSelectAllToggled {};
struct DeviceRecordsSortedByDate {};
struct DeviceRecordsSortedByIndex {};
struct StoredRecordOpened {
    RecordModel record;
};
struct DeviceRecordOpened {
    RecordModel record;
};
struct RecordChannelSelected {
    ChannelModel channel;
};
struct RecordClosed {};
struct RecordPanelToggled {};
struct RecordsPanelToggled {};
struct StoreRecordsRequested {
    bool toCloud = false;
};
struct SaveRecordToLocalDatabase {
    RecordModel record;
};
struct SaveRecordToCloud {
    RecordModel record;
};
struct DeleteRecordFromLocalDatabase {
    RecordModel record;
};
struct DeleteRecordFromCloud {
    RecordModel record;
};
struct DeleteGroupFromLocalDatabase {};
struct DeleteGroupFromCloud {};
struct DeleteSelectedRecords {};
struct DeleteSelectedDeviceRecords {};
struct DeviceRecordDeleteRequested {
    std::size_t position = 0;
};
struct RecordsExportRequested {
    ExportContext context;
    ExportRequest request;
};

// The repositories a deletion works on, apart from the controller that may be gone when it resumes.
struct RecordStores {
    LocalRecordsRepository& local;
    CloudRecordsRepository& cloud;
    DeviceRecordsRepository& device;

    // Saves the record into the chosen store and sets the device entry's flag; gives the record as
    // stored. Where that store keeps another record under its id, the record moves to an id of its data
    // (its copy in the other store with it) instead of writing over the other.
    QCoro::Task<RecordModel> store(RecordModel record, bool toCloud) const;
    // Deletes the record from the chosen store and clears the device entry's flag.
    QCoro::Task<> deleteFrom(RecordModel record, bool fromCloud) const;
};

class RecordsController : public StateController<RecordsState> {
public:
    RecordsController(CloudRecordsRepository& cloud, DeviceRecordsRepository& device,
                      SharedDeviceSet& devices, ExportService& exportService, LocalRecordsRepository& local,
                      QObject* parent = nullptr);

private:
    // Deletions from the stores: `operation` runs after the status has become loading.
    Handler deleteStored(std::function<QCoro::Task<>()> operation, bool single);
    // Deletions on the instrument, given the selected instrument.
    Handler deleteOnDevice(std::function<QCoro::Task<>(DeviceModel)> operation);
    Handler saveOne(RecordModel record, bool toCloud);
    // exportStatus goes loading, then success or failure, then initial.
    Handler onExportRecords(RecordsExportRequested event);
    RecordStores stores() const { return {m_local, m_cloud, m_device}; }
    void openRecord(RecordsState& s, const RecordModel& record) const;

    CloudRecordsRepository& m_cloud;
    DeviceRecordsRepository& m_device;
    SharedDeviceSet& m_devices;
    ExportService& m_exportService;
    LocalRecordsRepository& m_local;
    StreamSubscription m_localSubscription;
    StreamSubscription m_deviceSubscription;
    StreamSubscription m_cloudSubscription;
};

} // namespace hc
