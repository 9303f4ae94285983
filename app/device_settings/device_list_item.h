#pragma once
// One instrument in the device lists: its name and an item menu whose one entry forgets a last-used
// instrument or disconnects any other; in the expandable form also a select button in front and the
// instrument's information rows as the opened body. Every action is an event of the device manager.
#include <QFrame>
#include <QPointer>

#include "app/protocol/device_model.h"

class QLabel;
#include <QMenu>
class QToolButton;

namespace hc {

class ExpansionTile;
class SvgIconButton;

inline constexpr const char* kConnectIconAsset = "assets/icons/Norvell-Icons_Connect-No_active.svg";
inline constexpr const char* kDeleteIconAsset = "assets/icons/Norvell-Icons_Delete-No_active.svg";

class DeviceListItem : public QFrame {
    Q_OBJECT
public:
    DeviceListItem(DeviceModel device, bool expandable, bool lastUsed, bool selected,
                   QWidget* parent = nullptr);

    const DeviceModel& device() const { return m_device; }
    bool isSelected() const { return m_selected; }
    // Shows the item chosen or not; the item, its open information and its focus stay.
    void setSelected(bool selected);
    QLabel* nameLabel() const { return m_name; }
    // None in the plain form.
    QToolButton* selectButton() const { return m_select; }
    ExpansionTile* tile() const { return m_tile; }
    SvgIconButton* menuButton() const { return m_menuButton; }
    // The item menu while it is open, else none.
    QMenu* menu() const { return m_menu; }
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void remove();
    void showSelection();

    DeviceModel m_device;
    bool m_lastUsed;
    bool m_selected;
    QLabel* m_name;
    QToolButton* m_select = nullptr;
    ExpansionTile* m_tile = nullptr;
    SvgIconButton* m_menuButton;
    QPointer<QMenu> m_menu;
};

} // namespace hc
