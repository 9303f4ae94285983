#pragma once
// Stand-ins for the update progress and firmware update controllers until the update issues land.
#include <string>
#include <vector>

#include "app/base/state_controller.h"

namespace hc {

class ConnectionServiceHolder;
class SharedDeviceSet;

struct UpdateProgressState {
    std::vector<std::string> updateItems; // the pending application and firmware updates
    bool operator==(const UpdateProgressState&) const = default;
};
struct FirmwareUpdateState {
    std::vector<std::string> firmwareUpdateEntries; // one per instrument with a newer firmware
    bool operator==(const FirmwareUpdateState&) const = default;
};

class UpdateProgressController : public StateController<UpdateProgressState> {
public:
    explicit UpdateProgressController(QObject* parent = nullptr)
        : StateController<UpdateProgressState>(UpdateProgressState{}, parent) {}
};

class FirmwareUpdateController : public StateController<FirmwareUpdateState> {
public:
    FirmwareUpdateController(ConnectionServiceHolder&, SharedDeviceSet&, QObject* parent = nullptr)
        : StateController<FirmwareUpdateState>(FirmwareUpdateState{}, parent) {}
};

} // namespace hc
