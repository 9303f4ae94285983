/*
 * Puts the records panels and the open record on screen and keeps them in step with the records
 * and sign-in controllers. User actions leave as events added to the records controller; the state
 * it then reports arrives in onState, which shows the messages and hands over to apply. apply
 * reads both states afresh and writes them into the widgets, so tab, sign-in and language changes
 * end there too. The chosen tab is kept in the screen itself, not in the records state. The menu
 * is built anew on each apply, so its entries match the state on show.
 */
#include "app/records_screens/records_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/account/auth_status_controller.h"
#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/records_screens/data_logger_conditions_dialog.h"
#include "app/records_screens/data_logger_sampling_dialog.h"
#include "app/records_screens/export_page.h"
#include "app/records_screens/open_record_panel.h"
#include "app/records_screens/record_lists.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

// A card with the accent border.
class RecordsCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        // The rectangle is pulled in by 1 on each side, so a 100 x 60 card draws its border along
        // 98 x 58 and leaves the pen some room inside the widget's edge.
        cardBorder(this).paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// An empty list counts as all selected, as std::all_of finds no record that breaks the rule.
bool allSelected(const std::vector<RecordModel>& records) {
    return std::all_of(records.begin(), records.end(),
                       [](const RecordModel& record) { return record.selected; });
}

} // namespace

bool usesLoggerConditionsDialog(const DeviceModel& device) {
    const auto model = deviceFromName(device.name());
    return model == Device::norvellKado2 || model == Device::norvellRiva || model == Device::norvellRiva5 ||
           model == Device::norvellRiva5Plus || model == Device::norvellKado9;
}

// Entries hold events to send, not records: what a click acts on is settled by the controller's
// state at the time of the click, while the texts and the choice of entries come from the state
// passed in here.
std::vector<PageHeaderMenuEntry> buildRecordsMenu(int tab, const RecordsState& state, bool signedIn,
                                                  RecordsController& controller,
                                                  std::function<void(bool sampling)> openLoggerSettings) {
    const AppLocalizations& l10n = localizationsOf(&controller);
    std::vector<RecordModel> list;
    if (tab == 1) {
        if (state.records.empty()) {
            return {};
        }
        // When the current group is not among the stored ones the list stays empty, but the
        // entries are still offered.
        if (const auto* group = state.records.find(state.currentGroup)) {
            list = *group;
        }
    } else {
        // A selected device is enough for a menu here, even with no devices listed; the settings
        // entry further down asks for both.
        if (state.devices.empty() && !state.selectedDevice) {
            return {};
        }
        list = state.deviceRecords;
    }
    // The entries outlive this call, so each keeps the controller's address by value; the
    // controller must live at least as long as the menu.
    RecordsController* target = &controller;
    std::vector<PageHeaderMenuEntry> entries;
    entries.push_back({allSelected(list) ? l10n.deselectAllRecords() : l10n.selectAll(), [target, tab] {
                           if (tab == 1) {
                               target->add(RecordGroupSelectAllToggled{});
                           } else {
                               target->add(DeviceRecordsSelectAllToggled{});
                           }
                       }});
    entries.push_back({l10n.deleteSelected(),
                       [target, tab] {
                           if (tab == 1) {
                               target->add(DeleteSelectedRecords{});
                           } else {
                               target->add(DeleteSelectedDeviceRecords{});
                           }
                       },
                       QStringLiteral("assets/icons/Norvell-Icons_Delete-No_active.svg")});
    // The instrument tab leaves out the delete-all entries: they act on a stored group it does not show.
    if (tab == 1) {
        // This entry and the cloud one share the same text; the icon and the event sent are what
        // differ.
        entries.push_back({l10n.deleteAll(), [target] { target->add(DeleteGroupFromLocalDatabase{}); },
                           QStringLiteral("assets/icons/Norvell-Icons_Save-Active.svg")});
        // The presence of a configuration is tested first, so companyConfig() is not reached
        // without one. The entry carries the sign-in flag, which is why a change of sign-in has to
        // rebuild the menu.
        if (hasCompanyConfig() && companyConfig().enableExportToCloud) {
            entries.push_back({l10n.deleteAll(), [target] { target->add(DeleteGroupFromCloud{}); },
                               QStringLiteral("assets/icons/Norvell-Icons_Cloud-No_active.svg"), signedIn});
        }
    }
    if (!state.devices.empty() && state.selectedDevice) {
        const std::string& name = state.selectedDevice->name();
        // Three outcomes: true opens the sampling dialog, false the conditions dialog, and no
        // value leaves the entry out. The name is matched anywhere in the text and before the
        // model, so "Norvell-Brio Q 12" gives true without the model being asked.
        std::optional<bool> sampling;
        if (name.find("Norvell-Brio Q") != std::string::npos ||
            name.find("Halden Calder") != std::string::npos) {
            sampling = true;
        } else if (usesLoggerConditionsDialog(*state.selectedDevice)) {
            sampling = false;
        }
        if (sampling) {
            entries.push_back({l10n.dataLoggerSettings(),
                               [openLoggerSettings, sampling = *sampling] {
                                   if (openLoggerSettings) {
                                       openLoggerSettings(sampling);
                                   }
                               },
                               QStringLiteral("assets/icons/Norvell-Icons_Settings-No_active.svg")});
        }
    }
    return entries;
}

// The order matters: followLanguage runs retranslate, and through it apply, straight away, so the
// header, tabs and panels must exist by then. The refresh request goes last, when the screen
// already listens for the state it leads to.
RecordsScreen::RecordsScreen(QWidget* parent)
    : QWidget(parent), m_controller(provided<RecordsController>(this)),
      m_auth(provided<AuthStatusController>(this)) {
    setObjectName(QStringLiteral("RecordsScreen"));
    // A closed open record or a collapsed records panel leaves the keyboard focus on the screen.
    markFocusHolder(this);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_left = new RecordsCard(content);
    m_left->setObjectName(QStringLiteral("recordsCard"));
    m_right = new QWidget(content);
    auto* rightLayout = new QVBoxLayout(m_right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_left, 1);
    // Both sides have stretch 1: a row 1010 wide gives each 500 after the spacing of 10, unless
    // one needs more. The right side stays in the row without an open record, so the card does not
    // widen.
    row->addWidget(m_right, 1);

    const RecordsState& state = m_controller.state();
    auto* column = new QVBoxLayout(m_left);
    column->setContentsMargins(10, 10, 10, 10);
    m_header = new PageHeader(
        QStringLiteral("assets/icons/Norvell-Icons_Data-No_active.svg"), QString(),
        [this] { m_controller.add(RecordsPanelToggled{}); }, state.recordsPanelExpanded, {}, {}, m_left);
    column->addWidget(m_header);
    m_tabs = new QTabBar(m_left);
    m_tabs->setObjectName(QStringLiteral("recordsTabs"));
    m_tabs->setFixedHeight(30);
    m_tabs->setExpanding(true);
    // The tabs are added before the signals are connected: the first one becomes current at once,
    // and the resulting currentChanged would run apply with no panels yet. Their texts come from
    // retranslate.
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    // Reports -1 for a click beside the tabs, hence the check. Changes made with the keyboard
    // arrive through currentChanged instead.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) {
            showTab(index);
        }
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) {
            showTab(index);
        }
    });
    column->addWidget(m_tabs);
    m_panels = new QStackedWidget(m_left);
    m_devicePanel = new DeviceRecordsPanel(m_controller, m_panels);
    m_storedPanel = new StoredRecordsPanel(m_controller, m_panels);
    // The order of the pages must match the tab numbers, 0 instrument and 1 stored, as apply uses
    // m_tab as the index of both.
    m_panels->addWidget(m_devicePanel);
    m_panels->addWidget(m_storedPanel);
    column->addWidget(m_panels, 1);
    // Takes the height while the panel is collapsed, so the header stays on top.
    column->addStretch(0);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(new SplitPanelLayout(content, this));
    // Starts from the present status, so a store that failed before this screen existed is not
    // announced as new.
    m_storeStatus = state.storeStatus;
    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] { onState(); });
    // Goes to apply and not to onState, so a change of sign-in does not show the delete or export
    // messages again.
    connect(&m_auth, &StateControllerBase::stateChanged, this, [this] { apply(); });
    // Sets the texts and everything else from the state, now and on every language change.
    followLanguage(this, [this] { retranslate(); });
    m_controller.add(ConnectedDevicesRefreshRequested{});
}

QTabBar* RecordsScreen::tabBar() const {
    // isHidden tells whether the widget itself was hidden, not whether it is visible, so the bar
    // is also returned before the window is first shown.
    return m_tabs->isHidden() ? nullptr : m_tabs;
}

DeviceRecordsPanel* RecordsScreen::deviceRecordsPanel() const {
    return m_panels->isHidden() || m_tab != 0 ? nullptr : m_devicePanel;
}

StoredRecordsPanel* RecordsScreen::storedRecordsPanel() const {
    return m_panels->isHidden() || m_tab != 1 ? nullptr : m_storedPanel;
}

void RecordsScreen::showTab(int tab) {
    // Numbers out of range go to the nearest tab: 5 shows the stored records, -3 the instrument's.
    tab = std::clamp(tab, 0, 1);
    // Both values have to agree before the call is dropped. After a keyboard change the bar
    // already stands at 1 while m_tab is still 0, and the panels have yet to follow.
    if (tab == m_tab && m_tabs->currentIndex() == tab) {
        return;
    }
    m_tab = tab;
    apply();
}

void RecordsScreen::onState() {
    const RecordsState& state = m_controller.state();
    const AppLocalizations& l10n = localizationsOf(this);
    // A new bar replaces the one shown. A failed store stays failed until the next store begins, so it is
    // shown once, when it fails.
    const bool storeFailed =
        state.storeStatus == ProcessStatus::failure && m_storeStatus != ProcessStatus::failure;
    // Recorded on every state, not just on a failure: the sequence failure, failure, success,
    // failure shows the bar for the first and the fourth.
    m_storeStatus = state.storeStatus;
    if (state.deleteStatus == ProcessStatus::failure || storeFailed) {
        showErrorSnackBar(this, l10n.somethingWentWrong());
    }
    if (state.exportStatus == ProcessStatus::success) {
        showAppDialog(this, new InfoDialog(&AppLocalizations::export_, &AppLocalizations::dataSavedSuccessfully));
    } else if (state.exportStatus == ProcessStatus::failure) {
        showAppDialog(this, new InfoDialog(&AppLocalizations::error, &AppLocalizations::exportFailed));
    }
    apply();
}

void RecordsScreen::retranslate() {
    const AppLocalizations& l10n = localizationsOf(this);
    m_header->setTitle(l10n.data());
    m_tabs->setTabText(0, l10n.device());
    m_tabs->setTabText(1, l10n.savedData());
    // The menu's texts.
    apply();
}

// Safe to repeat, as it sets values and adds nothing twice. The sign-in flag is refreshed first
// because the menu and the panels below take it.
void RecordsScreen::apply() {
    const RecordsState& state = m_controller.state();
    m_signedIn = m_auth.state().status == AuthenticationStatus::authenticated;
    m_header->setToggleOpen(state.recordsPanelExpanded);
    m_header->setMenuEntries(buildRecordsMenu(m_tab, state, m_signedIn, m_controller,
                                              [this](bool sampling) { openLoggerSettings(sampling); }));
    const bool expanded = state.recordsPanelExpanded;
    setVisibleKeepingFocus(m_tabs, expanded);
    setVisibleKeepingFocus(m_panels, expanded);
    // Item 3 of the column is the trailing stretch, after header 0, tab bar 1 and panels 2. An
    // item added before it shifts this number. The cast holds because the constructor gave the
    // card a QVBoxLayout.
    static_cast<QBoxLayout*>(m_left->layout())->setStretch(3, expanded ? 0 : 1);
    {
        // Moving the bar from code would emit currentChanged and lead back into showTab, as if the
        // user had chosen the tab.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_tab);
    }
    // Only the shown tab follows the state; the other is set when it is shown.
    if (m_tab == 0) {
        m_devicePanel->setState(state, m_signedIn);
    } else {
        m_storedPanel->setState(state, m_signedIn);
    }
    // Brought to the front after its state is set, so a panel that missed earlier states does not
    // appear with old contents.
    m_panels->setCurrentIndex(m_tab);
    applyOpenRecord();
}

// The same record updates the panel in place and keeps its widgets; another record replaces the
// panel; no open record just removes it.
void RecordsScreen::applyOpenRecord() {
    const RecordsState& state = m_controller.state();
    const bool shown = state.recordOpen && state.openRecord.has_value();
    if (m_openPanel && shown && OpenRecordPanel::sameRecord(m_openPanel->state(), state)) {
        m_openPanel->setState(state);
        return;
    }
    if (m_openPanel) {
        // It may be running the click that closed it.
        setVisibleKeepingFocus(m_openPanel, false);
        // Deletion waits for the event loop. Until then the hiding above keeps the old panel off
        // the screen, and clearing the pointer keeps later calls from reaching it.
        m_openPanel->deleteLater();
        m_openPanel = nullptr;
    }
    if (shown) {
        m_openPanel = new OpenRecordPanel(state, m_controller, m_right);
        m_right->layout()->addWidget(m_openPanel);
    }
}

void RecordsScreen::openLoggerSettings(bool sampling) {
    // A copy of the selection, read at the click: if the device has gone since the menu was built,
    // nothing opens.
    const auto device = m_controller.state().selectedDevice;
    if (!device) {
        return;
    }
    if (sampling) {
        DataLoggerSamplingDialog::open(this, ConnectionServiceHolder::instance(), *device);
    } else {
        DataLoggerConditionsDialog::open(this, ConnectionServiceHolder::instance(), *device);
    }
}

DataPage::DataPage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("DataPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new WidthSwitch([] { return new RecordsNarrowView; }, [] { return new RecordsScreen; }, this));
}

RecordsScreen* DataPage::screen() const {
    // Looked up on each call because the screen comes and goes with the width; a pointer kept
    // across a resize may no longer be valid.
    return findChild<RecordsScreen*>();
}

} // namespace hc
