#include "app/shell/panel_layout_controller.h"

#include "app/ui/window_setup.h"

namespace hc {

PanelLayoutController::PanelLayoutController(QObject* parent)
    : StateController<PanelLayoutState>(PanelLayoutState{}, parent) {
    on<WindowEnlargeRequested>([this](WindowEnlargeRequested) -> QCoro::Task<> {
        if (state().windowEnlarged) {
            co_return;
        }
        co_await enlargeMainWindow();
        auto next = state();
        next.windowEnlarged = true;
        emit(next);
    });
    on<WindowEnlargedReset>([this](WindowEnlargedReset) -> QCoro::Task<> {
        auto next = state();
        next.windowEnlarged = false;
        emit(next);
        co_return;
    });
}

} // namespace hc
