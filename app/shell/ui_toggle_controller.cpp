/*
 * Registers one handler per toggle event and binds it to its flag by a member pointer, so two
 * equal events in a row bring back the earlier state.
 */
#include "app/shell/ui_toggle_controller.h"

namespace hc {

template <class Event> void UiToggleController::onToggle(bool UiToggleState::*flag) {
    on<Event>([this, flag](Event) -> Handler {
        update([flag](UiToggleState& s) { s.*flag = !(s.*flag); });
        co_return;
    });
}

UiToggleController::UiToggleController(QObject* parent)
    : StateController<UiToggleState>(UiToggleState{}, parent) {
    onToggle<SideMenuToggled>(&UiToggleState::menuExpanded);
    onToggle<DeviceMenuToggled>(&UiToggleState::deviceMenuExpanded);
    onToggle<ProfileMenuToggled>(&UiToggleState::profileMenuExpanded);
    onToggle<SettingsMenuToggled>(&UiToggleState::settingsMenuExpanded);
}

} // namespace hc
