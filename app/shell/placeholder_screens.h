#pragma once
// Stand-ins for the pages, dialogs and dashboard panels that later parts build, so the side menu and the
// home page reach every target now: each shows its title and that the function is not available yet.
// Their route names are the real screens' names.
#include <QFrame>
#include <QString>
#include <functional>

#include "app/shell/panel_layout_controller.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"

class QLabel;

namespace hc {

// An alert with the title, the not-available note and a close button.
class PlaceholderDialog : public InfoDialog {
    Q_OBJECT
public:
    using TitleText = std::function<QString(const QObject* context)>;
    explicit PlaceholderDialog(const TitleText& title, QWidget* parent = nullptr);
};

// A page in the page frame with a title and the not-available note.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    explicit PlaceholderPage(PlaceholderDialog::TitleText title, QWidget* parent = nullptr);
};

class DeviceInformationPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit DeviceInformationPage(QWidget* parent = nullptr);
};

class RecordsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RecordsScreen(QWidget* parent = nullptr);
};

// The title a dashboard panel shows in its head (and the panel chooser shows for it).
QString dashboardPanelTitle(const QObject* context, DashboardPanel panel);

// A dashboard panel's card: its title, 21 % of the window wide.
class DashboardPanelPlaceholder : public QFrame {
    Q_OBJECT
public:
    explicit DashboardPanelPlaceholder(DashboardPanel panel, QWidget* parent = nullptr);
    DashboardPanel panel() const { return m_panel; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardPanel m_panel;
    QLabel* m_title;
};

class DeviceConnectionPanel : public DashboardPanelPlaceholder {
    Q_OBJECT
public:
    explicit DeviceConnectionPanel(QWidget* parent = nullptr);
};

class DashboardMeasurementPanel : public DashboardPanelPlaceholder {
    Q_OBJECT
public:
    explicit DashboardMeasurementPanel(QWidget* parent = nullptr);
};

} // namespace hc
