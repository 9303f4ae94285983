/*
 * Builds the dashboard from the state of PanelLayoutController and places its panels in columns.
 * Each state change runs showPanels, which deletes panels no longer wanted, creates the missing
 * ones and hands the ordered list to PanelArea. PanelArea has no Qt layout: arrange computes the
 * positions itself, both for placing and for measuring. Because its width follows from its height,
 * a resize or a panel's new size hint can make it ask the surrounding row for a different width.
 */
#include "app/shell/home_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/base/task_scope.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/dashboard_measurement_panel.h"
#include "app/shell/device_connection_panel.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/split_panel_layout.h"
#include "app/updates/app_update.h"

namespace hc {
namespace {

// A panel kind added to DashboardPanel needs a case here, because PanelArea::setWidgets
// dereferences every pointer it receives.
QWidget* createPanel(DashboardPanel panel, QWidget* area) {
    switch (panel) {
    case DashboardPanel::connection:
        return new DeviceConnectionPanel(area);
    case DashboardPanel::measurement:
        return new DashboardMeasurementPanel(area);
    }
    return nullptr;
}

} // namespace

PanelArea::PanelArea(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void PanelArea::setWidgets(const std::vector<QWidget*>& widgets) {
    // Reads the previous list, so its widgets must still exist; showPanels keeps to this by using
    // deleteLater.
    for (QWidget* widget : m_widgets) {
        if (std::find(widgets.begin(), widgets.end(), widget) == widgets.end()) {
            widget->hide();
        }
    }
    m_widgets = widgets;
    for (QWidget* widget : m_widgets) {
        widget->setParent(this);
        // Needed even for a panel created with this area as its parent: a child added to a visible
        // widget stays hidden until it is shown.
        widget->show();
    }
    arrange(height(), true);
    updateGeometry();
}

// With place false it only measures. For a height of 600 and fixed panels of 200x400 and 250x300,
// the first goes to (0, 0); 400 + 300 exceeds 600, so the second goes to (200, 0) and the result
// is 450.
int PanelArea::arrange(int height, bool place) {
    int x = 0;
    int y = 0;
    int columnWidth = 0;
    for (QWidget* widget : m_widgets) {
        const QSize size = widget->sizeHint();
        // The test on y keeps a panel taller than the whole area at the top of its column instead
        // of leaving an empty column before it.
        if (y > 0 && y + size.height() > height) {
            x += columnWidth;
            y = 0;
            columnWidth = 0;
        }
        // A panel that grows takes the rest of its column.
        const int taken = widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag
                              ? std::max(size.height(), height - y)
                              : size.height();
        if (place) {
            widget->setGeometry(x, y, size.width(), taken);
        }
        y += taken;
        columnWidth = std::max(columnWidth, size.width());
    }
    return x + columnWidth;
}

QSize PanelArea::sizeHint() const {
    // The cast is harmless to the const promise because arrange changes no geometry when place is
    // false.
    const int width = const_cast<PanelArea*>(this)->arrange(height(), false);
    int tallest = 0;
    for (QWidget* widget : m_widgets) {
        // The tallest panel and not the sum, since panels that do not fit below each other move to
        // a further column.
        tallest = std::max(tallest, widget->sizeHint().height());
    }
    return {width, tallest};
}

bool PanelArea::event(QEvent* event) {
    // A panel whose size hint changed (it rebuilt for a new state) is placed again.
    if (event->type() == QEvent::LayoutRequest) {
        arrange(height(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

void PanelArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(height(), true);
    // A new height can change the number of columns. Asking for a new layout only when the width
    // differs keeps a settled size from causing further requests.
    if (sizeHint().width() != width()) {
        updateGeometry();
    }
}

HomePage::HomePage(QWidget* parent)
    : Page(parent), m_background(new PageBackground(this)), m_panelArea(new PanelArea),
      m_addMenu(new DashboardAddMenu) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_panelArea);
    row->addWidget(m_addMenu, 0, Qt::AlignTop);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplitPanelLayout(content, this));
    // The background is in no layout: it is put behind the content here and sized in resizeEvent.
    m_background->lower();

    auto& panelLayout = provided<PanelLayoutController>(this);
    connect(&panelLayout, &StateControllerBase::stateChanged, this, [this] { showPanels(); });
    // The connection reports only later changes, so the present state is applied once by hand.
    showPanels();
}

std::vector<QWidget*> HomePage::panels() const {
    return m_panelArea->widgets();
}

void HomePage::opened() {
    // A task of the root: leaving the page does not cancel the check.
    scheduleAppUpdateCheck(provided<TaskScope>(this));
    provided<PanelLayoutController>(this).add(WindowEnlargeRequested{});
}

void HomePage::showPanels() {
    const auto& state = provided<PanelLayoutController>(this).state();
    std::vector<DashboardPanel> shown;
    // Until the window is enlarged the list stays empty, which also removes panels that already
    // exist.
    if (state.windowEnlarged) {
        shown = state.expandedPanels;
    }
    // Hidden panels are not kept: a panel shown again starts afresh.
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        if (std::find(shown.begin(), shown.end(), it->first) == shown.end()) {
            if (it->second) {
                // Deferred deletion, because PanelArea still holds this pointer until setWidgets
                // below replaces its list.
                it->second->deleteLater();
            }
            it = m_panels.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<QWidget*> widgets;
    for (DashboardPanel panel : shown) {
        // A new entry starts as a null QPointer, and a destroyed panel turns its entry null, so
        // one test covers both.
        auto& widget = m_panels[panel];
        if (!widget) {
            widget = createPanel(panel, m_panelArea);
        }
        widgets.push_back(widget);
    }
    m_panelArea->setWidgets(widgets);
}

void HomePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    m_background->setGeometry(rect());
}

} // namespace hc
