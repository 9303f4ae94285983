#include "app/records_screens/open_record_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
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
#include "app/ui/components/indicators.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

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

OpenRecordPanel::OpenRecordPanel(const RecordsState& state, RecordsController& controller, QWidget* parent)
    : QFrame(parent), m_state(state), m_controller(controller),
      m_live(provided<LiveMeasurementController>(this)) {
    setObjectName(QStringLiteral("OpenRecordPanel"));
    const AppLocalizations& l10n = localizationsOf(this);
    const RecordModel& record = *state.openRecord;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    m_header = new PageHeader(
        QStringLiteral("assets/icons/Norvell-Icons_Measuring-No_active.svg"),
        l10n.record() + QLatin1Char(' ') + QString::number(record.record->recordIndex + 1),
        [&controller] { controller.add(RecordPanelToggled{}); }, state.recordPanelExpanded, {},
        [&controller] { controller.add(RecordClosed{}); }, this);
    column->addWidget(m_header);
    if (!state.recordPanelExpanded) {
        column->addStretch(1);
        return;
    }

    // The export button.
    const bool exporting = state.exportStatus == ProcessStatus::loading;
    const bool enabled = state.openRecordStatus != ProcessStatus::loading && !exporting;
    const AppTheme& theme = currentTheme();
    const QColor muted =
        theme.scheme.primaryContainer.isValid() ? theme.scheme.primaryContainer : theme.scheme.primary;
    const QColor lively =
        theme.scheme.onPrimaryContainer.isValid() ? theme.scheme.onPrimaryContainer : theme.scheme.onPrimary;
    const QColor tint = exporting || !enabled ? muted : lively;
    m_export = new QPushButton(exporting ? l10n.dataAreExported() : l10n.export_(), this);
    m_export->setObjectName(QStringLiteral("openRecordExport"));
    m_export->setIcon(QIcon(QPixmap::fromImage(
        renderSvgAsset(exporting ? QStringLiteral("assets/icons/Norvell-Icons_Import-No_active.svg")
                                 : QStringLiteral("assets/icons/Norvell-Icons_Export-No_active.svg"),
                       QSize(25, 25), tint))));
    m_export->setIconSize(QSize(25, 25));
    m_export->setEnabled(enabled);
    m_export->setStyleSheet(filledButtonStyle(this));
    connect(m_export, &QPushButton::clicked, this, [this] { exportOpenRecord(); });
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(m_export);
    if (exporting) {
        exportRow->addSpacing(10);
        auto* busy = new LoadingIndicator(this);
        busy->setFixedSize(20, 20);
        exportRow->addWidget(busy);
    }
    exportRow->addStretch(1);
    column->addLayout(exportRow);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    auto* lineArea = new QWidget(this);
    lineArea->setFixedHeight(40);
    auto* lineLayout = new QVBoxLayout(lineArea);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(line, 0, Qt::AlignVCenter);
    column->addWidget(lineArea);

    auto* instrument = new QLabel(QString::fromStdString(record.deviceModel) + QStringLiteral(" (") +
                                      l10n.serialNumber() + QStringLiteral(": ") +
                                      QString::fromStdString(record.deviceSerialNumber) + QLatin1Char(')'),
                                  this);
    instrument->setObjectName(QStringLiteral("openRecordInstrument"));
    column->addWidget(instrument);
    column->addWidget(buildChartArea(state), 3);

    m_lowerTabs = new QTabWidget(this);
    m_lowerTabs->tabBar()->setFixedHeight(30);
    m_lowerTabs->addTab(buildTableView(state), l10n.details());
    m_lowerTabs->addTab(new ChannelStatistics(record.channels, m_lowerTabs), l10n.statistics());
    column->addWidget(m_lowerTabs, 2);
    column->addSpacing(15);

    connect(&m_live, &StateControllerBase::stateChanged, this, [this] { rebuildTable(); });
}

QWidget* OpenRecordPanel::buildChartArea(const RecordsState& state) {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("openRecordChartArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    const RecordModel& record = *state.openRecord;
    if (isMoistureMeter(record)) {
        return area;
    }
    if (state.openRecordStatus == ProcessStatus::failure) {
        column->addWidget(notice(localizationsOf(this).failedToLoadData(), area));
    } else if (state.openRecordStatus == ProcessStatus::loading) {
        column->addWidget(new LoadingIndicator(area), 0, Qt::AlignCenter);
    } else {
        m_chart = new MeasurementChartTable(record.channels, false, std::nullopt, {}, area);
        column->addWidget(m_chart, 1);
        column->addSpacing(40);
    }
    return area;
}

QWidget* OpenRecordPanel::buildTableView(const RecordsState& state) {
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    const RecordModel& record = *state.openRecord;
    const AppLocalizations& l10n = localizationsOf(this);
    if (state.openRecordStatus == ProcessStatus::failure) {
        m_tableNotice = notice(l10n.failedToLoadData(), view);
        column->addWidget(m_tableNotice);
        return view;
    }
    if (state.openRecordStatus == ProcessStatus::loading) {
        column->addWidget(new LoadingIndicator(view), 0, Qt::AlignCenter);
        return view;
    }
    if (!record.channels.empty() && record.channels.front().points().size() > kRecordTablePointLimit) {
        m_tableNotice = notice(l10n.tableTooLargeInfo(), view);
        column->addWidget(m_tableNotice);
        return view;
    }
    if (isDataLogger(record)) {
        auto* scroll = new QScrollArea(view);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(60);
        auto* tiles = new QWidget(scroll);
        auto* row = new QHBoxLayout(tiles);
        row->setContentsMargins(0, 0, 0, 0);
        const int width = static_cast<int>(percentOfScreenWidth(this, 15));
        for (const ChannelModel& channel : record.channels) {
            auto* tile = new QRadioButton(tiles);
            const QString label = channelTypeDisplayName(channel.channelType, this) + QStringLiteral(" [") +
                                  QString::fromStdString(channel.unit) + QLatin1Char(']');
            tile->setToolTip(label);
            if (width > 40) {
                tile->setFixedWidth(width);
                tile->setText(tile->fontMetrics().elidedText(label, Qt::ElideRight, width - 30));
            } else {
                tile->setText(label);
            }
            tile->setFixedHeight(45);
            tile->setStyleSheet(
                QStringLiteral("QRadioButton { border: 0.5px solid %1; border-top-left-radius: 4px; "
                               "border-top-right-radius: 4px; padding-left: 6px; }")
                    .arg(currentTheme().scheme.outline.name()));
            tile->setChecked(state.selectedChannel && *state.selectedChannel == channel);
            connect(tile, &QRadioButton::clicked, this,
                    [this, channel] { m_controller.add(RecordChannelSelected{channel}); });
            row->addWidget(tile);
            m_tiles.push_back(tile);
        }
        row->addStretch(1);
        scroll->setWidget(tiles);
        column->addWidget(scroll);
    }
    m_table = new MeasuredValuesTable(view);
    column->addWidget(m_table, 1);
    rebuildTable();
    return view;
}

OpenRecordPanel::ViewChoice OpenRecordPanel::viewChoice() const {
    ViewChoice choice;
    choice.lowerTab = m_lowerTabs->currentIndex();
    if (m_table != nullptr) {
        choice.table = m_table->viewChoice();
    }
    return choice;
}

void OpenRecordPanel::restoreViewChoice(const ViewChoice& choice, bool sameTable) {
    m_lowerTabs->setCurrentIndex(choice.lowerTab);
    if (sameTable && choice.table && m_table != nullptr) {
        m_table->restoreViewChoice(*choice.table);
    }
}

void OpenRecordPanel::rebuildTable() {
    if (!m_table || !m_state.openRecord) {
        return;
    }
    const RecordModel& record = *m_state.openRecord;
    std::vector<ChannelModel> channels = record.channels;
    if (isDataLogger(record)) {
        channels.clear();
        if (m_state.selectedChannel) {
            channels.push_back(*m_state.selectedChannel);
        }
    }
    const LiveMeasurementState& live = m_live.state();
    m_table->build(std::move(channels), live.pausedAtPoint, live.chartPaused);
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
