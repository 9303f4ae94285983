#pragma once
// The parts of the tabbed dialogs (settings, information, device settings): a tab bar whose tabs give up
// some of their padding before the bar has to scroll, and the area under it that keeps one height for
// every tab, so the dialog neither grows nor moves when the user changes tabs.
#include <QScrollArea>
#include <QTabBar>

class QVBoxLayout;

namespace hc {

// Tabs at their natural width while they all fit; otherwise with less padding (down to a few pixels on
// each side of the label), so that as many labels as possible stay in view without scrolling.
class FittingTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit FittingTabBar(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void resizeEvent(QResizeEvent* event) override;

private:
    // The padding taken off every tab to fit the bar's width.
    int trim() const;
    int m_trim = 0;
};

// The tab page's place: as high as it is told whatever the page needs; a taller page scrolls inside it,
// a shorter one leaves space below. A window too low for it makes it lower.
class TabPageArea : public QScrollArea {
    Q_OBJECT
public:
    explicit TabPageArea(int height, QWidget* parent = nullptr);

    // The page's column.
    QVBoxLayout* column() const { return m_column; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_height;
    QVBoxLayout* m_column;
};

} // namespace hc
