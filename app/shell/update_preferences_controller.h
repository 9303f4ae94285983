#pragma once
// How the user wants to hear about and receive updates of the application and the instruments' firmware:
// five truth values, each kept under the preference key of its own name, read once at creation and
// stored at every change. Nothing starts an update because of them.
#include <functional>
#include <vector>

#include "app/base/state_controller.h"
#include "app/base/value.h"

namespace hc {

class PreferenceStore;

struct UpdatePreferencesState {
    bool updateNotification = false;
    bool userDefinedUpdates = true;
    bool automaticUpdates = false;
    bool automaticFirmwareUpdate = false;
    bool automaticSoftwareUpdate = false;

    auto fields() const {
        return tieFields(*this, updateNotification, userDefinedUpdates, automaticUpdates,
                         automaticFirmwareUpdate, automaticSoftwareUpdate);
    }
    bool operator==(const UpdatePreferencesState&) const = default;
};

struct UpdatePreferencesLoadRequested {};
// User-defined and automatic updates are the two answers of one question: choosing one clears the other.
struct AutomaticUpdatesChosen {};
// Also clears both automatic sub-choices.
struct UserDefinedUpdatesChosen {};
struct AutomaticSoftwareUpdateToggled {};
struct AutomaticFirmwareUpdateToggled {};
struct UpdateNotificationToggled {};

class UpdatePreferencesController : public StateController<UpdatePreferencesState> {
public:
    explicit UpdatePreferencesController(PreferenceStore& preferences, QObject* parent = nullptr);

private:
    struct StoredField {
        const char* key;
        bool UpdatePreferencesState::*field;
    };
    // Publishes the change, then stores the fields in order, each with its value in the state current
    // at that write.
    template <class Event>
    void onChange(std::function<void(UpdatePreferencesState&)> change, std::vector<StoredField> stored);

    PreferenceStore& m_preferences;
};

} // namespace hc
