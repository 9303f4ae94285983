/*
 * Shows the device manager's state as two tabs of instruments and turns the buttons into manager
 * events. Control runs in a circle: a click adds an event, the manager signals a new state, and
 * showState brings the widgets in line with it. showState keeps a copy of the last state it built
 * the tabs from, without the selection, so that picking an instrument updates the existing items
 * while other changes rebuild both tabs. The dialog at the end shows this page only while the
 * window is wide enough.
 */
#include "app/device_settings/device_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/company_config.h"
#include "app/device_settings/device_list_item.h"
#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QString kDeviceIcon = QStringLiteral("assets/icons/Norvell-Icons_Device-Active.svg");
constexpr int kTitleIconSize = 35;
constexpr int kDeviceListInset = 15;
constexpr double kSwitchScale = 0.7;

// Membership is decided by isSameDevice; both the first build of an item and its later updates go
// through here, so they agree on what is selected.
bool contains(const std::vector<DeviceModel>& devices, const DeviceModel& device) {
    return std::any_of(devices.begin(), devices.end(),
                       [&](const DeviceModel& other) { return isSameDevice(other, device); });
}

QWidget* centredMessage(const QString& text) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    auto* label = new QLabel(text);
    // tabMessage finds the label by this name, so both have to change together.
    label->setObjectName(QStringLiteral("tabMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(label);
    column->addStretch(1);
    return box;
}

// A progress indicator, with a text under it when one is given.
QWidget* centredProgress(const QString& text = {}) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    // tabShowsProgress looks for this indicator type to tell that a tab is waiting.
    column->addWidget(new LoadingIndicator, 0, Qt::AlignCenter);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("progressText"));
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    return box;
}

QWidget* itemList(const std::vector<DeviceModel>& devices, const std::vector<DeviceModel>& selected,
                  bool lastUsed) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(kDeviceListInset, kDeviceListInset, kDeviceListInset, kDeviceListInset);
    column->setSpacing(4);
    for (const DeviceModel& device : devices) {
        column->addWidget(new DeviceListItem(device, true, lastUsed, contains(selected, device), list));
    }
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    // Without this the list would keep its own size instead of following the width of the scroll
    // area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    return scroll;
}

} // namespace

DeviceListPage::DeviceListPage(QWidget* parent)
    : QFrame(parent), m_title(new QLabel), m_tabs(new QTabBar), m_views(new QStackedWidget),
      m_cancel(new QPushButton), m_search(new QPushButton), m_connect(new QPushButton) {
    setObjectName(QStringLiteral("DeviceListPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 16, 20);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new SvgIcon(kDeviceIcon, QSize(kTitleIconSize, kTitleIconSize), true));
    m_title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    auto* close = new CloseIconButton([this] { navigateBack(this); });
    markDialogCloseButton(close);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* content = new QWidget;
    content->setFixedWidth(kNoticeContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Where the button is hidden, m_bluetoothLabel and m_bluetooth stay null, and applyTexts and
    // showState test for that.
    if (companyConfig().visibleBluetoothButton) {
        auto* row = new QHBoxLayout;
        m_bluetoothLabel = new QLabel;
        m_bluetooth = new ToggleSwitch;
        const QSize full = m_bluetooth->sizeHint();
        m_bluetooth->setFixedSize(static_cast<int>(full.width() * kSwitchScale),
                                  static_cast<int>(full.height() * kSwitchScale));
        row->addWidget(m_bluetoothLabel);
        row->addStretch(1);
        row->addWidget(m_bluetooth);
        column->addLayout(row);
        connect(m_bluetooth, &QAbstractButton::clicked, this, [this] {
            auto& manager = provided<DeviceManagerController>(this);
            if (manager.state().bluetoothMode) {
                manager.add(SerialModeSelected{});
            } else {
                manager.add(BluetoothModeSelected{});
            }
            // The click may already have flipped the switch; showState sets it to the mode the
            // manager actually holds.
            showState();
        });
    }
    m_tabs->addTab({});
    m_tabs->addTab({});
    m_tabs->setExpanding(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setFixedHeight(kDeviceListTabBarHeight);
    m_views->setFixedHeight(kDeviceListTabViewHeight);
    // Two empty pages hold the places 0 and 1, because showState replaces the widget it finds at
    // each index.
    m_views->addWidget(new QWidget);
    m_views->addWidget(new QWidget);
    // Tab and page share one index, so the order of the tabs and the order of the pages have to
    // stay the same.
    connect(m_tabs, &QTabBar::currentChanged, m_views, &QStackedWidget::setCurrentIndex);
    column->addWidget(m_tabs);
    column->addWidget(m_views);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_search);
    buttons->addStretch(1);
    buttons->addWidget(m_connect);
    buttons->addStretch(1);
    column->addSpacing(6);
    column->addLayout(buttons);
    layout->addWidget(content, 0, Qt::AlignHCenter);

    connect(m_cancel, &QPushButton::clicked, this, [this] { navigateBack(this); });
    connect(m_search, &QPushButton::clicked, this,
            [this] { provided<DeviceManagerController>(this).add(DevicesSearchRequested{}); });
    connect(m_connect, &QPushButton::clicked, this, [this] { connectSelected(); });

    followTheme(this, [this] {
        const auto& theme = currentTheme();
        setStyleSheet(QStringLiteral("QFrame#DeviceListPage { background-color: %1; border-radius: %2px; }")
                          .arg(theme.scheme.surface.name())
                          .arg(theme.cornerRadius));
        m_title->setFont(theme.font(theme.text.titleLarge));
        showState();
    });
    followLanguage(this, [this] { applyTexts(); });
    connect(&provided<DeviceManagerController>(this), &StateControllerBase::stateChanged, this,
            [this] { showState(); });
    showState();
}

QWidget* DeviceListPage::tabContent(int tab) const {
    // tab has to be 0 or 1: for any other index the stack gives null, which items, tabMessage and
    // tabShowsProgress would dereference.
    return m_views->widget(tab);
}

std::vector<DeviceListItem*> DeviceListPage::items(int tab) const {
    std::vector<DeviceListItem*> found;
    // findChildren searches the whole subtree, so it reaches the items inside the scroll area; a
    // tab with a message or an indicator gives an empty list.
    for (DeviceListItem* item : tabContent(tab)->findChildren<DeviceListItem*>()) {
        found.push_back(item);
    }
    return found;
}

QString DeviceListPage::tabMessage(int tab) const {
    auto* label = tabContent(tab)->findChild<QLabel*>(QStringLiteral("tabMessage"));
    return label != nullptr ? label->text() : QString();
}

bool DeviceListPage::tabShowsProgress(int tab) const {
    return tabContent(tab)->findChild<LoadingIndicator*>() != nullptr;
}

QWidget* DeviceListPage::buildVisibleTab(const DeviceState& state) {
    const auto& l10n = localizationsOf(this);
    // The order of the checks decides what wins: progress hides errors, and the two recognised
    // errors hide found instruments. An error of another kind falls through to the loading text,
    // the empty message or the list.
    if (state.showProgress) {
        return centredProgress();
    }
    // The case is recognised by the words of the error, so it depends on that text staying as it
    // is.
    if (state.error && state.error->text.find("No devices") != std::string::npos) {
        return centredMessage(l10n.noConnectedDevices());
    }
    // A port another program holds: the serial library's failure kind, not the system's number.
    if (state.error && state.error->serialFailure == SerialPortFailure::busy) {
        return centredMessage(l10n.deviceBlockedByOtherApp());
    }
    if (state.loadingLastUsed) {
        return centredProgress(l10n.loadingLastUsedDevices());
    }
    if (state.foundDevices.empty()) {
        return centredMessage(l10n.noAvailableDevices());
    }
    return itemList(state.foundDevices, state.selectedDevices, false);
}

QWidget* DeviceListPage::buildLastUsedTab(const DeviceState& state) {
    // Unlike in the first tab, showProgress and errors play no part here: the remembered
    // instruments stay in view during both.
    if (state.loadingLastUsed) {
        return centredProgress();
    }
    if (state.lastUsedDevices.empty()) {
        return centredMessage(localizationsOf(this).noConnectedDevices());
    }
    return itemList(state.lastUsedDevices, state.selectedDevices, true);
}

void DeviceListPage::showState() {
    const DeviceState& state = provided<DeviceManagerController>(this).state();
    // The selection is cleared in the copy so that the comparison ignores it. On the first call
    // m_shownLists is empty, which is unequal to any state, so the tabs get built.
    DeviceState lists = state;
    lists.selectedDevices.clear();
    if (m_shownLists == lists) {
        // A choice selects or deselects an item in place: its open information stays open.
        for (int tab = 0; tab < 2; ++tab) {
            for (DeviceListItem* item : items(tab)) {
                item->setSelected(contains(state.selectedDevices, item->device()));
            }
        }
    } else {
        m_shownLists = lists;
        // Swapping pages can move the stack's current index, so the tab bar's index is the one
        // kept and set again below; max turns the -1 of a bar without a current tab into 0.
        const int current = m_tabs->currentIndex();
        QWidget* views[] = {buildVisibleTab(state), buildLastUsedTab(state)};
        for (int tab = 0; tab < 2; ++tab) {
            // The old page is fetched before the insert, which shifts it: with pages A and B,
            // inserting X at 0 gives X, A, B, and removing A leaves X, B, so index 1 is right for
            // the next round.
            QWidget* old = m_views->widget(tab);
            m_views->insertWidget(tab, views[tab]);
            m_views->removeWidget(old);
            // Deleted later because this call can come from a click inside the old page, whose
            // handler has to finish first.
            old->deleteLater();
        }
        m_views->setCurrentIndex(std::max(current, 0));
    }

    if (m_bluetooth != nullptr) {
        m_bluetooth->setChecked(state.bluetoothMode);
    }
    const bool busy = state.loadingLastUsed || state.showProgress;
    m_search->setEnabled(!busy);
    if (state.loadingLastUsed) {
        m_search->setStyleSheet(outlinedButtonStyle(this));
    } else {
        m_search->setStyleSheet(state.devices.empty() ? outlinedAccentButtonStyle(this)
                                                      : filledButtonStyle(this));
    }
    m_cancel->setStyleSheet(filledButtonStyle(this));
    m_connect->setVisible(!state.foundDevices.empty());
    m_connect->setEnabled(!state.selectedDevices.empty());
    m_connect->setStyleSheet(state.selectedDevices.empty() ? outlinedButtonStyle(this)
                                                           : outlinedAccentButtonStyle(this));
}

void DeviceListPage::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_title->setText(l10n.connectDevice());
    if (m_bluetoothLabel != nullptr) {
        m_bluetoothLabel->setText(l10n.bluetooth());
    }
    m_tabs->setTabText(0, l10n.visibleDevices());
    m_tabs->setTabText(1, l10n.lastUsedDevicesText());
    m_cancel->setText(l10n.cancel());
    m_search->setText(l10n.search());
    // The catalog has no plain "connect"; its connect-device text names the action.
    m_connect->setText(l10n.connectDevice());
    showState();
}

void DeviceListPage::connectSelected() {
    auto& manager = provided<DeviceManagerController>(this);
    // A copy, since the events added below may change the manager's state while it is still being
    // read.
    const DeviceState state = manager.state();
    if (state.selectedDevices.empty()) {
        return;
    }
    if (state.bluetoothMode) {
        // In Bluetooth mode the first selected instrument gets a connect request of its own, ahead
        // of the common one that is sent in both modes.
        manager.add(BluetoothDeviceConnectRequested{state.selectedDevices.front()});
    }
    manager.add(SelectedDevicesConnectRequested{});
    manager.add(LastUsedDevicesSaveRequested{});
    navigateBack(this);
}

DeviceListDialog::DeviceListDialog(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new WindowWidthSwitch([] { return new NarrowDeviceListNotice; }, [] { return new DeviceListPage; }));
}

DeviceListPage* DeviceListDialog::page() const {
    // The page comes and goes with the window width, so it is looked up on each call and should
    // not be kept by the caller.
    return findChild<DeviceListPage*>();
}

} // namespace hc
