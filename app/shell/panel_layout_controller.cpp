#include "app/shell/panel_layout_controller.h"

#include "app/ui/window_setup.h"

namespace hc {

PanelLayoutController::PanelLayoutController(QObject* parent)
    : StateController<PanelLayoutState>(PanelLayoutState{}, parent) {
    on<WindowEnlargeRequested>([this](WindowEnlargeRequested) -> Handler {
        if (state().windowEnlarged) {
            co_return;
        }
        auto enlarging = enlargeMainWindow();
        co_await std::move(enlarging);
        update([](PanelLayoutState& s) { s.windowEnlarged = true; });
    });
    on<WindowEnlargedReset>([this](WindowEnlargedReset) -> Handler {
        update([](PanelLayoutState& s) { s.windowEnlarged = false; });
        co_return;
    });
}

} // namespace hc
