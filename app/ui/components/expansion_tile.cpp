/*
 * Joins a head that stays in view with a body that can be folded away. The arrow buttons and
 * clicks on the head both end in setExpanded(), and showExpansion() is the one place that carries
 * the state over to the widgets. Two flags drive it, and a tile that is not expandable is never
 * expanded.
 */
#include "app/ui/components/expansion_tile.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/components/page_header.h"

namespace hc {
namespace {

constexpr int kChevronSize = 20;

} // namespace

ExpansionTile::ExpansionTile(QWidget* head, QWidget* body, QWidget* parent)
    : QFrame(parent), m_head(head), m_body(body),
      m_opened(new SvgIconButton(QString::fromLatin1(kDropdownCloseIconAsset), kChevronSize,
                                 [this] { setExpanded(false); })),
      m_closed(new SvgIconButton(QString::fromLatin1(kDropdownIconAsset), kChevronSize,
                                 [this] { setExpanded(true); })),
      m_chevron(m_closed) {
    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(head, 1);
    headRow->addWidget(m_opened);
    headRow->addWidget(m_closed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    column->addLayout(headRow);
    if (m_body != nullptr) {
        column->addWidget(m_body);
    }
    showExpansion();
}

void ExpansionTile::setExpanded(bool expanded) {
    // A request to open is dropped while the tile is not expandable; closing works in either case.
    m_expanded = expanded && m_expandable;
    showExpansion();
}

void ExpansionTile::setExpandable(bool expandable) {
    m_expandable = expandable;
    if (!expandable) {
        // Allowing expansion again later does not reopen the tile.
        m_expanded = false;
    }
    showExpansion();
}

bool ExpansionTile::onHead(const QPoint& position) const {
    // The united rectangle also covers the gap between the head and the arrow.
    return m_head->geometry().united(m_chevron->geometry()).contains(position);
}

// Clicks on the head's labels and free space come here; its buttons keep their own.
void ExpansionTile::mousePressEvent(QMouseEvent* event) {
    m_pressedOnHead = event->button() == Qt::LeftButton && onHead(event->position().toPoint());
    // A press elsewhere is left unaccepted, so it passes on to the parent widget.
    event->setAccepted(m_pressedOnHead);
}

void ExpansionTile::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must lie on the head, so dragging off it before letting go cancels
    // the click.
    const bool click =
        m_pressedOnHead && event->button() == Qt::LeftButton && onHead(event->position().toPoint());
    m_pressedOnHead = false;
    event->setAccepted(click);
    if (click && m_expandable) {
        setExpanded(!m_expanded);
    }
}

void ExpansionTile::showExpansion() {
    m_opened->setVisible(m_expanded);
    m_closed->setVisible(!m_expanded);
    m_closed->setEnabled(m_expandable);
    // Layouts skip hidden widgets, so onHead() needs the visible button for a current position.
    m_chevron = m_expanded ? m_opened : m_closed;
    if (m_expandable) {
        m_head->setCursor(Qt::PointingHandCursor);
    } else {
        m_head->unsetCursor();
    }
    if (m_body != nullptr) {
        m_body->setVisible(m_expanded);
    }
}

} // namespace hc
