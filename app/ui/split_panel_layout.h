#pragma once
// The page frame of the home page, the device information page, the measurement screen and the records
// screen: the side menu at its own width, a thin divider, and the content filling the rest with a margin
// of 10 on all sides. The side menu belongs to the shell, which registers how one is made.
#include <QWidget>
#include <functional>

namespace hc {

inline constexpr int kPageContentMargin = 10;

class SplitPanelLayout : public QWidget {
    Q_OBJECT
public:
    explicit SplitPanelLayout(QWidget* content, QWidget* parent = nullptr);

    QWidget* sideMenu() const { return m_sideMenu; }
    QWidget* content() const { return m_content; }

    // How every frame makes its side menu; without one the frame has none.
    using SideMenuFactory = std::function<QWidget*()>;
    static void setSideMenuFactory(SideMenuFactory factory);

private:
    QWidget* m_sideMenu = nullptr;
    QWidget* m_content;
};

} // namespace hc
