#include "app/updates/update_controllers.h"

#include <QPointer>
#include <algorithm>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/updates/app_update.h"

namespace hc {

UpdateProgressController::UpdateProgressController(QObject* parent)
    : StateController<UpdateListState>(UpdateListState{}, parent) {
    on<LoadUpdateItems>([this](LoadUpdateItems) -> Handler {
        update([](UpdateListState& s) { s.status = ProcessStatus::loading; });
        auto readingTask = latestAppManifest();
        auto reading = awaitOutcome(std::move(readingTask));
        const auto latest = co_await std::move(reading);
        if (latest) {
            update([&latest](UpdateListState& s) {
                s.items.clear();
                if (latest->build > kInstalledBuild) {
                    s.items.push_back(UpdateItem{ProcessStatus::initial, 0.0, *latest});
                }
                s.status = ProcessStatus::success;
            });
        } else {
            logError("Loading the application updates failed: " + describe(latest.failure()));
            update([](UpdateListState& s) { s.status = ProcessStatus::failure; });
        }
        update([](UpdateListState& s) { s.status = ProcessStatus::initial; });
    });

    on<StartUpdateItem>([this](StartUpdateItem event) -> Handler {
        const auto& items = state().items;
        const auto found = std::find(items.begin(), items.end(), event.item);
        if (found == items.end() || !event.item.release) {
            co_return;
        }
        const int index = static_cast<int>(found - items.begin());
        auto& updater = AppUpdater::instance();
        // The updater runs one install per run of the application: after a failed one, a start would
        // wait for progress that never comes.
        if (updater.busy() && !updater.installing()) {
            logError("The application can be updated again after a restart");
            add(UpdateItemChanged{index, ProcessStatus::failure, 0.0});
            co_return;
        }
        add(UpdateItemChanged{index, ProcessStatus::loading, 0.0});
        QPointer<UpdateProgressController> self(this);
        updater.setFollower({[self, index](double received) {
                                 if (self) {
                                     self->add(UpdateItemChanged{index, ProcessStatus::loading, received});
                                 }
                             },
                             [self, index](const std::exception_ptr& failure) {
                                 if (self) {
                                     self->add(UpdateItemChanged{
                                         index, failure ? ProcessStatus::failure : ProcessStatus::success,
                                         failure ? 0.0 : 1.0});
                                 }
                             }});
        updater.runUpdate(*event.item.release);
        co_return;
    });

    on<UpdateItemChanged>([this](UpdateItemChanged event) -> Handler {
        if (event.index < 0 || event.index >= static_cast<int>(state().items.size())) {
            logInfo("Update item change for a position the list does not have: " +
                    std::to_string(event.index));
            co_return;
        }
        update([&event](UpdateListState& s) {
            auto& item = s.items[static_cast<std::size_t>(event.index)];
            item.updateStatus = event.status;
            item.progress = event.progress;
        });
        co_return;
    });

    on<UpdateItemAcknowledged>([](UpdateItemAcknowledged) -> Handler { co_return; });
}

} // namespace hc
