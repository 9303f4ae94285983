/*
 * Shows the devices known to DeviceManagerController: one "connect" card while there are none,
 * otherwise a scrolling list with a card per device. showState() replaces the whole body when the
 * device list or the language changes, so widget pointers are good only until the next call. The
 * flag for the open device dialog is kept in the panel, and a newly built add card takes its
 * outline and highlight from it.
 */
#include "app/shell/device_connection_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/device_settings/device_list_item.h"
#include "app/device_settings/device_list_page.h"
#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/records_screens/records_screen.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/dashboard_panel_parts.h"
#include "app/shell/measurement_screen.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QString kDeviceIcon = QStringLiteral("assets/icons/Norvell-Icons_Device-Active.svg");
constexpr int kAddCardIconSize = 40;
constexpr int kDeviceCardIconSize = 35;
constexpr int kListMaxWidth = 300;
constexpr int kListMaxHeight = 400;
constexpr int kCardSpacing = 10;

ElidedLabel* titleLabel(const QString& text) {
    auto* label = new ElidedLabel(text);
    followTheme(label, [label] { label->setFont(currentTheme().font(currentTheme().text.titleMedium)); });
    // The ignored width keeps a long title from widening the card; the label takes the space the
    // row leaves it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

QPushButton* buildMeasuringButton(QWidget* context) {
    auto* button = new QPushButton(localizationsOf(context).measurement());
    button->setObjectName(QStringLiteral("measuringButton"));
    button->setStyleSheet(filledButtonStyle(context));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button is both receiver and navigation context, so the action does not depend on the
    // widget passed in, which serves only for the text and style.
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { switchToPage(button, new MeasurementScreen); });
    return button;
}

DeviceConnectionPanel::DeviceConnectionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceConnectionPanel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDashboardPanelMargin, kDashboardPanelMargin, kDashboardPanelMargin,
                               kDashboardPanelMargin);
    auto& manager = provided<DeviceManagerController>(this);
    connect(&manager, &StateControllerBase::stateChanged, this, [this] {
        // Other state changes arrive on the same signal. Comparing the devices first spares a
        // rebuild that would replace the buttons for nothing.
        if (m_shownDevices != provided<DeviceManagerController>(this).state().devices) {
            showState();
        }
    });
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] { showState(); });
    }
    showState();
    // Comes after the connection and the first build, so a change of devices that the check brings
    // is noticed and compared with what is on show.
    manager.add(DevicesAvailabilityCheckRequested{});
}

QSize DeviceConnectionPanel::sizeHint() const {
    // Only the height comes from the content. The width is a share of the window: at 1440 px, 21 %
    // is 302.4 and gives 302.
    const int height = layout()->sizeHint().height();
    return {static_cast<int>(percentOfScreenWidth(this, kDashboardPanelWidthPercent)), height};
}

void DeviceConnectionPanel::showState() {
    const DeviceState& state = provided<DeviceManagerController>(this).state();
    if (m_body != nullptr) {
        // The event that led here may come from a widget of the old body (an item's menu).
        m_body->hide();
        // Deletion waits for the event loop, and hiding the old body takes it out of the layout's
        // reckoning until then.
        m_body->deleteLater();
    }
    // All of these point into the old body. showDialogOpen() tests m_addCard for null, so a stale
    // pointer here would be used after its card is deleted.
    m_addCard = nullptr;
    m_addButton = nullptr;
    m_addCardMenu = nullptr;
    m_list = nullptr;
    m_deviceCards.clear();
    // Remembered for the comparison in the stateChanged handler; without it each later signal
    // would look like a change.
    m_shownDevices = state.devices;
    m_body = state.devices.empty() ? buildAddCard() : buildDeviceList();
    layout()->addWidget(m_body);
    updateGeometry();
}

// Makes a new menu for each card that asks. Its entry removes the whole connection panel, not the
// device on the card, so with three devices all three menus do the same.
DashboardPanelMenu* DeviceConnectionPanel::buildPanelMenu() {
    return new DashboardPanelMenu([this] {
        return std::vector<PageHeaderMenuEntry>{{localizationsOf(this).removeTile(), [this] {
                                                     provided<PanelLayoutController>(this).add(
                                                         DashboardPanelCollapsed{DashboardPanel::connection});
                                                 }}};
    });
}

QWidget* DeviceConnectionPanel::buildAddCard() {
    m_addCard = new DashboardCard;
    m_addCard->setObjectName(QStringLiteral("addCard"));
    // The body can be rebuilt while the dialog is open, for instance by a change of language, so
    // the new card starts from the flag instead of from "off".
    m_addCard->setOutlined(m_dialogOpen);
    auto* row = new QHBoxLayout(m_addCard);
    row->setContentsMargins(15, 10, 10, 10);
    row->addWidget(new SvgIcon(kDeviceIcon, QSize(kAddCardIconSize, kAddCardIconSize), true));
    row->addWidget(titleLabel(localizationsOf(this).connectDevice()), 1);
    m_addButton = new AddIconButton;
    m_addButton->setHighlighted(m_dialogOpen);
    connect(m_addButton, &QToolButton::clicked, this, [this] { openDeviceList(); });
    row->addWidget(m_addButton);
    m_addCardMenu = buildPanelMenu();
    row->addWidget(m_addCardMenu);
    return m_addCard;
}

QWidget* DeviceConnectionPanel::buildDeviceList() {
    const DeviceState& state = provided<DeviceManagerController>(this).state();
    const auto& l10n = localizationsOf(this);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Caps the list on wide windows: at 1920 px the panel is 403 wide and 391 inside its margins,
    // but the list stops at 300.
    m_list->setMaximumWidth(kListMaxWidth);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCardSpacing);
    for (const DeviceModel& device : state.devices) {
        // Holds plain pointers for later access; the widgets themselves belong to their Qt parents
        // and go with the body.
        DeviceCard entry{};
        entry.card = new DashboardCard;
        auto* layout = new QVBoxLayout(entry.card);
        layout->setContentsMargins(15, 10, 10, 10);
        auto* head = new QHBoxLayout;
        head->addWidget(new SvgIcon(kDeviceIcon, QSize(kDeviceCardIconSize, kDeviceCardIconSize), true));
        head->addWidget(titleLabel(l10n.deviceConnected()), 1);
        entry.menu = buildPanelMenu();
        head->addWidget(entry.menu);
        layout->addLayout(head);
        entry.item = new DeviceListItem(device, false, false, false);
        layout->addWidget(entry.item);
        auto* buttons = new QHBoxLayout;
        entry.measuring = buildMeasuringButton(this);
        entry.data = new QPushButton(l10n.data());
        entry.data->setObjectName(QStringLiteral("dataButton"));
        entry.data->setStyleSheet(outlinedButtonStyle(this));
        entry.data->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(entry.data, &QPushButton::clicked, this, [this] { switchToPage(this, new DataPage); });
        // Equal stretch gives both buttons half of the row, whatever the length of their texts.
        buttons->addWidget(entry.measuring, 1);
        buttons->addWidget(entry.data, 1);
        layout->addLayout(buttons);
        column->addWidget(entry.card);
        m_deviceCards.push_back(entry);
    }
    m_list->setWidget(content);
    // Sized to the cards until 400, then the list scrolls.
    m_list->setFixedHeight(std::min(content->sizeHint().height(), kListMaxHeight));
    return m_list;
}

void DeviceConnectionPanel::openDeviceList() {
    // One dialog at a time: further presses are ignored until the first has closed.
    if (m_dialogOpen) {
        return;
    }
    m_dialogOpen = true;
    showDialogOpen();
    // The dialog may finish after the panel is gone; the pointer is then null and nothing is
    // touched.
    QPointer<DeviceConnectionPanel> self(this);
    showAppDialog(this, new DeviceListDialog, false).then([self](const QVariant&) {
        if (self) {
            self->m_dialogOpen = false;
            self->showDialogOpen();
        }
    });
}

void DeviceConnectionPanel::showDialogOpen() {
    // There is no add card while devices are listed, as when one was connected from the dialog.
    // m_addButton is created and cleared together with m_addCard, so one check covers both.
    if (m_addCard != nullptr) {
        m_addCard->setOutlined(m_dialogOpen);
        m_addButton->setHighlighted(m_dialogOpen);
    }
}

} // namespace hc
