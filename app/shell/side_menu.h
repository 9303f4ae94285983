#pragma once
// The collapsible navigation column of the page frame: the edition logo, the collapse button, the
// profile entry, the main entries (home, device, measuring, data, settings, information) and, where the
// edition uses cloud services, the sign-in entry. Its width and open sub-lists live in
// UiToggleController, so every page's menu looks the same; it switches pages without transition and
// opens dialogs over a dimmed barrier that a tap closes. The entries are built once and set from the
// states, so a change of profile, sign-in, theme or language leaves the keyboard on its entry.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/ui/components/info_dialog.h"

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace hc {

struct AuthStatusState;
struct LiveMeasurementState;

inline constexpr int kSideMenuExpandedWidth = 190;
inline constexpr int kSideMenuCollapsedWidth = 60;

struct SideMenuSubItem {
    QString icon; // an asset path, or empty for a blank space of the icon's width
    std::function<void()> onTap;
};

class MenuEntryButton;
class SvgIconButton;

// One entry. Collapsed: the icon alone with the title as tooltip. Expanded: icon and title; with
// sub-items an expandable row whose icon and title run the entry's action, while its expand button (or
// a tap elsewhere on the row) sends the toggle event. The sub-list shows while it is open.
class SideMenuItem : public QWidget {
    Q_OBJECT
public:
    SideMenuItem(QString icon, std::function<void()> onTap, std::vector<SideMenuSubItem> subItems = {},
                 std::function<void()> toggleEvent = {}, QWidget* parent = nullptr);

    // What the entry shows: its title and its sub-entries' titles in order, the menu's width and whether
    // the sub-list is open. The buttons stay the same widgets.
    void showState(const QString& title, bool expanded, const QStringList& subTitles = {},
                   bool subItemsOpen = false);
    void setIconAsset(const QString& icon);
    // Draws the icons in the theme's tint again.
    void applyTheme();

    const QString& title() const { return m_title; }
    // The entry's own tap target.
    QAbstractButton* button() const;
    // None while collapsed or without sub-items.
    QAbstractButton* expandButton() const;
    // The sub-entries shown (none while the sub-list is closed).
    std::vector<QAbstractButton*> subItemButtons() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_icon;
    bool m_expanded = true;
    bool m_subItemsOpen = false;
    std::vector<QString> m_subIcons;
    std::function<void()> m_toggleEvent;
    QHBoxLayout* m_row = nullptr;
    MenuEntryButton* m_button = nullptr;
    SvgIconButton* m_expandButton = nullptr;
    std::vector<MenuEntryButton*> m_subButtons;
};

// The lines in which an entry's button (`SideMenuItem::button`, or a sub-entry's) draws its title; none
// for a button without a title.
QStringList sideMenuTitleLines(const QAbstractButton* button);

class SideMenu : public QWidget {
    Q_OBJECT
public:
    explicit SideMenu(QWidget* parent = nullptr);

    // The profile entry and the main entries, top to bottom.
    const std::vector<SideMenuItem*>& items() const { return m_items; }
    SideMenuItem* item(const QString& title) const;
    QAbstractButton* collapseButton() const;
    // None in editions without cloud services.
    SideMenuItem* signInEntry() const { return m_signInEntry; }

private:
    void showState();
    void applyTheme();
    SideMenuItem* addItem(QVBoxLayout* column, SideMenuItem* item);
    // Opens the target unless a live measurement runs; then an InfoDialog with the message says why not.
    void guarded(InfoDialog::Message message, const std::function<void()>& target);

    QVBoxLayout* m_column = nullptr;
    QWidget* m_logo = nullptr;
    QString m_logoShown;
    std::vector<SideMenuItem*> m_items;
    SvgIconButton* m_collapseButton = nullptr;
    SideMenuItem* m_signInEntry = nullptr;
};

// A live measurement runs: the last recording of the state is active.
bool liveMeasurementRunning(const LiveMeasurementState& state);

// The sign-in entry's action: signs a signed-in user out, then (in every case) resets the window
// enlargement, clears the profiles and the privacy consents shown, and replaces the page with the
// sign-in page.
void logoutFromMenu(QWidget* context, const AuthStatusState& status);

} // namespace hc
