#pragma once
// The two tab views of the records panel, the instrument's records (`DeviceRecordsPanel`) and the stored
// records of one group (`StoredRecordsPanel`), the row both use for a record (`RecordListItem`) and their
// sort control (`RecordSortTabs`). They keep nothing of their own: every control sends an event to the
// records controller, and the screen rebuilds them from each new state.
#include <QFrame>
#include <QString>
#include <QTabBar>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/protocol/device_model.h"
#include "app/records/record_model.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace hc {

class RecordsController;
struct RecordsState;

// False without a device and for a model listed as not supporting data logging.
bool supportsDataLogging(const std::optional<DeviceModel>& device);

// The drop-down selectors' look: the theme's fill, 35 high, a 1 wide solid outline with corners of 2.5.
QString compactInputDecoration(const QWidget* context);

struct RecordItemActions {
    std::function<void()> select;
    std::function<void()> open;
    std::function<void()> tap;
    std::function<void()> database;
    // Runs only while signed in.
    std::function<void()> cloud;
};

class RecordListItem : public QFrame {
    Q_OBJECT
public:
    RecordListItem(const RecordModel& record, QString suffix, RecordItemActions actions, bool signedIn,
                   QWidget* extraButton = nullptr, QWidget* parent = nullptr);

    QToolButton* selectionDot() const { return m_dot; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* databaseButton() const { return m_database; }
    // None when the edition does not export to the cloud.
    QToolButton* cloudButton() const { return m_cloud; }
    QToolButton* detailsButton() const { return m_details; }
    bool highlighted() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RecordItemActions m_actions;
    bool m_selected;
    QToolButton* m_dot = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_database = nullptr;
    QToolButton* m_cloud = nullptr;
    QToolButton* m_details = nullptr;
};

// Tab 0 sorts by record number, tab 1 by date (the instrument's list, or for the stored variant the
// group); a tap on the current tab sorts again in the other order. `onTabChanged` lets the owner keep
// the current tab over rebuilds.
class RecordSortTabs : public QTabBar {
    Q_OBJECT
public:
    RecordSortTabs(bool instrument, RecordsController& controller, int currentTab = 0,
                   std::function<void(int)> onTabChanged = {}, QWidget* parent = nullptr);

private:
    void tint();
};

class DeviceRecordsPanel : public QWidget {
    Q_OBJECT
public:
    DeviceRecordsPanel(const RecordsState& state, bool signedIn, RecordsController& controller,
                       int sortTab = 0, std::function<void(int)> onSortTab = {}, QWidget* parent = nullptr);

    QPushButton* storeButton() const { return m_store; }
    QComboBox* deviceSelector() const { return m_selector; }
    const std::vector<RecordListItem*>& items() const { return m_items; }
    // The notice shown in place of the list, or none.
    QLabel* notice() const { return m_notice; }

private:
    QPushButton* m_store = nullptr;
    QComboBox* m_selector = nullptr;
    QLabel* m_notice = nullptr;
    std::vector<RecordListItem*> m_items;
};

class StoredRecordsPanel : public QWidget {
    Q_OBJECT
public:
    StoredRecordsPanel(const RecordsState& state, bool signedIn, RecordsController& controller,
                       int sortTab = 0, std::function<void(int)> onSortTab = {}, QWidget* parent = nullptr);

    QComboBox* groupSelector() const { return m_selector; }
    const std::vector<RecordListItem*>& items() const { return m_items; }
    QLabel* notice() const { return m_notice; }

private:
    QComboBox* m_selector = nullptr;
    QLabel* m_notice = nullptr;
    std::vector<RecordListItem*> m_items;
};

} // namespace hc
