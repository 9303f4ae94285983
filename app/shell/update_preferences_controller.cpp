/*
 * Keeps the update choices in step between the state that the page shows and the preference store.
 * A choice changes the state first and then awaits one write after another; the load request goes
 * the other way and publishes what it read in one go. Both directions use the same pairs of key
 * and member pointer, so a field cannot be read under one key and written under another.
 */
#include "app/shell/update_preferences_controller.h"

#include <optional>

#include "app/base/preference_store.h"

namespace hc {

template <class Event>
void UpdatePreferencesController::onChange(std::function<void(UpdatePreferencesState&)> change,
                                           std::vector<StoredField> stored) {
    on<Event>([this, change = std::move(change), stored = std::move(stored)](Event) -> Handler {
        update(change);
        for (const StoredField& entry : stored) {
            auto writing = m_preferences.writeValue(entry.key, state().*entry.field);
            co_await std::move(writing);
        }
    });
}

UpdatePreferencesController::UpdatePreferencesController(PreferenceStore& preferences, QObject* parent)
    : StateController<UpdatePreferencesState>(UpdatePreferencesState{}, parent), m_preferences(preferences) {
    using S = UpdatePreferencesState;
    // The keys are string literals, which live as long as the program, so the handlers may keep
    // copies of these pairs.
    const StoredField updateNotification{"updateNotification", &S::updateNotification};
    const StoredField userDefinedUpdates{"userDefinedUpdates", &S::userDefinedUpdates};
    const StoredField automaticUpdates{"automaticUpdates", &S::automaticUpdates};
    const StoredField automaticFirmwareUpdate{"automaticFirmwareUpdate", &S::automaticFirmwareUpdate};
    const StoredField automaticSoftwareUpdate{"automaticSoftwareUpdate", &S::automaticSoftwareUpdate};

    on<UpdatePreferencesLoadRequested>(
        [this, loaded = std::vector<StoredField>{
                   automaticUpdates, userDefinedUpdates, automaticFirmwareUpdate, automaticSoftwareUpdate,
                   updateNotification}](UpdatePreferencesLoadRequested) -> Handler {
            // The reads suspend, so their results are gathered here and published by one update;
            // listeners see no half-loaded choice. A key without a value adds nothing and its
            // field keeps what it had: with an empty store userDefinedUpdates stays true and the
            // other four stay false.
            std::vector<std::pair<bool S::*, bool>> values;
            for (const StoredField& entry : loaded) {
                auto reading = m_preferences.readBool(entry.key);
                const std::optional<bool> value = co_await std::move(reading);
                if (value) {
                    values.emplace_back(entry.field, *value);
                }
            }
            update([&](S& s) {
                for (const auto& [field, value] : values) {
                    s.*field = value;
                }
            });
        });
    // The two sub-choices are not touched, so they need no write.
    onChange<AutomaticUpdatesChosen>(
        [](S& s) {
            s.automaticUpdates = true;
            s.userDefinedUpdates = false;
        },
        {userDefinedUpdates, automaticUpdates});
    // Four fields may change here, so four are written; updateNotification is independent of this
    // question.
    onChange<UserDefinedUpdatesChosen>(
        [](S& s) {
            s.userDefinedUpdates = true;
            s.automaticUpdates = false;
            s.automaticFirmwareUpdate = false;
            s.automaticSoftwareUpdate = false;
        },
        {userDefinedUpdates, automaticUpdates, automaticSoftwareUpdate, automaticFirmwareUpdate});
    onChange<AutomaticSoftwareUpdateToggled>(
        [](S& s) { s.automaticSoftwareUpdate = !s.automaticSoftwareUpdate; }, {automaticSoftwareUpdate});
    onChange<AutomaticFirmwareUpdateToggled>(
        [](S& s) { s.automaticFirmwareUpdate = !s.automaticFirmwareUpdate; }, {automaticFirmwareUpdate});
    onChange<UpdateNotificationToggled>([](S& s) { s.updateNotification = !s.updateNotification; },
                                        {updateNotification});
}

} // namespace hc
