#pragma once
// What the two dashboard panels share: the card they draw on, their panel menu, and the title each shows
// in its head (which the panel chooser shows for it too).
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/shell/panel_layout_controller.h"
#include "app/ui/components/page_header.h"

namespace hc {

// The width of a dashboard panel, in percent of the window's width.
inline constexpr double kDashboardPanelWidthPercent = 21;
// The space around each panel's card.
inline constexpr int kDashboardPanelMargin = 6;

QString dashboardPanelTitle(const QObject* context, DashboardPanel panel);

// A rounded card in the surface colour; outlined with the card border while `setOutlined(true)`.
class DashboardCard : public QFrame {
    Q_OBJECT
public:
    explicit DashboardCard(QWidget* parent = nullptr);

    bool outlined() const { return m_outlined; }
    void setOutlined(bool outlined);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_outlined = false;
};

// The menu icon (35) of a panel's head: pressing it opens the menu with the entries, pressing it again
// closes it. The entries are asked for at each opening, so their texts follow the language.
class DashboardPanelMenu : public SvgIconButton {
    Q_OBJECT
public:
    using Entries = std::function<std::vector<PageHeaderMenuEntry>()>;
    explicit DashboardPanelMenu(Entries entries, QWidget* parent = nullptr);

    // The open menu, none while closed.
    QMenu* menu() const { return m_menu; }
    void toggleMenu();

private:
    Entries m_entries;
    QPointer<QMenu> m_menu;
};

} // namespace hc
