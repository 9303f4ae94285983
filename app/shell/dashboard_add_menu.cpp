/*
 * Draws a plus button that can be highlighted, pops up a two-entry menu beside it, and runs the
 * dialog that switches dashboard panels on and off. Opening the menu sets the open flag and the
 * highlight; the menu's hide signal clears both. The dialog keeps no panel state of its own: a
 * click becomes an event for PanelLayoutController, and the switches are then set again from its
 * expandedPanels.
 */
#include "app/shell/dashboard_add_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/device_settings/device_list_page.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/dashboard_panel_parts.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const QString kAddIcon = QStringLiteral("assets/icons/add.svg");
constexpr int kAddIconSize = 20;
// With the fixed 32 px button this margin makes the whole widget 72 px wide and high.
constexpr int kSpaceAround = 20;
// The menu opens 60 px from the button at -0.7 rad: right and up.
constexpr double kMenuDistance = 60;
constexpr double kMenuAngle = -0.7;
constexpr int kAddMenuEntryMinWidth = 130;

} // namespace

AddIconButton::AddIconButton(QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void AddIconButton::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    update();
}

// Paints everything itself without the QToolButton base, so no style frame, hover or pressed look
// appears; m_highlighted alone picks the fill and the icon colour.
void AddIconButton::paintEvent(QPaintEvent*) {
    const auto& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each edge, so the thin outline is not cut off: a 32 px button gets a
    // box from 0.5 to 31.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.scheme.outline, 0.5));
    painter.setBrush(m_highlighted ? QBrush(theme.accent()) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, theme.cornerRadius, theme.cornerRadius);
    const qreal ratio = devicePixelRatioF();
    // Rendered in physical pixels to stay sharp. At a ratio of 1.5 the image is 30 x 30, and
    // setting that ratio on it makes it cover 20 logical pixels again.
    QImage icon = renderSvgAsset(kAddIcon, (QSizeF(kAddIconSize, kAddIconSize) * ratio).toSize(),
                                 m_highlighted ? theme.scheme.onPrimary : iconTint(this));
    icon.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF((width() - kAddIconSize) / 2.0, (height() - kAddIconSize) / 2.0), icon);
}

DashboardAddMenu::DashboardAddMenu(QWidget* parent) : QWidget(parent), m_button(new AddIconButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSpaceAround, kSpaceAround, kSpaceAround, kSpaceAround);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] { openMenu(); });
}

void DashboardAddMenu::openMenu() {
    if (m_menuOpen) {
        return;
    }
    const auto& l10n = localizationsOf(this);
    m_menu = new QMenu(this);
    // The menu deletes itself once closed, so m_menu must not outlive it; the aboutToHide handler
    // clears the pointer.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setMinimumWidth(kAddMenuEntryMinWidth);
    m_menu->addAction(l10n.searchDevice(), this, [this] { openDeviceList(); });
    m_menu->addAction(l10n.newTile(), this, [this] { openPanelChooser(); });
    // Runs however the menu goes away, by a chosen entry, a click elsewhere or Escape, so the flag
    // and highlight are reset in one place.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        m_menuOpen = false;
        m_menu = nullptr;
        m_button->setHighlighted(false);
    });
    m_menuOpen = true;
    m_button->setHighlighted(true);
    // Screen y grows downwards, so the negative angle leads up: 60 * cos(-0.7) rounds to 46 and 60
    // * sin(-0.7) to -39, measured from the button's top left corner.
    const QPoint offset(static_cast<int>(std::lround(kMenuDistance * std::cos(kMenuAngle))),
                        static_cast<int>(std::lround(kMenuDistance * std::sin(kMenuAngle))));
    // popup() returns at once, which is why the state is reset in a signal handler and not after
    // this call.
    m_menu->popup(m_button->mapToGlobal(offset));
}

void DashboardAddMenu::openDeviceList() {
    showAppDialog(this, new DeviceListDialog, false);
}

void DashboardAddMenu::openPanelChooser() {
    showAppDialog(this, new PanelChooserDialog, true);
}

PanelChooserDialog::PanelChooserDialog(QWidget* parent)
    : QFrame(parent), m_title(new QLabel), m_close(new QPushButton) {
    setObjectName(QStringLiteral("PanelChooserDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    // A panel missing from this list gets no switch, and panelSwitch() would throw for it, since
    // it looks the panel up with at().
    for (DashboardPanel panel : {DashboardPanel::connection, DashboardPanel::measurement}) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel;
        auto* toggle = new ToggleSwitch;
        row->addWidget(label);
        row->addStretch(1);
        row->addSpacing(24);
        row->addWidget(toggle);
        layout->addLayout(row);
        m_labels[panel] = label;
        m_switches[panel] = toggle;
        // A change the user makes; the switch then shows the state that follows from it.
        connect(toggle, &QAbstractButton::clicked, this, [this, panel] {
            // The click has already flipped the switch, so the choice between collapsing and
            // expanding is made from the controller's list and not from the switch.
            auto& controller = provided<PanelLayoutController>(this);
            const auto& shown = controller.state().expandedPanels;
            if (std::find(shown.begin(), shown.end(), panel) != shown.end()) {
                controller.add(DashboardPanelCollapsed{panel});
            } else {
                controller.add(DashboardPanelExpanded{panel});
            }
            showState();
        });
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_close, &QAbstractButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(m_close);

    followTheme(this, [this] {
        const auto& theme = currentTheme();
        // The selector names the dialog by its object name because QLabel is a QFrame too; a plain
        // QFrame rule would also style the labels.
        setStyleSheet(
            QStringLiteral("QFrame#PanelChooserDialog { background-color: %1; border-radius: %2px; }")
                .arg(theme.scheme.surface.name())
                .arg(theme.cornerRadius));
        m_title->setFont(theme.font(theme.text.titleLarge));
        for (auto& [panel, label] : m_labels) {
            label->setFont(theme.font(theme.text.bodyLarge));
        }
        m_close->setStyleSheet(filledButtonStyle(this));
    });
    followLanguage(this, [this] { applyTexts(); });
    connect(&provided<PanelLayoutController>(this), &StateControllerBase::stateChanged, this,
            [this] { showState(); });
    showState();
}

// Safe to call from the click handler and from stateChanged: setChecked() does not emit clicked,
// so no new event is sent.
void PanelChooserDialog::showState() {
    const auto& shown = provided<PanelLayoutController>(this).state().expandedPanels;
    for (auto& [panel, toggle] : m_switches) {
        toggle->setChecked(std::find(shown.begin(), shown.end(), panel) != shown.end());
    }
}

void PanelChooserDialog::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_title->setText(l10n.selectTiles());
    for (auto& [panel, label] : m_labels) {
        label->setText(dashboardPanelTitle(this, panel));
    }
    m_close->setText(l10n.close());
}

} // namespace hc
