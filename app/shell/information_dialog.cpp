/*
 * Shows program and contact information in a tabbed panel, and carries out the actions behind its
 * buttons: opening the website and saving the user manual. InformationPanel keeps one page at a
 * time; selectTab discards the old page and builds the chosen one from the company configuration
 * and the current language. A language change takes the same path, so pages need no code to update
 * their own texts. The button actions are coroutines started with launch, which reach the file
 * selector and the URL launcher through the plug-in registry. InformationDialog wraps the panel in
 * a switch that offers a notice for narrow windows.
 */
#include "app/shell/information_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/log.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/settings_pages.h"
#include "app/ui/components/dialog_tabs.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/plugin_registry.h"
#include "plugins/url_launcher/url_launcher.h"

namespace hc {
namespace {

constexpr int kContentWidth = 450;
constexpr int kLogoSize = 60;
constexpr int kButtonIconSize = 25;
constexpr int kTabCount = 4;
// Both tabs' pages get this height, so the dialog keeps its size and place when the tab changes.
constexpr int kInformationPageHeight = 400;

// Plain text is forced because QLabel otherwise guesses the format, and a configured or translated
// text that looks like markup would be rendered as such.
QLabel* informationLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* heading(const QString& text) {
    auto* label = informationLabel(text);
    label->setFont(currentTheme().font(currentTheme().text.titleMedium));
    return label;
}

// The label in two sevenths of the width, the value in five sevenths.
QWidget* labelRow(const QString& label, QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* text = informationLabel(label);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text, 2);
    layout->addWidget(value, 5);
    return row;
}

// Both cells are aligned to the top, so the label stays beside the first line when the value has
// several, as the credits do.
QWidget* labelRow(const QString& label, const QString& value) {
    auto* text = informationLabel(value);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return labelRow(label, text);
}

QWidget* centredLogo() {
    auto* icon = new SvgIcon(editionLogoAsset(), {kLogoSize, kLogoSize}, false);
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addStretch(1);
    return box;
}

// The icon is rendered to a pixmap here, in the onSecondary colour of the theme current at this
// moment.
QPushButton* informationIconButton(const QString& text, const QString& iconAsset) {
    auto* button = new QPushButton(text);
    button->setIcon(QIcon(QPixmap::fromImage(
        renderSvgAsset(iconAsset, {kButtonIconSize, kButtonIconSize}, currentTheme().scheme.onSecondary))));
    button->setIconSize({kButtonIconSize, kButtonIconSize});
    button->setStyleSheet(filledButtonStyle(button));
    return button;
}

// Never returns null: a missing plug-in raises StateError with its name, so callers use the result
// unchecked. They hold the shared pointer in their coroutine, which keeps the plug-in alive across
// the suspension.
template <class T> std::shared_ptr<T> plugin(const char* name) {
    auto found = PluginRegistry::instance().get<T>(name);
    if (!found) {
        throw StateError(std::string("No plug-in ") + name);
    }
    return found;
}

} // namespace

QString creditsText(SupportedCompany company) {
    // A two-way choice: any company but the one tested gets the second text, so a further edition
    // would need its own branch. postalAddressText decides in the same way.
    return company == SupportedCompany::halden
               ? QStringLiteral("Halden Tessmer SE & Co. KG\nBrindle Media Gmbh")
               : QStringLiteral("Norvell Instruments\nBrindle Media Gmbh");
}

QString creditsText() {
    return creditsText(companyConfig().company);
}

QString postalAddressText(const QObject* context) {
    const auto& l10n = localizationsOf(context);
    return companyConfig().company == SupportedCompany::halden ? l10n.haldenPostalAddress()
                                                               : l10n.norvellPostalAddress();
}

QString applicationVersionText() {
    // Read at the first call and kept, so the application version has to be set before anything
    // asks for it.
    static const QString version = QCoreApplication::applicationVersion();
    return version;
}

// The address is taken by value because the coroutine can outlive the caller's string. If the
// launcher declines it, the AppException ends this task before launch is tried.
QCoro::Task<> openExternalUrl(QString url) {
    auto launcher = plugin<UrlLauncher>(kUrlLauncherPluginName);
    auto check = launcher->canLaunch(url.toStdString());
    const bool can = co_await std::move(check);
    if (!can) {
        throw AppException("Could not launch " + url.toStdString());
    }
    auto opening = launcher->launch(url.toStdString());
    co_await std::move(opening);
}

QCoro::Task<> openSavedFile(ExportFile file) {
    // Outside the try block on purpose of order: a failure to write leaves this coroutine as an
    // error, whereas a failure to open is only logged, since the file has been saved by then.
    saveExportFile(file);
    auto launcher = plugin<UrlLauncher>(kUrlLauncherPluginName);
    const std::filesystem::path path(file.targetPath);
    try {
        auto opening = launcher->openFile(path);
        co_await std::move(opening);
    } catch (const std::exception& error) {
        logDebug(std::string("Failed to open file: ") + error.what());
    }
}

QCoro::Task<> saveAndOpenUserManual(const QObject* context) {
    FileDialogOptions options;
    // The context is used only before the first suspension. The panel may be gone by the time the
    // folder is chosen, so it must not be touched after the co_await.
    options.title = localizationsOf(context).pleaseSelectDirectory().toStdString();
    auto selector = plugin<FileSelector>(kFileSelectorPluginName);
    auto choice = selector->selectFolder(options);
    const auto folder = co_await std::move(choice);
    // No folder means the selection ended without a choice; nothing is written and no error is
    // raised.
    if (!folder.has_value()) {
        co_return;
    }
    QFile asset(assetResourcePath(QString::fromLatin1(kUserManualAsset)));
    if (!asset.open(QIODevice::ReadOnly)) {
        throw AppException("Could not load " + std::string(kUserManualAsset));
    }
    ExportFile file;
    // The manual is read completely into memory, so the following task depends neither on the
    // resource file object nor on this coroutine.
    file.content = asset.readAll();
    file.name = kUserManualFileName;
    file.format = ExportFormat::pdf;
    file.targetPath = folder->string() + "/" + kUserManualFileName;
    // Runs as a task of its own: this coroutine finishes without waiting for the file to be
    // written or opened, and errors from there do not come back here.
    launch(openSavedFile(std::move(file)), "openSavedFile");
}

InformationPanel::InformationPanel(QWidget* parent) : QFrame(parent), m_tabs(new QTabBar) {
    setObjectName(QStringLiteral("InformationPanel"));
    followTheme(this, [this] {
        // The selector names this object because QLabel is a QFrame too; a plain QFrame rule would
        // give the labels inside the same background and corners.
        setStyleSheet(QStringLiteral("QFrame#InformationPanel { background-color: %1; border-radius: %2px; }")
                          .arg(currentTheme().scheme.surface.name())
                          .arg(currentTheme().cornerRadius));
    });
    auto* title = new QLabel;
    title->setFont(currentTheme().font(currentTheme().text.titleLarge));
    m_tabs->setFixedHeight(30);
    m_tabs->setExpanding(false);
    for (int i = 0; i < kTabCount; ++i) {
        // Tabs are added without text; applyTexts names them by index, so the order there and in
        // selectTab must match.
        m_tabs->addTab({});
    }
    // The placeholder and documents tabs exist but cannot be reached.
    m_tabs->setTabVisible(2, false);
    m_tabs->setTabVisible(3, false);
    // tabBarClicked comes from the mouse alone, so setCurrentIndex in selectTab does not lead back
    // here. It also reports -1 for a click beside the tabs, which the index test drops. A click on
    // the current tab builds its page again.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == 0 || index == 1) {
            selectTab(index);
        }
    });

    auto* content = new QWidget;
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabs);
    auto* pageArea = new TabPageArea(kInformationPageHeight);
    // selectTab inserts pages into this column, so it has to be set before the language callback
    // below can run.
    m_body = pageArea->column();
    column->addWidget(pageArea, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(
        dialogTitleRow(QStringLiteral("assets/icons/Norvell-Icons_Information-No_active.svg"), title));
    layout->addWidget(content, 1);

    // The title, tab names and page are filled in only through this callback. The selected page is
    // rebuilt because its labels hold finished strings, and m_selected keeps the user on the same
    // tab.
    followLanguage(this, [this, title] {
        title->setText(localizationsOf(this).helpInfo());
        applyTexts();
        selectTab(m_selected);
    });
}

void InformationPanel::applyTexts() {
    const auto& l10n = localizationsOf(this);
    m_tabs->setTabText(0, l10n.general());
    m_tabs->setTabText(1, l10n.contact());
    m_tabs->setTabText(2, l10n.software());
    m_tabs->setTabText(3, l10n.description());
}

void InformationPanel::selectTab(int index) {
    m_selected = index;
    // An index outside the range leaves the tab bar as it is, while the switch below still builds
    // the documents page for it.
    if (index >= 0 && index < kTabCount) {
        m_tabs->setCurrentIndex(index);
    }
    if (m_content != nullptr) {
        // deleteLater takes effect only when control returns to the event loop. Hiding the old
        // page and taking it out of the layout first keeps it from showing beside the new one.
        m_content->hide();
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    switch (index) {
    case 0:
        m_content = buildGeneralTab();
        break;
    case 1:
        m_content = buildContactTab();
        break;
    case 2:
        m_content = buildPlaceholderTab();
        break;
    default:
        m_content = buildDocumentsTab();
        break;
    }
    // The build methods return pages without a parent; ownership passes to the widget tree here.
    m_content->setParent(this);
    m_body->addWidget(m_content);
}

// Everything is read afresh from the localizations and the company configuration on each call, so
// the page is right for the moment it was built and is replaced, not updated.
QWidget* InformationPanel::buildGeneralTab() {
    const auto& l10n = localizationsOf(this);
    const auto& config = companyConfig();
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("generalTab"));
    auto* column = new QVBoxLayout(tab);
    column->addWidget(centredLogo());
    column->addWidget(heading(QString::fromStdString(config.appTitle)));
    auto* version = informationLabel(l10n.version() + QStringLiteral(": ") + applicationVersionText());
    version->setObjectName(QStringLiteral("versionLine"));
    column->addWidget(version);
    column->addWidget(labelRow(l10n.company(), QString::fromStdString(config.contact.name)));
    column->addWidget(labelRow(l10n.software(), creditsText(config.company)));
    column->addWidget(heading(l10n.description()));
    auto* intro = informationLabel(l10n.mainApplicationFor());
    intro->setWordWrap(true);
    column->addWidget(intro);
    QStringList devices;
    for (const auto& device : config.supportedDevices) {
        devices << QString::fromStdString(device);
    }
    // Joined into one wrapping label: the devices "A", "B" and "C" become "A, B, C", and a long
    // list grows downwards within the fixed content width.
    auto* list = informationLabel(devices.join(QStringLiteral(", ")));
    list->setObjectName(QStringLiteral("supportedDevices"));
    list->setWordWrap(true);
    column->addWidget(list);
    auto* update =
        informationIconButton(l10n.updates(), QStringLiteral("assets/icons/Norvell-Icons_Update-Active.svg"));
    update->setObjectName(QStringLiteral("updateButton"));
    update->setVisible(false);
    column->addWidget(update);
    column->addStretch(1);
    return tab;
}

// The address, phone numbers and website come from the company configuration, and the labels
// beside them from the current language.
QWidget* InformationPanel::buildContactTab() {
    const auto& l10n = localizationsOf(this);
    const auto& contact = companyConfig().contact;
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("contactTab"));
    auto* column = new QVBoxLayout(tab);
    column->addWidget(centredLogo());
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(20, 0, 0, 0);
    rows->addWidget(heading(QString::fromStdString(contact.name)));
    rows->addWidget(informationLabel(postalAddressText(this)));
    const std::pair<QString, std::string> phones[] = {{l10n.serviceTel(), contact.phone},
                                                      {l10n.salesTel(), contact.salesPhone},
                                                      {l10n.technicTel(), contact.technicalPhone}};
    for (const auto& [label, number] : phones) {
        // A number the company does not have is left out with its label: with only the service and
        // technical numbers set, two rows appear. They share one object name, so a search by that
        // name finds them all.
        if (!number.empty()) {
            auto* row = labelRow(label, QString::fromStdString(number));
            row->setObjectName(QStringLiteral("phoneRow"));
            rows->addWidget(row);
        }
    }
    rows->addWidget(labelRow(l10n.email() + QStringLiteral(":"), QString::fromStdString(contact.email)));
    auto* linkButton = new QToolButton;
    linkButton->setObjectName(QStringLiteral("websiteLink"));
    linkButton->setAutoRaise(true);
    linkButton->setText(QString::fromStdString(contact.website));
    linkButton->setCursor(Qt::PointingHandCursor);
    linkButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; text-align: left; }")
                                  .arg(currentTheme().accent().name()));
    // The configured website has to come without a scheme: it is shown as it stands, and the
    // prefix is added only for opening.
    const QString url = QStringLiteral("https://") + QString::fromStdString(contact.website);
    // The address is captured by value because this function's locals are gone when the click
    // comes. The button is the connection's context, so the connection ends with the page.
    connect(linkButton, &QToolButton::clicked, linkButton,
            [url] { launch(openExternalUrl(url), "openExternalUrl"); });
    auto* linkCell = new QWidget;
    auto* linkLayout = new QHBoxLayout(linkCell);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->addWidget(linkButton);
    // The stretch takes the spare width, so the button stays as wide as its text and the empty
    // space beside it does not react to clicks.
    linkLayout->addStretch(1);
    rows->addWidget(labelRow(l10n.website() + QStringLiteral(":"), linkCell));
    column->addLayout(rows);
    column->addStretch(1);
    return tab;
}

QWidget* InformationPanel::buildPlaceholderTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("placeholderTab"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PlaceholderInfoRow);
    column->addStretch(1);
    return tab;
}

QWidget* InformationPanel::buildDocumentsTab() {
    const auto& l10n = localizationsOf(this);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("documentsTab"));
    auto* column = new QVBoxLayout(tab);
    auto* first = new QHBoxLayout;
    auto* check = new QCheckBox(l10n.description());
    first->addWidget(check);
    auto* info = new QToolButton;
    info->setAutoRaise(true);
    first->addWidget(info);
    first->addStretch(1);
    auto* idle = new QPushButton(l10n.search());
    idle->setFixedWidth(130);
    first->addWidget(idle);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->addWidget(informationLabel(l10n.helpInfo()));
    second->addStretch(1);
    auto* manual = informationIconButton(l10n.save(),
                                         QStringLiteral("assets/icons/Norvell-Icons_Document-No_active.svg"));
    manual->setObjectName(QStringLiteral("manualButton"));
    // The panel, not the page, is the context for the texts, so replacing this page does not
    // affect the object that was passed.
    connect(manual, &QPushButton::clicked, this,
            [this] { launch(saveAndOpenUserManual(this), "saveAndOpenUserManual"); });
    second->addWidget(manual);
    column->addLayout(second);
    column->addStretch(1);
    return tab;
}

InformationDialog::InformationDialog(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new WindowWidthSwitch([] { return new NarrowWidthNotice; }, [] { return new InformationPanel; }));
}

InformationPanel* InformationDialog::panel() const {
    // The panel is made inside the switch and no pointer to it is kept here, so it is looked up in
    // the widget tree. The result is null when the tree holds none, and callers should not store
    // it.
    return findChild<InformationPanel*>();
}

} // namespace hc
