#include "app/shell/settings_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/auth_status_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/update_preferences_controller.h"
#include "app/shell/updates_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/dialog_tabs.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"
#include "app/updates/update_controllers.h"

namespace hc {
namespace {

constexpr int kDialogContentWidth = 450;
constexpr int kTabBarHeight = 30;
// Every tab's page gets this height, so the dialog keeps its size and place when the tab changes.
constexpr int kPageHeight = 400;
constexpr int kTitleIconSize = 35;
constexpr int kConsentLabelWidth = 355;
constexpr int kThemeDropdownWidth = 150;
constexpr int kEditButtonWidth = 200;
constexpr double kDotRadius = 3.5;

QFrame* separatorLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A switch at 60 % of its normal size in a box 30 high.
ToggleSwitch* smallSwitch(bool on, bool enabled) {
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    toggle->setFixedSize(24, 14);
    return toggle;
}

QLabel* wrappedLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A label in the left third, the content in the right two thirds.
QHBoxLayout* labelledRow(const QString& label, QLayout* content) {
    auto* row = new QHBoxLayout;
    auto* text = wrappedLabel(label);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(text, 1);
    row->addLayout(content, 2);
    return row;
}

QIcon themeModeIcon(const QWidget* context, ThemeMode mode) {
    const auto icon = mode == ThemeMode::light  ? QStyle::SP_TitleBarShadeButton
                      : mode == ThemeMode::dark ? QStyle::SP_TitleBarUnshadeButton
                                                : QStyle::SP_DesktopIcon;
    return context->style()->standardIcon(icon);
}

// A dot and its label; only the dot reacts to presses.
QHBoxLayout* dotOption(bool selected, const QString& label, std::function<void()> onPress) {
    auto* row = new QHBoxLayout;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("optionDot"));
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    auto* dot = new SelectionDot(selected, button);
    dot->move(3, 3);
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(button, &QToolButton::clicked, button, [onPress = std::move(onPress)] { onPress(); });
    row->addWidget(button);
    row->addWidget(wrappedLabel(label), 1);
    return row;
}

// A tab label followed by the small filled dot that marks pending updates.
class DottedTabBar : public FittingTabBar {
public:
    int dottedTab = -1;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTabBar::paintEvent(event);
        if (dottedTab < 0 || dottedTab >= count()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().accent());
        const QRect tab = tabRect(dottedTab);
        painter.drawEllipse(QPointF(tab.right() - 6, tab.center().y()), kDotRadius, kDotRadius);
    }
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        return index == dottedTab ? QSize(size.width() + 12, size.height()) : size;
    }
};

} // namespace

QString firmDisplayName(SupportedCompany company) {
    return company == SupportedCompany::halden ? QStringLiteral("Halden")
                                               : QStringLiteral("Norvell Instruments");
}

QString firmDisplayName() {
    return firmDisplayName(companyConfig().company);
}

QString updatesTabLabel(const AppLocalizations& l10n, std::size_t firmwareEntries, std::size_t updateItems) {
    if (firmwareEntries == 0 && updateItems == 0) {
        return l10n.updates();
    }
    return l10n.updates() + QStringLiteral(" (") + QString::number(firmwareEntries) + QStringLiteral(")");
}

QWidget* dialogTitleRow(const QString& iconAsset, QWidget* title) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SvgIcon(iconAsset, {kTitleIconSize, kTitleIconSize}, true));
    layout->addWidget(title);
    layout->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setFixedSize(kTitleIconSize, kTitleIconSize);
    auto* icon = new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Close-Active.svg"),
                             {kTitleIconSize, kTitleIconSize}, true, close);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(close, &QToolButton::clicked, row, [row] { navigateBack(row); });
    markDialogCloseButton(close);
    layout->addWidget(close);
    return row;
}

RebuildingPage::RebuildingPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void RebuildingPage::followSettings() {
    connect(&provided<AppSettingsController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

void RebuildingPage::rebuild() {
    if (m_content != nullptr) {
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    build(*column);
    layout()->addWidget(m_content);
}

AppearanceLanguagePage::AppearanceLanguagePage(QWidget* parent) : RebuildingPage(parent) {
    followSettings();
}

void AppearanceLanguagePage::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    auto& settings = provided<AppSettingsController>(this);
    const auto& state = settings.state();
    column.setContentsMargins(15, 15, 15, 15);

    auto* choices = new QVBoxLayout;
    auto* languages = new LanguageDropdown;
    choices->addWidget(languages);
    const auto choose = [&settings](LanguageSetting setting) {
        return [&settings, setting] { settings.add(LanguageSettingChanged{setting}); };
    };
    choices->addLayout(dotOption(state.languageSetting == LanguageSetting::userDefinedLanguage,
                                 l10n.userDefined(), choose(LanguageSetting::userDefinedLanguage)));
    choices->addLayout(dotOption(state.languageSetting == LanguageSetting::systemLanguage,
                                 l10n.applySystemSettings(), choose(LanguageSetting::systemLanguage)));
    column.addLayout(labelledRow(l10n.languageText(), choices));

    if (darkThemeFor(companyConfig().company).has_value()) {
        column.addWidget(separatorLine());
        auto* modes = new QComboBox;
        modes->setObjectName(QStringLiteral("themeModeDropdown"));
        modes->setFixedWidth(kThemeDropdownWidth);
        modes->setIconSize({20, 20});
        const std::pair<ThemeMode, QString> entries[] = {{ThemeMode::light, l10n.light()},
                                                         {ThemeMode::dark, l10n.dark()},
                                                         {ThemeMode::system, l10n.system()}};
        for (const auto& [mode, text] : entries) {
            modes->addItem(themeModeIcon(this, mode), text, static_cast<int>(mode));
        }
        modes->setCurrentIndex(modes->findData(static_cast<int>(state.themeMode)));
        connect(modes, &QComboBox::activated, modes, [&settings, modes](int index) {
            settings.add(ThemeModeChanged{static_cast<ThemeMode>(modes->itemData(index).toInt())});
        });
        auto* content = new QHBoxLayout;
        content->addWidget(modes);
        content->addStretch(1);
        column.addLayout(labelledRow(l10n.mode(), content));
    }
    column.addStretch(1);
}

PrivacySettingsPage::PrivacySettingsPage(QWidget* parent) : RebuildingPage(parent) {
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followSettings();
}

void PrivacySettingsPage::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    auto& settings = provided<AppSettingsController>(this);
    const auto& state = settings.state();
    const auto& config = companyConfig();
    const bool signedIn =
        provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
    const QString firm = firmDisplayName(config.company);
    column.setContentsMargins(0, 10, 0, 0);

    const auto addRow = [&](bool on, bool enabled, const QString& label, const QString& explanation,
                            std::function<void()> toggle) {
        auto* row = new QHBoxLayout;
        auto* box = new QWidget;
        box->setFixedSize(40, 30);
        auto* toggleSwitch = smallSwitch(on, enabled);
        toggleSwitch->setParent(box);
        toggleSwitch->move(8, 8);
        connect(toggleSwitch, &ToggleSwitch::toggled, toggleSwitch,
                [toggle = std::move(toggle)] { toggle(); });
        row->addWidget(box);
        auto* text = wrappedLabel(label);
        text->setMaximumWidth(kConsentLabelWidth);
        row->addWidget(text, 1);
        row->addWidget(new InfoTooltipButton(explanation));
        column.addLayout(row);
    };
    const auto send = [&settings](auto event) { return [&settings, event] { settings.add(event); }; };

    if (config.useCloudServices) {
        addRow(state.sendErrorReports, signedIn, l10n.sendErrorReportsAutomatically(firm),
               l10n.errorReportsInfo(firm), send(SendErrorReportsToggled{}));
        addRow(state.sendSoftwareImprovementData, signedIn, l10n.allowSendingUsageData(),
               l10n.usageDataInfo(firm), send(SendSoftwareImprovementDataToggled{}));
    }
    addRow(state.usePersonalDataForExportFiles, true, l10n.allowProfileDataAsSignature(),
           l10n.profileDataInPdfInfo(), send(UsePersonalDataForExportFilesToggled{}));
    if (config.enableAllowNotificationFromCompany || config.enableSubscribeToNewsletter) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(15, 0, 15, 0);
        line->addWidget(separatorLine());
        column.addLayout(line);
    }
    if (config.useCloudServices && config.enableAllowNotificationFromCompany) {
        addRow(state.sendPushNotifications, signedIn, l10n.allowNotifications(),
               l10n.newsAboutProductsInfo(firm), send(SendPushNotificationsToggled{}));
    }
    if (config.useCloudServices && config.enableSubscribeToNewsletter) {
        addRow(state.sendNewsletter, signedIn, l10n.subscribeToNewsletter(), l10n.newsletterInfo(firm),
               send(SendNewsletterToggled{}));
    }
    column.addStretch(1);
}

PrivacyOverviewPage::PrivacyOverviewPage(QWidget* parent) : RebuildingPage(parent) {
    followSettings();
}

void PrivacyOverviewPage::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    const auto& state = provided<AppSettingsController>(this).state();
    const bool cloud = companyConfig().useCloudServices;
    const QString firm = firmDisplayName();
    column.setContentsMargins(15, 15, 15, 15);
    auto* title = wrappedLabel(l10n.dataPrivacyOverview());
    title->setFont(currentTheme().font(currentTheme().text.titleMedium));
    column.addWidget(title);
    const auto addRow = [&column](bool given, const QString& label) {
        auto* box = new QCheckBox(label);
        box->setChecked(given);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        column.addWidget(box);
    };
    if (cloud) {
        addRow(state.sendErrorReports, l10n.sendErrorReportsAutomatically(firm));
        addRow(state.sendSoftwareImprovementData, l10n.allowSendingUsageData());
    }
    addRow(state.usePersonalDataForExportFiles, l10n.allowProfileDataAsSignature());
    if (cloud) {
        addRow(state.sendPushNotifications, l10n.allowNotifications());
        addRow(state.sendNewsletter, l10n.subscribeToNewsletter());
    }
    column.addWidget(separatorLine());
    auto* edit = new QPushButton(l10n.edit());
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setFixedWidth(kEditButtonWidth);
    edit->setStyleSheet(filledButtonStyle(this));
    connect(edit, &QPushButton::clicked, this, [this] { showAppDialog(this, new SettingsPage(1)); });
    column.addWidget(edit);
    column.addStretch(1);
}

SettingsTabs::SettingsTabs(int initialTab, QWidget* parent)
    : QFrame(parent), m_tabs(new DottedTabBar), m_current(initialTab) {
    setObjectName(QStringLiteral("SettingsTabs"));
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("dialogTitle"));
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.titleLarge)); });
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("QFrame#SettingsTabs { background-color: %1; border-radius: %2px; }")
                          .arg(currentTheme().scheme.surface.name())
                          .arg(currentTheme().cornerRadius));
    });
    m_tabs->setFixedHeight(kTabBarHeight);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    for (int i = 0; i < 3; ++i) {
        m_tabs->addTab({});
    }
    m_tabs->setCurrentIndex(std::clamp(initialTab, 0, 2));
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) {
            selectTab(index);
        }
    });

    auto* content = new QWidget;
    content->setFixedWidth(kDialogContentWidth);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->addWidget(m_tabs);
    auto* pageArea = new TabPageArea(kPageHeight);
    m_body = pageArea->column();
    contentColumn->addWidget(pageArea, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(
        dialogTitleRow(QStringLiteral("assets/icons/Norvell-Icons_Settings-No_active.svg"), title));
    layout->addWidget(content, 1);

    followLanguage(this, [this, title] {
        title->setText(localizationsOf(this).settings());
        applyTexts();
    });
    connect(&provided<FirmwareUpdateController>(this), &StateControllerBase::stateChanged, this,
            [this] { applyTexts(); });
    connect(&provided<UpdateProgressController>(this), &StateControllerBase::stateChanged, this,
            [this] { applyTexts(); });
    selectTab(initialTab);
}

void SettingsTabs::applyTexts() {
    const auto& l10n = localizationsOf(this);
    const std::size_t entries = provided<FirmwareUpdateController>(this).state().entries.size();
    const std::size_t items = provided<UpdateProgressController>(this).state().items.size();
    m_tabs->setTabText(0, l10n.general());
    m_tabs->setTabText(1, l10n.dataPrivacy());
    m_tabs->setTabText(2, updatesTabLabel(l10n, entries, items));
    static_cast<DottedTabBar*>(m_tabs)->dottedTab = entries > 0 || items > 0 ? 2 : -1;
    m_tabs->update();
}

void SettingsTabs::selectTab(int index) {
    m_current = index;
    m_tabs->setCurrentIndex(std::clamp(index, 0, 2));
    if (m_page != nullptr) {
        m_page->hide();
        m_body->removeWidget(m_page);
        m_page->deleteLater();
    }
    if (index == 0) {
        m_page = new AppearanceLanguagePage;
    } else if (index == 1) {
        m_page = new PrivacySettingsPage;
    } else {
        m_page = new UpdatesPage;
    }
    m_page->setParent(this);
    m_body->addWidget(m_page);
}

SettingsPage::SettingsPage(int initialTab, QWidget* parent) : QWidget(parent), m_initialTab(initialTab) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WindowWidthSwitch([] { return new NarrowWidthNotice; },
                                            [initialTab] { return new SettingsTabs(initialTab); }));
}

SettingsTabs* SettingsPage::tabs() const {
    return findChild<SettingsTabs*>();
}

} // namespace hc
