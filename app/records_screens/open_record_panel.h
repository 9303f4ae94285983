#pragma once
// The records screen's right-hand card: the opened record's instrument, a chart of its channels, a table
// of its values (one channel at a time for the data loggers, chosen with radio tiles), a summary and the
// export button. It renders the records state and sends events to the records controller.
#include <QFrame>
#include <QPointer>
#include <optional>
#include <vector>

#include "app/live/measured_values_table.h"
#include "app/records/records_controller.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hc {

class LiveMeasurementController;
class MeasurementChartTable;
class PageHeader;

// Above this many points in the first channel the table gives way to a notice.
inline constexpr std::size_t kRecordTablePointLimit = 15000;

class OpenRecordPanel : public QFrame {
    Q_OBJECT
public:
    OpenRecordPanel(const RecordsState& state, RecordsController& controller, QWidget* parent = nullptr);

    // The export button's action: the nothing-to-export dialog, or the export page whose request goes to
    // the records controller.
    void exportOpenRecord();

    PageHeader* header() const { return m_header; }
    QPushButton* exportButton() const { return m_export; }
    // None for a moisture-meter record, while collapsed and while the record is loading or failed.
    MeasurementChartTable* chart() const { return m_chart; }
    MeasuredValuesTable* table() const { return m_table; }
    // The too-many-points or loading-failure notice of the table view, or none.
    QLabel* tableNotice() const { return m_tableNotice; }
    // The data loggers' channel chooser tiles; empty for other models.
    const std::vector<QRadioButton*>& channelTiles() const { return m_tiles; }
    QTabWidget* lowerTabs() const { return m_lowerTabs; }

    // What the user chose in the panel (the lower tab, the table's sort and scroll), handed to the panel
    // built in its place for the same record (an export's status, a store), so that it is not undone.
    struct ViewChoice {
        int lowerTab = 0;
        std::optional<MeasuredValuesTable::ViewChoice> table;
    };
    ViewChoice viewChoice() const;
    // `sameTable`: the new panel's table shows the same channels, so its sort and scroll apply too.
    void restoreViewChoice(const ViewChoice& choice, bool sameTable);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildChartArea(const RecordsState& state);
    QWidget* buildTableView(const RecordsState& state);
    void rebuildTable();

    RecordsState m_state;
    RecordsController& m_controller;
    LiveMeasurementController& m_live;
    PageHeader* m_header = nullptr;
    QPushButton* m_export = nullptr;
    MeasurementChartTable* m_chart = nullptr;
    MeasuredValuesTable* m_table = nullptr;
    QLabel* m_tableNotice = nullptr;
    std::vector<QRadioButton*> m_tiles;
    QTabWidget* m_lowerTabs = nullptr;
};

} // namespace hc
