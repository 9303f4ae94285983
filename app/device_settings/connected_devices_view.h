#pragma once
// The device page: the connected instruments as expandable entries that open to their information rows,
// or instead what the device manager is doing (searching, the last search's failure, nothing connected).
// Beside the side menu when the page is wide, alone when it is narrow.
#include <QWidget>
#include <optional>
#include <vector>

#include "app/link/device_state.h"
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

    // What the body was built from: another change of the device state (a search's found instruments,
    // a selection) keeps it, with its scroll, open information and focus.
    struct Shown {
        bool progress = false;
        std::optional<DeviceError> error;
        std::vector<DeviceModel> devices;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> m_shown;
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
