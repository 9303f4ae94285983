/*
 * Runs the settings and information dialogs on a complete root component, and checks opening web
 * addresses, saving the manual and writing export files. start() installs an edition's
 * configuration and two fake plug-ins before it builds the root; open() then puts a dialog on the
 * root's navigator. The fakes record what they are asked and answer at once from members a test
 * can set, which gives both the accepted and the refused path. State changes go through
 * controllers reached from the root with provided(), and settle() has to run before the widgets
 * show the result. Tests that go through several editions or widths destroy the root before they
 * call start() again.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/account/auth_status_controller.h"
#include "app/shell/home_page.h"
#include "app/shell/information_dialog.h"
#include "app/shell/root_app.h"
#include "app/shell/settings_pages.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/navigation.h"
#include "app/shell/updates_page.h"
#include "app/updates/update_controllers.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/url_launcher/url_launcher.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Notes web addresses and files in call order instead of handing them to the system. Only
// canLaunch() looks at `allowed`; launch() succeeds regardless, so a refused address must be held
// back by the caller, and `launched` shows whether it was.
class RecordingUrlLauncher : public UrlLauncher {
public:
    bool allowed = true;
    // Neither list is emptied by start(), so a test with several rounds clears what it has
    // checked.
    std::vector<std::string> launched;
    std::vector<std::filesystem::path> opened;
    QCoro::Task<bool> canLaunch(std::string) override { co_return allowed; }
    QCoro::Task<bool> launch(std::string url) override {
        launched.push_back(url);
        co_return true;
    }
    QCoro::Task<bool> openFile(std::filesystem::path path) override {
        opened.push_back(path);
        co_return true;
    }
};

// Answers the folder dialog from `folder`, where an empty optional plays the user who cancels. The
// title is recorded in both cases, so a test can tell a cancelled request from one that was never
// made.
class ScriptedFolderSelector : public FileSelector {
public:
    std::optional<std::filesystem::path> folder;
    std::vector<std::string> titles;
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions options) override {
        titles.push_back(options.title);
        co_return folder;
    }
};

// The version of the project() line of the top-level CMakeLists.txt.
QString projectVersion() {
    // With HC_SOURCE_DIR unset the path is relative to the working directory.
    QFile file(QDir(qEnvironmentVariable("HC_SOURCE_DIR")).filePath(QStringLiteral("CMakeLists.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // In `project(Name VERSION 1.2.3` the capture is "1.2.3". \s also matches line breaks, so the
    // call may span lines, but VERSION has to follow the name directly. No match gives an empty
    // string, the same result as an unreadable file.
    static const QRegularExpression line(QStringLiteral(R"(project\s*\(\s*\w+\s+VERSION\s+([0-9.]+))"));
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

// Keeps an event loop running until the coroutine has finished, so a plain test body can use its
// result. The task is moved in and is spent afterwards.
template <class T> T waited(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// The fakes live as long as the test, while the root may be built several times within it; what
// the fakes recorded therefore carries over from one start() to the next.
class SettingsInformationTest : public test::ShellUiTest {
protected:
    // Unlike configure() this does not clear the plug-in registry: the window manager,
    // authentication and store registered by SetUp() stay, and the launcher and selector join
    // them. The current theme is left as SetUp() set it.
    void start(SupportedCompany company, bool cloud, bool notifications = false, bool newsletter = false,
               int width = 1366) {
        // SetUp() has already installed a configuration, and so has an earlier round of a looping
        // test; it is dropped before the new one is set.
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.company = company;
        config.useCloudServices = cloud;
        config.appTitle = "Calder UI Test";
        config.contact = contactForCompany(company);
        config.supportedDevices = {"M 1", "M 2"};
        config.enableAllowNotificationFromCompany = notifications;
        config.enableSubscribeToNewsletter = newsletter;
        setCompanyConfig(config);
        auto& registry = PluginRegistry::instance();
        registry.add(launcher);
        registry.add(selector);
        root = std::make_unique<RootApp>();
        root->resize(width, 768);
        root->show();
        // A new root starts on the splash. Replacing it by hand gives the dialogs a page to lie on
        // without waiting for the splash to move on.
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
    }
    void TearDown() override {
        // The root goes before the base teardown, which clears the plug-in registry and the
        // configuration the root was built with.
        root.reset();
        ShellUiTest::TearDown();
    }
    // Returns its argument for chaining. Once the dialog has been closed with navigateBack(), the
    // next settle() runs deferred deletions, so the pointer must not be used after that.
    template <class T> T* open(T* dialog) {
        showAppDialog(root->navigator().topWidget(), dialog);
        settle();
        return dialog;
    }
    // Looked up on each call, so after a change of language it yields the new texts.
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    // Label texts come first, then button texts. isVisibleTo() asks whether a child would show if
    // `widget` did, which leaves out rows hidden inside it. Buttons without text, such as icon
    // buttons, are skipped.
    QStringList texts(QWidget* widget) const {
        QStringList all;
        for (auto* label : widget->findChildren<QLabel*>()) {
            if (label->isVisibleTo(widget)) {
                all << label->text();
            }
        }
        for (auto* button : widget->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(widget) && !button->text().isEmpty()) {
                all << button->text();
            }
        }
        return all;
    }

    // No test here advances the clock, so delayed work, such as a home page's update check after
    // two seconds, stays pending.
    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<ScriptedFolderSelector> selector = std::make_shared<ScriptedFolderSelector>();
};

TEST_F(SettingsInformationTest, PrivacyRowsFollowTheEditionAndTheSignIn) {
    struct Case {
        bool cloud, notifications, newsletter, signedIn;
        int rows;
        bool separator;
        std::vector<bool> enabled;
    };
    // One switch exists without cloud services; cloud services bring two more, and with them each
    // company consent adds one: 1 + 2 + 1 + 1 = 5 in the last case. Signed out, only the third of
    // the cloud edition's switches is enabled. The second case has the line but no additional
    // switch, because notifications are on while cloud services are off.
    const Case cases[] = {
        {false, false, false, false, 1, false, {true}},
        {false, true, false, false, 1, true, {true}},
        {true, false, false, false, 3, false, {false, false, true}},
        {true, false, true, false, 4, true, {false, false, true, false}},
        {true, true, true, true, 5, true, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cloud << c.notifications << c.newsletter << c.signedIn);
        start(SupportedCompany::norvell, c.cloud, c.notifications, c.newsletter);
        if (c.signedIn) {
            // `auth` belongs to the fixture and outlives the root, and no round signs out again,
            // so the signed-in case has to stay last.
            auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
        }
        settle();
        auto* page = open(new SettingsPage(1));
        ASSERT_NE(page->tabs(), nullptr);
        EXPECT_EQ(page->tabs()->currentTab(), 1);
        const auto switches = page->findChildren<ToggleSwitch*>();
        // Asserted, not just expected, because the loop below indexes both the switches and
        // c.enabled up to c.rows.
        ASSERT_EQ(switches.size(), c.rows);
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(switches[i]->isEnabled(), c.enabled[i]) << i;
        }
        bool separator = false;
        // QLabel and other widgets derive from QFrame too, so the frame shape is what identifies
        // the separator.
        for (auto* line : page->findChildren<QFrame*>()) {
            separator |= line->frameShape() == QFrame::HLine;
        }
        EXPECT_EQ(separator, c.separator);
        navigateBack(page);
        root.reset();
        settle();
    }
}

TEST_F(SettingsInformationTest, TheBrandEditionNamesItsFirmAndHasNoColourModeRow) {
    EXPECT_EQ(firmDisplayName(SupportedCompany::halden), "Halden");
    EXPECT_EQ(firmDisplayName(SupportedCompany::norvell), "Norvell Instruments");
    start(SupportedCompany::halden, true);
    auto* page = open(new SettingsPage(0));
    // The lookup by name must fail here. The test of the language choice finds the same name in
    // the other edition, which shows that a null result does not come from a changed object name.
    EXPECT_EQ(page->findChild<QComboBox*>("themeModeDropdown"), nullptr);
    page->tabs()->selectTab(1);
    settle();
    EXPECT_TRUE(texts(page).contains(l10n().sendErrorReportsAutomatically("Halden")));
}

TEST_F(SettingsInformationTest, TogglingAConsentAndChoosingTheLanguageReachTheController) {
    start(SupportedCompany::norvell, false);
    auto& settings = provided<AppSettingsController>(root.get());
    auto* page = open(new SettingsPage(1));
    // Without cloud services the privacy page has a single switch, so front() is the consent for
    // export files.
    page->findChildren<ToggleSwitch*>().front()->click();
    settle();
    EXPECT_TRUE(settings.state().usePersonalDataForExportFiles);
    // The page shows the new value.
    EXPECT_TRUE(page->findChildren<ToggleSwitch*>().front()->isChecked());

    // Emitting the tab bar's signal does not move its current index, so the dialog itself has to
    // change the page in response.
    page->tabs()->tabBar()->tabBarClicked(0);
    settle();
    ASSERT_NE(qobject_cast<AppearanceLanguagePage*>(page->tabs()->page()), nullptr);
    auto* colour = page->findChild<QComboBox*>("themeModeDropdown");
    ASSERT_NE(colour, nullptr);
    const auto dots = page->findChildren<QToolButton*>("optionDot");
    ASSERT_EQ(dots.size(), 2);
    // The first dot selects the user-defined language. With that in place, the language code alone
    // is enough to turn the dialog German below.
    dots[0]->click();
    settle();
    EXPECT_EQ(settings.state().languageSetting, LanguageSetting::userDefinedLanguage);
    settings.add(LanguageCodeChanged{"de"});
    settle();
    EXPECT_EQ(page->tabs()->tabBar()->tabText(0), "Allgemein");
}

// The pages are set from the settings, not built anew: a consent toggled with Space keeps its switch
// and the keyboard, through the change it causes and through a change of language.
TEST_F(SettingsInformationTest, AConsentToggledWithSpaceKeepsItsSwitchAndTheFocus) {
    start(SupportedCompany::norvell, false);
    auto& settings = provided<AppSettingsController>(root.get());
    auto* page = open(new SettingsPage(1));
    ToggleSwitch* consent = page->findChildren<ToggleSwitch*>().front();
    consent->setFocus();
    for (const bool expected : {true, false}) {
        // The key goes to whatever has the focus, not to `consent` directly: if the first change
        // moved the focus, the second round would no longer toggle the switch.
        QTest::keyClick(root->focusWidget(), Qt::Key_Space);
        settle();
        EXPECT_EQ(settings.state().usePersonalDataForExportFiles, expected);
        // Comparing pointers reveals a page that was rebuilt with an equal-looking switch.
        EXPECT_EQ(page->findChildren<ToggleSwitch*>().front(), consent);
        EXPECT_EQ(consent->isChecked(), expected);
        EXPECT_EQ(root->focusWidget(), consent);
    }
    settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    settings.add(LanguageCodeChanged{"de"});
    settle();
    EXPECT_EQ(root->focusWidget(), consent);
    EXPECT_TRUE(texts(page).contains(l10n().allowProfileDataAsSignature())) << "the row speaks German";
}

// Each colour mode's entry shows its icon in the theme's icon colour, so it shows on a dark list too.
TEST_F(SettingsInformationTest, EveryColourModeEntryShowsItsIconInBothThemes) {
    start(SupportedCompany::norvell, false);
    auto& settings = provided<AppSettingsController>(root.get());
    auto* page = open(new SettingsPage(0));
    auto* modes = page->findChild<QComboBox*>("themeModeDropdown");
    ASSERT_NE(modes, nullptr);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        settings.add(ThemeModeChanged{mode});
        settle();
        // Read after settle(), so that it is the tint of the theme just chosen.
        const QColor tint = iconTint(modes);
        ASSERT_EQ(modes->count(), 3);
        for (int i = 0; i < modes->count(); ++i) {
            const QImage icon = modes->itemIcon(i).pixmap(modes->iconSize()).toImage();
            int drawn = 0;
            int tinted = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor pixel = icon.pixelColor(x, y);
                    // Fainter pixels are left out, since the colour of a nearly transparent pixel
                    // is too coarsely rounded to compare. For those counted, a tint value of 120
                    // accepts 112 to 128 in that channel.
                    if (pixel.alpha() > 200) {
                        ++drawn;
                        // Within the rounding of a partly transparent edge.
                        const bool near = std::abs(pixel.red() - tint.red()) <= 8 &&
                                          std::abs(pixel.green() - tint.green()) <= 8 &&
                                          std::abs(pixel.blue() - tint.blue()) <= 8;
                        tinted += near ? 1 : 0;
                    }
                }
            }
            // Without this an icon that drew nothing would pass the next check with 0 equal to 0.
            EXPECT_GT(drawn, 0) << modes->itemText(i).toStdString() << " in " << name(mode);
            EXPECT_EQ(tinted, drawn) << modes->itemText(i).toStdString() << " in " << name(mode);
        }
    }
}

TEST_F(SettingsInformationTest, TheDialogOpensAtTheGivenTabAndCountsUpdatesInItsLabel) {
    start(SupportedCompany::halden, false);
    for (int tab : {0, 1, 2}) {
        auto* page = open(new SettingsPage(tab));
        EXPECT_EQ(page->tabs()->tabBar()->currentIndex(), tab);
        QWidget* shown = page->tabs()->page();
        EXPECT_TRUE(tab == 0   ? qobject_cast<AppearanceLanguagePage*>(shown) != nullptr
                    : tab == 1 ? qobject_cast<PrivacySettingsPage*>(shown) != nullptr
                               : qobject_cast<UpdatesPage*>(shown) != nullptr);
        // Closed before the next round, so that each dialog opens over the home page and not over
        // its predecessor.
        navigateBack(page);
        settle();
    }
    const auto& l = l10n();
    // The first number is the one shown. It is left out when both are zero, while a non-zero
    // second number brings up the label even with "(0)".
    EXPECT_EQ(updatesTabLabel(l, 0, 0), "Updates");
    EXPECT_EQ(updatesTabLabel(l, 2, 0), "Updates (2)");
    EXPECT_EQ(updatesTabLabel(l, 0, 1), "Updates (0)");
}

// The settings and information dialogs keep their size and place when the user changes tabs, in English
// and in German, with every privacy row shown.
TEST_F(SettingsInformationTest, TabbedDialogsKeepTheirSizeAndPlaceAcrossTabs) {
    start(SupportedCompany::norvell, true, true, true);
    auto& settings = provided<AppSettingsController>(root.get());
    settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        // Changed while no dialog is open, so sizes are compared within one language only; the
        // German dialog may differ from the English one.
        settings.add(LanguageCodeChanged{code});
        settle();
        auto* page = open(new SettingsPage(0));
        ASSERT_NE(page->tabs(), nullptr);
        const QRect place = page->geometry();
        // The dialog opens at tab 0, so this order enters each tab once and ends with the return
        // to the first.
        for (int tab : {1, 2, 0}) {
            page->tabs()->tabBar()->tabBarClicked(tab);
            settle();
            EXPECT_EQ(page->geometry(), place) << "settings tab " << tab;
        }
        navigateBack(page);
        settle();

        auto* dialog = open(new InformationDialog);
        ASSERT_NE(dialog->panel(), nullptr);
        const QRect shown = dialog->geometry();
        for (int tab : {1, 0}) {
            dialog->panel()->tabBar()->tabBarClicked(tab);
            settle();
            EXPECT_EQ(dialog->geometry(), shown) << "information tab " << tab;
        }
        navigateBack(dialog);
        settle();
    }
}

TEST_F(SettingsInformationTest, NarrowWindowsShowOnlyTheNotice) {
    // The two sides of the limit: 600 is the last width with the notice, 601 the first with the
    // tabs.
    for (int width : {600, 601}) {
        start(SupportedCompany::halden, false, false, false, width);
        auto* settings = open(new SettingsPage(0));
        auto* info = open(new InformationDialog);
        EXPECT_EQ(settings->tabs() != nullptr, width > 600);
        EXPECT_EQ(info->panel() != nullptr, width > 600);
        EXPECT_EQ(info->findChild<NarrowWidthNotice*>() != nullptr, width <= 600);
        root.reset();
        settle();
    }
}

TEST_F(SettingsInformationTest, InformationShowsTwoTabsAndThePhoneRowsOfTheEdition) {
    for (auto [company, phones] :
         {std::pair{SupportedCompany::halden, 1}, std::pair{SupportedCompany::norvell, 3}}) {
        start(company, false);
        auto* dialog = open(new InformationDialog);
        auto* panel = dialog->panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->selectedTab(), 0);
        // The tab bar holds four tabs and hides two of them, so count() alone does not tell how
        // many the user sees.
        EXPECT_EQ(panel->tabBar()->count(), 4);
        EXPECT_TRUE(panel->tabBar()->isTabVisible(0) && panel->tabBar()->isTabVisible(1));
        EXPECT_FALSE(panel->tabBar()->isTabVisible(2) || panel->tabBar()->isTabVisible(3));
        EXPECT_EQ(panel->findChild<QLabel*>("supportedDevices")->text(), "M 1, M 2");
        // An empty version would otherwise surface below only as a puzzling mismatch of the
        // version line.
        ASSERT_FALSE(projectVersion().isEmpty()) << "no project version in CMakeLists.txt";
        EXPECT_EQ(panel->findChild<QLabel*>("versionLine")->text(), "Version: " + projectVersion());
        EXPECT_TRUE(texts(panel).contains(creditsText(company)));
        panel->tabBar()->tabBarClicked(1);
        settle();
        EXPECT_EQ(panel->selectedTab(), 1);
        EXPECT_EQ(panel->findChildren<QWidget*>("phoneRow").size(), phones);
        EXPECT_TRUE(texts(panel).contains(postalAddressText(panel)));
        panel->findChild<QToolButton*>("websiteLink")->click();
        settle();
        ASSERT_EQ(launcher->launched.size(), 1u);
        EXPECT_EQ(launcher->launched[0], "https://" + contactForCompany(company).website);
        // The launcher outlives the root; without this the second edition would find two
        // addresses.
        launcher->launched.clear();
        root.reset();
        settle();
    }
}

// Gives the message of the AppException, or an empty string when the address was opened. The
// parameter is taken by value because a coroutine can outlive the caller's argument.
QCoro::Task<std::string> openingFailure(QString url) {
    std::string failure;
    try {
        // Call and co_await both stand inside the try block, so a failure is caught whether it
        // arises at once or while waiting.
        auto opening = openExternalUrl(url);
        co_await std::move(opening);
    } catch (const AppException& error) {
        failure = error.message();
    }
    co_return failure;
}

TEST_F(SettingsInformationTest, AnAddressTheSystemCannotOpenFails) {
    start(SupportedCompany::halden, false);
    EXPECT_EQ(waited(openingFailure("https://example.org")), "");
    EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.org"});
    launcher->allowed = false;
    EXPECT_EQ(waited(openingFailure("https://example.org/x")), "Could not launch https://example.org/x");
    // Still the one address from before: the refused one never reached launch().
    EXPECT_EQ(launcher->launched.size(), 1u);
}

TEST_F(SettingsInformationTest, TheManualIsSavedIntoTheChosenFolderAndOpenedOnce) {
    start(SupportedCompany::halden, false);
    QTemporaryDir folder;
    // The selector has no folder yet, so this run is the user cancelling: the dialog was asked for
    // once, and no file is saved or opened.
    waited(saveAndOpenUserManual(root.get()));
    settle();
    EXPECT_TRUE(launcher->opened.empty());
    EXPECT_EQ(selector->titles, std::vector<std::string>{"Please select a directory:"});
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    selector->folder = folder.path().toStdString();
    waited(saveAndOpenUserManual(root.get()));
    settle();
    const auto target = std::filesystem::path(folder.path().toStdString()) / "norvell_software_manual.pdf";
    // One entry after two runs: the cancelled one added nothing, and the second opened the file
    // once.
    ASSERT_EQ(launcher->opened, std::vector<std::filesystem::path>{target});
    QFile saved(QString::fromStdString(target.string()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The PDF signature shows that real content was written, not just an empty file.
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));
}

TEST_F(SettingsInformationTest, SavingIntoAMissingFolderFailsWithTheCause) {
    ExportFile file;
    // The umlaut makes the encoding visible: three characters become four bytes, since UTF-8
    // writes ä as C3 A4. The exact comparison also rules out a byte order mark.
    file.content = QStringLiteral("a;ä");
    file.format = ExportFormat::csv;
    QTemporaryDir folder;
    file.targetPath = folder.path().toStdString() + "/x.csv";
    saveExportFile(file);
    QFile written(QString::fromStdString(file.targetPath));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("a;\xc3\xa4"));
    file.targetPath = folder.path().toStdString() + "/missing/x.csv";
    try {
        saveExportFile(file);
        // Reached only if saving did not throw, which would mean the absent folder was accepted or
        // the error swallowed.
        ADD_FAILURE() << "no failure";
    } catch (const AppException& error) {
        // Only the prefix is compared, because the cause after it can vary with the system.
        EXPECT_TRUE(error.message().starts_with("Failed to save: ")) << error.message();
    }
}

} // namespace
} // namespace hc
