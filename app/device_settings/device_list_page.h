#pragma once
// The dialog in which the user finds instruments, picks some and connects them: the found ones and the
// remembered last-used ones in two tabs, the Bluetooth LE switch where the edition shows it, and cancel,
// search and connect. A view of the device manager's state; every action is one of its events.
#include <QFrame>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/link/device_state.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace hc {

class DeviceListItem;
class ToggleSwitch;

inline constexpr int kDeviceListTabBarHeight = 30;
inline constexpr int kDeviceListTabViewHeight = 270;

class DeviceListPage : public QFrame {
    Q_OBJECT
public:
    explicit DeviceListPage(QWidget* parent = nullptr);

    // None where the edition does not show the Bluetooth button.
    ToggleSwitch* bluetoothSwitch() const { return m_bluetooth; }
    QTabBar* tabBar() const { return m_tabs; }
    // The content of a tab (0 visible devices, 1 last used devices) as built from the latest state.
    QWidget* tabContent(int tab) const;
    std::vector<DeviceListItem*> items(int tab) const;
    // The one message a tab shows instead of a list, empty when it shows a list or a progress indicator.
    QString tabMessage(int tab) const;
    bool tabShowsProgress(int tab) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* connectButton() const { return m_connect; }

private:
    void showState();
    void applyTexts();
    void connectSelected();
    QWidget* buildVisibleTab(const DeviceState& state);
    QWidget* buildLastUsedTab(const DeviceState& state);

    QLabel* m_title;
    QLabel* m_bluetoothLabel = nullptr;
    ToggleSwitch* m_bluetooth = nullptr;
    QTabBar* m_tabs;
    QStackedWidget* m_views;
    QPushButton* m_cancel;
    QPushButton* m_search;
    QPushButton* m_connect;
    // The state the tabs were built from, without the selection, which is set on the items they have.
    std::optional<DeviceState> m_shownLists;
};

// The device list dialog: the list above 600 of window width, else the notice asking for a wider window.
class DeviceListDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeviceListDialog(QWidget* parent = nullptr);
    // None while the window is too narrow.
    DeviceListPage* page() const;
};

} // namespace hc
