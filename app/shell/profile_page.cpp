/*
 * Shows the profile tabs with one content widget in the layout at a time. A click on the tab bar
 * runs selectTab, which discards the current content and builds the chosen one anew, while a
 * change of language only relabels the title and the tabs. The number of tabs is fixed at
 * construction from the edition's configuration, and applyTexts and selectTab must agree on the
 * order of the indexes.
 */
#include "app/shell/profile_page.h"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/account/account_page.h"
#include "app/account/profile_tabs.h"
#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/settings_pages.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kProfileContentWidth = 450;
constexpr int kProfileTabBarHeight = 30;
constexpr int kProfileTabHeight = 550;
constexpr int kAccountMargin = 5;
constexpr int kHeaderMargin = 5;
constexpr int kContentGap = 15;

// The tab that depends on cloud services is the last one, index 3, so leaving it out does not
// shift the other three.
int tabCount() {
    return companyConfig().useCloudServices ? 4 : 3;
}

} // namespace

ProfileTabs::ProfileTabs(QWidget* parent) : QFrame(parent), m_tabs(new QTabBar), m_body(new QVBoxLayout) {
    setObjectName(QStringLiteral("ProfileTabs"));
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("dialogTitle"));
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.titleLarge)); });
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("QFrame#ProfileTabs { background-color: %1; border-radius: %2px; }")
                          .arg(currentTheme().scheme.surface.name())
                          .arg(currentTheme().cornerRadius));
    });
    m_tabs->setFixedHeight(kProfileTabBarHeight);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    for (int i = 0; i < tabCount(); ++i) {
        // Added without a text; applyTexts labels the tabs by index.
        m_tabs->addTab({});
    }
    // Listens to clicks rather than to changes of the current index, so the setCurrentIndex call
    // in selectTab does not lead back here. A click beside the tabs reports -1 and is ignored.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) {
            selectTab(index);
        }
    });
    m_body->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    content->setFixedWidth(kProfileContentWidth);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(m_tabs, 0, Qt::AlignLeft);
    contentColumn->addLayout(m_body, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, kContentGap);
    layout->setSpacing(kContentGap);
    layout->addWidget(
        dialogTitleRow(QStringLiteral("assets/icons/Norvell-Icons_My_profile-No_active.svg"), title));
    layout->addWidget(content, 1, Qt::AlignHCenter);

    followLanguage(this, [this, title] {
        title->setText(localizationsOf(this).profile());
        applyTexts();
    });
    // m_content is still null here, so this first call has nothing to discard.
    selectTab(0);
}

void ProfileTabs::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_tabs->setTabText(0, l10n.profile());
    m_tabs->setTabText(1, l10n.company());
    m_tabs->setTabText(2, l10n.settings());
    if (m_tabs->count() > 3) {
        m_tabs->setTabText(3, l10n.security());
    }
}

void ProfileTabs::selectTab(int index) {
    m_selected = index;
    m_tabs->setCurrentIndex(std::clamp(index, 0, m_tabs->count() - 1));
    if (m_content != nullptr) {
        // deleteLater acts only once control is back in the event loop; until then the old content
        // has to be hidden and out of the layout, or it would share the space with the new one.
        m_content->hide();
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    // A fresh tab each time, so its scroll area starts at the top; edits live in the controllers.
    if (index == 0 || index == 1) {
        m_content = index == 0 ? static_cast<QWidget*>(new UserProfileTab(this))
                               : static_cast<QWidget*>(new CompanyProfileTab(this));
        m_content->setFixedHeight(kProfileTabHeight);
    } else if (index == 2) {
        m_content = new PrivacyOverviewPage(this);
    } else {
        m_content = new QWidget(this);
        auto* margins = new QVBoxLayout(m_content);
        margins->setContentsMargins(0, kAccountMargin, 0, kAccountMargin);
        // The layout makes the page a child of m_content, so it is deleted with it at the next
        // change of tab.
        margins->addWidget(new AccountPage);
    }
    m_body->addWidget(m_content);
}

ProfilePage::ProfilePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new WindowWidthSwitch([] { return new NarrowWidthNotice; }, [] { return new ProfileTabs; }));
}

// The width switch creates the tabs through its factory, so they are searched for at each call
// instead of being kept in a pointer that could go stale.
ProfileTabs* ProfilePage::tabs() const {
    return findChild<ProfileTabs*>();
}

} // namespace hc
