#pragma once
// The list of application updates on the updates page (`UpdateProgressController`): the latest release
// of the application when it is newer than the running build, and its installation through the
// application's updater, followed by the setup download's progress. The firmware update controller
// lives beside it.
#include <optional>
#include <vector>

#include "app/base/process_status.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"
#include "app/updates/firmware_update_controller.h"
#include "app/updates/update_manifest.h"

namespace hc {

struct UpdateItem {
    ProcessStatus updateStatus = ProcessStatus::initial;
    double progress = 0.0;
    std::optional<UpdateManifest> release;

    auto fields() const { return tieFields(*this, updateStatus, progress, release); }
    bool operator==(const UpdateItem&) const = default;
};

struct UpdateListState {
    std::vector<UpdateItem> items;
    ProcessStatus status = ProcessStatus::initial;

    auto fields() const { return tieFields(*this, items, status); }
    bool operator==(const UpdateListState&) const = default;
};

struct LoadUpdateItems {};
struct StartUpdateItem {
    UpdateItem item;
};
struct UpdateItemChanged {
    int index = 0;
    ProcessStatus status = ProcessStatus::initial;
    double progress = 0.0;
};
// The button of a finished item: accepted, nothing happens.
struct UpdateItemAcknowledged {};

class UpdateProgressController : public StateController<UpdateListState> {
public:
    explicit UpdateProgressController(QObject* parent = nullptr);
};

} // namespace hc
