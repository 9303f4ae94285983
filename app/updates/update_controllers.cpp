/*
 * Runs the list of application updates as a set of event handlers. A search compares the newest
 * release with the running build and leaves at most one item; starting that item hands its release
 * to the application's updater. The updater's progress and end come back as change events, so the
 * item's status and progress are written in one handler. Those events name the item by its
 * position, which is checked again when they are handled.
 */
#include "app/updates/update_controllers.h"

#include <QPointer>
#include <algorithm>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/cloud/cloud_services.h"
#include "app/updates/app_update.h"
#include "app/updates/flash_activity.h"

namespace hc {

UpdateProgressController::UpdateProgressController(QObject* parent)
    : StateController<UpdateListState>(UpdateListState{}, parent) {
    on<LoadUpdateItems>([this](LoadUpdateItems) -> Handler {
        update([](UpdateListState& s) { s.status = ProcessStatus::loading; });
        // Without a cloud there is no release to read: the search cannot run, which is no error to log
        // (the start-up said once that the cloud is unavailable).
        if (!cloudAvailable()) {
            update([](UpdateListState& s) {
                s.items.clear();
                s.status = ProcessStatus::failure;
            });
            co_return;
        }
        auto readingTask = latestAppManifest();
        // The outcome carries a failed lookup as a value, so the code below can pass success and
        // failure alike to the updater and to the list instead of leaving the handler by an
        // exception.
        auto reading = awaitOutcome(std::move(readingTask));
        const auto latest = co_await std::move(reading);
        AppUpdater::instance().noteLookup(static_cast<bool>(latest));
        if (latest) {
            update([&latest](UpdateListState& s) {
                s.items.clear();
                // Strictly newer: with build 435214 running, a release 435214 leaves the list
                // empty and 435215 adds an item.
                if (latest->build > kInstalledBuild) {
                    s.items.push_back(UpdateItem{ProcessStatus::initial, 0.0, *latest});
                }
                s.status = ProcessStatus::success;
            });
            // Success is a passing state. A finished search rests at initial, and the items alone
            // tell whether there is something newer.
            update([](UpdateListState& s) { s.status = ProcessStatus::initial; });
        } else {
            // The failure stays until the next search: back at initial with no items the list would say
            // that there is nothing newer.
            logError("Loading the application updates failed: " + describe(latest.failure()));
            update([](UpdateListState& s) {
                s.items.clear();
                s.status = ProcessStatus::failure;
            });
        }
    });

    on<StartUpdateItem>([this](StartUpdateItem event) -> Handler {
        const auto& items = state().items;
        // The item is matched by value, status and progress included, so a copy taken before its
        // last change is no longer found and the event is ignored.
        const auto found = std::find(items.begin(), items.end(), event.item);
        if (found == items.end() || !event.item.release) {
            co_return;
        }
        const int index = static_cast<int>(found - items.begin());
        auto& updater = AppUpdater::instance();
        // Installing ends the application, which would cut a firmware flash off.
        if (FlashActivity::instance().running()) {
            logInfo("The application update can start once the firmware update has ended");
            co_return;
        }
        add(UpdateItemChanged{index, ProcessStatus::loading, 0.0});
        // The updater is shared by the process and may call back after this controller is gone;
        // the guarded pointer is null by then and the call is dropped.
        QPointer<UpdateProgressController> self(this);
        updater.setFollower({[self, index](double received) {
                                 if (self) {
                                     self->add(UpdateItemChanged{index, ProcessStatus::loading, received});
                                 }
                             },
                             [self, index](const std::exception_ptr& failure) {
                                 // A null exception pointer means the update succeeded and shows
                                 // as 1.0; a failure puts the progress back to 0.0.
                                 if (self) {
                                     self->add(UpdateItemChanged{
                                         index, failure ? ProcessStatus::failure : ProcessStatus::success,
                                         failure ? 0.0 : 1.0});
                                 }
                             }});
        // Started after the follower is set, so that the first progress report already has a
        // receiver.
        updater.runUpdate(*event.item.release);
        co_return;
    });

    on<UpdateItemChanged>([this](UpdateItemChanged event) -> Handler {
        // A search may have emptied the list since the event was added. With one item only
        // position 0 passes, with none no position does.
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
