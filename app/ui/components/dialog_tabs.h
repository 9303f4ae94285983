#pragma once
// The parts of the tabbed dialogs (settings, information, device settings): a tab bar whose labels get
// smaller before the bar has to scroll, and the area under it that keeps one height for
// every tab, so the dialog neither grows nor moves when the user changes tabs.
#include <QScrollArea>
#include <QTabBar>

class QVBoxLayout;

namespace hc {

// Tabs in the font of the dialog while they all fit; otherwise in a smaller one (down to 11 pixels), so
// that every label stays in view and whole without scrolling.
class FittingTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit FittingTabBar(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void tabLayoutChange() override;

private:
    void fit();
    bool m_fitting = false;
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePage();
    int m_height;
    QVBoxLayout* m_column;
};

} // namespace hc
