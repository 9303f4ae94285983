/*
 * Builds the measurement tile from two states, the panel size in PanelLayoutController and the
 * recordings in LiveMeasurementController. A change in either leads to rebuild(), which compares
 * the size and a copy of the recordings without their points with what is on show. If they match,
 * the cards merely receive the fresh recordings; otherwise the whole card is replaced. Buttons
 * send events or calls to the controllers instead of changing widgets, and the resulting state
 * change comes back through rebuild(). Whatever must survive a rebuild therefore belongs in the
 * panel, as m_dialogOpen does, and not in a card.
 */
#include "app/shell/dashboard_measurement_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/base/launch.h"
#include "app/l10n/localization_scope.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_channel_panel.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_export.h"
#include "app/shell/dashboard_panel_parts.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/panel_layout_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QString kMeasuringIcon = QStringLiteral("assets/icons/Norvell-Icons_Measuring-No_active.svg");
const QString kSizeExpandIcon = QStringLiteral("assets/icons/menu_expand.svg");
const QString kSizeCollapseIcon = QStringLiteral("assets/icons/menu_collapse.svg");
const char* const kDetailsIcon = "assets/icons/Norvell-Icons_Forward-Details-No_active.svg";
const char* const kStopIcon = "assets/icons/Norvell-Icons_Stop-No_active.svg";
const char* const kResetIcon = "assets/icons/Norvell-Icons_Softwareupdate-Active.svg";
const char* const kDeleteIcon = "assets/icons/Norvell-Icons_Delete-Active.svg";
const char* const kExportIcon = "assets/icons/Norvell-Icons_Export-Active.svg";
constexpr int kMeasuringIconSize = 40;
constexpr int kSizeButtonIconSize = 20;
constexpr int kToggleIconSize = 25;
constexpr int kActionIconSize = 25;
constexpr int kActivityDotSize = 10;
constexpr int kStatusDotSize = 12;
const QColor kActiveGreen(76, 175, 80);
const QColor kFinishedGrey(158, 158, 158);

QColor statusColour(const LiveMeasurementModel& recording) {
    // Failure is tested first, so a finished recording whose setup failed shows the error colour,
    // not grey. Every status other than finished ends up green.
    if (recording.setupStatus == ProcessStatus::failure) {
        return currentTheme().scheme.error;
    }
    return recording.liveStatus == LiveMeasurementStatus::finished ? kFinishedGrey : kActiveGreen;
}

SvgIconButton* iconButton(const char* asset, int size, const QString& tip, std::function<void()> action) {
    auto* button = new SvgIconButton(QString::fromLatin1(asset), size, std::move(action));
    button->setToolTip(tip);
    return button;
}

// The expand toggle of the panel or of a card: dropdown while closed, dropdown-close while open.
SvgIconButton* expandToggleButton(const QObject* context, bool open, std::function<void()> action) {
    // The icon and tip are fixed when the button is made. A press does not flip them; the other
    // look comes with a newly built button.
    const auto& l10n = localizationsOf(context);
    return iconButton(open ? kDropdownCloseIconAsset : kDropdownIconAsset, kToggleIconSize,
                      open ? l10n.collapse() : l10n.expand(), std::move(action));
}

} // namespace

StatusDot::StatusDot(QColor colour, int diameter, QWidget* parent)
    : QWidget(parent), m_colour(std::move(colour)), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(QRectF(rect()));
}

// Lays the card out for the state the recording has now. The button actions read m_recording when
// pressed, not the constructor's argument, so they see what setRecording() stored later. The
// controller is held by reference and must outlive the card.
DashboardRecordingCard::DashboardRecordingCard(const LiveMeasurementModel& recording,
                                               LiveMeasurementController& controller, QWidget* parent)
    : QFrame(parent), m_recording(recording), m_controller(controller),
      m_dot(new StatusDot(statusColour(recording), kStatusDotSize)),
      m_title(new QLabel(QString::fromStdString(recording.title))),
      m_toggle(expandToggleButton(this, recording.isExpanded,
                                  [this] { m_controller.add(MeasurementExpansionToggled{m_recording}); })) {
    setObjectName(QStringLiteral("DashboardRecordingCard"));
    const auto& l10n = localizationsOf(this);
    // Plain text, because QLabel would otherwise guess the format and render a title such as
    // "<b>A</b>" as markup.
    m_title->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 4, 4);
    auto* row = new QHBoxLayout;
    row->addWidget(m_dot);
    row->addWidget(m_title, 1);
    row->addWidget(m_toggle);
    column->addLayout(row);
    // This settles the card's form for its lifetime: a collapsed card leaves the device line and
    // all action buttons null, and setRecording() never adds them. Expanding needs a new card.
    if (!recording.isExpanded) {
        return;
    }
    m_device = new QLabel(l10n.device() + QStringLiteral(": ") +
                          QString::fromStdString(recording.selectedDevice.name()));
    m_device->setTextFormat(Qt::PlainText);
    column->addWidget(m_device);
    auto* buttons = new QHBoxLayout;
    m_details = iconButton(kDetailsIcon, kActionIconSize, l10n.showMeasurement(),
                           [this] { switchToPage(this, new MeasurementScreen); });
    buttons->addWidget(m_details);
    buttons->addStretch(1);
    // Any status but active takes the second branch, so a card has either stop and reset or delete
    // and export, never both pairs.
    if (recording.liveStatus == LiveMeasurementStatus::active) {
        // The call is a toggle, not a plain stop. Offering the button only for an active recording
        // is what makes a press mean "end".
        m_stop = iconButton(kStopIcon, kActionIconSize, l10n.endMeasurement(), [this] {
            launch(m_controller.toggleLiveMeasurement(), "toggleLiveMeasurement");
        });
        // Unlike the expansion event, this one carries no recording, so the card does not tell the
        // controller which one it belongs to.
        m_reset = iconButton(kResetIcon, kActionIconSize, QStringLiteral("Reset"),
                             [this] { m_controller.add(LiveDataCleared{}); });
        buttons->addWidget(m_stop);
        buttons->addWidget(m_reset);
    } else {
        m_delete = iconButton(kDeleteIcon, kActionIconSize, l10n.deleteMeasurement(),
                              [this] { removeMeasurementAsking(this, m_controller, m_recording); });
        m_export = iconButton(kExportIcon, kActionIconSize, QStringLiteral("Export"),
                              [this] { exportMeasurement(this, m_recording, m_controller); });
        // Blocks a second export while one is loading. The status is read here once;
        // setRecording() leaves the button as it is.
        m_export->setEnabled(recording.exportingMeasurement != ProcessStatus::loading);
        buttons->addWidget(m_delete);
        buttons->addWidget(m_export);
    }
    column->addLayout(buttons);
}

// Replaces the data behind the buttons and touches no widget, so title, dot and buttons keep their
// look. It suits only a recording that differs in its points, which rebuild() checks before
// calling it.
void DashboardRecordingCard::setRecording(const LiveMeasurementModel& recording) {
    m_recording = recording;
}

void DashboardRecordingCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_recording.isExpanded) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel in on each side leaves room for the border's stroke inside the widget.
    cardBorder(this).paint(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

DashboardMeasurementPanel::DashboardMeasurementPanel(QWidget* parent)
    : QWidget(parent), m_controller(provided<LiveMeasurementController>(this)) {
    setObjectName(QStringLiteral("DashboardMeasurementPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDashboardPanelMargin, kDashboardPanelMargin, kDashboardPanelMargin,
                               kDashboardPanelMargin);
    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] { rebuild(); });
    connect(&provided<PanelLayoutController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    // Without a scope there is no language signal to follow, and the texts stay as built.
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] {
            // An empty optional equals no list, not even an empty one, so the comparison in
            // rebuild() fails and the texts are made anew although size and recordings are
            // unchanged.
            m_shownRecordings.reset();
            rebuild();
        });
    }
    rebuild();
}

QSize DashboardMeasurementPanel::sizeHint() const {
    const QSize content = layout()->sizeHint();
    // Small takes the width its content asks for. The other sizes take a share of the window, cut
    // to whole pixels: at 1280 px, 21 % is 268.8 and gives 268.
    if (provided<PanelLayoutController>(this).state().panelSize == PanelSize::small) {
        return content;
    }
    return {static_cast<int>(percentOfScreenWidth(this, kDashboardPanelWidthPercent)), content.height()};
}

// Brings the panel in line with both states, by the cheap path if its form is unchanged and by a
// new card if not. It must stay callable at any time, since signals from both controllers and from
// the language scope end here.
void DashboardMeasurementPanel::rebuild() {
    const PanelSize size = provided<PanelLayoutController>(this).state().panelSize;
    const auto& recordings = m_controller.state().measurements;
    // The panel shows no values: a new sample changes nothing on it, and rebuilding it would take a
    // button away under a press. The cards still act on the recordings as they are now.
    std::vector<LiveMeasurementModel> shown;
    shown.reserve(recordings.size());
    for (const LiveMeasurementModel& recording : recordings) {
        LiveMeasurementModel form = recording;
        // Channels and point count are blanked so that they cannot make two forms differ. Any
        // further field that changes with every sample has to be blanked here too, or the card
        // would be replaced at each sample.
        form.channels.clear();
        form.dataPointNumber = 0;
        shown.push_back(std::move(form));
    }
    // The null check lets the first call through to build. Cards and recordings are paired by
    // index, which holds because buildRecordingList() adds the cards in the order of the
    // recordings. In small and medium size m_cards is empty and the loop does nothing.
    if (m_card != nullptr && size == m_shownSize && m_shownRecordings == shown) {
        for (std::size_t i = 0; i < m_cards.size() && i < recordings.size(); ++i) {
            m_cards[i]->setRecording(recordings[i]);
        }
        return;
    }
    m_shownSize = size;
    m_shownRecordings = std::move(shown);
    // One active recording is enough to show the dot: with two finished and one active it is
    // visible.
    const bool active = std::ranges::any_of(recordings, [](const LiveMeasurementModel& recording) {
        return recording.liveStatus == LiveMeasurementStatus::active;
    });
    const auto& l10n = localizationsOf(this);
    if (m_card != nullptr) {
        // A button of the old card may be what sent the event that led here.
        m_card->hide();
        // The old card lives on until the event loop deletes it. Being hidden, it takes no room in
        // the layout beside the new one.
        m_card->deleteLater();
    }
    // These pointed into the old card and are set again only in some sizes, so they must not be
    // left dangling. The size button and the activity dot need no reset, as every size creates
    // them below.
    m_expandButton = nullptr;
    m_menu = nullptr;
    m_empty = nullptr;
    m_cards.clear();
    m_card = new DashboardCard;
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(10, 6, 10, 10);
    const bool small = size == PanelSize::small;
    // Small opens to medium, while medium and large both go straight to small. A panel collapsed
    // from large therefore comes back as medium.
    m_sizeButton =
        new SvgIconButton(small ? kSizeExpandIcon : kSizeCollapseIcon, kSizeButtonIconSize, [this, small] {
            provided<PanelLayoutController>(this).add(
                PanelSizeChanged{small ? PanelSize::medium : PanelSize::small});
        });
    m_sizeButton->setObjectName(QStringLiteral("sizeButton"));
    m_sizeButton->setToolTip(small ? l10n.expand() : l10n.collapse());
    column->addWidget(m_sizeButton, 0, Qt::AlignLeft);
    if (small) {
        auto* icon = new QWidget;
        auto* stack = new QVBoxLayout(icon);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(new SvgIcon(kMeasuringIcon, QSize(kMeasuringIconSize, kMeasuringIconSize), true), 0,
                         Qt::AlignHCenter);
        m_activity = new StatusDot(kActiveGreen, kActivityDotSize);
        m_activity->setVisible(active);
        stack->addWidget(m_activity, 0, Qt::AlignHCenter);
        column->addWidget(icon);
    } else {
        column->addWidget(buildHeadRow(active));
        if (size == PanelSize::large) {
            column->addWidget(buildRecordingList(), 1);
        }
    }
    // The fixed width makes the parent layout keep to sizeHint(). Only large may grow in height,
    // to give the list the remaining space.
    setSizePolicy(QSizePolicy::Fixed, size == PanelSize::large ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    layout()->addWidget(m_card);
    // The size hint and policy may have changed with the new card, so the parent layout is told to
    // measure again.
    updateGeometry();
}

QWidget* DashboardMeasurementPanel::buildHeadRow(bool active) {
    const PanelSize size = provided<PanelLayoutController>(this).state().panelSize;
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SvgIcon(kMeasuringIcon, QSize(kMeasuringIconSize, kMeasuringIconSize), true));
    auto* title = new QLabel(dashboardPanelTitle(this, DashboardPanel::measurement));
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.titleMedium)); });
    row->addWidget(title);
    m_activity = new StatusDot(kActiveGreen, kActivityDotSize);
    m_activity->setVisible(active);
    row->addWidget(m_activity);
    row->addStretch(1);
    const bool large = size == PanelSize::large;
    // Switches between medium and large; small is reached through the size button alone. The
    // captured value stays right because a change of size builds a new head row.
    m_expandButton = expandToggleButton(this, large, [this, large] {
        provided<PanelLayoutController>(this).add(
            PanelSizeChanged{large ? PanelSize::medium : PanelSize::large});
    });
    m_expandButton->setObjectName(QStringLiteral("expandButton"));
    row->addWidget(m_expandButton);
    m_menu = new DashboardPanelMenu([this] {
        const auto& l10n = localizationsOf(this);
        return std::vector<PageHeaderMenuEntry>{
            {l10n.newMeasurement(), [this] { openNewMeasurementDialog(); }},
            {l10n.removeTile(), [this] {
                 // Only asks the layout to drop the panel; nothing is hidden here. The chooser's
                 // switch sends the same event, so the tile can be turned on again there.
                 provided<PanelLayoutController>(this).add(
                     DashboardPanelCollapsed{DashboardPanel::measurement});
             }}};
    });
    row->addWidget(m_menu);
    return head;
}

// Returns either the message label or the scroll area, and fills m_empty or m_cards to match. It
// relies on rebuild() having cleared both beforehand.
QWidget* DashboardMeasurementPanel::buildRecordingList() {
    const auto& recordings = m_controller.state().measurements;
    if (recordings.empty()) {
        m_empty = new QLabel(localizationsOf(this).noMeasurementsAvailable());
        m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_empty->setWordWrap(true);
        return m_empty;
    }
    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, and with the horizontal bar off the list scrolls
    // up and down only.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const LiveMeasurementModel& recording : recordings) {
        auto* card = new DashboardRecordingCard(recording, m_controller, content);
        column->addWidget(card);
        // The order matters: rebuild() later hands recording i to card i.
        m_cards.push_back(card);
    }
    // Takes up the spare height, so a few cards stay together at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void DashboardMeasurementPanel::openNewMeasurementDialog() {
    // Keeps a second dialog from opening over the first. The flag belongs to the panel, so a
    // rebuild in the meantime does not lose it.
    if (m_dialogOpen) {
        return;
    }
    m_dialogOpen = true;
    // The panel may be destroyed while the dialog is open; the guarded pointer is then null and
    // the callback does nothing.
    QPointer<DashboardMeasurementPanel> self(this);
    // The hc:: prefix is needed: inside the class the bare name finds this member function, which
    // takes no arguments.
    hc::openNewMeasurementDialog(this, m_controller, true, [self] {
        if (self) {
            self->m_dialogOpen = false;
        }
    });
}

} // namespace hc
