#pragma once
// The side menu's open and closed parts, kept outside the menu so that every page's menu shows the same:
// its width (titles or icons only) and which of its three sub-lists are open. Each event inverts one flag.
#include "app/base/state_controller.h"
#include "app/base/value.h"

namespace hc {

struct UiToggleState {
    bool menuExpanded = true;
    bool deviceMenuExpanded = false;
    bool profileMenuExpanded = false;
    bool settingsMenuExpanded = false;

    auto fields() const {
        return tieFields(*this, menuExpanded, deviceMenuExpanded, profileMenuExpanded, settingsMenuExpanded);
    }
    bool operator==(const UiToggleState&) const = default;
};

struct SideMenuToggled {};
struct DeviceMenuToggled {};
struct ProfileMenuToggled {};
struct SettingsMenuToggled {};

class UiToggleController : public StateController<UiToggleState> {
public:
    explicit UiToggleController(QObject* parent = nullptr);

private:
    template <class Event> void onToggle(bool UiToggleState::*flag);
};

} // namespace hc
