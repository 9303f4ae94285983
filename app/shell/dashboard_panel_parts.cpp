/*
 * Provides the parts the dashboard panels are built from: a painted card, a menu button that opens
 * and closes its own popup, and the lookup of a panel's title. The card draws from the current
 * theme at each paint, and the menu asks its owner for entries at each opening.
 */
#include "app/shell/dashboard_panel_parts.h"

#include <QMenu>
#include <QPainter>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/styles.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kPanelMenuIconSize = 35;
constexpr int kMenuEntryMinWidth = 130;

} // namespace

QString dashboardPanelTitle(const QObject* context, DashboardPanel panel) {
    const auto& l10n = localizationsOf(context);
    // Every panel but connection gets the measurements title, so a new panel needs a case of its
    // own here.
    return panel == DashboardPanel::connection ? l10n.connectDevice() : l10n.measurements();
}

DashboardCard::DashboardCard(QWidget* parent) : QFrame(parent) {}

void DashboardCard::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

void DashboardCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const auto& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider gap right and below holds the shadow: on a 200 x 100 card the box ends at 198 and
    // 97, the shadow at 198.5 and 98.5.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -2, -3);
    // A soft edge below and right, so the card stands off a background of its own colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 28));
    painter.drawRoundedRect(box.translated(0.5, 1.5), theme.cornerRadius, theme.cornerRadius);
    painter.setBrush(theme.scheme.surface);
    painter.drawRoundedRect(box, theme.cornerRadius, theme.cornerRadius);
    if (m_outlined) {
        cardBorder(this).paint(painter, box);
    }
}

DashboardPanelMenu::DashboardPanelMenu(Entries entries, QWidget* parent)
    : SvgIconButton(
          QString::fromLatin1(kMenuIconAsset), kPanelMenuIconSize, [this] { toggleMenu(); }, parent),
      m_entries(std::move(entries)) {}

void DashboardPanelMenu::toggleMenu() {
    // m_menu is a QPointer and turns null by itself once the closed menu has been deleted.
    if (m_menu) {
        m_menu->close();
        return;
    }
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setMinimumWidth(kMenuEntryMinWidth);
    for (const PageHeaderMenuEntry& entry : m_entries()) {
        m_menu->addAction(entry.text, this, entry.action);
    }
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace hc
