/*
 * Builds the settings dialog and the read-only consent overview, and keeps both in step with the
 * current settings. A page's constructor lays out widgets and appends closures to m_setters;
 * followSettingsState then has showState run them at once and again when the settings, the
 * sign-in, the theme or the language change. Input travels the other way: a press sends an event
 * to AppSettingsController, and the setters bring the widgets in line with the resulting state.
 * Setters must be added before followSettingsState is called, or they miss the first run.
 * SettingsTabs holds one page at a time and builds a new one for each selection, so lasting state
 * belongs in the provided controllers, not in a page.
 */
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
// Used for the title icon and for the close button with its icon, so both ends of the title row
// have the same height.
constexpr int kTitleIconSize = 35;
constexpr int kConsentLabelWidth = 355;
constexpr int kThemeDropdownWidth = 150;
constexpr int kThemeIconSize = 20;
constexpr int kEditButtonWidth = 200;
constexpr double kDotRadius = 3.5;

// The line has no parent yet; the layout it is added to hands it to the widget that owns the
// layout.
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
    // Plain text keeps Qt from guessing the format, so a catalog text with angle brackets is shown
    // as written and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A label in the left third, the content in the right two thirds.
QHBoxLayout* labelledRow(QLabel* text, QLayout* content) {
    // The row is returned without a parent and must be added to another layout, which then owns
    // it. The stretch factors 1 and 2 make the thirds: of 390 free pixels the label gets about 130
    // and the content about 260.
    auto* row = new QHBoxLayout;
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(text, 1);
    row->addLayout(content, 2);
    return row;
}

// The style's drawing of the mode in the theme's icon colour: drawn black, the light mode's arrow would
// vanish on a dark list.
QIcon themeModeIcon(const QWidget* context, ThemeMode mode) {
    // Any mode other than light and dark falls through to the desktop icon, which stands for
    // following the system.
    const auto icon = mode == ThemeMode::light  ? QStyle::SP_TitleBarShadeButton
                      : mode == ThemeMode::dark ? QStyle::SP_TitleBarUnshadeButton
                                                : QStyle::SP_DesktopIcon;
    const qreal ratio = context->devicePixelRatioF();
    // The pixmap is asked for at the screen's pixel ratio: at ratio 2 a 20 by 20 icon has 40 by 40
    // real pixels and stays sharp. The format must have an alpha channel, because the tinting
    // below takes the icon's shape from it.
    QImage image = context->style()
                       ->standardIcon(icon)
                       .pixmap(QSize(kThemeIconSize, kThemeIconSize), ratio)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn replaces the colour but keeps the alpha already in the image, so the fill colours
    // the drawn shape and leaves the transparent surroundings transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rect is in real pixels while the painter counts in logical ones. At ratio 2 it asks for
    // 40 by 40 on an area of 20 by 20; the surplus is clipped and the whole image is covered.
    painter.fillRect(image.rect(), iconTint(context));
    // The painter has to finish before the image is read for the pixmap.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// A dot and its label; only the dot reacts to presses.
QHBoxLayout* dotOption(SelectionDot*& dot, QLabel*& label, std::function<void()> onPress) {
    // Hands back two things besides the row: `dot` and `label` are set here, so that the caller
    // can select the one and fill the other. The label starts empty.
    auto* row = new QHBoxLayout;
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("optionDot"));
    button->setAutoRaise(true);
    button->setFixedSize(22, 22);
    dot = new SelectionDot(false, button);
    dot->move(3, 3);
    // The dot lies on top of the button as its child; without this it would take the press and the
    // button would not be clicked.
    dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(button, &QToolButton::clicked, button, [onPress = std::move(onPress)] { onPress(); });
    row->addWidget(button);
    label = wrappedLabel({});
    row->addWidget(label, 1);
    return row;
}

// A tab label followed by the small filled dot that marks pending updates.
class DottedTabBar : public FittingTabBar {
public:
    // Index of the tab that carries the dot, or -1 for none. It is a plain field: setting it
    // repaints nothing, so the one who sets it must call update().
    int dottedTab = -1;

protected:
    // The base class draws the tabs first, so the dot lands on top of them.
    void paintEvent(QPaintEvent* event) override {
        QTabBar::paintEvent(event);
        // Covers both "no dot" (-1) and an index beyond the tabs that exist, for which there is no
        // rectangle to draw in.
        if (dottedTab < 0 || dottedTab >= count()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTheme().accent());
        const QRect tab = tabRect(dottedTab);
        // The centre is 6 left of the tab's right edge; with the radius of 3.5 the dot spans from
        // 9.5 to 2.5 left of that edge, halfway up the tab.
        painter.drawEllipse(QPointF(tab.right() - 6, tab.center().y()), kDotRadius, kDotRadius);
    }
    // The dotted tab asks for 12 pixels more than its text needs, which makes room for the dot at
    // its right end; the other tabs keep the plain hint.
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

// The same name for the edition that is running, for callers that have no company at hand.
QString firmDisplayName() {
    return firmDisplayName(companyConfig().company);
}

// The two counts play different parts: both decide whether a number is shown, but only the
// firmware entries are counted in it. With 3 and 0 the suffix is " (3)", with 0 and 2 it is "
// (0)", and with 0 and 0 there is none.
QString updatesTabLabel(const AppLocalizations& l10n, std::size_t firmwareEntries, std::size_t updateItems) {
    if (firmwareEntries == 0 && updateItems == 0) {
        return l10n.updates();
    }
    return l10n.updates() + QStringLiteral(" (") + QString::number(firmwareEntries) + QStringLiteral(")");
}

// Takes over `title`: adding it to the layout makes it a child of the returned row. The caller
// keeps its pointer only to set text and font, and must itself put the row into a layout.
QWidget* dialogTitleRow(const QString& iconAsset, QWidget* title) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SvgIcon(iconAsset, {kTitleIconSize, kTitleIconSize}, true));
    layout->addWidget(title);
    // The stretch takes the spare width and so pushes the close button to the right edge.
    layout->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setFixedSize(kTitleIconSize, kTitleIconSize);
    auto* icon = new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Close-Active.svg"),
                             {kTitleIconSize, kTitleIconSize}, true, close);
    // The icon covers the whole button, so it must let the mouse through for the button to be
    // clicked.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row is both the context of the connection and the widget from which navigateBack starts,
    // so the handler cannot run after the row is gone.
    QObject::connect(close, &QToolButton::clicked, row, [row] { navigateBack(row); });
    markDialogCloseButton(close);
    layout->addWidget(close);
    return row;
}

namespace {

// Runs `show` now and on each change of the settings, the sign-in, the language and the theme.
void followSettingsState(QWidget* page, std::function<void()> show) {
    // The page is the receiver, so deleting it on a tab change also ends its connection to the
    // controller, which lives on. `show` is copied for each use and moved only into the last one.
    QObject::connect(&provided<AppSettingsController>(page), &StateControllerBase::stateChanged, page, show);
    QObject::connect(&provided<AuthStatusController>(page), &StateControllerBase::stateChanged, page, show);
    followTheme(page, show);
    followLanguage(page, std::move(show));
}

} // namespace

AppearanceLanguagePage::AppearanceLanguagePage(QWidget* parent) : QWidget(parent) {
    using L = AppLocalizations;
    auto& settings = provided<AppSettingsController>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);

    auto* choices = new QVBoxLayout;
    choices->addWidget(new LanguageDropdown);
    // Adds one language choice: its row, its text and a setter that selects the dot when the
    // stored setting equals this choice. Since each dot compares for itself, at most one of the
    // two is selected.
    const auto option = [&](LanguageSetting setting, CatalogText text) {
        SelectionDot* dot = nullptr;
        QLabel* label = nullptr;
        // The press only sends the event; the dot moves when the new state comes back through the
        // setters. `settings` refers to the provided controller, so the closure stays valid after
        // the constructor returns.
        choices->addLayout(dotOption(dot, label, [&settings, setting] { settings.add(LanguageSettingChanged{setting}); }));
        showCatalogText(label, text);
        m_setters.push_back([&settings, dot, setting] { dot->setSelected(settings.state().languageSetting == setting); });
    };
    option(LanguageSetting::userDefinedLanguage, &L::userDefined);
    option(LanguageSetting::systemLanguage, &L::applySystemSettings);
    column->addLayout(labelledRow(showCatalogText(wrappedLabel({}), &L::languageText), choices));

    // The mode choice appears only in editions that have a dark theme; without one there would be
    // nothing to switch to.
    if (darkThemeFor(companyConfig().company).has_value()) {
        column->addWidget(separatorLine());
        auto* modes = new QComboBox;
        modes->setObjectName(QStringLiteral("themeModeDropdown"));
        modes->setFixedWidth(kThemeDropdownWidth);
        modes->setIconSize({kThemeIconSize, kThemeIconSize});
        // The order here is the order in the list, and the setter below pairs entries[i] with item
        // i, so the items must be added in this same order.
        const std::pair<ThemeMode, CatalogText> entries[] = {
            {ThemeMode::light, &L::light}, {ThemeMode::dark, &L::dark}, {ThemeMode::system, &L::system}};
        for (const auto& entry : entries) {
            // The item starts without text, since that depends on the language; its data holds the
            // mode, so a choice can be read back without relying on its position.
            modes->addItem(QString(), static_cast<int>(entry.first));
        }
        // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so
        // showing the stored mode does not send it back as a new choice.
        connect(modes, &QComboBox::activated, modes, [&settings, modes](int index) {
            settings.add(ThemeModeChanged{static_cast<ThemeMode>(modes->itemData(index).toInt())});
        });
        // The array is captured by copy, because the local one is gone when the setter runs later.
        // Texts and icons are set anew on each run: the first follow the language, the second the
        // theme's icon colour.
        m_setters.push_back([this, &settings, modes, entries] {
            const auto& l10n = localizationsOf(this);
            const QSignalBlocker quiet(modes);
            for (int i = 0; i < modes->count(); ++i) {
                modes->setItemText(i, (l10n.*entries[i].second)());
                modes->setItemIcon(i, themeModeIcon(this, entries[i].first));
            }
            // Finds the item by its stored mode: for dark, findData returns 1, the second entry.
            modes->setCurrentIndex(modes->findData(static_cast<int>(settings.state().themeMode)));
        });
        auto* content = new QHBoxLayout;
        content->addWidget(modes);
        content->addStretch(1);
        column->addLayout(labelledRow(showCatalogText(wrappedLabel({}), &L::mode), content));
    }
    column->addStretch(1);
    followSettingsState(this, [this] { showState(); });
}

// Brings the whole page up to date by running all setters in the order they were added, whichever
// of the followed things has changed.
void AppearanceLanguagePage::showState() {
    for (const auto& set : m_setters) {
        set();
    }
}

PrivacySettingsPage::PrivacySettingsPage(QWidget* parent) : QWidget(parent) {
    using Text = std::function<QString(const AppLocalizations&, const QString& firm)>;
    auto& settings = provided<AppSettingsController>(this);
    const auto& config = companyConfig();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);

    // A consent as a switch (usable signed in only where `needsSignIn`), its text and its explanation.
    const auto addRow = [&](bool AppSettingsState::*given, bool needsSignIn, Text label, Text explanation,
                            std::function<void()> toggle) {
        // The switch is placed by hand in a box of 40 by 30: at (8, 8) with a size of 24 by 14 it
        // has 8 pixels free on each side.
        auto* row = new QHBoxLayout;
        auto* box = new QWidget;
        box->setFixedSize(40, 30);
        auto* toggleSwitch = smallSwitch(false, true);
        toggleSwitch->setParent(box);
        toggleSwitch->move(8, 8);
        // The signal's value is not passed on: the event just says that this consent is to be
        // toggled.
        connect(toggleSwitch, &ToggleSwitch::toggled, toggleSwitch, [toggle = std::move(toggle)] { toggle(); });
        row->addWidget(box);
        auto* text = wrappedLabel({});
        text->setMaximumWidth(kConsentLabelWidth);
        row->addWidget(text, 1);
        auto* info = new InfoTooltipButton({});
        row->addWidget(info);
        column->addLayout(row);
        // `given` is a pointer to a member of the state, so one setter body serves all consents;
        // label and explanation are functions, called again on each run to follow the language.
        m_setters.push_back([this, &settings, given, needsSignIn, toggleSwitch, text, info, label, explanation] {
            const auto& l10n = localizationsOf(this);
            const QString firm = firmDisplayName(companyConfig().company);
            const bool signedIn =
                provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
            // A toggled signal caused by setChecked would send the toggle event again and turn the
            // consent back, so the switch is silent while it is set from the state.
            const QSignalBlocker quiet(toggleSwitch);
            toggleSwitch->setChecked(settings.state().*given);
            // A consent that needs no sign-in is usable at any time. One that needs it is disabled
            // while signed out, but still shows its stored value.
            toggleSwitch->setEnabled(!needsSignIn || signedIn);
            text->setText(label(l10n, firm));
            info->setExplanation(explanation(l10n, firm));
        });
    };
    // Makes the action for a row from an event: the result holds its own copy of the event and can
    // be called any number of times.
    const auto send = [&settings](auto event) { return [&settings, event] { settings.add(event); }; };
    using L = AppLocalizations;
    // These two consents concern data sent out, so they are offered only in editions that use the
    // cloud services.
    if (config.useCloudServices) {
        addRow(
            &AppSettingsState::sendErrorReports, true,
            [](const L& l10n, const QString& firm) { return l10n.sendErrorReportsAutomatically(firm); },
            [](const L& l10n, const QString& firm) { return l10n.errorReportsInfo(firm); },
            send(SendErrorReportsToggled{}));
        addRow(
            &AppSettingsState::sendSoftwareImprovementData, true,
            [](const L& l10n, const QString&) { return l10n.allowSendingUsageData(); },
            [](const L& l10n, const QString& firm) { return l10n.usageDataInfo(firm); },
            send(SendSoftwareImprovementDataToggled{}));
    }
    // The one consent that works signed out and is shown in every edition, whatever its
    // configuration.
    addRow(
        &AppSettingsState::usePersonalDataForExportFiles, false,
        [](const L& l10n, const QString&) { return l10n.allowProfileDataAsSignature(); },
        [](const L& l10n, const QString&) { return l10n.profileDataInPdfInfo(); },
        send(UsePersonalDataForExportFilesToggled{}));
    if (config.enableAllowNotificationFromCompany || config.enableSubscribeToNewsletter) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(15, 0, 15, 0);
        line->addWidget(separatorLine());
        column->addLayout(line);
    }
    // Needs both the cloud services and the edition's own flag; the newsletter below follows the
    // same pattern with its flag.
    if (config.useCloudServices && config.enableAllowNotificationFromCompany) {
        addRow(
            &AppSettingsState::sendPushNotifications, true,
            [](const L& l10n, const QString&) { return l10n.allowNotifications(); },
            [](const L& l10n, const QString& firm) { return l10n.newsAboutProductsInfo(firm); },
            send(SendPushNotificationsToggled{}));
    }
    if (config.useCloudServices && config.enableSubscribeToNewsletter) {
        addRow(
            &AppSettingsState::sendNewsletter, true,
            [](const L& l10n, const QString&) { return l10n.subscribeToNewsletter(); },
            [](const L& l10n, const QString& firm) { return l10n.newsletterInfo(firm); },
            send(SendNewsletterToggled{}));
    }
    column->addStretch(1);
    followSettingsState(this, [this] { showState(); });
}

void PrivacySettingsPage::showState() {
    for (const auto& set : m_setters) {
        set();
    }
}

PrivacyOverviewPage::PrivacyOverviewPage(QWidget* parent) : QWidget(parent) {
    using L = AppLocalizations;
    const bool cloud = companyConfig().useCloudServices;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    auto* title = showCatalogText(wrappedLabel({}), &L::dataPrivacyOverview);
    // The font comes from the theme, so it is fetched again when the theme changes instead of
    // being set once.
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.titleMedium)); });
    column->addWidget(title);
    const auto addRow = [&](bool AppSettingsState::*given, std::function<QString(const L&)> label) {
        auto* box = new QCheckBox;
        // The box is read-only without being disabled: it takes neither the mouse nor the keyboard
        // focus, yet is not drawn greyed out.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        column->addWidget(box);
        // No signal of the box is connected, so setting it needs no blocker here, unlike the
        // switches of the privacy settings.
        m_setters.push_back([this, box, given, label] {
            box->setChecked(provided<AppSettingsController>(this).state().*given);
            box->setText(label(localizationsOf(this)));
        });
    };
    if (cloud) {
        addRow(&AppSettingsState::sendErrorReports,
               [](const L& l10n) { return l10n.sendErrorReportsAutomatically(firmDisplayName()); });
        addRow(&AppSettingsState::sendSoftwareImprovementData, [](const L& l10n) { return l10n.allowSendingUsageData(); });
    }
    addRow(&AppSettingsState::usePersonalDataForExportFiles,
           [](const L& l10n) { return l10n.allowProfileDataAsSignature(); });
    if (cloud) {
        addRow(&AppSettingsState::sendPushNotifications, [](const L& l10n) { return l10n.allowNotifications(); });
        addRow(&AppSettingsState::sendNewsletter, [](const L& l10n) { return l10n.subscribeToNewsletter(); });
    }
    column->addWidget(separatorLine());
    auto* edit = showCatalogText(new QPushButton, &L::edit);
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setFixedWidth(kEditButtonWidth);
    followTheme(edit, [this, edit] { edit->setStyleSheet(filledButtonStyle(this)); });
    // Index 1 is the data privacy tab, so the dialog opens on the page where these consents can be
    // changed.
    connect(edit, &QPushButton::clicked, this, [this] { showAppDialog(this, new SettingsPage(1)); });
    column->addWidget(edit);
    column->addStretch(1);
    followSettingsState(this, [this] { showState(); });
}

void PrivacyOverviewPage::showState() {
    for (const auto& set : m_setters) {
        set();
    }
}

SettingsTabs::SettingsTabs(int initialTab, QWidget* parent)
    : QFrame(parent), m_tabs(new DottedTabBar), m_current(initialTab) {
    setObjectName(QStringLiteral("SettingsTabs"));
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("dialogTitle"));
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.titleLarge)); });
    // The selector names this frame by its object name. A plain QFrame rule would also reach the
    // labels and separator lines inside, since QLabel is a QFrame too.
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("QFrame#SettingsTabs { background-color: %1; border-radius: %2px; }")
                          .arg(currentTheme().scheme.surface.name())
                          .arg(currentTheme().cornerRadius));
    });
    m_tabs->setFixedHeight(kTabBarHeight);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // The tabs are added empty so that their indexes exist; applyTexts gives them their labels.
    for (int i = 0; i < 3; ++i) {
        m_tabs->addTab({});
    }
    // Keeps the bar on one of its three tabs: an initial 5 selects index 2.
    m_tabs->setCurrentIndex(std::clamp(initialTab, 0, 2));
    // Listens to clicks and not to changes of the current index, so setCurrentIndex inside
    // selectTab does not call selectTab again. A click beside the tabs reports -1 and is ignored;
    // a click on the current tab builds its page anew.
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
    // The page area supplies the column into which selectTab puts the pages, so m_body must be set
    // before the first selectTab at the end of this constructor.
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
    // Both lists feed the label and the dot of the updates tab, so a change in either one
    // refreshes the tab texts.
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
    // The cast holds because the constructor always creates a DottedTabBar; the header knows it
    // only as a QTabBar. Either list having entries puts the dot on tab 2, otherwise -1 removes
    // it.
    static_cast<DottedTabBar*>(m_tabs)->dottedTab = entries > 0 || items > 0 ? 2 : -1;
    m_tabs->update();
}

void SettingsTabs::selectTab(int index) {
    m_current = index;
    m_tabs->setCurrentIndex(std::clamp(index, 0, 2));
    // There is no page on the first call, which comes from the constructor. Later the old page is
    // hidden and taken out of the column at once, because deleteLater destroys it only when
    // control is back in the event loop; until then it would show beside the new one.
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
    // Passes two builders instead of two finished widgets: the notice for narrow windows and the
    // tabs for wide ones. initialTab is captured by value, because the parameter is gone once the
    // constructor has returned.
    layout->addWidget(new WindowWidthSwitch([] { return new NarrowWidthNotice; },
                                            [initialTab] { return new SettingsTabs(initialTab); }));
}

SettingsTabs* SettingsPage::tabs() const {
    // Searches the children on each call instead of keeping a pointer, so the result matches what
    // exists now; callers must check it for null.
    return findChild<SettingsTabs*>();
}

} // namespace hc
