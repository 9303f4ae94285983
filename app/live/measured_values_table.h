#pragma once
// The measured-values table of a live measurement: a row per data-point number with its number, date
// and time and a value per channel; sortable by any column (ascending, descending, stored order), the
// chart's pause point highlighted and scrolled to, and a notice in place of the rows above 15000 points.
#include <QAbstractTableModel>
#include <QIcon>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/records/channel_model.h"

class QLabel;
class QStackedLayout;
class QTableView;

namespace hc {

class MeasuredValuesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::size_t kMaximumPoints = 15000;
    static constexpr int kRowHeight = 30;

    explicit MeasuredValuesModel(QObject* parent = nullptr);

    // A build: shows the channels. Points added to the same lists append rows, and a sorted table then
    // re-sorts with its current cell kept on its data point; lists of unchanged length change nothing.
    void build(std::vector<ChannelModel> channels, std::int64_t pausePoint, bool chartPaused);

    // The sort handler: the same column asked ascending while it is descending clears the sort.
    void onMeasuredValuesSort(std::optional<int> column, bool ascending);
    // A click on a column header: ascending, then descending, then the stored order.
    void headerClicked(int column);

    std::optional<int> sortColumn() const { return m_sortColumn; }
    bool ascending() const { return m_ascending; }
    // True when the first channel holds more points than the table shows.
    bool tooLarge() const { return m_tooLarge; }
    bool hasChannels() const { return !m_channels.empty(); }
    std::size_t channelCount() const { return m_channels.size(); }
    // The data-point number of a row.
    std::int64_t numberOfRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A sort ran: the list returns to its first row.
    void sorted();

private:
    void applySort();
    const RecordDataPoint* pointOf(std::size_t channel, std::int64_t number, std::size_t hint) const;
    int shownRows() const;

    std::vector<ChannelModel> m_channels;
    std::optional<int> m_sortColumn;
    bool m_ascending = false;
    // Sorted: the numbers (and their positions in the sorted channel) in display order; unsorted, row r
    // is the first channel's point r and nothing is kept.
    std::vector<std::int64_t> m_sortedNumbers;
    std::vector<std::size_t> m_sortedPositions;
    bool m_tooLarge = false;
    // The rows the views were told of; the shared point lists may already hold more.
    int m_rowCount = 0;
    // Each channel's point count at the last build.
    std::vector<std::size_t> m_lengths;
    std::int64_t m_pausePoint = 0;
    bool m_chartPaused = false;
    // Number to position, for channels whose points do not line up with the first channel's.
    mutable std::vector<std::unordered_map<std::int64_t, std::size_t>> m_positions;
    // The sort marks drawn so far, by direction (0 none, 1 ascending, 2 descending) and colour: a header
    // repaint reuses them, where a new icon each time would fill the application's pixmap cache.
    mutable std::map<std::pair<int, QRgb>, QIcon> m_sortIcons;
};

class MeasuredValuesTable : public QWidget {
    Q_OBJECT
public:
    explicit MeasuredValuesTable(QWidget* parent = nullptr);

    // A build from the measurement's enabled channels and the chart's pause; only what changed since the
    // last build moves (new rows, a re-sort of a sorted table, the scroll to a new pause point).
    void build(std::vector<ChannelModel> channels, std::int64_t pausePoint, bool chartPaused);

    MeasuredValuesModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QLabel* tooLargeNotice() const { return m_notice; }
    // The page shown: the empty box, the table or the notice.
    QWidget* currentPage() const;
    // The width the columns take at least: 800 with more than five channels, else none.
    int contentMinimumWidth() const;
    // The running (or last) scroll to the pause point.
    QPropertyAnimation* pauseScroll() const { return m_pauseScroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutColumns();

    MeasuredValuesModel* m_model;
    QStackedLayout* m_pages;
    QWidget* m_empty;
    QTableView* m_view;
    QLabel* m_notice;
    QPropertyAnimation* m_pauseScroll;
    // The pause point last scrolled to, while the chart is paused.
    std::optional<std::int64_t> m_scrolledPause;
};

} // namespace hc
