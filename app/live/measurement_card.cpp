#include "app/live/measurement_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "app/base/company_config.h"
#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/live/channel_value_tile.h"
#include "app/live/channel_views.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_chart.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/confirmation_dialog.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QColor kRunningGreen(76, 175, 80);
const QColor kFinishedGrey(158, 158, 158);
const QColor kFailedRed(244, 67, 54);

QIcon tintedIcon(const char* asset, int size, std::optional<QColor> tint) {
    return QIcon(QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(asset), QSize(size, size), tint)));
}

// A status line: a 15 px dot in the colour, 5 px space, the text.
QLabel* statusLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<span style=\"color:%1; font-size:15px\">&#9679;</span>&nbsp;%2")
                       .arg(colour.name(QColor::HexArgb), text.toHtmlEscaped()));
    label->setProperty("plainText", text);
    return label;
}

bool hidden(const LiveMeasurementModel& measurement, ViewKind view) {
    return std::ranges::find(measurement.hiddenViews, view) != measurement.hiddenViews.end();
}

QString channelLabel(const ChannelModel& channel, const QObject* context) {
    return channelTypeDisplayName(channel.channelType, context) + QStringLiteral(" [") +
           QString::fromStdString(channel.unit) + QLatin1Char(']');
}

} // namespace

QString measurementTitleText(const LiveMeasurementModel& measurement) {
    QString text = QString::fromStdString(measurement.title) + QLatin1Char(' ');
    if (measurement.customer && !measurement.customer->name.empty()) {
        text += QStringLiteral(" |  ") + QString::fromStdString(measurement.customer->name);
    }
    return text;
}

namespace {

QString deleteLabel(const QObject* context) {
    return localizationsOf(context).delete_();
}
QString deleteWarning(const QObject* context) {
    return localizationsOf(context).deleteMeasurementWarning();
}

} // namespace

void removeMeasurementAsking(const QObject* context, LiveMeasurementController& controller,
                             const LiveMeasurementModel& measurement) {
    const auto remove = [&controller, measurement] { controller.add(MeasurementRemoved{measurement}); };
    if (measurement.inLocalDatabase || measurement.inCloud) {
        remove();
        return;
    }
    confirmThen(
        context, [](const QObject* c) { return localizationsOf(c).deleteMeasurement(); }, deleteWarning,
        deleteLabel, remove);
}

void toggleLocalCopyAsking(const QObject* context, LiveMeasurementController& controller,
                           const LiveMeasurementModel& measurement) {
    if (!measurement.inLocalDatabase) {
        controller.add(SaveMeasurementToLocalDatabase{measurement});
        return;
    }
    confirmThen(
        context, [](const QObject* c) { return localizationsOf(c).deleteFromLocalDatabase(); }, deleteWarning,
        deleteLabel,
        [&controller, measurement] { controller.add(DeleteMeasurementFromLocalDatabase{measurement}); });
}

void toggleCloudCopyAsking(const QObject* context, LiveMeasurementController& controller,
                           const LiveMeasurementModel& measurement) {
    if (!measurement.inCloud) {
        controller.add(SaveMeasurementToCloud{measurement});
        return;
    }
    confirmThen(
        context, [](const QObject* c) { return localizationsOf(c).deleteFromCloud(); }, deleteWarning,
        deleteLabel, [&controller, measurement] { controller.add(DeleteMeasurementFromCloud{measurement}); });
}

MeasurementCard::MeasurementCard(const LiveMeasurementState& state, int position,
                                 LiveMeasurementController& controller, bool signedIn, QWidget* parent)
    : QFrame(parent), m_controller(controller), m_position(position), m_signedIn(signedIn) {
    const LiveMeasurementModel& measurement = state.measurements.at(static_cast<std::size_t>(position));
    m_shape = measurement;
    const BorderStyle border = cardBorder(this);
    setObjectName(QStringLiteral("measurementCard"));
    setStyleSheet(QStringLiteral("#measurementCard { border: %1px solid %2; border-radius: %3px; }")
                      .arg(border.width)
                      .arg(border.color.name())
                      .arg(border.radius));
    auto* column = new QVBoxLayout(this);
    column->addWidget(buildHeader(measurement, signedIn));
    if (!measurement.isExpanded) {
        return;
    }
    column->addSpacing(10);
    setFixedHeight(qRound(percentOfScreenHeight(this, 90)));

    auto* device = new QFrame(this);
    device->setObjectName(QStringLiteral("deviceRow"));
    device->setStyleSheet(QStringLiteral("#deviceRow { border: %1px solid %2; border-radius: %3px; }")
                              .arg(border.width)
                              .arg(border.color.name())
                              .arg(border.radius));
    auto* deviceRow = new QHBoxLayout(device);
    deviceRow->addWidget(new QLabel(QString::fromStdString(measurement.selectedDevice.name()), device), 1);
    deviceRow->addWidget(
        new CloseIconButton([this] { removeMeasurementAsking(this, m_controller, m_shape); }, device));
    column->addWidget(device);
    column->addWidget(buildControlRow(measurement));

    if (measurement.setupStatus == ProcessStatus::loading) {
        auto* progress = new QProgressBar(this);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        column->addWidget(progress, 1, Qt::AlignCenter);
        return;
    }
    column->addWidget(buildBody(state, measurement), 1);
}

QWidget* MeasurementCard::buildHeader(const LiveMeasurementModel& measurement, bool signedIn) {
    const AppLocalizations& l10n = localizationsOf(this);
    const AppTheme& theme = currentTheme();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Measuring-Active.svg"),
                               QSize(30, 30), true, header));
    m_title = new QLabel(measurementTitleText(measurement), header);
    row->addWidget(m_title, 2);

    auto* statusColumn = new QVBoxLayout;
    if (measurement.setupStatus == ProcessStatus::failure) {
        // No catalog message names a failed channel creation yet; the load failure says what to do.
        m_status = statusLabel(l10n.failedToLoadData(), theme.scheme.error, header);
    } else if (measurement.liveStatus == LiveMeasurementStatus::active) {
        m_status = statusLabel(l10n.activeMeasurement(), kRunningGreen, header);
    } else if (measurement.liveStatus == LiveMeasurementStatus::finished) {
        m_status = statusLabel(l10n.measurementFinished(), kFinishedGrey, header);
    } else {
        m_status = statusLabel(QString(), Qt::transparent, header);
    }
    statusColumn->addWidget(m_status);
    switch (measurement.exportingMeasurement) {
    case ProcessStatus::loading:
        m_exportStatus = statusLabel(l10n.dataAreExported(), theme.scheme.primary, header);
        break;
    case ProcessStatus::success:
        m_exportStatus = statusLabel(l10n.export_(), kRunningGreen, header);
        break;
    case ProcessStatus::failure:
        m_exportStatus = statusLabel(l10n.exportFailed(), kFailedRed, header);
        break;
    default:
        break;
    }
    if (m_exportStatus != nullptr) {
        statusColumn->addWidget(m_exportStatus);
    }
    row->addLayout(statusColumn, 3);

    auto* group = new QHBoxLayout;
    if (measurement.saveStatus == ProcessStatus::loading) {
        auto* progress = new QProgressBar(header);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(30, 30);
        group->addWidget(progress);
    } else {
        if (companyConfig().enableExportToCloud) {
            m_cloud = new QToolButton(header);
            m_cloud->setAutoRaise(true);
            m_cloud->setEnabled(signedIn);
            const std::optional<QColor> tint = !signedIn             ? theme.scheme.outline
                                               : measurement.inCloud ? theme.scheme.primary
                                                                     : iconTint(this);
            m_cloud->setIcon(tintedIcon("assets/icons/Norvell-Icons_Cloud-No_active.svg", 30, tint));
            m_cloud->setIconSize(QSize(30, 30));
            m_cloud->setToolTip(!signedIn             ? l10n.login()
                                : measurement.inCloud ? l10n.deleteFromCloud()
                                                      : l10n.saveToCloud());
            // The recording as it is at the click (its points go on arriving), not as it was built.
            connect(m_cloud, &QToolButton::clicked, this,
                    [this] { toggleCloudCopyAsking(this, m_controller, m_shape); });
            group->addWidget(m_cloud);
        }
        m_save = new QToolButton(header);
        m_save->setAutoRaise(true);
        m_save->setIcon(tintedIcon("assets/icons/Norvell-Icons_Save-Active.svg", 25,
                                   measurement.inLocalDatabase ? theme.scheme.primary : iconTint(this)));
        m_save->setIconSize(QSize(25, 25));
        m_save->setToolTip(measurement.inLocalDatabase ? l10n.deleteFromLocalDatabase()
                                                       : l10n.saveToLocalDatabase());
        connect(m_save, &QToolButton::clicked, this,
                [this] { toggleLocalCopyAsking(this, m_controller, m_shape); });
        group->addWidget(m_save);
        if (measurement.saveStatus == ProcessStatus::failure) {
            QString text;
            if (measurement.errorType == ErrorType::cloudSavingError) {
                text = l10n.failedToSaveMeasurementToCloud();
            } else if (measurement.errorType == ErrorType::cloudDeletingError) {
                text = l10n.failedToDeleteMeasurementFromCloud();
            } else if (measurement.errorType) {
                text = l10n.failedToSaveMeasurementLocally();
            }
            auto* error = new InfoTooltipButton(text, theme.scheme.error, header);
            error->setObjectName(QStringLiteral("saveError"));
            group->addWidget(error);
        }
    }
    row->addLayout(group, 1);

    m_expand = new SvgIconButton(
        QString::fromLatin1(measurement.isExpanded ? kDropdownCloseIconAsset : kDropdownIconAsset), 35,
        [this] { m_controller.add(MeasurementExpansionToggled{m_shape}); }, header);
    row->addWidget(m_expand);
    m_close = new CloseIconButton([this] { removeMeasurementAsking(this, m_controller, m_shape); }, header);
    m_close->setToolTip(l10n.deleteMeasurement());
    row->addWidget(m_close);
    return header;
}

QWidget* MeasurementCard::buildControlRow(const LiveMeasurementModel& measurement) {
    const AppLocalizations& l10n = localizationsOf(this);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(area);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    const std::optional<QColor> tint = iconTint(this);
    if (measurement.liveStatus == LiveMeasurementStatus::finished) {
        const bool exporting = measurement.exportingMeasurement == ProcessStatus::loading;
        auto* exportButton = new QPushButton(content);
        exportButton->setObjectName(QStringLiteral("exportButton"));
        exportButton->setStyleSheet(filledButtonStyle(this));
        exportButton->setEnabled(!exporting);
        if (exporting) {
            // The label and a spinner inside the button while the export runs.
            auto* inside = new QHBoxLayout(exportButton);
            inside->setSizeConstraint(QLayout::SetMinimumSize);
            inside->setContentsMargins(12, 4, 12, 4);
            inside->setSpacing(0);
            auto* icon = new QLabel(exportButton);
            icon->setPixmap(
                tintedIcon("assets/icons/Norvell-Icons_Import-No_active.svg", 25, tint).pixmap(25));
            inside->addWidget(icon);
            inside->addSpacing(6);
            inside->addWidget(new QLabel(l10n.dataAreExported(), exportButton));
            inside->addSpacing(10);
            m_exportSpinner = new QProgressBar(exportButton);
            m_exportSpinner->setRange(0, 0);
            m_exportSpinner->setTextVisible(false);
            m_exportSpinner->setFixedSize(20, 20);
            inside->addWidget(m_exportSpinner);
        } else {
            exportButton->setIcon(tintedIcon("assets/icons/Norvell-Icons_Export-No_active.svg", 25, tint));
            exportButton->setText(l10n.export_());
        }
        connect(exportButton, &QPushButton::clicked, this,
                [this] { exportMeasurement(this, m_shape, m_controller); });
        m_export = exportButton;
        row->addWidget(exportButton);
    } else {
        if (measurement.selectedDevice.name().find("Norvell-Seno") != std::string::npos) {
            m_startStopNote = new QLabel(l10n.liveMeasurementNotSupportedText(), content);
            row->addWidget(m_startStopNote);
        } else {
            const bool active = measurement.liveStatus == LiveMeasurementStatus::active;
            auto* button = new QPushButton(tintedIcon(active ? "assets/icons/Norvell-Icons_Stop-2-Active.svg"
                                                             : "assets/icons/Norvell-Icons_Play-2-Active.svg",
                                                      25, tint),
                                           active ? l10n.endMeasurement() : l10n.startMeasurement(), content);
            button->setStyleSheet(active ? outlinedAccentButtonStyle(this) : filledButtonStyle(this));
            // A start needs the channels; stopping a running recording always works.
            button->setEnabled(active || measurement.setupStatus == ProcessStatus::success);
            connect(button, &QPushButton::clicked, this,
                    [this] { launch(m_controller.toggleLiveMeasurement(), "toggleLiveMeasurement"); });
            m_startStop = button;
            row->addWidget(button);
        }
        auto* reset =
            new QPushButton(tintedIcon("assets/icons/Norvell-Icons_Softwareupdate-Active.svg", 25, tint),
                            l10n.reset(), content);
        reset->setStyleSheet(filledButtonStyle(this));
        connect(reset, &QPushButton::clicked, this, [this] { m_controller.add(LiveDataCleared{}); });
        row->addWidget(reset);
        auto* divider = new QFrame(content);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedWidth(35);
        row->addWidget(divider);
    }

    auto* viewMenu = new QToolButton(content);
    viewMenu->setObjectName(QStringLiteral("measurementViewMenu"));
    viewMenu->setText(QStringLiteral("+"));
    viewMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(viewMenu);
    const auto addEntry = [&](const QString& text, bool shown, std::function<void()> action) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(shown);
        connect(entry, &QAction::triggered, this, std::move(action));
    };
    const int position = m_position;
    addEntry(l10n.chart(), !hidden(measurement, ViewKind::chart), [this, position] {
        m_controller.add(MeasurementViewToggled{position, ViewKind::chart});
    });
    addEntry(l10n.details(), !hidden(measurement, ViewKind::details), [this, position] {
        m_controller.add(MeasurementViewToggled{position, ViewKind::details});
    });
    for (std::size_t i = 0; i < measurement.channels.size(); ++i) {
        const int index = static_cast<int>(i);
        const bool shown =
            std::ranges::find(measurement.hiddenChannels, index) == measurement.hiddenChannels.end();
        addEntry(channelLabel(measurement.channels[i], this), shown, [this, position, index] {
            m_controller.add(MeasurementChannelToggled{position, index});
        });
    }
    viewMenu->setMenu(menu);
    row->addWidget(viewMenu);
    row->addStretch(1);
    area->setWidget(content);
    area->setFixedHeight(content->sizeHint().height() + 4);
    return area;
}

QWidget* MeasurementCard::buildBody(const LiveMeasurementState& state,
                                    const LiveMeasurementModel& measurement) {
    const AppLocalizations& l10n = localizationsOf(this);
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    const bool chartShown = !hidden(measurement, ViewKind::chart);
    const bool detailsShown = !hidden(measurement, ViewKind::details);
    const std::vector<ChannelModel> shownChannels = enabledChannels(measurement.channels);
    const int position = m_position;
    const auto viewHead = [&](const QString& text, ViewKind view, QWidget* parent) {
        auto* head = new QHBoxLayout;
        head->addWidget(new QLabel(text, parent), 1);
        head->addWidget(new CloseIconButton(
            [this, position, view] {
                m_controller.add(MeasurementViewToggled{position, view});
            },
            parent));
        return head;
    };
    if (chartShown || detailsShown) {
        m_views = new QWidget(body);
        m_views->setObjectName(QStringLiteral("viewsArea"));
        auto* views = new QHBoxLayout(m_views);
        views->setContentsMargins(0, 0, 0, 0);
        if (chartShown) {
            auto* card = new QFrame(m_views);
            card->setObjectName(QStringLiteral("chartCard"));
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->addLayout(
                viewHead(QString::fromStdString(measurement.selectedDevice.name()), ViewKind::chart, card));
            // The chart's pause reaches the table through the controller. The app-wide pause timer may
            // fire after this card is gone, so it holds the controller, not the card.
            QPointer<LiveMeasurementController> controller(&m_controller);
            m_chartTable = new MeasurementChartTable(
                shownChannels, false, std::nullopt,
                [controller](const ChartPauseChanged& pause) {
                    if (controller) {
                        controller->add(pause);
                    }
                },
                card);
            cardColumn->addWidget(m_chartTable, 1);
            views->addWidget(card, 1);
        }
        if (detailsShown) {
            auto* card = new QFrame(m_views);
            card->setObjectName(QStringLiteral("detailsCard"));
            auto* cardColumn = new QVBoxLayout(card);
            cardColumn->addLayout(viewHead(l10n.details(), ViewKind::details, card));
            m_detailsTabs = new QTabWidget(card);
            m_table = new MeasuredValuesTable(m_detailsTabs);
            m_table->build(shownChannels, state.pausedAtPoint, state.chartPaused);
            m_detailsTabs->addTab(m_table, l10n.details());
            m_statistics = new ChannelStatistics(measurement.channels, m_detailsTabs);
            m_detailsTabs->addTab(m_statistics, l10n.statistics());
            cardColumn->addWidget(m_detailsTabs, 1);
            views->addWidget(card, 1);
        }
        column->addWidget(m_views, 1);
    }

    auto* tilesArea = new QScrollArea(body);
    tilesArea->setObjectName(QStringLiteral("tilesArea"));
    tilesArea->setWidgetResizable(true);
    tilesArea->setFrameShape(QFrame::NoFrame);
    auto* tilesContent = new QWidget(tilesArea);
    if (m_views != nullptr) {
        m_tilesLayout = new QHBoxLayout(tilesContent);
        tilesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // Without views the tiles wrap over the whole body.
        m_tilesLayout = new QGridLayout(tilesContent);
        tilesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    buildTiles(state, measurement);
    tilesArea->setWidget(tilesContent);
    column->addWidget(tilesArea, m_views != nullptr ? 0 : 1);
    if (m_views != nullptr) {
        tilesArea->setMinimumHeight(tilesContent->minimumSizeHint().height() + 12);
    }
    return body;
}

void MeasurementCard::buildTiles(const LiveMeasurementState& state, const LiveMeasurementModel& measurement) {
    auto* grid = qobject_cast<QGridLayout*>(m_tilesLayout);
    QWidget* content = m_tilesLayout->parentWidget();
    const int perRow = std::max(1, static_cast<int>(100 / 21.3) - 1);
    for (std::size_t i = 0; i < measurement.channels.size(); ++i) {
        const int index = static_cast<int>(i);
        if (std::ranges::find(measurement.hiddenChannels, index) != measurement.hiddenChannels.end()) {
            continue;
        }
        auto* tile =
            new ChannelValueTile(measurement.channels[i], measurement, state, index, &m_controller, content);
        const int count = static_cast<int>(m_tiles.size());
        if (grid != nullptr) {
            grid->addWidget(tile, count / perRow, count % perRow, Qt::AlignLeft | Qt::AlignTop);
        } else {
            m_tilesLayout->addWidget(tile);
        }
        m_tiles.push_back(tile);
        m_tileChannels.push_back(i);
    }
    if (grid != nullptr) {
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(perRow, 1);
    } else {
        static_cast<QBoxLayout*>(m_tilesLayout)->addStretch(1);
    }
}

bool MeasurementCard::sameShape(const LiveMeasurementModel& a, const LiveMeasurementModel& b) {
    const auto head = [](const LiveMeasurementModel& m) {
        return std::tie(m.uuid, m.title, m.customer, m.selectedDevice, m.liveStatus, m.setupStatus,
                        m.exportingMeasurement, m.saveStatus, m.errorType, m.inLocalDatabase, m.inCloud,
                        m.isExpanded, m.hiddenViews, m.hiddenChannels);
    };
    const auto channelHead = [](const ChannelModel& c) {
        return std::make_tuple(c.channelType, c.unit, c.colour, channelEnabled(c));
    };
    return head(a) == head(b) && std::ranges::equal(a.channels, b.channels, {}, channelHead, channelHead);
}

std::optional<MeasurementCard::ViewChoice> MeasurementCard::viewChoice() const {
    if (m_detailsTabs == nullptr) {
        return std::nullopt;
    }
    return ViewChoice{m_detailsTabs->currentIndex(), m_table->viewChoice()};
}

void MeasurementCard::restoreViewChoice(const ViewChoice& choice) {
    if (m_detailsTabs == nullptr) {
        return;
    }
    m_detailsTabs->setCurrentIndex(choice.detailsTab);
    m_table->restoreViewChoice(choice.table);
}

MeasurementCard* MeasurementCard::replacing(const MeasurementCard& old, const LiveMeasurementState& state,
                                            int position, LiveMeasurementController& controller,
                                            bool signedIn, QWidget* parent) {
    auto* card = new MeasurementCard(state, position, controller, signedIn, parent);
    if (const auto choice = old.viewChoice(); choice && card->m_shape.uuid == old.m_shape.uuid) {
        card->restoreViewChoice(*choice);
    }
    return card;
}

bool MeasurementCard::refresh(const LiveMeasurementState& state, int position, bool signedIn) {
    if (position != m_position || signedIn != m_signedIn ||
        static_cast<std::size_t>(position) >= state.measurements.size()) {
        return false;
    }
    const LiveMeasurementModel& measurement = state.measurements[static_cast<std::size_t>(position)];
    if (!sameShape(m_shape, measurement)) {
        return false;
    }
    m_shape = measurement;
    if (!measurement.isExpanded || measurement.setupStatus == ProcessStatus::loading) {
        return true;
    }
    const std::vector<ChannelModel> shownChannels = enabledChannels(measurement.channels);
    if (m_chartTable != nullptr) {
        m_chartTable->setChannels(shownChannels);
    }
    if (m_table != nullptr) {
        m_table->build(shownChannels, state.pausedAtPoint, state.chartPaused);
        m_statistics->setChannels(measurement.channels);
    }
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->showChannel(measurement.channels[m_tileChannels[i]], measurement);
    }
    return true;
}

} // namespace hc
