/*
 * Lays out a header row and draws its icon buttons from SVG assets. The constructor adds the icon,
 * title, stretch and toggle, then the menu and close buttons if they are called for; the setters
 * later change those widgets in place. The menu entries are held as data, and a new popup is built
 * from them at each click, so replacing the list needs no update of an existing menu.
 */
#include "app/ui/components/page_header.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kHeaderIconSize = 30;
constexpr int kButtonIconSize = 35;

} // namespace

// The path and size are set in the initializer list, before followTheme is given the callback that
// renders from them.
SvgIconButton::SvgIconButton(const QString& assetPath, int size, std::function<void()> action,
                             QWidget* parent)
    : QToolButton(parent), m_assetPath(assetPath), m_size(size) {
    followTheme(this, [this] { render(); });
    setIconSize(QSize(size, size));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    if (action) {
        connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    } else {
        setEnabled(false);
    }
}

void SvgIconButton::setAssetPath(const QString& assetPath) {
    if (assetPath != m_assetPath) {
        m_assetPath = assetPath;
        render();
    }
}

void SvgIconButton::render() {
    // The image is rendered in device pixels and then marked with the ratio, which keeps it sharp:
    // a 35 wide icon at ratio 2 becomes a 70 x 70 image that still takes up 35 logical pixels.
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(m_assetPath, (QSizeF(m_size, m_size) * ratio).toSize(), iconTint(this));
    image.setDevicePixelRatio(ratio);
    setIcon(QIcon(QPixmap::fromImage(image)));
}

CloseIconButton::CloseIconButton(std::function<void()> action, QWidget* parent)
    : SvgIconButton(QString::fromLatin1(kCloseIconAsset), kButtonIconSize, std::move(action), parent) {}

MenuIconButton::MenuIconButton(std::function<void()> action, QWidget* parent)
    : SvgIconButton(QString::fromLatin1(kMenuIconAsset), kButtonIconSize, std::move(action), parent) {}

PageHeader::PageHeader(const QString& iconAsset, const QString& title, std::function<void()> toggleAction,
                       bool toggleOpen, std::vector<PageHeaderMenuEntry> menuEntries,
                       std::function<void()> closeAction, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_row(new QHBoxLayout(this)),
      m_entries(std::move(menuEntries)) {
    QHBoxLayout* row = m_row;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new SvgIcon(iconAsset, QSize(kHeaderIconSize, kHeaderIconSize), true, this));
    followTheme(m_title, [this] { m_title->setFont(currentTheme().font(currentTheme().text.titleLarge)); });
    row->addWidget(m_title);
    row->addStretch(1);
    m_toggle =
        new SvgIconButton(QString::fromLatin1(toggleOpen ? kDropdownCloseIconAsset : kDropdownIconAsset),
                          kButtonIconSize, std::move(toggleAction), this);
    row->addWidget(m_toggle);
    // Tests the member, because the parameter has been moved from by now.
    if (!m_entries.empty()) {
        // Capturing `this` rather than the entries lets the button open whatever list
        // setMenuEntries stored last.
        m_menu = new MenuIconButton([this] { openMenu(); }, this);
        row->addWidget(m_menu);
    }
    if (closeAction) {
        m_close = new CloseIconButton(std::move(closeAction), this);
        row->addWidget(m_close);
    }
}

void PageHeader::setTitle(const QString& title) {
    m_title->setText(title);
}

void PageHeader::setToggleOpen(bool open) {
    m_toggle->setAssetPath(QString::fromLatin1(open ? kDropdownCloseIconAsset : kDropdownIconAsset));
}

void PageHeader::setMenuEntries(std::vector<PageHeaderMenuEntry> entries) {
    m_entries = std::move(entries);
    // A header built without entries has no menu button yet, so the first non-empty list creates
    // it. The row holds icon 0, title 1, stretch 2 and toggle 3; the menu goes in at 4 and pushes
    // a close button to 5.
    if (m_menu == nullptr && !m_entries.empty()) {
        m_menu = new MenuIconButton([this] { openMenu(); }, this);
        m_row->insertWidget(m_row->indexOf(m_toggle) + 1, m_menu);
    }
    if (m_menu != nullptr) {
        // Once created, the button is kept and merely hidden, so m_menu stays valid for a later
        // list.
        m_menu->setVisible(!m_entries.empty());
    }
}

void PageHeader::openMenu() {
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive this call; it deletes itself on closing
    // instead of piling up as a child of the header.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : m_entries) {
        // A copy, because setMenuEntries may replace m_entries while the menu is still open.
        auto action = entry.action;
        QAction* item = menu->addAction(entry.text, this, [action] {
            if (action) {
                action();
            }
        });
        if (!entry.iconAsset.isEmpty()) {
            item->setIcon(
                QIcon(QPixmap::fromImage(renderSvgAsset(entry.iconAsset, QSize(20, 20), iconTint(this)))));
        }
        item->setEnabled(entry.enabled);
    }
    menu->popup(m_menu->mapToGlobal(QPoint(0, 0)));
}

} // namespace hc
