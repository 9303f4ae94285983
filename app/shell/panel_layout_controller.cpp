/*
 * Turns layout events into changes of one in-memory state, with a handler for each event
 * registered in the constructor. Enlarging the window is the one step that waits for work outside
 * the controller; the other handlers change the state and finish at once.
 */
#include "app/shell/panel_layout_controller.h"

#include <algorithm>

#include "app/ui/window_setup.h"

namespace hc {

PanelLayoutController::PanelLayoutController(QObject* parent)
    : StateController<PanelLayoutState>(PanelLayoutState{}, parent) {
    on<WindowEnlargeRequested>([this](WindowEnlargeRequested) -> Handler {
        if (state().windowEnlarged) {
            co_return;
        }
        // A failing request ends here: the panels stay hidden and the next request tries again.
        auto enlarging = enlargeMainWindow();
        co_await std::move(enlarging);
        update([](PanelLayoutState& s) { s.windowEnlarged = true; });
    });
    on<WindowEnlargedReset>([this](WindowEnlargedReset) -> Handler {
        update([](PanelLayoutState& s) { s.windowEnlarged = false; });
        co_return;
    });
    on<DashboardPanelExpanded>([this](DashboardPanelExpanded event) -> Handler {
        update([&](PanelLayoutState& s) {
            auto& panels = s.expandedPanels;
            // The list keeps the order of expanding: from {connection, measurement}, collapsing
            // connection and expanding it again gives {measurement, connection}.
            if (std::find(panels.begin(), panels.end(), event.panel) == panels.end()) {
                panels.push_back(event.panel);
            }
        });
        co_return;
    });
    on<DashboardPanelCollapsed>([this](DashboardPanelCollapsed event) -> Handler {
        // Collapsing a panel that is not listed erases nothing and leaves the list as it was.
        update([&](PanelLayoutState& s) { std::erase(s.expandedPanels, event.panel); });
        co_return;
    });
    on<PanelSizeChanged>([this](PanelSizeChanged event) -> Handler {
        update([&](PanelLayoutState& s) { s.panelSize = event.size; });
        co_return;
    });
}

} // namespace hc
