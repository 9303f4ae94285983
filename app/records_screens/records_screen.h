#pragma once
// The data page (the side menu's data item) and its wide content, the records screen: the records panel
// card with the instrument's and the stored records as two tabs, and the open record beside it. The
// screen renders the records controller's state, shows the snack bar of a failed deletion or store and
// the export result dialogs, and offers through its menu the selection, deletions and the data-logger
// settings dialogs.
#include <QPointer>
#include <QTabBar>
#include <vector>

#include "app/protocol/device_model.h"
#include "app/records/records_controller.h"
#include "app/ui/components/page_header.h"
#include "app/ui/navigation.h"

class QStackedWidget;

namespace hc {

class AuthStatusController;
class DeviceRecordsPanel;
class OpenRecordPanel;
class StoredRecordsPanel;

// The flow meters and the two thermometers set their loggers with the conditions dialog.
bool usesLoggerConditionsDialog(const DeviceModel& device);

// The records menu of the tab (0 instrument, 1 stored); `openLoggerSettings` runs for the settings entry.
// Empty when the tab has nothing to act on.
std::vector<PageHeaderMenuEntry> buildRecordsMenu(int tab, const RecordsState& state, bool signedIn,
                                                  RecordsController& controller,
                                                  std::function<void(bool sampling)> openLoggerSettings);

// The page frame holding the records panel card and, beside it, the open record. Its widgets are built
// once (the open record once per record) and set from each records state.
class RecordsScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecordsScreen(QWidget* parent = nullptr);

    int currentTab() const { return m_tab; }
    void showTab(int tab);
    bool signedIn() const { return m_signedIn; }

    PageHeader* header() const { return m_header; }
    // None while the records panel is collapsed.
    QTabBar* tabBar() const;
    // The panel of the current tab, or none (the other tab's, or collapsed).
    DeviceRecordsPanel* deviceRecordsPanel() const;
    StoredRecordsPanel* storedRecordsPanel() const;
    OpenRecordPanel* openRecordPanel() const { return m_openPanel; }

private:
    void onState();
    // Sets every widget from the records and authentication states.
    void apply();
    void applyOpenRecord();
    void retranslate();
    void openLoggerSettings(bool sampling);

    RecordsController& m_controller;
    AuthStatusController& m_auth;
    int m_tab = 0;
    bool m_signedIn = false;
    ProcessStatus m_storeStatus = ProcessStatus::initial;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    PageHeader* m_header = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_panels = nullptr;
    DeviceRecordsPanel* m_devicePanel = nullptr;
    StoredRecordsPanel* m_storedPanel = nullptr;
    OpenRecordPanel* m_openPanel = nullptr;
};

// The records screen (in the page frame) above 600 of width, else the narrow-layout text alone.
class DataPage : public Page {
    Q_OBJECT
public:
    explicit DataPage(QWidget* parent = nullptr);

    // None while the narrow form is shown.
    RecordsScreen* screen() const;
};

} // namespace hc
