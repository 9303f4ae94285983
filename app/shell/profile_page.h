#pragma once
// The profile screen: a dialog with the user's profile, the company profile, the privacy overview and,
// in editions with cloud services, the account; at 600 and narrower only the narrow-window notice. The
// tabs hold no data of their own, so every opening starts at the first tab with the controllers' state.
#include <QFrame>
#include <QWidget>

class QTabBar;
class QVBoxLayout;

namespace hc {

class ProfileTabs : public QFrame {
    Q_OBJECT
public:
    explicit ProfileTabs(QWidget* parent = nullptr);

    int selectedTabIndex() const { return m_selected; }
    QTabBar* tabBar() const { return m_tabs; }
    QWidget* tabContent() const { return m_content; }
    void selectTab(int index);

private:
    void applyTexts();

    QTabBar* m_tabs;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    int m_selected = 0;
};

class ProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(QWidget* parent = nullptr);
    // The tabbed body, or none while the narrow notice is shown.
    ProfileTabs* tabs() const;
};

} // namespace hc
