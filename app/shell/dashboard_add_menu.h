#pragma once
// The "+" menu beside the dashboard panels, and the panel chooser it opens. The menu's entries find and
// connect a device (the device list, which a tap outside does not close) and choose the panels shown
// (the chooser, which a tap outside closes); the button is highlighted while the menu is open.
#include <QFrame>
#include <QToolButton>
#include <map>

#include "app/shell/panel_layout_controller.h"

class QLabel;
class QMenu;
class QPushButton;

namespace hc {

class ToggleSwitch;

// The "+" icon button (20) with a thin outline; highlighted: filled, the icon in the on-primary colour.
class AddIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit AddIconButton(QWidget* parent = nullptr);

    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};

class DashboardAddMenu : public QWidget {
    Q_OBJECT
public:
    explicit DashboardAddMenu(QWidget* parent = nullptr);

    AddIconButton* button() const { return m_button; }
    bool menuOpen() const { return m_menuOpen; }
    // The open menu, none while closed.
    QMenu* menu() const { return m_menu; }

    void openMenu();
    void openDeviceList();
    void openPanelChooser();

private:
    AddIconButton* m_button;
    QMenu* m_menu = nullptr;
    bool m_menuOpen = false;
};

// One switch per dashboard panel, in enumeration order, titled like the panel and on while it is shown;
// each change goes to the panel layout at once. A close button closes the dialog.
class PanelChooserDialog : public QFrame {
    Q_OBJECT
public:
    explicit PanelChooserDialog(QWidget* parent = nullptr);

    ToggleSwitch* panelSwitch(DashboardPanel panel) const { return m_switches.at(panel); }
    QPushButton* closeButton() const { return m_close; }

private:
    void showState();
    void applyTexts();

    QLabel* m_title;
    std::map<DashboardPanel, QLabel*> m_labels;
    std::map<DashboardPanel, ToggleSwitch*> m_switches;
    QPushButton* m_close;
};

} // namespace hc
