#pragma once
// The device page: the connected instruments as expandable entries that open to their information rows,
// or instead what the device manager is doing (searching, the last search's failure, nothing connected).
// Beside the side menu when the page is wide, alone when it is narrow.
#include <QWidget>
#include <vector>

#include "app/ui/navigation.h"

class QLabel;

namespace hc {

class DeviceListItem;

class ConnectedDevicesView : public QWidget {
    Q_OBJECT
public:
    enum class Content { progress, error, list, none };

    explicit ConnectedDevicesView(QWidget* parent = nullptr);

    Content content() const { return m_content; }
    // The error or no-devices text; none while searching or listing.
    QLabel* messageLabel() const { return m_message; }
    const std::vector<DeviceListItem*>& items() const { return m_items; }

private:
    void showState();

    QWidget* m_body = nullptr;
    Content m_content = Content::none;
    QLabel* m_message = nullptr;
    std::vector<DeviceListItem*> m_items;
};

class DeviceInformationPage : public Page {
    Q_OBJECT
public:
    explicit DeviceInformationPage(QWidget* parent = nullptr);

    // The view of the form shown.
    ConnectedDevicesView* view() const;
};

} // namespace hc
