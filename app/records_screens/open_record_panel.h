#pragma once
// The records screen's right-hand card: the opened record's instrument, a chart of its channels, a table
// of its values (one channel at a time for the data loggers, chosen with radio tiles), a summary and the
// export button. It is built once per opened record and set from each records state after that, so the
// chart's zoom and hidden channels, the lower tab and the table's sort survive an export or a store.
#include <QFrame>
#include <QPointer>
#include <optional>
#include <tuple>
#include <vector>

#include "app/live/measured_values_table.h"
#include "app/records/records_controller.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace hc {

class ChannelStatistics;
class LiveMeasurementController;
class LoadingIndicator;
class MeasurementChartTable;
class PageHeader;

// Above this many points in the first channel the table gives way to a notice.
inline constexpr std::size_t kRecordTablePointLimit = 15000;

class OpenRecordPanel : public QFrame {
    Q_OBJECT
public:
    OpenRecordPanel(const RecordsState& state, RecordsController& controller, QWidget* parent = nullptr);

    // Whether the open records of the two states are the same record, which one panel shows throughout.
    static bool sameRecord(const RecordsState& a, const RecordsState& b);
    // Sets the panel from a state that opens the same record.
    void setState(const RecordsState& state);
    const RecordsState& state() const { return m_state; }
    // The catalog texts, also on a language change.
    void retranslate();

    // The export button's action: the nothing-to-export dialog, or the export page whose request goes to
    // the records controller.
    void exportOpenRecord();

    PageHeader* header() const { return m_header; }
    QPushButton* exportButton() const { return m_export; }
    // None for a moisture-meter record, while collapsed and while the record is loading or failed.
    MeasurementChartTable* chart() const;
    // None while the table view shows a notice or the record loads.
    MeasuredValuesTable* table() const;
    // The too-many-points or loading-failure notice of the table view, or none.
    QLabel* tableNotice() const;
    // The data loggers' channel chooser tiles; empty for other models.
    const std::vector<QRadioButton*>& channelTiles() const { return m_tiles; }
    QTabWidget* lowerTabs() const { return m_lowerTabs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What identifies the points of a list of channels: a new download or reading gives new lists.
    using ChannelsKey = std::vector<std::tuple<const void*, std::size_t, ChannelDescriptor, std::string>>;
    static ChannelsKey keyOf(const std::vector<ChannelModel>& channels);

    void buildChartArea();
    void buildTableView();
    void setExportButton();
    void setChart();
    void setTiles();
    void setTable();

    RecordsState m_state;
    RecordsController& m_controller;
    LiveMeasurementController& m_live;
    bool m_moistureMeter = false;
    bool m_dataLogger = false;
    QVBoxLayout* m_column = nullptr;
    PageHeader* m_header = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_export = nullptr;
    LoadingIndicator* m_exportBusy = nullptr;
    std::optional<std::pair<bool, bool>> m_exportLook;
    QLabel* m_instrument = nullptr;
    QStackedWidget* m_chartArea = nullptr;
    QWidget* m_chartEmpty = nullptr;
    QLabel* m_chartNotice = nullptr;
    QWidget* m_chartLoading = nullptr;
    QWidget* m_chartPage = nullptr;
    MeasurementChartTable* m_chart = nullptr;
    ChannelsKey m_chartKey;
    QTabWidget* m_lowerTabs = nullptr;
    QStackedWidget* m_tableView = nullptr;
    QLabel* m_tableNotice = nullptr;
    QWidget* m_tableLoading = nullptr;
    QWidget* m_tablePage = nullptr;
    QScrollArea* m_chooser = nullptr;
    std::vector<QRadioButton*> m_tiles;
    ChannelsKey m_tilesKey;
    MeasuredValuesTable* m_table = nullptr;
    // What the table was last given; it is built again (and sorted again) only when this changes.
    std::optional<std::tuple<ChannelsKey, std::int64_t, bool>> m_tableShows;
    ChannelStatistics* m_statistics = nullptr;
    ChannelsKey m_statisticsKey;
};

} // namespace hc
