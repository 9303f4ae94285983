#include "app/ui/components/dialog_tabs.h"

#include <QVBoxLayout>
#include <algorithm>

namespace hc {
namespace {

// The least space left on each side of a tab's label.
constexpr int kLeastPadding = 5;

} // namespace

FittingTabBar::FittingTabBar(QWidget* parent) : QTabBar(parent) {
    setElideMode(Qt::ElideNone);
}

int FittingTabBar::trim() const {
    int natural = 0;
    int tabs = 0;
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i)) {
            natural += QTabBar::tabSizeHint(i).width();
            ++tabs;
        }
    }
    const int over = natural - width();
    if (tabs == 0 || width() <= 0 || over <= 0) {
        return 0;
    }
    return (over + tabs - 1) / tabs;
}

QSize FittingTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    const int least =
        std::min(size.width(), fontMetrics().horizontalAdvance(tabText(index)) + 2 * kLeastPadding);
    size.setWidth(std::max(least, size.width() - trim()));
    return size;
}

void FittingTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    const int now = trim();
    if (now != m_trim) {
        m_trim = now;
        // Lays the tabs out again with the new sizes.
        setElideMode(elideMode());
    }
}

TabPageArea::TabPageArea(int height, QWidget* parent)
    : QScrollArea(parent), m_height(height), m_column(new QVBoxLayout) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    m_column->setContentsMargins(0, 0, 0, 0);
    page->setLayout(m_column);
    setWidget(page);
}

QSize TabPageArea::sizeHint() const {
    return {QScrollArea::sizeHint().width(), m_height};
}

QSize TabPageArea::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), 0};
}

} // namespace hc
