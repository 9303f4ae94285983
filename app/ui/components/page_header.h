#pragma once
// The header row of pages and dialogs (icon, title, toggle, menu and close buttons) and the tinted SVG
// icon buttons it is made of.
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace hc {

inline constexpr const char* kCloseIconAsset = "assets/icons/Norvell-Icons_Close-Active.svg";
inline constexpr const char* kMenuIconAsset = "assets/icons/Norvell-Icons_Menu-Active.svg";
inline constexpr const char* kDropdownIconAsset = "assets/icons/Norvell-Icons_Dropdown-Active.svg";
inline constexpr const char* kDropdownCloseIconAsset = "assets/icons/Norvell-Icons_Dropdown_close-Active.svg";

// A flat button showing an SVG asset tinted with iconTint; without an action it is disabled.
class SvgIconButton : public QToolButton {
    Q_OBJECT
public:
    SvgIconButton(const QString& assetPath, int size, std::function<void()> action,
                  QWidget* parent = nullptr);
    const QString& assetPath() const { return m_assetPath; }
    void setAssetPath(const QString& assetPath);

private:
    void render();

    QString m_assetPath;
    int m_size;
};

class CloseIconButton : public SvgIconButton {
    Q_OBJECT
public:
    explicit CloseIconButton(std::function<void()> action, QWidget* parent = nullptr);
};

class MenuIconButton : public SvgIconButton {
    Q_OBJECT
public:
    explicit MenuIconButton(std::function<void()> action, QWidget* parent = nullptr);
};

struct PageHeaderMenuEntry {
    QString text;
    std::function<void()> action;
    // Shown 20 px before the text when set.
    QString iconAsset = {};
    // A disabled entry shows but does not react.
    bool enabled = true;
};

class PageHeader : public QWidget {
    Q_OBJECT
public:
    // `toggleAction` and `closeAction` may be empty: no toggle action disables the toggle button, no close
    // action leaves the close button out; an empty entry list leaves the menu button out.
    PageHeader(const QString& iconAsset, const QString& title, std::function<void()> toggleAction,
               bool toggleOpen, std::vector<PageHeaderMenuEntry> menuEntries,
               std::function<void()> closeAction, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    SvgIconButton* toggleButton() const { return m_toggle; }
    SvgIconButton* menuButton() const { return m_menu; }
    SvgIconButton* closeButton() const { return m_close; }
    const std::vector<PageHeaderMenuEntry>& menuEntries() const { return m_entries; }

    // Values set in place, for a header kept while its page follows a state.
    void setTitle(const QString& title);
    void setToggleOpen(bool open);
    // An empty list hides the menu button.
    void setMenuEntries(std::vector<PageHeaderMenuEntry> entries);

private:
    void openMenu();

    QLabel* m_title;
    QHBoxLayout* m_row;
    SvgIconButton* m_toggle;
    SvgIconButton* m_menu = nullptr;
    SvgIconButton* m_close = nullptr;
    std::vector<PageHeaderMenuEntry> m_entries;
};

} // namespace hc
