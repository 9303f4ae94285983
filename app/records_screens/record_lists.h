#pragma once
// The two tab views of the records panel, the instrument's records (`DeviceRecordsPanel`) and the stored
// records of one group (`StoredRecordsPanel`), the row both use for a record (`RecordListItem`) and their
// sort control (`RecordSortTabs`). They keep nothing of the records of their own: every control sends an
// event to the records controller, and the screen sets them from each new state.
#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>
#include <QString>
#include <QTabBar>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/protocol/device_model.h"
#include "app/records/record_model.h"
#include "app/records/records_controller.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace hc {

class RecordsExportAction;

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
    // The delete-on-instrument button's; rows built without one have no such button.
    std::function<void()> remove;
};

// A row is built once and set from each record it shows after that, so a press, the focus and the
// list's scroll survive every change of the records state.
class RecordListItem : public QFrame {
    Q_OBJECT
public:
    RecordListItem(const RecordModel& record, QString suffix, RecordItemActions actions, bool signedIn,
                   QWidget* parent = nullptr);

    // Shows the record in place; the actions follow it.
    void set(const RecordModel& record, QString suffix, RecordItemActions actions, bool signedIn);
    // The catalog texts, also on a language change.
    void retranslate();

    QToolButton* selectionDot() const { return m_dot; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* databaseButton() const { return m_database; }
    // None when the edition does not export to the cloud.
    QToolButton* cloudButton() const { return m_cloud; }
    QToolButton* detailsButton() const { return m_details; }
    // None for a stored record's row.
    QToolButton* removeButton() const { return m_remove; }
    bool highlighted() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void runAction(std::function<void()> RecordItemActions::*action);
    void showFlags(bool selected, bool inLocalDatabase, bool inCloud, bool signedIn);

    RecordItemActions m_actions;
    QString m_suffix;
    bool m_selected = false;
    bool m_inLocalDatabase = false;
    bool m_inCloud = false;
    bool m_signedIn = false;
    bool m_flagsShown = false;
    QToolButton* m_dot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_start = nullptr;
    QToolButton* m_database = nullptr;
    QToolButton* m_cloud = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_details = nullptr;
};

// Tab 0 sorts by record number, tab 1 by date (the instrument's list, or for the stored variant the
// group); a tap on the current tab sorts again in the other order. It keeps its current tab itself.
class RecordSortTabs : public QTabBar {
    Q_OBJECT
public:
    RecordSortTabs(bool instrument, RecordsController& controller, QWidget* parent = nullptr);
    void retranslate();

private:
    void tint();
};

// The rows of a record list, keyed by record: a row stays the same widget while its record is listed,
// whatever else changes and however the list is sorted.
class RecordRows : public QScrollArea {
    Q_OBJECT
public:
    explicit RecordRows(QWidget* parent = nullptr);

    // `make` gives the actions and suffix of the record at a position.
    struct Row {
        QString suffix;
        RecordItemActions actions;
    };
    void set(const std::vector<RecordModel>& records, bool signedIn,
             const std::function<Row(std::size_t position, const RecordModel&)>& make);
    void retranslate();
    const std::vector<RecordListItem*>& items() const { return m_items; }

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
    std::vector<RecordListItem*> m_items;
    std::vector<std::string> m_keys;
};

// The area below a panel's controls: a progress indicator (with a text or none), a notice or the list.
class RecordArea : public QStackedWidget {
    Q_OBJECT
public:
    explicit RecordArea(QWidget* parent = nullptr);

    void showProgress(const QString& text = {});
    void showNotice(const QString& text);
    void showList();

    RecordRows* rows() const { return m_rows; }
    // The notice shown, or none.
    QLabel* notice() const;
    bool listShown() const { return currentWidget() == m_rows; }

private:
    QWidget* m_progress;
    QLabel* m_progressText;
    QLabel* m_notice;
    RecordRows* m_rows;
};

class DeviceRecordsPanel : public QWidget {
    Q_OBJECT
public:
    DeviceRecordsPanel(RecordsController& controller, QWidget* parent = nullptr);
    DeviceRecordsPanel(const RecordsState& state, bool signedIn, RecordsController& controller,
                       QWidget* parent = nullptr);

    void setState(const RecordsState& state, bool signedIn);
    // The catalog texts, also on a language change.
    void retranslate();

    // The store button shown, or none.
    QPushButton* storeButton() const;
    // The instrument selector shown, or none.
    QComboBox* deviceSelector() const;
    // The rows while the list is shown; empty otherwise.
    std::vector<RecordListItem*> items() const;
    // The notice shown in place of the list, or none.
    QLabel* notice() const { return m_area->notice(); }
    RecordArea* area() const { return m_area; }

private:
    RecordsController& m_controller;
    std::optional<RecordsState> m_state;
    bool m_signedIn = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_selectorSlot = nullptr;
    QLabel* m_narrowText = nullptr;
    QComboBox* m_selector = nullptr;
    std::optional<std::pair<DeviceModel, std::vector<DeviceModel>>> m_selectorShows;
    QWidget* m_storeBar = nullptr;
    QPushButton* m_store = nullptr;
    std::optional<bool> m_storeLook;
    RecordsExportAction* m_export = nullptr;
    RecordSortTabs* m_sort = nullptr;
    RecordArea* m_area = nullptr;
};

class StoredRecordsPanel : public QWidget {
    Q_OBJECT
public:
    StoredRecordsPanel(RecordsController& controller, QWidget* parent = nullptr);
    StoredRecordsPanel(const RecordsState& state, bool signedIn, RecordsController& controller,
                       QWidget* parent = nullptr);

    void setState(const RecordsState& state, bool signedIn);
    void retranslate();

    // The group selector shown, or none.
    QComboBox* groupSelector() const;
    std::vector<RecordListItem*> items() const;
    QLabel* notice() const { return m_area->notice(); }
    RecordArea* area() const { return m_area; }

private:
    RecordsController& m_controller;
    std::optional<RecordsState> m_state;
    bool m_signedIn = false;
    QComboBox* m_selector = nullptr;
    std::vector<std::string> m_groups;
    RecordsExportAction* m_export = nullptr;
    RecordSortTabs* m_sort = nullptr;
    RecordArea* m_area = nullptr;
};

} // namespace hc
