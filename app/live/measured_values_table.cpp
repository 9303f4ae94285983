/*
 * Shows the recorded channels as a sortable table, one row per data point, with its number, its
 * time and a column per channel. The widget hands new channels and the pause state to the model,
 * which compares them with what it already shows and announces a recolouring, appended rows or a
 * full reset. The widget then brings its blank page, the table or a notice to the front and
 * scrolls to a new pause point. Rows are tied to data-point numbers, not positions, because the
 * channels' lists can differ in length and a sort reorders the rows.
 */
#include "app/live/measured_values_table.h"

#include <QEasingCurve>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/l10n/localization_scope.h"
#include "app/live/channel_views.h"
#include "app/protocol/value_texts.h"
#include "app/records/export_texts.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {

namespace {

constexpr int kNumberColumnWidth = 60;
constexpr int kDateColumnWidth = 200;
// With six or more channels the columns are laid out for at least this width, even if the view is
// narrower.
constexpr int kWideTableWidth = 800;
constexpr int kWideTableChannels = 5;
constexpr int kCellIndent = 12;
constexpr int kPauseScrollMs = 300;
constexpr int kNoticeMargin = 15;
constexpr int kSortIconWidth = 20;
// Used both for drawing the headings and for measuring them in layoutColumns(); if the two
// differed, the heading row could get the wrong height for its wrapped text.
constexpr int kHeaderTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

// Values that are not numbers sort below every number, so the order stays a strict one.
bool valueBefore(double a, double b) {
    // NaN compares false with everything, so a plain `<` would make it equal to both 1 and 2, an
    // order std::stable_sort must not be given. Here NaN, 1, 2 is the ascending order, and two
    // NaNs are equal.
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && !std::isnan(b);
    }
    return a < b;
}

// The header's sort marks: an arrow up or down for the sorted column, a pair of arrows elsewhere.
QIcon sortIcon(std::optional<bool> ascending, const QColor& colour) {
    const int size = ascending ? 18 : 20;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto arrow = [&](double x, bool up) {
        const double top = size * 0.2;
        const double bottom = size * 0.8;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        // The head's two strokes run from the tip back towards the shaft. At size 20 the shaft
        // spans 4 to 16, so an upward arrow has its tip at 4 and its strokes end at 8, 3 to either
        // side.
        const double tip = up ? top : bottom;
        const double back = up ? tip + size * 0.2 : tip - size * 0.2;
        painter.drawLine(QPointF(x, tip), QPointF(x - size * 0.15, back));
        painter.drawLine(QPointF(x, tip), QPointF(x + size * 0.15, back));
    };
    if (ascending) {
        arrow(size / 2.0, *ascending);
    } else {
        arrow(size * 0.33, true);
        arrow(size * 0.67, false);
    }
    // The painter must let go of the pixmap before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// Cell texts start a fixed distance from the cell's left edge; the fill comes from the model.
class IndentedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole cell itself without calling the base class, so only the model's fill, colour
    // and text appear, with no style-drawn selection or focus. The pen and font are set between
    // save and restore because the view uses one painter for many cells.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant fill = index.data(Qt::BackgroundRole);
        if (fill.canConvert<QBrush>()) {
            painter->fillRect(option.rect, fill.value<QBrush>());
        }
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->save();
        painter->setPen(colour.canConvert<QBrush>() ? colour.value<QBrush>().color()
                                                    : option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        const QRect text = option.rect.adjusted(kCellIndent, 0, -2, 0);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

MeasuredValuesModel::MeasuredValuesModel(QObject* parent) : QAbstractTableModel(parent) {}

// Unchanged lists need at most a recolouring; lists that only grew get rows appended and, if
// sorted, a new order; the rest, such as other lists, a shorter list or too many points, resets
// the model. Past the reset branch the code relies on there being at least one channel.
void MeasuredValuesModel::build(std::vector<ChannelModel> channels, std::int64_t pausePoint,
                                bool chartPaused) {
    const bool sameLayout =
        channels.size() == m_channels.size() &&
        std::equal(channels.begin(), channels.end(), m_channels.begin(),
                   [](const ChannelModel& a, const ChannelModel& b) {
                       return a.data == b.data && a.channelType == b.channelType && a.unit == b.unit;
                   });
    // The lengths are kept as plain numbers because the old and new channels can share the same
    // lists: both would report the grown size by now, and the growth would go unnoticed.
    std::vector<std::size_t> lengths;
    lengths.reserve(channels.size());
    for (const ChannelModel& channel : channels) {
        lengths.push_back(channel.points().size());
    }
    // The shared lists only grow while their recording runs (or are cleared): unchanged lengths of the
    // same lists are unchanged data, and a sample of another recording leaves this table alone.
    const bool dataChanged = !sameLayout || lengths != m_lengths;
    const bool pauseChanged = pausePoint != m_pausePoint || chartPaused != m_chartPaused;
    // Stored before any signal goes out, since the view reads the colours back through data() when
    // it reacts.
    m_pausePoint = pausePoint;
    m_chartPaused = chartPaused;
    if (!dataChanged) {
        // The channels are still replaced, as fields outside the layout comparison may have
        // changed.
        m_channels = std::move(channels);
        if (pauseChanged && m_rowCount > 0) {
            Q_EMIT this->dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1),
                                     {Qt::ForegroundRole});
        }
        return;
    }
    const int oldRows = m_rowCount;
    // Lengths 10 and 8 becoming 12 and 8 count as growth, while 0 and 0 after a clear do not.
    // Passing the limit also leads to the reset, which is where m_tooLarge is worked out.
    const bool grew = sameLayout && !m_tooLarge && !m_channels.empty() &&
                      std::equal(lengths.begin(), lengths.end(), m_lengths.begin(),
                                 [](std::size_t now, std::size_t before) { return now >= before; }) &&
                      lengths.front() <= kMaximumPoints;
    m_lengths = std::move(lengths);
    if (!grew) {
        beginResetModel();
        m_channels = std::move(channels);
        // The lookup maps hold positions in the old lists, so they start empty again and pointOf()
        // refills them on demand.
        m_positions.assign(m_channels.size(), {});
        m_tooLarge = !m_channels.empty() && m_channels.front().points().size() > kMaximumPoints;
        // The sort comes first because shownRows() counts the sorted list when a sort column is
        // set.
        applySort();
        m_rowCount = shownRows();
        endResetModel();
        return;
    }
    m_channels = std::move(channels);
    // Sorted, the rows are the sorted channel's points.
    const std::size_t rowChannel = m_sortColumn && *m_sortColumn >= 2 ? static_cast<std::size_t>(*m_sortColumn - 2) : 0;
    // Channel columns start at 2, so sorting by column 4 counts the points of channel 2. Sorting
    // by number or time, like no sort, counts those of the first channel.
    const auto& rowPoints = m_channels[std::min(rowChannel, m_channels.size() - 1)].points();
    const int newRows = static_cast<int>(rowPoints.size());
    if (newRows > oldRows) {
        // With 10 rows shown and 12 points present, rows 10 and 11 are announced. The row count
        // and the sorted lists change between the begin and end calls, so the view finds them in
        // step when it asks for the new rows.
        beginInsertRows({}, oldRows, newRows - 1);
        if (m_sortColumn) {
            // The new rows wait at the end until the sort below places them.
            const auto& points = rowPoints;
            for (int row = oldRows; row < newRows; ++row) {
                m_sortedNumbers.push_back(points[static_cast<std::size_t>(row)].index);
                m_sortedPositions.push_back(static_cast<std::size_t>(row));
            }
        }
        m_rowCount = newRows;
        endInsertRows();
    }
    if (m_sortColumn) {
        // A new order of the same rows: the current cell and the selection follow their data points.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Persistent indexes know only their row, so their data-point numbers are read from the
        // old order before applySort() overwrites it.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::int64_t> numbers;
        numbers.reserve(static_cast<std::size_t>(before.size()));
        for (const QModelIndex& old : before) {
            numbers.push_back(numberOfRow(old.row()));
        }
        applySort();
        std::unordered_map<std::int64_t, int> rowOfNumber;
        if (!before.isEmpty()) {
            for (std::size_t row = 0; row < m_sortedNumbers.size(); ++row) {
                rowOfNumber.emplace(m_sortedNumbers[row], static_cast<int>(row));
            }
        }
        // Must match the old list entry by entry, since changePersistentIndexList() pairs the two
        // by position. A number that is gone gets an invalid index.
        QModelIndexList after;
        for (qsizetype k = 0; k < before.size(); ++k) {
            const auto found = rowOfNumber.find(numbers[static_cast<std::size_t>(k)]);
            after.push_back(found == rowOfNumber.end() ? QModelIndex()
                                                       : index(found->second, before[k].column()));
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        // As after a sort by the user: the list returns to its first row.
        Q_EMIT sorted();
    }
    if (pauseChanged && newRows > 0) {
        Q_EMIT this->dataChanged(index(0, 0), index(newRows - 1, columnCount() - 1), {Qt::ForegroundRole});
    }
}

void MeasuredValuesModel::onMeasuredValuesSort(std::optional<int> column, bool ascending) {
    // Asking for ascending on a column that is sorted descending ends the sort and brings back the
    // recorded order.
    if (column == m_sortColumn && ascending && !m_ascending) {
        m_sortColumn.reset();
    } else {
        m_sortColumn = column;
    }
    m_ascending = ascending;
    // A full reset, not just a new order, because the number of rows can change too: going from a
    // channel with 10 points to one with 8 drops two rows.
    beginResetModel();
    applySort();
    m_rowCount = shownRows();
    endResetModel();
    Q_EMIT sorted();
}

// Repeated clicks on one column go from ascending to descending to unsorted; a click on another
// column starts ascending there.
void MeasuredValuesModel::headerClicked(int column) {
    onMeasuredValuesSort(column, m_sortColumn == column ? !m_ascending : true);
}

// Fills two parallel lists: for each row, the point's position in the sorted channel's list and
// its data-point number. Values 5, 2, 9 with numbers 1, 2, 3 give positions 1, 0, 2 and numbers 2,
// 1, 3 when ascending. Columns 0 and 1 sort the first channel's points.
void MeasuredValuesModel::applySort() {
    m_sortedNumbers.clear();
    m_sortedPositions.clear();
    if (!m_sortColumn || m_channels.empty() || m_tooLarge) {
        return;
    }
    const int column = *m_sortColumn;
    const std::size_t channel = column >= 2 ? static_cast<std::size_t>(column - 2) : 0;
    if (channel >= m_channels.size()) {
        return;
    }
    const auto& points = m_channels[channel].points();
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto before = [&](std::size_t a, std::size_t b) {
        const RecordDataPoint& p = points[a];
        const RecordDataPoint& q = points[b];
        if (column == 0) {
            return p.index < q.index;
        }
        if (column == 1) {
            return p.dateTime < q.dateTime;
        }
        return valueBefore(p.value, q.value);
    };
    if (m_ascending) {
        std::stable_sort(order.begin(), order.end(), before);
    } else {
        // Swapping the arguments instead of reversing the result keeps equal points in their
        // recorded order in this direction as well.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return before(b, a); });
    }
    m_sortedPositions = std::move(order);
    m_sortedNumbers.reserve(m_sortedPositions.size());
    for (const std::size_t position : m_sortedPositions) {
        m_sortedNumbers.push_back(points[position].index);
    }
}

// With a sort set this is only right after applySort() has run. The result goes into m_rowCount,
// which the view is given.
int MeasuredValuesModel::shownRows() const {
    if (m_channels.empty() || m_tooLarge) {
        return 0;
    }
    return m_sortColumn ? static_cast<int>(m_sortedNumbers.size())
                        : static_cast<int>(m_channels.front().points().size());
}

// Answers with the announced count, not the lists' present size: the shared lists may have grown
// since the last build(), and the view must not meet rows it was never told about.
int MeasuredValuesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int MeasuredValuesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || m_channels.empty() ? 0 : static_cast<int>(m_channels.size()) + 2;
}

// Turns a row into its data-point number, by which the other channels' cells are found. A row
// outside the table gives 0.
std::int64_t MeasuredValuesModel::numberOfRow(int row) const {
    if (row < 0 || row >= m_rowCount) {
        return 0;
    }
    if (m_sortColumn) {
        return m_sortedNumbers[static_cast<std::size_t>(row)];
    }
    return m_channels.front().points()[static_cast<std::size_t>(row)].index;
}

// Finds a channel's point by number, cheapest way first: at the hinted position, then at number -
// 1, where number 7 sits at position 6 if none is missing, and last through a map. Returns null
// when the channel has no such point. The pointer leads into the channel's list, so it is for
// immediate use only.
const RecordDataPoint* MeasuredValuesModel::pointOf(std::size_t channel, std::int64_t number,
                                                    std::size_t hint) const {
    const auto& points = m_channels[channel].points();
    if (hint < points.size() && points[hint].index == number) {
        return &points[hint];
    }
    if (number >= 1 && static_cast<std::size_t>(number) <= points.size() &&
        points[static_cast<std::size_t>(number - 1)].index == number) {
        return &points[static_cast<std::size_t>(number - 1)];
    }
    auto& positions = m_positions[channel];
    // A differing size means the list has grown since the map was built, or the map is new. If a
    // number occurs twice, emplace keeps its first position.
    if (positions.size() != points.size()) {
        positions.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            positions.emplace(points[i].index, i);
        }
    }
    const auto it = positions.find(number);
    return it == positions.end() ? nullptr : &points[it->second];
}

QVariant MeasuredValuesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= columnCount()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const std::int64_t number = numberOfRow(index.row());
    // The position is exact for the channel that defines the rows and only a first try for the
    // others, which is why pointOf() checks the number there.
    const std::size_t hint = m_sortColumn ? m_sortedPositions[row] : row;
    switch (role) {
    case Qt::DisplayRole: {
        // Number and time come from the first channel, so they read "-" if a row exists only
        // through another, sorted channel.
        if (index.column() < 2) {
            const RecordDataPoint* point = pointOf(0, number, hint);
            if (point == nullptr) {
                return QStringLiteral("-");
            }
            return index.column() == 0 ? QString::number(point->index)
                                       : QString::fromStdString(
                                             formatExportDateTime(point->dateTime, point->highAccuracyTime));
        }
        const auto channel = static_cast<std::size_t>(index.column() - 2);
        const RecordDataPoint* point = pointOf(channel, number, hint);
        // A point that is missing and one whose sample carries an error look the same; the stored
        // value is not shown for either.
        if (point == nullptr || point->error != SampleError::ok) {
            return QStringLiteral("-");
        }
        return QString::fromStdString(formatChannelValue(point->value, m_channels[channel].channelType.type));
    }
    case Qt::BackgroundRole:
        // Striping goes by row position, so the bands keep alternating after a sort. The pause
        // colour below goes by data-point number and moves with its point.
        return index.row() % 2 == 0 ? QVariant(QBrush(currentTheme().scheme.secondary)) : QVariant();
    case Qt::ForegroundRole:
        return m_chartPaused && number == m_pausePoint ? QVariant(QBrush(currentTheme().scheme.primary))
                                                       : QVariant();
    default:
        return {};
    }
}

QVariant MeasuredValuesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        const auto& l10n = localizationsOf(this);
        if (section == 0) {
            return l10n.columnNumber();
        }
        if (section == 1) {
            return l10n.dateAndTimeText();
        }
        return channelChooserLabel(m_channels[static_cast<std::size_t>(section - 2)], this);
    }
    if (role == Qt::DecorationRole) {
        const QColor colour = currentTheme().scheme.onSurface;
        const std::optional<bool> direction =
            m_sortColumn == section ? std::optional<bool>(m_ascending) : std::nullopt;
        // The key holds 0 for unsorted, 1 for ascending and 2 for descending, plus the colour, so
        // a theme with another text colour gets its own icons while repeated header paints reuse
        // the drawn ones.
        const std::pair<int, QRgb> key(direction ? (*direction ? 1 : 2) : 0, colour.rgba());
        auto found = m_sortIcons.find(key);
        if (found == m_sortIcons.end()) {
            found = m_sortIcons.emplace(key, sortIcon(direction, colour)).first;
        }
        return found->second;
    }
    return {};
}

// The pages and the notice are created without a parent; adding them to the layouts gives them
// one, and with it an owner.
MeasuredValuesTable::MeasuredValuesTable(QWidget* parent)
    : QWidget(parent), m_model(new MeasuredValuesModel(this)), m_pages(new QStackedLayout(this)),
      m_empty(new QWidget), m_view(new QTableView), m_notice(new QLabel),
      m_pauseScroll(new QPropertyAnimation(this)) {
    setObjectName(QStringLiteral("MeasuredValuesTable"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new IndentedCellDelegate(m_view));
    // Scrolling by pixel makes the scroll bar's value a pixel offset, which the pause scroll in
    // build() needs along with the fixed row height set below.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(MeasuredValuesModel::kRowHeight);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Long channel names wrap in the heading row instead of being cut.
    m_view->horizontalHeader()->setDefaultAlignment(Qt::Alignment(kHeaderTextFlags));
    m_view->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->setShowGrid(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { m_model->headerClicked(section); });
    connect(m_model, &MeasuredValuesModel::sorted, this, [this] {
        // A pause scroll still running would otherwise pull the list away from its first row
        // again.
        m_pauseScroll->stop();
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->minimum());
    });
    // A reset can change the number of columns and their headings. Connected after setModel(),
    // this runs once the view and its header have handled the reset themselves, so the widths set
    // here remain.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { layoutColumns(); });

    auto* noticePage = new QWidget;
    auto* noticeLayout = new QVBoxLayout(noticePage);
    noticeLayout->setContentsMargins(kNoticeMargin, kNoticeMargin, kNoticeMargin, kNoticeMargin);
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    noticeLayout->addWidget(m_notice);
    noticeLayout->addStretch(1);

    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_view);
    m_pages->addWidget(noticePage);

    m_pauseScroll->setTargetObject(m_view->verticalScrollBar());
    m_pauseScroll->setPropertyName("value");
    m_pauseScroll->setDuration(kPauseScrollMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_pauseScroll->setEasingCurve(curve);

    followLanguage(this, [this] { m_notice->setText(localizationsOf(this).tableTooLargeInfo()); });
}

void MeasuredValuesTable::build(std::vector<ChannelModel> channels, std::int64_t pausePoint,
                                bool chartPaused) {
    // The model goes first, as the choice of page depends on its new state. A sort signal it sends
    // returns the list to the top before a pause scroll reads its starting value.
    m_model->build(std::move(channels), pausePoint, chartPaused);
    if (!m_model->hasChannels()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    if (m_model->tooLarge()) {
        m_pages->setCurrentWidget(m_notice->parentWidget());
        return;
    }
    // The widths are worked out again whenever the table comes to the front, as another page was
    // showing until then.
    if (m_pages->currentWidget() != m_view) {
        m_pages->setCurrentWidget(m_view);
        layoutColumns();
    }
    // Scrolls once per pause point, so further builds with the same pause leave the user's own
    // scrolling alone. Forgetting the point when the chart runs on lets a later pause at the same
    // number scroll again.
    const bool pauseMoved = chartPaused && (!m_scrolledPause || *m_scrolledPause != pausePoint);
    m_scrolledPause = chartPaused ? std::optional<std::int64_t>(pausePoint) : std::nullopt;
    if (pauseMoved) {
        m_pauseScroll->stop();
        m_pauseScroll->setStartValue(m_view->verticalScrollBar()->value());
        // Takes data point p to lie in row p - 1, so point 11 scrolls ten row heights down and
        // point 0 is held at the top. The scroll bar itself limits a target beyond its end.
        m_pauseScroll->setEndValue(static_cast<int>(std::max<std::int64_t>(
            0, pausePoint * MeasuredValuesModel::kRowHeight - MeasuredValuesModel::kRowHeight)));
        m_pauseScroll->start();
    }
}

QWidget* MeasuredValuesTable::currentPage() const {
    return m_pages->currentWidget();
}

// Five channels still give 0, meaning no minimum; six give 800.
int MeasuredValuesTable::contentMinimumWidth() const {
    return m_model->channelCount() > static_cast<std::size_t>(kWideTableChannels) ? kWideTableWidth : 0;
}

void MeasuredValuesTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutColumns();
}

// Sets the column widths first and then the heading row's height, because the wrapped text can
// only be measured once the widths are known. Runs after a model reset, a resize and a switch to
// the table page.
void MeasuredValuesTable::layoutColumns() {
    const int channels = static_cast<int>(m_model->channelCount());
    if (channels == 0) {
        return;
    }
    auto* header = m_view->horizontalHeader();
    const QFontMetrics metrics(header->font());
    // The room a heading's text gets in a section: the sort icon and the style's margins are taken off.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int taken = kSortIconWidth + 4 * margin + 4;
    // A channel column is at least as wide as the longest word of its heading, so wrapping never cuts one.
    int widestWord = 0;
    for (int c = 0; c < channels; ++c) {
        const auto words = m_model->headerData(2 + c, Qt::Horizontal).toString().split(QLatin1Char(' '));
        for (const auto& word : words) {
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
        }
    }
    header->resizeSection(0, kNumberColumnWidth);
    header->resizeSection(1, kDateColumnWidth);
    const int width = std::max(m_view->viewport()->width(), contentMinimumWidth());
    // The channels share equally what the two fixed columns leave: a 700 pixel view with 4
    // channels gives (700 - 260) / 4 = 110 each. Six channels in a 500 pixel view are computed
    // from 800 and get 90, so the table scrolls sideways. A long word in any heading widens all
    // channel columns.
    const int channelWidth =
        std::max({40, widestWord + taken, (width - kNumberColumnWidth - kDateColumnWidth) / channels});
    int textHeight = metrics.height();
    for (int section = 0; section < 2 + channels; ++section) {
        if (section >= 2) {
            header->resizeSection(section, channelWidth);
        }
        // The height of 10000 is just ample room, so that only the width makes the text wrap; the
        // width is kept at 1 or more to leave a valid rectangle.
        const QRect room(0, 0, std::max(1, header->sectionSize(section) - taken), 10000);
        const QString text = m_model->headerData(section, Qt::Horizontal).toString();
        textHeight = std::max(textHeight, metrics.boundingRect(room, kHeaderTextFlags, text).height());
    }
    // The tallest heading sets the height for the whole row, and it is never less than one line of
    // text.
    header->setMinimumHeight(textHeight + 2 * margin + 6);
}

} // namespace hc
