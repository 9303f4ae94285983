#pragma once
// Stand-in for the home page's panel layout controller until the home page lands: the layout state and
// the window enlargement (once per start or sign-in); the panel choices are not handled yet.
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/state_controller.h"

namespace hc {

HC_ENUM(DashboardPanel, connection, measurement)
HC_ENUM(PanelSize, small, medium, large)

struct PanelLayoutState {
    std::vector<DashboardPanel> expandedPanels{DashboardPanel::connection, DashboardPanel::measurement};
    bool windowEnlarged = false;
    PanelSize panelSize = PanelSize::medium;
    bool operator==(const PanelLayoutState&) const = default;
};

struct WindowEnlargeRequested {};
struct WindowEnlargedReset {};

class PanelLayoutController : public StateController<PanelLayoutState> {
public:
    explicit PanelLayoutController(QObject* parent = nullptr);
};

} // namespace hc
