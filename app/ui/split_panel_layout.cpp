/*
 * Builds a page frame as one horizontal row: an optional side menu with its divider, then the
 * content in a padded holder. The menu comes from a process-wide factory that is consulted only
 * while a frame is constructed, so registering another one affects later frames and leaves
 * existing ones as they are.
 */
#include "app/ui/split_panel_layout.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/theme.h"

namespace hc {
namespace {

SplitPanelLayout::SideMenuFactory& sideMenuFactory() {
    static SplitPanelLayout::SideMenuFactory factory;
    return factory;
}

// A hairline in the outline colour.
class VerticalDivider : public QWidget {
public:
    explicit VerticalDivider(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedWidth(1);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(currentTheme().scheme.outline);
        pen.setWidthF(0.8);
        painter.setPen(pen);
        painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    }
};

} // namespace

SplitPanelLayout::SplitPanelLayout(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // With an empty factory both the menu and the divider are left out, and sideMenu() stays null.
    if (const auto& factory = sideMenuFactory()) {
        m_sideMenu = factory();
        row->addWidget(m_sideMenu);
        row->addWidget(new VerticalDivider(this));
    }
    auto* holder = new QWidget(this);
    auto* margin = new QVBoxLayout(holder);
    margin->setContentsMargins(kPageContentMargin, kPageContentMargin, kPageContentMargin,
                               kPageContentMargin);
    margin->addWidget(content);
    // Stretch 1 gives the holder the spare width; the menu and divider have stretch 0.
    row->addWidget(holder, 1);
}

void SplitPanelLayout::setSideMenuFactory(SideMenuFactory factory) {
    sideMenuFactory() = std::move(factory);
}

} // namespace hc
