#pragma once
// The settings dialog: its wide form (three tabs: appearance and language, data privacy, updates) or,
// at 600 and narrower, the notice that the window is too narrow; and the read-only privacy overview of
// the profile dialog. The pages are built once and set from the settings state on every change.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "app/base/company_config.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/width_switch.h"

class QTabBar;
class QVBoxLayout;

namespace hc {

class AppLocalizations;

// The firm name the privacy texts carry: "Halden" for the brand edition, else "Norvell Instruments".
QString firmDisplayName(SupportedCompany company);
QString firmDisplayName();

// The updates tab's label: "Updates", followed by " (" + firmware entries + ")" when either list has
// entries (the dot is drawn beside it).
QString updatesTabLabel(const AppLocalizations& l10n, std::size_t firmwareEntries, std::size_t updateItems);

class AppearanceLanguagePage : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceLanguagePage(QWidget* parent = nullptr);

private:
    void showState();

    // Sets the texts of the language (which follow the language).
    std::vector<std::function<void()>> m_setters;
};

// The consents as switches, each with its explanation.
class PrivacySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(QWidget* parent = nullptr);

private:
    void showState();

    std::vector<std::function<void()>> m_setters;
};

// The consents given, read-only, and the button that opens the privacy settings.
class PrivacyOverviewPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyOverviewPage(QWidget* parent = nullptr);

private:
    void showState();

    std::vector<std::function<void()>> m_setters;
};

class SettingsTabs : public QFrame {
    Q_OBJECT
public:
    explicit SettingsTabs(int initialTab, QWidget* parent = nullptr);

    int currentTab() const { return m_current; }
    QTabBar* tabBar() const { return m_tabs; }
    QWidget* page() const { return m_page; }
    void selectTab(int index);

private:
    void applyTexts();

    QTabBar* m_tabs;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_page = nullptr;
    int m_current;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(int initialTab, QWidget* parent = nullptr);
    int initialTab() const { return m_initialTab; }
    // The tabbed body, or none while the narrow notice is shown.
    SettingsTabs* tabs() const;

private:
    int m_initialTab;
};

// The dialog's title row: the icon, the title, a gap and the close button (which closes the dialog).
QWidget* dialogTitleRow(const QString& iconAsset, QWidget* title);

} // namespace hc
