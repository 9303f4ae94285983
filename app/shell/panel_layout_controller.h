#pragma once
// The home page's layout: which dashboard panels it shows and in which order, the measurement panel's
// size, and whether the window has been enlarged to the working size since the start or the last logout
// (the panels are shown only after that). Kept in memory only: every start shows both panels at medium.
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/state_controller.h"
#include "app/base/value.h"

namespace hc {

HC_ENUM(DashboardPanel, connection, measurement)
HC_ENUM(PanelSize, small, medium, large)

struct PanelLayoutState {
    std::vector<DashboardPanel> expandedPanels{DashboardPanel::connection, DashboardPanel::measurement};
    bool windowEnlarged = false;
    PanelSize panelSize = PanelSize::medium;

    auto fields() const { return tieFields(*this, expandedPanels, windowEnlarged, panelSize); }
    bool operator==(const PanelLayoutState&) const = default;
};

// Enlarges the window unless that has been done since the start or the last reset.
struct WindowEnlargeRequested {};
// The next request enlarges again; the window itself is left as it is.
struct WindowEnlargedReset {};
// Appends the panel unless it is shown already.
struct DashboardPanelExpanded {
    DashboardPanel panel;
};
struct DashboardPanelCollapsed {
    DashboardPanel panel;
};
struct PanelSizeChanged {
    PanelSize size;
};

class PanelLayoutController : public StateController<PanelLayoutState> {
public:
    explicit PanelLayoutController(QObject* parent = nullptr);
};

} // namespace hc
