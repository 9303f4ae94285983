#pragma once
// Stand-in for the side menu's toggle controller until the side menu lands: the initial state only.
#include "app/base/state_controller.h"

namespace hc {

struct UiToggleState {
    bool menuExpanded = true;
    bool deviceMenuExpanded = false;
    bool profileMenuExpanded = false;
    bool settingsMenuExpanded = false;
    bool operator==(const UiToggleState&) const = default;
};

class UiToggleController : public StateController<UiToggleState> {
public:
    explicit UiToggleController(QObject* parent = nullptr)
        : StateController<UiToggleState>(UiToggleState{}, parent) {}
};

} // namespace hc
