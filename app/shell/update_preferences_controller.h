#pragma once
// Stand-in for the update preferences controller until its own implementation lands: the five choices
// with their initial values; the load event is accepted and changes nothing yet.
#include "app/base/state_controller.h"

namespace hc {

class PreferenceStore;

struct UpdatePreferencesState {
    bool updateNotification = false;
    bool userDefinedUpdates = true;
    bool automaticUpdates = false;
    bool automaticFirmwareUpdate = false;
    bool automaticSoftwareUpdate = false;
    bool operator==(const UpdatePreferencesState&) const = default;
};

struct UpdatePreferencesLoadRequested {};

class UpdatePreferencesController : public StateController<UpdatePreferencesState> {
public:
    explicit UpdatePreferencesController(PreferenceStore&, QObject* parent = nullptr)
        : StateController<UpdatePreferencesState>(UpdatePreferencesState{}, parent) {
        on<UpdatePreferencesLoadRequested>([](UpdatePreferencesLoadRequested) -> Handler { co_return; });
    }
};

} // namespace hc
