/*
 * Builds and refreshes the card of one live measurement: a header that stays visible, and below it
 * a collapsible part with device row, controls, chart, details and channel tiles. The constructor
 * creates the widgets once, and setState then copies the measurement at the card's position into
 * m_shape and runs applyHeader, applyControls and applyViews, which bring the widgets in line with
 * it. Clicks do not change m_shape; they send events to the controller, and the card changes when
 * the next state arrives. The three asking functions put a confirmation before steps that delete
 * data. Cached keys, labels and the tile shape let frequent updates skip work whose result would
 * be the same.
 */
#include "app/live/measurement_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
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
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QColor kRunningGreen(76, 175, 80);
const QColor kFinishedGrey(158, 158, 158);
const QColor kFailedRed(244, 67, 54);

// The asset is rendered at the given square pixel size, so a caller that sets another icon size
// gets a scaled picture. The tint goes to the renderer as it is, also when it is empty.
QIcon tintedIcon(const char* asset, int size, std::optional<QColor> tint) {
    return QIcon(QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(asset), QSize(size, size), tint)));
}

// A status line: a 15 px dot in the colour, 5 px space, the text.
void setStatusLine(QLabel* label, const QString& text, const QColor& colour);

// The format is fixed to rich text because setStatusLine writes markup; with automatic detection
// the reading of the text would depend on its content.
QLabel* statusLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    setStatusLine(label, text, colour);
    return label;
}

// The text is escaped before it goes into the markup, so a "<" or "&" in it shows as a character
// and cannot break the line.
void setStatusLine(QLabel* label, const QString& text, const QColor& colour) {
    label->setText(QStringLiteral("<span style=\"color:%1; font-size:15px\">&#9679;</span>&nbsp;%2")
                       .arg(colour.name(QColor::HexArgb), text.toHtmlEscaped()));
    // QLabel::text() returns the markup, so the bare words are kept beside it for a reader that
    // needs them.
    label->setProperty("plainText", text);
}

// The measurement lists what is hidden, not what is shown, so an empty list means that both views
// are visible.
bool hidden(const LiveMeasurementModel& measurement, ViewKind view) {
    return std::ranges::find(measurement.hiddenViews, view) != measurement.hiddenViews.end();
}

// The unit follows in square brackets, as in "X [bar]" for display name X and unit bar. An empty
// unit leaves "X []".
QString channelLabel(const ChannelModel& channel, const QObject* context) {
    return channelTypeDisplayName(channel.channelType, context) + QStringLiteral(" [") +
           QString::fromStdString(channel.unit) + QLatin1Char(']');
}

} // namespace

// The title is always followed by a space, and the customer part is added only for a customer with
// a name. Title "Run 1" and customer "ABC" give "Run 1  |  ABC" with two spaces on both sides of
// the bar; without a customer the result is "Run 1 ".
QString measurementTitleText(const LiveMeasurementModel& measurement) {
    QString text = QString::fromStdString(measurement.title) + QLatin1Char(' ');
    if (measurement.customer && !measurement.customer->name.empty()) {
        text += QStringLiteral(" |  ") + QString::fromStdString(measurement.customer->name);
    }
    return text;
}

namespace {

// This and deleteWarning are handed to confirmThen as functions of a context, not as finished
// strings, so the words are looked up from the context they are called with.
QString deleteLabel(const QObject* context) {
    return localizationsOf(context).delete_();
}
QString deleteWarning(const QObject* context) {
    return localizationsOf(context).deleteMeasurementWarning();
}

} // namespace

// Removes at once or after a question, depending on what a stored copy is known to hold. A
// finished recording in the local database whose last save did not fail goes without a question;
// the same recording still active, or with a failed save, is asked about.
void removeMeasurementAsking(const QObject* context, LiveMeasurementController& controller,
                             const LiveMeasurementModel& measurement) {
    // The measurement is copied into the closure because the answer may come after the caller's
    // reference has changed. The controller is held by reference and must outlive the question.
    const auto remove = [&controller, measurement] { controller.add(MeasurementRemoved{measurement}); };
    // A stored copy holds what was recorded up to its save: a running recording has points after it,
    // and a failed save may have missed some. Removal stops without the end's save, so those would go.
    const bool everyPointStored = (measurement.inLocalDatabase || measurement.inCloud) &&
                                  measurement.liveStatus != LiveMeasurementStatus::active &&
                                  measurement.saveStatus != ProcessStatus::failure;
    if (everyPointStored) {
        remove();
        return;
    }
    confirmThen(
        context, [](const QObject* c) { return localizationsOf(c).deleteMeasurement(); }, deleteWarning,
        deleteLabel, remove);
}

// Saving needs no confirmation and returns early; only deleting the existing copy asks. The
// measurement passed in decides the direction, so callers must hand over its current state.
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

// Works like toggleLocalCopyAsking, for the cloud copy. It does not test for a login; the card's
// cloud button is disabled while nobody is signed in.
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

// Gives the widget only if nothing between it and the card is hidden. The test is relative to the
// card, so it also works before the card itself is on screen. A null pointer stays null, which
// covers the cloud button when the configuration leaves it out.
template <class W> W* MeasurementCard::shown(W* widget) const {
    return widget != nullptr && widget->isVisibleTo(this) ? widget : nullptr;
}
// Returned without the visibility test because the button sits in the header and stays visible
// when the card is collapsed.
QAbstractButton* MeasurementCard::expandButton() const {
    return m_expand;
}
QLabel* MeasurementCard::exportStatusLine() const {
    return shown(m_exportStatus);
}
QToolButton* MeasurementCard::cloudButton() const {
    return shown(m_cloud);
}
QToolButton* MeasurementCard::saveButton() const {
    return shown(m_save);
}
QAbstractButton* MeasurementCard::startStopButton() const {
    return shown(m_startStop);
}
QLabel* MeasurementCard::startStopNote() const {
    return shown(m_startStopNote);
}
QAbstractButton* MeasurementCard::exportButton() const {
    return shown(m_export);
}
// Null unless an export is running, since applyControls shows the spinner only then.
QProgressBar* MeasurementCard::exportSpinner() const {
    return shown(m_exportSpinner);
}
MeasurementChartTable* MeasurementCard::chartTable() const {
    return shown(m_chartTable);
}
// Also null while the statistics tab is in front, because a tab widget hides the pages that are
// not current.
MeasuredValuesTable* MeasurementCard::valuesTable() const {
    return shown(m_table);
}
// Null when chart and details are both hidden, and also while the card is collapsed or its
// channels are loading, since a parent is hidden then.
QWidget* MeasurementCard::viewsArea() const {
    return shown(m_views);
}

// The order matters: the card's layout must exist before buildHeader, and m_expanded before
// buildControlRow and buildBody, which use it as parent. The language and theme callbacks are
// registered after the widgets they touch exist, and setState comes last to fill them.
MeasurementCard::MeasurementCard(const LiveMeasurementState& state, int position,
                                 LiveMeasurementController& controller, bool signedIn, QWidget* parent)
    : QFrame(parent), m_controller(controller), m_position(position), m_signedIn(signedIn) {
    // A position outside the list, also a negative one turned into a huge index by the cast, makes
    // at() throw instead of reading past the end.
    m_shape = state.measurements.at(static_cast<std::size_t>(position));
    const BorderStyle border = cardBorder(this);
    setObjectName(QStringLiteral("measurementCard"));
    // A control the state disables or hides leaves the keyboard focus here, not on the next card.
    markFocusHolder(this);
    // The selector names this one object. A border rule without it would pass down to the child
    // widgets and frame them too.
    setStyleSheet(QStringLiteral("#measurementCard { border: %1px solid %2; border-radius: %3px; }")
                      .arg(border.width)
                      .arg(border.color.name())
                      .arg(border.radius));
    auto* column = new QVBoxLayout(this);
    buildHeader();
    m_expanded = new QWidget(this);
    auto* expanded = new QVBoxLayout(m_expanded);
    expanded->setContentsMargins(0, 10, 0, 0);

    auto* device = new QFrame(m_expanded);
    device->setObjectName(QStringLiteral("deviceRow"));
    device->setStyleSheet(QStringLiteral("#deviceRow { border: %1px solid %2; border-radius: %3px; }")
                              .arg(border.width)
                              .arg(border.color.name())
                              .arg(border.radius));
    auto* deviceRow = new QHBoxLayout(device);
    m_deviceName = new QLabel(device);
    deviceRow->addWidget(m_deviceName, 1);
    deviceRow->addWidget(
        new CloseIconButton([this] { removeMeasurementAsking(this, m_controller, m_shape); }, device));
    expanded->addWidget(device);
    buildControlRow();
    expanded->addWidget(m_controlRow);
    m_loading = new QProgressBar(m_expanded);
    // A range from 0 to 0 makes the bar a busy indicator, as no progress figure is known. The save
    // and export indicators use the same setting.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    expanded->addWidget(m_loading, 1, Qt::AlignCenter);
    buildBody();
    expanded->addWidget(m_content, 1);
    column->addWidget(m_expanded, 1);

    followLanguage(this, [this] { retranslate(); });
    followTheme(this, [this] {
        // The keys in use are 0, 1 and 2, so -1 matches none of them and the next apply draws
        // these icons again in the new theme's colours. Without it, unchanged keys would keep the
        // old tint.
        m_saveIconKey = m_cloudIconKey = m_startStopKey = -1;
        // The export button has no key; applyControls draws its icon when it finds none, so
        // clearing it asks for a new one.
        m_export->setIcon(QIcon());
        m_export->setStyleSheet(filledButtonStyle(this));
        applyHeader();
        applyControls();
    });
    setState(state, position, signedIn);
}

// The header goes into the card's own column and not into m_expanded, so title, status and the
// save and remove buttons stay usable on a collapsed card.
void MeasurementCard::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Measuring-Active.svg"),
                               QSize(30, 30), true, header));
    m_title = new QLabel(header);
    row->addWidget(m_title, 2);

    auto* statusColumn = new QVBoxLayout;
    m_status = statusLabel(QString(), Qt::transparent, header);
    statusColumn->addWidget(m_status);
    m_exportStatus = statusLabel(QString(), Qt::transparent, header);
    statusColumn->addWidget(m_exportStatus);
    row->addLayout(statusColumn, 3);

    auto* group = new QHBoxLayout;
    // Kept as a member because applyHeader later inserts the save-error button into this row.
    m_saveGroup = group;
    m_saveProgress = new QProgressBar(header);
    m_saveProgress->setRange(0, 0);
    m_saveProgress->setTextVisible(false);
    m_saveProgress->setFixedSize(30, 30);
    group->addWidget(m_saveProgress);
    // Without cloud export in the configuration no button is made and m_cloud stays null, so code
    // that uses it has to test it first.
    if (companyConfig().enableExportToCloud) {
        m_cloud = new QToolButton(header);
        m_cloud->setAutoRaise(true);
        m_cloud->setIconSize(QSize(30, 30));
        // The recording as it is at the click (its points go on arriving), not as it was built.
        connect(m_cloud, &QToolButton::clicked, this,
                [this] { toggleCloudCopyAsking(this, m_controller, m_shape); });
        group->addWidget(m_cloud);
    }
    m_save = new QToolButton(header);
    m_save->setAutoRaise(true);
    m_save->setIconSize(QSize(25, 25));
    connect(m_save, &QToolButton::clicked, this, [this] { toggleLocalCopyAsking(this, m_controller, m_shape); });
    group->addWidget(m_save);
    row->addLayout(group, 1);

    // The click only sends the event. The asset given here is a start value; applyHeader picks the
    // one that fits the expansion state.
    m_expand = new SvgIconButton(QString::fromLatin1(kDropdownCloseIconAsset), 35,
                                 [this] { m_controller.add(MeasurementExpansionToggled{m_shape}); }, header);
    row->addWidget(m_expand);
    m_close = new CloseIconButton([this] { removeMeasurementAsking(this, m_controller, m_shape); }, header);
    row->addWidget(m_close);
    // The cast relies on the constructor having installed a QVBoxLayout before this method runs.
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

// The row sits in a scroll area so that a narrow card scrolls it sideways instead of squeezing the
// buttons. The vertical bar is off, and applyControls fits the area's height to the row instead.
void MeasurementCard::buildControlRow() {
    auto* area = new QScrollArea(m_expanded);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(area);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);

    // Finished: the export button, with its label and a spinner inside while the export runs.
    m_export = new QPushButton(content);
    m_export->setObjectName(QStringLiteral("exportButton"));
    auto* inside = new QHBoxLayout(m_export);
    // A push button works out its size from its own text and icon, which are empty during an
    // export. This constraint lets the inner layout set the button's minimum size, so the label
    // and spinner are not cut off.
    inside->setSizeConstraint(QLayout::SetMinimumSize);
    inside->setContentsMargins(12, 4, 12, 4);
    inside->setSpacing(0);
    auto* icon = new QLabel(m_export);
    icon->setPixmap(tintedIcon("assets/icons/Norvell-Icons_Import-No_active.svg", 25, iconTint(this)).pixmap(25));
    m_exportingIcon = icon;
    inside->addWidget(icon);
    inside->addSpacing(6);
    m_exportingText = new QLabel(m_export);
    inside->addWidget(m_exportingText);
    inside->addSpacing(10);
    m_exportSpinner = new QProgressBar(m_export);
    m_exportSpinner->setRange(0, 0);
    m_exportSpinner->setTextVisible(false);
    m_exportSpinner->setFixedSize(20, 20);
    inside->addWidget(m_exportSpinner);
    m_export->setStyleSheet(filledButtonStyle(this));
    connect(m_export, &QPushButton::clicked, this, [this] { exportMeasurement(this, m_shape, m_controller); });
    row->addWidget(m_export);

    // Not finished: start/stop (or the vibration meter's note), reset and a divider.
    m_startStopNote = new QLabel(content);
    row->addWidget(m_startStopNote);
    m_startStop = new QPushButton(content);
    // Start and stop share this one call, and it names neither measurement nor position. Which of
    // the two it means depends on the controller's state.
    connect(m_startStop, &QPushButton::clicked, this,
            [this] { launch(m_controller.toggleLiveMeasurement(), "toggleLiveMeasurement"); });
    row->addWidget(m_startStop);
    m_reset = new QPushButton(content);
    m_reset->setStyleSheet(filledButtonStyle(this));
    connect(m_reset, &QPushButton::clicked, this, [this] { m_controller.add(LiveDataCleared{}); });
    row->addWidget(m_reset);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(35);
    m_divider = divider;
    row->addWidget(divider);

    m_viewMenu = new QToolButton(content);
    m_viewMenu->setObjectName(QStringLiteral("measurementViewMenu"));
    m_viewMenu->setText(QStringLiteral("+"));
    m_viewMenu->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty; rebuildViewMenu fills it and changes it when the channel labels
    // change.
    m_viewMenu->setMenu(new QMenu(m_viewMenu));
    row->addWidget(m_viewMenu);
    row->addStretch(1);
    area->setWidget(content);
    m_controlRow = area;
}

// Chart, table and statistics are created once without channels and are fed by applyViews. Hiding
// a view hides its frame and keeps the widgets.
void MeasurementCard::buildBody() {
    m_content = new QWidget(m_expanded);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    // Makes a title row with a close button. The view is captured by value, but m_position is read
    // at the click, so the event names the right measurement after the card has moved in the list.
    const auto viewHead = [this](QLabel* title, ViewKind view, QWidget* parent) {
        auto* head = new QHBoxLayout;
        head->addWidget(title, 1);
        head->addWidget(new CloseIconButton(
            [this, view] { m_controller.add(MeasurementViewToggled{m_position, view}); }, parent));
        return head;
    };
    m_views = new QWidget(m_content);
    m_views->setObjectName(QStringLiteral("viewsArea"));
    auto* views = new QHBoxLayout(m_views);
    views->setContentsMargins(0, 0, 0, 0);

    m_chartCard = new QFrame(m_views);
    m_chartCard->setObjectName(QStringLiteral("chartCard"));
    auto* chartColumn = new QVBoxLayout(m_chartCard);
    m_chartTitle = new QLabel(m_chartCard);
    chartColumn->addLayout(viewHead(m_chartTitle, ViewKind::chart, m_chartCard));
    // The chart's pause reaches the table through the controller. The app-wide pause timer may fire
    // after this card is gone, so it holds the controller, not the card.
    QPointer<LiveMeasurementController> controller(&m_controller);
    m_chartTable = new MeasurementChartTable(
        {}, false, std::nullopt,
        [controller](const ChartPauseChanged& pause) {
            // The pointer turns null when the controller is deleted, so a pause that arrives later
            // is dropped.
            if (controller) {
                controller->add(pause);
            }
        },
        m_chartCard);
    chartColumn->addWidget(m_chartTable, 1);
    views->addWidget(m_chartCard, 1);

    m_detailsCard = new QFrame(m_views);
    m_detailsCard->setObjectName(QStringLiteral("detailsCard"));
    auto* detailsColumn = new QVBoxLayout(m_detailsCard);
    m_detailsTitle = new QLabel(m_detailsCard);
    detailsColumn->addLayout(viewHead(m_detailsTitle, ViewKind::details, m_detailsCard));
    m_detailsTabs = new QTabWidget(m_detailsCard);
    m_table = new MeasuredValuesTable(m_detailsTabs);
    // Retranslate names the tabs by index, so the table has to stay tab 0 and the statistics tab
    // 1.
    m_detailsTabs->addTab(m_table, QString());
    m_statistics = new ChannelStatistics({}, m_detailsTabs);
    m_detailsTabs->addTab(m_statistics, QString());
    detailsColumn->addWidget(m_detailsTabs, 1);
    views->addWidget(m_detailsCard, 1);
    column->addWidget(m_views, 1);

    m_tilesArea = new QScrollArea(m_content);
    m_tilesArea->setObjectName(QStringLiteral("tilesArea"));
    m_tilesArea->setWidgetResizable(true);
    m_tilesArea->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_tilesArea, 0);
}

// Sets the texts that depend only on the language, then runs both apply methods for those that
// also depend on the measurement. The views need no call here, as their titles outside this list
// come from the device name.
void MeasurementCard::retranslate() {
    const AppLocalizations& l10n = localizationsOf(this);
    m_close->setToolTip(l10n.deleteMeasurement());
    m_reset->setText(l10n.reset());
    m_startStopNote->setText(l10n.liveMeasurementNotSupportedText());
    m_exportingText->setText(l10n.dataAreExported());
    m_detailsTitle->setText(l10n.details());
    m_detailsTabs->setTabText(0, l10n.details());
    m_detailsTabs->setTabText(1, l10n.statistics());
    // Emptying the remembered labels and error text makes the next comparison fail, so the menu
    // entries and an existing save-error button are built again in the new language.
    m_menuChannels.clear();
    m_saveErrorText.clear();
    applyHeader();
    applyControls();
}

// The single entry for a new state. The copies are taken first because the apply methods and the
// click handlers read the members, not the state. The position may differ from the last call; one
// outside the list throws before the widgets are touched.
void MeasurementCard::setState(const LiveMeasurementState& state, int position, bool signedIn) {
    m_position = position;
    m_signedIn = signedIn;
    m_shape = state.measurements.at(static_cast<std::size_t>(position));
    m_pausePoint = state.pausedAtPoint;
    m_chartPaused = state.chartPaused;
    applyHeader();
    setVisibleKeepingFocus(m_expanded, m_shape.isExpanded);
    if (m_shape.isExpanded) {
        setFixedHeight(qRound(percentOfScreenHeight(this, 90)));
    } else {
        setMinimumHeight(0);
        // setFixedHeight pins both minimum and maximum, so collapsing has to release both;
        // otherwise the card would keep its expanded height with an empty lower part.
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    applyControls();
    applyViews(state);
}

void MeasurementCard::applyHeader() {
    const AppLocalizations& l10n = localizationsOf(this);
    const AppTheme& theme = currentTheme();
    const LiveMeasurementModel& measurement = m_shape;
    m_title->setText(measurementTitleText(measurement));
    // A failed setup is tested first and so outranks the live status: the error line shows even if
    // the measurement is also marked active or finished.
    if (measurement.setupStatus == ProcessStatus::failure) {
        // No catalog message names a failed channel creation yet; the load failure says what to do.
        setStatusLine(m_status, l10n.failedToLoadData(), theme.scheme.error);
    } else if (measurement.liveStatus == LiveMeasurementStatus::active) {
        setStatusLine(m_status, l10n.activeMeasurement(), kRunningGreen);
    } else if (measurement.liveStatus == LiveMeasurementStatus::finished) {
        setStatusLine(m_status, l10n.measurementFinished(), kFinishedGrey);
    } else {
        // The label is emptied and not hidden, so it keeps its place in the status column.
        setStatusLine(m_status, QString(), Qt::transparent);
    }
    switch (measurement.exportingMeasurement) {
    case ProcessStatus::loading:
        setStatusLine(m_exportStatus, l10n.dataAreExported(), theme.scheme.primary);
        break;
    case ProcessStatus::success:
        setStatusLine(m_exportStatus, l10n.export_(), kRunningGreen);
        break;
    case ProcessStatus::failure:
        setStatusLine(m_exportStatus, l10n.exportFailed(), kFailedRed);
        break;
    default:
        break;
    }
    // In the initial state no text is written above, so an earlier one may remain in the label;
    // hiding the label keeps it out of sight.
    m_exportStatus->setVisible(measurement.exportingMeasurement != ProcessStatus::initial);

    const bool saving = measurement.saveStatus == ProcessStatus::loading;
    m_saveProgress->setVisible(saving);
    if (m_cloud != nullptr) {
        setVisibleKeepingFocus(m_cloud, !saving);
        setEnabledKeepingFocus(m_cloud, m_signedIn);
        // 0 means signed out, 1 signed in with a cloud copy, 2 signed in without one. The icon is
        // rendered only when this key changes, because states arrive often while points are
        // recorded.
        const int key = !m_signedIn ? 0 : measurement.inCloud ? 1 : 2;
        if (key != m_cloudIconKey) {
            m_cloudIconKey = key;
            const std::optional<QColor> tint = key == 0   ? theme.scheme.outline
                                               : key == 1 ? theme.scheme.primary
                                                          : iconTint(this);
            m_cloud->setIcon(tintedIcon("assets/icons/Norvell-Icons_Cloud-No_active.svg", 30, tint));
        }
        m_cloud->setToolTip(!m_signedIn            ? l10n.login()
                            : measurement.inCloud ? l10n.deleteFromCloud()
                                                  : l10n.saveToCloud());
    }
    setVisibleKeepingFocus(m_save, !saving);
    const int saveKey = measurement.inLocalDatabase ? 1 : 0;
    if (saveKey != m_saveIconKey) {
        m_saveIconKey = saveKey;
        m_save->setIcon(tintedIcon("assets/icons/Norvell-Icons_Save-Active.svg", 25,
                                   measurement.inLocalDatabase ? theme.scheme.primary : iconTint(this)));
    }
    m_save->setToolTip(measurement.inLocalDatabase ? l10n.deleteFromLocalDatabase() : l10n.saveToLocalDatabase());

    QString error;
    // A failure without an error type leaves the text empty here. A type other than the two cloud
    // errors is reported as a local save failure.
    if (!saving && measurement.saveStatus == ProcessStatus::failure) {
        if (measurement.errorType == ErrorType::cloudSavingError) {
            error = l10n.failedToSaveMeasurementToCloud();
        } else if (measurement.errorType == ErrorType::cloudDeletingError) {
            error = l10n.failedToDeleteMeasurementFromCloud();
        } else if (measurement.errorType) {
            error = l10n.failedToSaveMeasurementLocally();
        }
        // An empty explanation still marks the failure.
        if (error.isEmpty()) {
            // An empty string means "no failure" in the test below, so a space stands for a
            // failure without words. It is trimmed away again when the button is made.
            error = QStringLiteral(" ");
        }
    }
    // The text alone is not enough to compare: after retranslate has emptied the remembered text,
    // a leftover button with no current error would look unchanged. The second test catches this,
    // as the button exists although the error is empty.
    if (error != m_saveErrorText || (m_saveError == nullptr) != error.isEmpty()) {
        // The explanation is fixed per button: a new failure text takes a new one. Nothing presses it
        // while its text changes (the change comes from the controller), but a hover may be on it.
        if (m_saveError != nullptr) {
            m_saveError->hide();
            // Deletion waits for the event loop, so the button is hidden first and does not show
            // beside its replacement in the meantime.
            m_saveError->deleteLater();
            m_saveError = nullptr;
        }
        m_saveErrorText = error;
        if (!error.isEmpty()) {
            auto* button = new InfoTooltipButton(error.trimmed(), theme.scheme.error, m_save->parentWidget());
            button->setObjectName(QStringLiteral("saveError"));
            // The place is worked out from the save button because the cloud button is optional.
            // With it, save is at index 2 and the error goes to 3; without it, the indexes are 1
            // and 2.
            m_saveGroup->insertWidget(m_saveGroup->indexOf(m_save) + 1, button);
            m_saveError = button;
        }
    }
    m_expand->setAssetPath(
        QString::fromLatin1(measurement.isExpanded ? kDropdownCloseIconAsset : kDropdownIconAsset));
}

void MeasurementCard::applyControls() {
    const AppLocalizations& l10n = localizationsOf(this);
    const LiveMeasurementModel& measurement = m_shape;
    m_deviceName->setText(QString::fromStdString(measurement.selectedDevice.name()));
    const bool finished = measurement.liveStatus == LiveMeasurementStatus::finished;
    const bool exporting = measurement.exportingMeasurement == ProcessStatus::loading;
    // The device kind is told from its name alone: the text may stand anywhere in it, and case
    // counts. Such a device gets the note in place of the start/stop button.
    const bool vibration = measurement.selectedDevice.name().find("Norvell-Seno") != std::string::npos;
    const std::optional<QColor> tint = iconTint(this);
    // Texts are set on hidden buttons too, so none keeps an earlier language.
    setVisibleKeepingFocus(m_export, finished);
    setEnabledKeepingFocus(m_export, !exporting);
    m_exportingIcon->setVisible(exporting);
    m_exportingText->setVisible(exporting);
    m_exportSpinner->setVisible(exporting);
    // The button's own icon and text are cleared during an export because the inner label and
    // spinner are drawn over the same area.
    if (exporting) {
        m_export->setIcon(QIcon());
        m_export->setText(QString());
    } else {
        // An empty icon means that it has to be drawn: at first use, after an export and after a
        // theme change.
        if (m_export->icon().isNull()) {
            m_export->setIcon(tintedIcon("assets/icons/Norvell-Icons_Export-No_active.svg", 25, tint));
        }
        m_export->setText(l10n.export_());
    }
    m_startStopNote->setVisible(!finished && vibration);
    // At the end the export button takes the place of start/stop and reset, and their focus with it.
    QWidget* successor = m_export->isVisibleTo(this) && m_export->isEnabled() ? m_export : nullptr;
    setVisibleKeepingFocus(m_startStop, !finished && !vibration, successor);
    setVisibleKeepingFocus(m_reset, !finished, successor);
    m_divider->setVisible(!finished);
    const bool active = measurement.liveStatus == LiveMeasurementStatus::active;
    const int key = active ? 1 : 0;
    // Setting a style sheet makes Qt work out the widget's style again, so icon and style change
    // only when the recording starts or stops, or after a theme change.
    if (key != m_startStopKey) {
        m_startStopKey = key;
        m_startStop->setIcon(tintedIcon(active ? "assets/icons/Norvell-Icons_Stop-2-Active.svg"
                                               : "assets/icons/Norvell-Icons_Play-2-Active.svg",
                                        25, tint));
        m_startStop->setStyleSheet(active ? outlinedAccentButtonStyle(this) : filledButtonStyle(this));
    }
    m_startStop->setText(active ? l10n.endMeasurement() : l10n.startMeasurement());
    // A start needs the channels; stopping a running recording always works.
    setEnabledKeepingFocus(m_startStop, active || measurement.setupStatus == ProcessStatus::success);
    m_reset->setIcon(tintedIcon("assets/icons/Norvell-Icons_Softwareupdate-Active.svg", 25, tint));
    rebuildViewMenu();
    QWidget* content = static_cast<QScrollArea*>(m_controlRow)->widget();
    // The new texts and visibility must be laid out before the size is read. The height is then
    // fixed to the row plus 4 px, since with the vertical bar off a taller row would be cut.
    content->adjustSize();
    m_controlRow->setFixedHeight(content->sizeHint().height() + 4);
}

// Entry 0 is the chart, entry 1 the details, and entry k from 2 on is channel k - 2. The handlers
// and the check marks both rely on this order, so a new fixed entry would have to shift all of
// them.
void MeasurementCard::rebuildViewMenu() {
    const AppLocalizations& l10n = localizationsOf(this);
    const LiveMeasurementModel& measurement = m_shape;
    QStringList labels{l10n.chart(), l10n.details()};
    for (const ChannelModel& channel : measurement.channels) {
        labels << channelLabel(channel, this);
    }
    QMenu* menu = m_viewMenu->menu();
    if (labels != m_menuChannels) {
        // Built again only when its entries change; a shown menu keeps running on its old actions.
        m_menuChannels = labels;
        menu->clear();
        for (qsizetype k = 0; k < labels.size(); ++k) {
            QAction* entry = menu->addAction(labels[k]);
            entry->setCheckable(true);
            const int index = static_cast<int>(k);
            // The handler listens to triggered, which a user's choice emits and setChecked does
            // not. It keeps the index and reads m_position at the click, so it stays right when
            // the card moves.
            connect(entry, &QAction::triggered, this, [this, index] {
                if (index == 0) {
                    m_controller.add(MeasurementViewToggled{m_position, ViewKind::chart});
                } else if (index == 1) {
                    m_controller.add(MeasurementViewToggled{m_position, ViewKind::details});
                } else {
                    m_controller.add(MeasurementChannelToggled{m_position, index - 2});
                }
            });
        }
    }
    const QList<QAction*> entries = menu->actions();
    for (qsizetype k = 0; k < entries.size(); ++k) {
        bool shownEntry = true;
        if (k == 0) {
            shownEntry = !hidden(measurement, ViewKind::chart);
        } else if (k == 1) {
            shownEntry = !hidden(measurement, ViewKind::details);
        } else {
            // hiddenChannels holds indexes into the measurement's channels, so menu entry 4 is
            // checked when 2 is not in that list.
            shownEntry = std::ranges::find(measurement.hiddenChannels, static_cast<int>(k - 2)) ==
                         measurement.hiddenChannels.end();
        }
        // A click has already flipped the entry's own mark; here it is set from the measurement
        // again, without sending toggled or changed.
        const QSignalBlocker quiet(entries[k]);
        entries[k]->setChecked(shownEntry);
    }
}

// Fills the body from the state. While the card is collapsed or loading, chart, table and
// statistics are not fed; they catch up with the full channel list at the first state that shows
// them.
void MeasurementCard::applyViews(const LiveMeasurementState& state) {
    const LiveMeasurementModel& measurement = m_shape;
    const bool loading = measurement.setupStatus == ProcessStatus::loading;
    m_loading->setVisible(loading);
    setVisibleKeepingFocus(m_content, !loading);
    if (!measurement.isExpanded || loading) {
        // With nothing to show, this call finds no channels and so drops the existing tiles.
        applyTiles(state);
        return;
    }
    const bool chartShown = !hidden(measurement, ViewKind::chart);
    const bool detailsShown = !hidden(measurement, ViewKind::details);
    setVisibleKeepingFocus(m_views, chartShown || detailsShown);
    setVisibleKeepingFocus(m_chartCard, chartShown);
    setVisibleKeepingFocus(m_detailsCard, detailsShown);
    m_chartTitle->setText(QString::fromStdString(measurement.selectedDevice.name()));
    // A hidden view keeps its channels too, so showing it again costs nothing and finds it as it was.
    const std::vector<ChannelModel> shownChannels = enabledChannels(measurement.channels);
    m_chartTable->setChannels(shownChannels);
    // Called for each state that reaches this point; the table itself finds out which rows are new
    // and leaves an unchanged list alone.
    m_table->build(shownChannels, state.pausedAtPoint, state.chartPaused);
    // The statistics take the measurement's whole channel list, while chart and table take the one
    // from enabledChannels.
    m_statistics->setChannels(measurement.channels);
    // Has to follow the visibility changes above, because the tile layout depends on whether the
    // views area is shown.
    applyTiles(state);
}

// Works in two ways: if layout and channel list are as before, the existing tiles get new values;
// otherwise the tile area is built again. So a new value is cheap, while hiding a channel or a
// view costs a rebuild.
void MeasurementCard::applyTiles(const LiveMeasurementState& state) {
    const LiveMeasurementModel& measurement = m_shape;
    // Asked relative to m_content, so a collapsed card or a hidden body does not count as hidden
    // views.
    const bool withViews = m_views->isVisibleTo(m_content);
    std::vector<std::size_t> shownChannels;
    if (measurement.isExpanded && measurement.setupStatus != ProcessStatus::loading) {
        // Indexes are collected, not channels, because the tiles outlive this copy of the
        // measurement. Four channels with 1 hidden give 0, 2, 3.
        for (std::size_t i = 0; i < measurement.channels.size(); ++i) {
            if (std::ranges::find(measurement.hiddenChannels, static_cast<int>(i)) ==
                measurement.hiddenChannels.end()) {
                shownChannels.push_back(i);
            }
        }
    }
    const auto shape = std::make_pair(withViews, shownChannels);
    if (m_tilesShape == shape) {
        for (std::size_t i = 0; i < m_tiles.size(); ++i) {
            // m_tileChannels leads from a tile to its channel: in the example 0, 2, 3, tile 1
            // shows channel 2. The indexes fit the current channels because the equal shape was
            // just computed from them.
            m_tiles[i]->showChannel(measurement.channels[m_tileChannels[i]], measurement);
        }
        return;
    }
    m_tilesShape = shape;
    // The tiles move between a row beside the views and a grid over the whole body; one of them may be
    // running the close that got here, so the old ones go once their events are handled.
    if (QWidget* old = m_tilesArea->widget()) {
        // Hidden while still in the card: taken out first, it would drop the focus of a tile's close.
        setVisibleKeepingFocus(old, false);
        // setWidget deletes the widget it replaces at once, so the old one is taken out first and
        // left to deleteLater.
        m_tilesArea->takeWidget();
        old->deleteLater();
    }
    // The pointers belong to the widget being deleted and must go together with their channel
    // indexes, since both lists are read in step.
    m_tiles.clear();
    m_tileChannels.clear();
    auto* tilesContent = new QWidget(m_tilesArea);
    QLayout* layout = nullptr;
    QGridLayout* grid = nullptr;
    if (withViews) {
        layout = new QHBoxLayout(tilesContent);
        m_tilesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_tilesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // Without views the tiles wrap over the whole body.
        grid = new QGridLayout(tilesContent);
        layout = grid;
        m_tilesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_tilesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // 100 / 21.3 is about 4.69, cut to 4, less 1 gives 3 tiles per row. The lower bound of 1 keeps
    // the division below valid if these numbers change.
    const int perRow = std::max(1, static_cast<int>(100 / 21.3) - 1);
    for (const std::size_t i : shownChannels) {
        auto* tile = new ChannelValueTile(measurement.channels[i], measurement, state, static_cast<int>(i),
                                          &m_controller, tilesContent);
        const int count = static_cast<int>(m_tiles.size());
        if (grid != nullptr) {
            // With 3 per row, the fifth tile has count 4 and goes to row 1, column 1.
            grid->addWidget(tile, count / perRow, count % perRow, Qt::AlignLeft | Qt::AlignTop);
        } else {
            layout->addWidget(tile);
        }
        m_tiles.push_back(tile);
        m_tileChannels.push_back(i);
    }
    if (grid != nullptr) {
        // The row after the last one and the column after the last tile take up the spare space,
        // so the tiles stay together at the top left instead of spreading out.
        grid->setRowStretch(grid->rowCount(), 1);
        grid->setColumnStretch(perRow, 1);
    } else {
        static_cast<QBoxLayout*>(layout)->addStretch(1);
    }
    m_tilesArea->setWidget(tilesContent);
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    // Beside the views the tiles take only their own height and the views get the rest; without
    // views the tiles take the whole body.
    column->setStretchFactor(m_tilesArea, withViews ? 0 : 1);
    if (withViews) {
        // The vertical bar is off in this layout, so the area must be at least as high as the row
        // or the tiles would be cut. The grid can scroll vertically and needs no minimum.
        m_tilesArea->setMinimumHeight(tilesContent->minimumSizeHint().height() + 12);
    } else {
        m_tilesArea->setMinimumHeight(0);
    }
}

} // namespace hc
