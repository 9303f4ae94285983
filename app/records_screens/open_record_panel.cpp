/*
 * Shows one opened record as a chart, a value table and statistics, and is set again from later
 * records states. The constructor builds the widgets once and ends in setState, which picks a page
 * of the chart stack and one of the table stack by the load status and fills the pages it shows.
 * Keys kept from the last fill let setState skip the parts whose data did not change. What the
 * user does goes to the records controller as events, while changes of the live measurement reach
 * the table through setTable. Texts come last, in retranslate.
 */
#include "app/records_screens/open_record_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/live/channel_views.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_chart.h"
#include "app/records_screens/export_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

// Matches a part of the model name, so a longer name that contains it counts too. A match keeps
// the chart area blank, whatever the load status.
bool isMoistureMeter(const RecordModel& record) {
    return record.deviceModel.find("Norvell-Elva 2") != std::string::npos;
}

bool isDataLogger(const RecordModel& record) {
    return record.deviceModel.find("Norvell-Moro") != std::string::npos;
}

QLabel* notice(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("openRecordNotice"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The state must hold an open record, which is read without a check. The two model flags are taken
// here once; that holds because sameRecord compares the model too.
OpenRecordPanel::OpenRecordPanel(const RecordsState& state, RecordsController& controller, QWidget* parent)
    : QFrame(parent), m_state(state), m_controller(controller),
      m_live(provided<LiveMeasurementController>(this)) {
    setObjectName(QStringLiteral("OpenRecordPanel"));
    // The export button, disabled while its export runs, leaves the keyboard focus here meanwhile.
    markFocusHolder(this);
    const RecordModel& record = *state.openRecord;
    m_moistureMeter = isMoistureMeter(record);
    m_dataLogger = isDataLogger(record);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_header = new PageHeader(
        QStringLiteral("assets/icons/Norvell-Icons_Measuring-No_active.svg"), QString(),
        [&controller] { controller.add(RecordPanelToggled{}); }, state.recordPanelExpanded, {},
        [&controller] { controller.add(RecordClosed{}); }, this);
    m_column->addWidget(m_header);
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_body, 1);
    // Takes the height while the body is hidden, so the header stays on top.
    m_column->addStretch(0);

    m_export = new QPushButton(m_body);
    m_export->setObjectName(QStringLiteral("openRecordExport"));
    m_export->setIconSize(QSize(25, 25));
    connect(m_export, &QPushButton::clicked, this, [this] { exportOpenRecord(); });
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(m_export);
    exportRow->addSpacing(10);
    m_exportBusy = new LoadingIndicator(m_body);
    m_exportBusy->setFixedSize(20, 20);
    exportRow->addWidget(m_exportBusy);
    exportRow->addStretch(1);
    column->addLayout(exportRow);

    auto* line = new QFrame(m_body);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    auto* lineArea = new QWidget(m_body);
    lineArea->setFixedHeight(40);
    auto* lineLayout = new QVBoxLayout(lineArea);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(line, 0, Qt::AlignVCenter);
    column->addWidget(lineArea);

    m_instrument = new QLabel(m_body);
    m_instrument->setObjectName(QStringLiteral("openRecordInstrument"));
    column->addWidget(m_instrument);
    buildChartArea();
    column->addWidget(m_chartArea, 3);

    m_lowerTabs = new QTabWidget(m_body);
    m_lowerTabs->tabBar()->setFixedHeight(30);
    buildTableView();
    m_lowerTabs->addTab(m_tableView, QString());
    m_statistics = new ChannelStatistics(record.channels, m_lowerTabs);
    m_statisticsKey = keyOf(record.channels);
    m_lowerTabs->addTab(m_statistics, QString());
    column->addWidget(m_lowerTabs, 2);
    column->addSpacing(15);

    // The live state decides part of what the table shows, so its changes ask for the table again;
    // setTable returns early when nothing it shows has changed.
    connect(&m_live, &StateControllerBase::stateChanged, this, [this] { setTable(); });
    followLanguage(this, [this] { retranslate(); });
    setState(state);
}

// Two states without an open record do not count as the same record. The id alone does not decide:
// the model, the serial number, the index and the start must match too.
bool OpenRecordPanel::sameRecord(const RecordsState& a, const RecordsState& b) {
    if (!a.openRecord || !b.openRecord) {
        return false;
    }
    const RecordModel& x = *a.openRecord;
    const RecordModel& y = *b.openRecord;
    return x.uuid == y.uuid && x.deviceModel == y.deviceModel &&
           x.deviceSerialNumber == y.deviceSerialNumber && x.record->recordIndex == y.record->recordIndex &&
           x.record->start == y.record->start;
}

// Compares the address and the number of the points, not the points themselves, so a check stays
// cheap for long records. A channel that grows from 1200 to 1201 points in the same place gets a
// new key through its size; equal points loaded into a new place get one through the address.
OpenRecordPanel::ChannelsKey OpenRecordPanel::keyOf(const std::vector<ChannelModel>& channels) {
    ChannelsKey key;
    key.reserve(channels.size());
    for (const ChannelModel& channel : channels) {
        key.emplace_back(channel.data.get(), channel.points().size(), channel.channelType, channel.unit);
    }
    return key;
}

void OpenRecordPanel::buildChartArea() {
    m_chartArea = new QStackedWidget(m_body);
    m_chartArea->setObjectName(QStringLiteral("openRecordChartArea"));
    m_chartEmpty = new QWidget(m_chartArea);
    m_chartNotice = notice(QString(), m_chartArea);
    m_chartLoading = new QWidget(m_chartArea);
    auto* loading = new QVBoxLayout(m_chartLoading);
    loading->addWidget(new LoadingIndicator(m_chartLoading), 0, Qt::AlignCenter);
    m_chartPage = new QWidget(m_chartArea);
    auto* page = new QVBoxLayout(m_chartPage);
    page->setContentsMargins(0, 0, 0, 40);
    for (QWidget* widget :
         {m_chartEmpty, static_cast<QWidget*>(m_chartNotice), m_chartLoading, m_chartPage}) {
        m_chartArea->addWidget(widget);
    }
}

// Builds the notice, loading and value pages. The chooser exists only for a data logger, so
// m_chooser stays null for other models and setTiles must return before using it.
void OpenRecordPanel::buildTableView() {
    m_tableView = new QStackedWidget(m_lowerTabs);
    m_tableNotice = notice(QString(), m_tableView);
    m_tableLoading = new QWidget(m_tableView);
    auto* loading = new QVBoxLayout(m_tableLoading);
    loading->addWidget(new LoadingIndicator(m_tableLoading), 0, Qt::AlignCenter);
    m_tablePage = new QWidget(m_tableView);
    auto* column = new QVBoxLayout(m_tablePage);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_dataLogger) {
        m_chooser = new QScrollArea(m_tablePage);
        m_chooser->setFrameShape(QFrame::NoFrame);
        m_chooser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_chooser->setWidgetResizable(true);
        m_chooser->setFixedHeight(60);
        column->addWidget(m_chooser);
    }
    m_table = new MeasuredValuesTable(m_tablePage);
    column->addWidget(m_table, 1);
    m_tableView->addWidget(m_tableNotice);
    m_tableView->addWidget(m_tableLoading);
    m_tableView->addWidget(m_tablePage);
}

// The given state must have an open record. m_state is replaced first, because the helpers called
// below read it and not the argument.
void OpenRecordPanel::setState(const RecordsState& state) {
    m_state = state;
    const RecordModel& record = *state.openRecord;
    const bool expanded = state.recordPanelExpanded;
    m_header->setToggleOpen(expanded);
    setVisibleKeepingFocus(m_body, expanded);
    // Item 2 of the column is the stretch under the body. Collapsed, it gets factor 1 and takes
    // the free height; expanded, it gets 0 and leaves the height to the body, whose factor is 1.
    m_column->setStretch(2, expanded ? 0 : 1);
    setExportButton();

    // The order of the tests matters: a moisture meter's record keeps the blank page even while it
    // loads or after a failure.
    if (m_moistureMeter) {
        m_chartArea->setCurrentWidget(m_chartEmpty);
    } else if (state.openRecordStatus == ProcessStatus::failure) {
        m_chartArea->setCurrentWidget(m_chartNotice);
    } else if (state.openRecordStatus == ProcessStatus::loading) {
        m_chartArea->setCurrentWidget(m_chartLoading);
    } else {
        setChart();
        m_chartArea->setCurrentWidget(m_chartPage);
    }

    // Only the first channel is counted against the limit: 15000 points still give the table,
    // 15001 give the notice. In that case, as while loading or after a failure, the tiles and the
    // table are left as they were.
    if (state.openRecordStatus == ProcessStatus::failure) {
        m_tableView->setCurrentWidget(m_tableNotice);
    } else if (state.openRecordStatus == ProcessStatus::loading) {
        m_tableView->setCurrentWidget(m_tableLoading);
    } else if (!record.channels.empty() && record.channels.front().points().size() > kRecordTablePointLimit) {
        m_tableView->setCurrentWidget(m_tableNotice);
    } else {
        m_tableView->setCurrentWidget(m_tablePage);
        setTiles();
        setTable();
    }
    if (const ChannelsKey key = keyOf(record.channels); key != m_statisticsKey) {
        m_statisticsKey = key;
        m_statistics->setChannels(record.channels);
    }
    // Must follow setTiles, because new tiles are made without text and get their labels here.
    retranslate();
}

void OpenRecordPanel::retranslate() {
    const AppLocalizations& l10n = localizationsOf(this);
    const RecordModel& record = *m_state.openRecord;
    // The index counts from 0 and the title from 1, so index 4 reads as record 5.
    m_header->setTitle(l10n.record() + QLatin1Char(' ') + QString::number(record.record->recordIndex + 1));
    m_instrument->setText(QString::fromStdString(record.deviceModel) + QStringLiteral(" (") +
                          l10n.serialNumber() + QStringLiteral(": ") +
                          QString::fromStdString(record.deviceSerialNumber) + QLatin1Char(')'));
    m_export->setText(m_state.exportStatus == ProcessStatus::loading ? l10n.dataAreExported()
                                                                     : l10n.export_());
    m_chartNotice->setText(l10n.failedToLoadData());
    // Repeats the size test of setState, and the two must agree: the notice page is one label for
    // two cases. A failure is worded as such even when the channels are also over the limit.
    const bool tooLarge =
        !record.channels.empty() && record.channels.front().points().size() > kRecordTablePointLimit;
    m_tableNotice->setText(m_state.openRecordStatus != ProcessStatus::failure && tooLarge
                               ? l10n.tableTooLargeInfo()
                               : l10n.failedToLoadData());
    m_lowerTabs->setTabText(0, l10n.details());
    m_lowerTabs->setTabText(1, l10n.statistics());
    const std::vector<ChannelModel>& channels = record.channels;
    // While a record loads or a notice is shown setTiles does not run, so the tiles may still be
    // those of an earlier channel list; both sizes bound the loop.
    for (std::size_t i = 0; i < m_tiles.size() && i < channels.size(); ++i) {
        QRadioButton* tile = m_tiles[i];
        const QString label = channelTypeDisplayName(channels[i].channelType, this) + QStringLiteral(" [") +
                              QString::fromStdString(channels[i].unit) + QLatin1Char(']');
        tile->setToolTip(label);
        // A tile with a fixed width reports it as its minimum, one without reports 0. At 200 the
        // label is cut to 170, which leaves 30 for the radio mark and the padding; the tooltip
        // keeps the full text.
        const int width = tile->minimumWidth();
        tile->setText(width > 40 ? tile->fontMetrics().elidedText(label, Qt::ElideRight, width - 30) : label);
    }
}

void OpenRecordPanel::setExportButton() {
    const bool exporting = m_state.exportStatus == ProcessStatus::loading;
    const bool enabled = m_state.openRecordStatus != ProcessStatus::loading && !exporting;
    setEnabledKeepingFocus(m_export, enabled);
    m_exportBusy->setVisible(exporting);
    const auto look = std::make_pair(exporting, enabled);
    // Drawing the icon and setting a style sheet are costly, so they are skipped while the pair is
    // unchanged. m_exportLook starts empty and therefore differs from any pair on the first call.
    if (m_exportLook == look) {
        return;
    }
    m_exportLook = look;
    const AppTheme& theme = currentTheme();
    const QColor muted =
        theme.scheme.primaryContainer.isValid() ? theme.scheme.primaryContainer : theme.scheme.primary;
    const QColor lively =
        theme.scheme.onPrimaryContainer.isValid() ? theme.scheme.onPrimaryContainer : theme.scheme.onPrimary;
    const QColor tint = exporting || !enabled ? muted : lively;
    m_export->setIcon(QIcon(QPixmap::fromImage(
        renderSvgAsset(exporting ? QStringLiteral("assets/icons/Norvell-Icons_Import-No_active.svg")
                                 : QStringLiteral("assets/icons/Norvell-Icons_Export-No_active.svg"),
                       QSize(25, 25), tint))));
    m_export->setStyleSheet(filledButtonStyle(this));
}

void OpenRecordPanel::setChart() {
    const std::vector<ChannelModel>& channels = m_state.openRecord->channels;
    ChannelsKey key = keyOf(channels);
    if (m_chart == nullptr) {
        m_chart = new MeasurementChartTable(channels, false, std::nullopt, {}, m_chartPage);
        m_chartPage->layout()->addWidget(m_chart);
    } else if (key != m_chartKey) {
        // The chart is kept: its zoom, pan and hidden channels stay.
        m_chart->setChannels(channels);
    }
    m_chartKey = std::move(key);
}

// Rebuilds the tiles only for a changed channel list, then brings their marks in line with the
// selected channel. The marks are checked on each call, since a choice changes the state but not
// the key.
void OpenRecordPanel::setTiles() {
    if (!m_dataLogger) {
        return;
    }
    const std::vector<ChannelModel>& channels = m_state.openRecord->channels;
    ChannelsKey key = keyOf(channels);
    // A record without channels has an empty key, equal to the initial m_tilesKey; the second test
    // still gives the chooser its first, empty row then.
    if (key != m_tilesKey || m_chooser->widget() == nullptr) {
        m_tilesKey = std::move(key);
        m_tiles.clear();
        auto* tiles = new QWidget(m_chooser);
        auto* row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        const int width = static_cast<int>(percentOfScreenWidth(this, 15));
        for (const ChannelModel& channel : channels) {
            auto* tile = new QRadioButton(tiles);
            if (width > 40) {
                tile->setFixedWidth(width);
            }
            tile->setFixedHeight(45);
            tile->setStyleSheet(
                QStringLiteral("QRadioButton { border: 0.5px solid %1; border-top-left-radius: 4px; "
                               "border-top-right-radius: 4px; padding-left: 6px; }")
                    .arg(currentTheme().scheme.outline.name()));
            connect(tile, &QRadioButton::clicked, this,
                    [this, channel] { m_controller.add(RecordChannelSelected{channel}); });
            row->addWidget(tile);
            m_tiles.push_back(tile);
        }
        row->addStretch(1);
        // The old tiles go later: one of them may be running the click that got here. Hidden while still
        // in the panel: taken out first, they would drop a tile's focus.
        if (QWidget* old = m_chooser->widget()) {
            setVisibleKeepingFocus(old, false);
            // setWidget deletes the widget it replaces at once; taking the old row out first hands
            // it over, so that deleteLater can put off its end.
            m_chooser->takeWidget();
            old->deleteLater();
        }
        m_chooser->setWidget(tiles);
    }
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const bool chosen = m_state.selectedChannel && *m_state.selectedChannel == channels[i];
        if (m_tiles[i]->isChecked() != chosen) {
            // No tile chosen at all is a state of its own, which exclusive buttons cannot take.
            m_tiles[i]->setAutoExclusive(false);
            m_tiles[i]->setChecked(chosen);
            m_tiles[i]->setAutoExclusive(true);
        }
    }
}

// Also runs for changes of the live measurement, when the notice page may be up; the table is then
// not built, which keeps an oversized record out of it.
void OpenRecordPanel::setTable() {
    if (!m_state.openRecord || m_tableView->currentWidget() == m_tableNotice) {
        return;
    }
    const RecordModel& record = *m_state.openRecord;
    std::vector<ChannelModel> channels = record.channels;
    // A data logger's table gets the selected channel alone, or an empty list while none is
    // selected; other models get the whole record.
    if (m_dataLogger) {
        channels.clear();
        if (m_state.selectedChannel) {
            channels.push_back(*m_state.selectedChannel);
        }
    }
    const LiveMeasurementState& live = m_live.state();
    // Covers every input of build below, so equal tuples mean an equal table. An input added to
    // build has to be added here as well, or its changes would not show.
    auto shows = std::make_tuple(keyOf(channels), live.pausedAtPoint, live.chartPaused);
    if (m_tableShows == shows) {
        return;
    }
    m_tableShows = std::move(shows);
    m_table->build(std::move(channels), live.pausedAtPoint, live.chartPaused);
}

// Asks isHidden and not isVisible, so the answer does not depend on whether the window around the
// panel is on the screen yet.
MeasurementChartTable* OpenRecordPanel::chart() const {
    return m_body->isHidden() || m_chartArea->currentWidget() != m_chartPage ? nullptr : m_chart;
}

MeasuredValuesTable* OpenRecordPanel::table() const {
    return m_tableView->currentWidget() == m_tablePage ? m_table : nullptr;
}

QLabel* OpenRecordPanel::tableNotice() const {
    return m_tableView->currentWidget() == m_tableNotice ? m_tableNotice : nullptr;
}

void OpenRecordPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    cardBorder(this).paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

void OpenRecordPanel::exportOpenRecord() {
    if (m_state.openRecord) {
        exportRecordThroughPage(this, *m_state.openRecord, m_controller);
    }
}

} // namespace hc
