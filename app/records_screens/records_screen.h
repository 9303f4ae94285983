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

class QHBoxLayout;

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

// The page frame holding the records panel card and, beside it, the open record.
class RecordsScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecordsScreen(QWidget* parent = nullptr);

    int currentTab() const { return m_tab; }
    void showTab(int tab);
    bool signedIn() const { return m_signedIn; }

    PageHeader* header() const { return m_header; }
    QTabBar* tabBar() const { return m_tabs; }
    DeviceRecordsPanel* deviceRecordsPanel() const { return m_devicePanel; }
    StoredRecordsPanel* storedRecordsPanel() const { return m_storedPanel; }
    OpenRecordPanel* openRecordPanel() const { return m_openPanel; }

private:
    void onState();
    void rebuild();
    void rebuildOpenRecord();
    void openLoggerSettings(bool sampling);

    RecordsController& m_controller;
    AuthStatusController& m_auth;
    int m_tab = 0;
    int m_sortTabs[2] = {0, 0};
    bool m_signedIn = false;
    ProcessStatus m_storeStatus = ProcessStatus::initial;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    PageHeader* m_header = nullptr;
    QTabBar* m_tabs = nullptr;
    DeviceRecordsPanel* m_devicePanel = nullptr;
    StoredRecordsPanel* m_storedPanel = nullptr;
    OpenRecordPanel* m_openPanel = nullptr;
    // What the open record card shows; it is rebuilt only when this changes.
    struct OpenKey {
        bool shown = false;
        std::optional<RecordModel> record;
        bool expanded = true;
        ProcessStatus status = ProcessStatus::initial;
        ProcessStatus exportStatus = ProcessStatus::initial;
        std::optional<ChannelModel> channel;
        bool operator==(const OpenKey&) const = default;
    };
    std::optional<OpenKey> m_openKey;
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
