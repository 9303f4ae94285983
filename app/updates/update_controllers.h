#pragma once
// The update progress controller (a stand-in until the updates page lands) and the firmware update
// controller.
#include <string>
#include <vector>

#include "app/base/state_controller.h"
#include "app/updates/firmware_update_controller.h"

namespace hc {

struct UpdateProgressState {
    std::vector<std::string> updateItems; // the pending application and firmware updates
    bool operator==(const UpdateProgressState&) const = default;
};

class UpdateProgressController : public StateController<UpdateProgressState> {
public:
    explicit UpdateProgressController(QObject* parent = nullptr)
        : StateController<UpdateProgressState>(UpdateProgressState{}, parent) {}
};

} // namespace hc
