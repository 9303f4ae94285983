#pragma once
// Stand-ins for the update progress and firmware update controllers until the update issues land.
#include "app/base/state_controller.h"

namespace hc {

class ConnectionServiceHolder;
class SharedDeviceSet;

struct UpdateProgressState {
    bool operator==(const UpdateProgressState&) const = default;
};
struct FirmwareUpdateState {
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
