#pragma once
// Stand-in for the records controller until the records screen lands: created with its sources, it
// accepts its three subscription events and publishes nothing yet.
#include "app/base/state_controller.h"

namespace hc {

class CloudRecordsRepository;
class DeviceRecordsRepository;
class SharedDeviceSet;
class ExportService;
class LocalRecordsRepository;

struct RecordsState {
    bool operator==(const RecordsState&) const = default;
};

struct LocalRecordsSubscriptionRequested {};
struct DeviceRecordsSubscriptionRequested {};
struct CloudRecordsSubscriptionRequested {};

class RecordsController : public StateController<RecordsState> {
public:
    RecordsController(CloudRecordsRepository&, DeviceRecordsRepository&, SharedDeviceSet&, ExportService&,
                      LocalRecordsRepository&, QObject* parent = nullptr)
        : StateController<RecordsState>(RecordsState{}, parent) {
        on<LocalRecordsSubscriptionRequested>(
            [](LocalRecordsSubscriptionRequested) -> Handler { co_return; });
        on<DeviceRecordsSubscriptionRequested>(
            [](DeviceRecordsSubscriptionRequested) -> Handler { co_return; });
        on<CloudRecordsSubscriptionRequested>(
            [](CloudRecordsSubscriptionRequested) -> Handler { co_return; });
    }
};

} // namespace hc
