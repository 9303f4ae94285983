#pragma once
// The dashboard's connection panel, 21 % of the window wide: with no instrument connected one card with
// the add button that opens the device list (the card outlined and the button highlighted while the list
// is open); otherwise one card per connected instrument, with its entry and the buttons to the measuring
// and data pages, in a list that stops growing at 400 and then scrolls. A view of the device manager.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/protocol/device_model.h"

class QPushButton;
class QScrollArea;

namespace hc {

class AddIconButton;
class DashboardCard;
class DashboardPanelMenu;
class DeviceListItem;

// The connection panel's measuring button: a text button in the primary style, labelled like the side
// menu's measuring entry, that switches to the measuring page.
QPushButton* buildMeasuringButton(QWidget* context);

class DeviceConnectionPanel : public QWidget {
    Q_OBJECT
public:
    // One card of a connected instrument.
    struct DeviceCard {
        DashboardCard* card;
        DeviceListItem* item;
        DashboardPanelMenu* menu;
        QPushButton* measuring;
        QPushButton* data;
    };

    explicit DeviceConnectionPanel(QWidget* parent = nullptr);

    // True while the device list opened by the add button is showing.
    bool dialogOpen() const { return m_dialogOpen; }
    // The add card and its parts; none while instruments are connected.
    DashboardCard* addCard() const { return m_addCard; }
    AddIconButton* addButton() const { return m_addButton; }
    DashboardPanelMenu* addCardMenu() const { return m_addCardMenu; }
    // The connected instruments' cards and their list; empty and none while none is connected.
    const std::vector<DeviceCard>& deviceCards() const { return m_deviceCards; }
    QScrollArea* deviceList() const { return m_list; }

    void openDeviceList();
    QSize sizeHint() const override;

private:
    void showState();
    // The add card's look while the device list is open.
    void showDialogOpen();
    QWidget* buildAddCard();
    QWidget* buildDeviceList();
    DashboardPanelMenu* buildPanelMenu();

    QWidget* m_body = nullptr;
    // The instruments the body was built for: a change of the device state that leaves them as they are
    // (a search, its progress) keeps the cards, the list's scroll and the focus.
    std::optional<std::vector<DeviceModel>> m_shownDevices;
    bool m_dialogOpen = false;
    DashboardCard* m_addCard = nullptr;
    AddIconButton* m_addButton = nullptr;
    DashboardPanelMenu* m_addCardMenu = nullptr;
    QScrollArea* m_list = nullptr;
    std::vector<DeviceCard> m_deviceCards;
};

} // namespace hc
