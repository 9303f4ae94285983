/*
 * Fits a row of tabs and the page below it into whatever room the dialog gives them. The bar
 * searches for a font size again after each resize or change of its tabs, and the area sets its
 * page's size by hand after each resize or layout request of the page. Both work from the current
 * measures each time, so they also return to the larger form when room comes back.
 */
#include "app/ui/components/dialog_tabs.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace hc {
namespace {

// The smallest label size a tab bar shrinks to before it scrolls.
constexpr int kSmallestTabTextSize = 11;

} // namespace

FittingTabBar::FittingTabBar(QWidget* parent) : QTabBar(parent) {
    // Labels are not shortened with dots, so the font size is what has to give way.
    setElideMode(Qt::ElideNone);
}

void FittingTabBar::fit() {
    if (m_fitting || width() <= 0) {
        return;
    }
    // setFont() makes the bar lay out its tabs again, which leads back here through
    // tabLayoutChange(); the flag ends that recursion.
    m_fitting = true;
    QFont font = this->font();
    const QFontMetrics current(font);
    // The style's room around each label stays; only the labels' widths follow the size.
    const auto needed = [this, &current](const QFont& candidate) {
        const QFontMetrics metrics(candidate);
        int total = 0;
        for (int i = 0; i < count(); ++i) {
            if (isTabVisible(i)) {
                // The size hint belongs to the current font, so its text width is taken off and
                // the candidate's added. A hint of 90 with text 60 wide now and 50 in the
                // candidate gives 80.
                total += QTabBar::tabSizeHint(i).width() - current.horizontalAdvance(tabText(i)) +
                         metrics.horizontalAdvance(tabText(i));
            }
        }
        return total;
    };
    // The search starts from the parent's font, not from the bar's already reduced one; otherwise
    // the labels could never grow again.
    QFont candidate = parentWidget() != nullptr ? parentWidget()->font() : font;
    while (candidate.pixelSize() > kSmallestTabTextSize && needed(candidate) > width() - 2) {
        candidate.setPixelSize(candidate.pixelSize() - 1);
    }
    if (candidate != font) {
        setFont(candidate);
    }
    m_fitting = false;
}

void FittingTabBar::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    fit();
}

void FittingTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    fit();
}

TabPageArea::TabPageArea(int height, QWidget* parent)
    : QScrollArea(parent), m_height(height), m_column(new QVBoxLayout) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's surface shows through.
    setStyleSheet(QStringLiteral("QScrollArea#tabPageArea, QWidget#tabPageViewport, QWidget#tabPage"
                                 " { background: transparent; }"));
    setObjectName(QStringLiteral("tabPageArea"));
    viewport()->setObjectName(QStringLiteral("tabPageViewport"));
    viewport()->setAutoFillBackground(false);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage"));
    page->setAutoFillBackground(false);
    m_column->setContentsMargins(0, 0, 0, 0);
    page->setLayout(m_column);
    setWidget(page);
    // The page gets a LayoutRequest when its content changes, and the filter uses it to measure
    // the page again.
    page->installEventFilter(this);
}

QSize TabPageArea::sizeHint() const {
    return {QScrollArea::sizeHint().width(), m_height};
}

QSize TabPageArea::minimumSizeHint() const {
    // A minimum height of zero lets a low window squeeze the area below its preferred height.
    return {QScrollArea::minimumSizeHint().width(), 0};
}

void TabPageArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placePage();
}

bool TabPageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        placePage();
    }
    return QScrollArea::eventFilter(watched, event);
}

// A page that grows (a list that scrolls by itself) fills the area; any other keeps its own height at the
// top. Either is taller than the area only where its minimum needs it, and then scrolls.
void TabPageArea::placePage() {
    QWidget* page = widget();
    if (page == nullptr || page->layout() == nullptr) {
        return;
    }
    QLayout* layout = page->layout();
    const bool fills = (layout->expandingDirections() & Qt::Vertical) != 0;
    // The height depends on the width because wrapped text needs more lines in a narrower page.
    const auto heightFor = [layout, fills, this](int w) {
        const int minimum = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(w)
                                                        : layout->totalMinimumSize().height();
        const int preferred =
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
        return fills ? std::max(minimum, viewport()->height()) : std::max(minimum, preferred);
    };
    int width = viewport()->width();
    // A page too tall gives up the scroll bar's width and is then measured again: with a viewport
    // of 400 and a bar of 12, the final height is the one for 388.
    if (heightFor(width) > viewport()->height()) {
        width -= verticalScrollBar()->sizeHint().width();
    }
    page->resize(width, heightFor(width));
}

} // namespace hc
