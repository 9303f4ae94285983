/*
 * Builds one row of a device list and keeps its look in step with a selection that is owned
 * elsewhere. Clicks on the select button or the menu entry do not change the row themselves: they
 * post an event to the device manager, and the list page answers a changed selection by calling
 * setSelected. That call stores the flag, redraws the icon and tooltip, and asks for a repaint, in
 * which paintEvent adds the highlighted card.
 */
#include "app/device_settings/device_list_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/device_info_rows.h"
#include "app/ui/components/expansion_tile.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kSelectIconSize = 30;
constexpr int kMenuIconSize = 30;
constexpr int kDeleteIconSize = 25;
constexpr int kNameGap = 10;

// The name on at most two lines, the second cut with an ellipsis.
QLabel* nameLabelFor(const DeviceModel& device) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("deviceName"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const QFontMetrics metrics(label->font());
    label->setMaximumHeight(metrics.lineSpacing() * 2);
    label->setText(QString::fromStdString(device.name()));
    label->setToolTip(QString::fromStdString(device.name()));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// m_name is built from m_device, so m_device has to stay declared before it; the parameter itself
// is already moved from by then.
DeviceListItem::DeviceListItem(DeviceModel device, bool expandable, bool lastUsed, bool selected,
                               QWidget* parent)
    : QFrame(parent), m_device(std::move(device)), m_lastUsed(lastUsed), m_selected(selected),
      m_name(nameLabelFor(m_device)),
      m_menuButton(new SvgIconButton(QString::fromLatin1(kMenuIconAsset), kMenuIconSize, [this] {
          // m_menu is a QPointer and turns null once the closed menu has deleted itself, so the
          // next click builds a new one.
          if (m_menu) {
              m_menu->close();
          } else {
              openMenu();
          }
      })) {
    setObjectName(QStringLiteral("DeviceListItem"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!expandable) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 4, 4, 4);
        row->addWidget(m_name, 1);
        row->addWidget(m_menuButton);
        layout->addLayout(row);
        // The plain form leaves m_select and m_tile null, which showSelection checks for.
        return;
    }

    const bool available = m_device.isAvailable();
    m_select = new QToolButton;
    m_select->setObjectName(QStringLiteral("selectButton"));
    m_select->setAutoRaise(true);
    m_select->setCursor(Qt::PointingHandCursor);
    m_select->setIconSize(QSize(kSelectIconSize, kSelectIconSize));
    // An unavailable instrument can be neither selected nor opened, but its item menu stays
    // enabled.
    m_select->setEnabled(available);
    showSelection();
    connect(m_select, &QToolButton::clicked, this,
            [this] { provided<DeviceManagerController>(this).add(DeviceSelectionToggled{m_device}); });

    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_select);
    row->addSpacing(kNameGap);
    row->addWidget(m_name, 1);
    row->addWidget(m_menuButton);
    m_tile = new ExpansionTile(head, buildDeviceInfoRows(m_device));
    m_tile->setExpandable(available);
    layout->addWidget(m_tile);
}

void DeviceListItem::openMenu() {
    const auto& l10n = localizationsOf(this);
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal ratio = devicePixelRatioF();
    // The icon is rendered in device pixels and then marked with the ratio: at ratio 2 the 25 unit
    // icon becomes 50 x 50 pixels and is still drawn 25 wide, only sharper.
    QImage icon = renderSvgAsset(QString::fromLatin1(kDeleteIconAsset),
                                 (QSizeF(kDeleteIconSize, kDeleteIconSize) * ratio).toSize(), iconTint(this));
    icon.setDevicePixelRatio(ratio);
    m_menu->addAction(QIcon(QPixmap::fromImage(icon)), l10n.remove(), this, [this] { remove(); });
    // popup returns at once, so the menu lives on after this call; WA_DeleteOnClose frees it.
    m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
}

void DeviceListItem::remove() {
    auto& manager = provided<DeviceManagerController>(this);
    if (m_lastUsed) {
        manager.add(LastUsedDeviceRemoved{m_device});
    } else {
        manager.add(DeviceDisconnectRequested{m_device});
    }
}

void DeviceListItem::setSelected(bool selected) {
    if (selected != m_selected) {
        m_selected = selected;
        showSelection();
        // The card behind a selected item exists only in paintEvent, so the flag alone would not
        // show it.
        update();
    }
}

void DeviceListItem::showSelection() {
    if (m_select == nullptr) {
        return;
    }
    // No tint is passed for an unavailable instrument, whatever its selection.
    std::optional<QColor> tint;
    if (m_device.isAvailable()) {
        tint = m_selected ? currentTheme().scheme.primary : iconTint(this);
    }
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(QString::fromLatin1(kConnectIconAsset),
                                  (QSizeF(kSelectIconSize, kSelectIconSize) * ratio).toSize(), tint);
    image.setDevicePixelRatio(ratio);
    m_select->setIcon(QIcon(QPixmap::fromImage(image)));
    const auto& l10n = localizationsOf(this);
    m_select->setToolTip(m_selected ? l10n.removeSelection() : l10n.selectDevice());
}

void DeviceListItem::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_selected) {
        return;
    }
    QPainter painter(this);
    // One unit is taken off each side, so a 200 x 50 item gets a 198 x 48 card and the border has
    // room inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTheme().scheme.surface);
    painter.drawRoundedRect(box, currentTheme().cornerRadius, currentTheme().cornerRadius);
    cardBorder(this).paint(painter, box);
}

} // namespace hc
