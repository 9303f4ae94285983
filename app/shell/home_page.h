#pragma once
// The dashboard: the page frame with the side menu, and as content the panels the user chose, in the
// order of PanelLayoutState's list, from top to bottom and on into further columns, with the add menu at
// their right. The panels exist only once the window has been enlarged to the working size. On opening
// the page schedules the application-update check 2 s later and asks for the enlargement (done once per
// start or sign-in).
#include <QPointer>
#include <map>

#include "app/shell/panel_layout_controller.h"
#include "app/ui/navigation.h"

namespace hc {

class DashboardAddMenu;
class PageBackground;
class PanelArea;

class HomePage : public Page {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);

    // The panels shown, in display order.
    std::vector<QWidget*> panels() const;
    DashboardAddMenu* addMenu() const { return m_addMenu; }

protected:
    void opened() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPanels();

    PageBackground* m_background;
    PanelArea* m_panelArea;
    DashboardAddMenu* m_addMenu;
    std::map<DashboardPanel, QPointer<QWidget>> m_panels;
};

// Lays its widgets out from top to bottom, continuing in a further column to the right when the height
// is used up; no spacing. Its width is that of the columns.
class PanelArea : public QWidget {
    Q_OBJECT
public:
    explicit PanelArea(QWidget* parent = nullptr);

    // Shows these widgets in this order (taking them); the others it held are hidden, not deleted.
    void setWidgets(const std::vector<QWidget*>& widgets);
    const std::vector<QWidget*>& widgets() const { return m_widgets; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the widgets for the height; returns the width they take.
    int arrange(int height, bool place);

    std::vector<QWidget*> m_widgets;
};

} // namespace hc
