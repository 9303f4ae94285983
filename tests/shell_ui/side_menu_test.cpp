/*
 * Drives the side menu on a complete root component: page switches, sub-lists, entries blocked by
 * a measurement, sign-in and logout, and the layout of titles. A test finds an entry by its title
 * in the current language, presses it with tap(), which also lets the events run, and then reads
 * the navigator's routes or a controller's state. Each page has its own menu, so menu() and
 * entry() are called anew after a page switch. The controllers belong to the root and carry the
 * width and the open sub-lists from page to page. Where an entry must survive a change, its
 * button's pointer is kept and compared.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include "app/account/account_controllers.h"
#include "app/account/auth_status_controller.h"
#include "app/live/live_measurement_controller.h"
#include "app/shell/home_page.h"
#include "app/shell/panel_layout_controller.h"
#include "app/shell/root_app.h"
#include "app/shell/settings_pages.h"
#include "app/shell/side_menu.h"
#include "app/shell/ui_toggle_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

class SideMenuTest : public test::ShellUiTest {
protected:
    // configure() clears and refills the plug-in registry and sets the theme, so it has to come
    // before the root is built. A test that calls this twice destroys the first root itself.
    void start(bool useCloudServices = false) {
        configure(SupportedCompany::halden, useCloudServices);
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
    }
    void TearDown() override {
        // Destroyed while the registry and the configuration still stand; the base teardown clears
        // both.
        root.reset();
        ShellUiTest::TearDown();
    }

    // The side menu of the page on top of the stack (not of a dialog over it).
    SideMenu* menu() const {
        // Searched from the top down: dialogs are passed over, and the first other route is the
        // page. The result is null if that page has no split panel layout or its side menu is of
        // another type.
        const auto routes = root->navigator().routes();
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->kind != RouteKind::dialog) {
                auto* frame = it->widget->findChild<SplitPanelLayout*>();
                return frame != nullptr ? qobject_cast<SideMenu*>(frame->sideMenu()) : nullptr;
            }
        }
        return nullptr;
    }
    // The title must be in the language now shown. A miss is reported with the title but does not
    // end the test, since a fatal assertion cannot be used in a function that returns a value.
    SideMenuItem* entry(const QString& title) const {
        SideMenuItem* item = menu()->item(title);
        EXPECT_NE(item, nullptr) << title.toStdString();
        return item;
    }
    // A tap that switches pages also deletes the old page in settle(), so buttons and entries
    // fetched before it must not be used again. The assertion leaves only this function, not the
    // calling test.
    void tap(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    QStringList routeNames() const { return root->navigator().routeNames(); }

    // Not advanced by these tests, so timed work of the pages does not interfere with the routes
    // and states they check.
    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
};

// In every language of the choice the expanded menu shows each title whole: wrapped where it is too long
// for one line, no word cut, inside the menu and left of the entry's expand button.
TEST_F(SideMenuTest, EveryLanguageShowsTheWholeTitles) {
    // With cloud services, so that the sign-in entry is among the titles checked.
    start(true);
    auto& toggles = provided<UiToggleController>(root.get());
    // A closed sub-list has no buttons, so the three lists are opened to get their titles measured
    // as well.
    toggles.add(ProfileMenuToggled{});
    toggles.add(DeviceMenuToggled{});
    toggles.add(SettingsMenuToggled{});
    auto& settings = provided<AppSettingsController>(root.get());
    settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    // The icon, the gap after it and the button's padding.
    constexpr int kBesideText = 30 + 6 + 8;
    // Counts titles that need more than one line. The check at the end makes sure that the
    // wrapping was exercised at all, and that not every title happened to fit.
    int wrapped = 0;
    for (const auto& language : applicationLanguages()) {
        settings.add(LanguageCodeChanged{language.code});
        settle();
        SCOPED_TRACE(language.code);
        // The entry is kept beside its button for the check against the expand button; sub-entries
        // have none and are stored with null.
        std::vector<std::pair<QAbstractButton*, SideMenuItem*>> buttons;
        for (SideMenuItem* item : menu()->items()) {
            buttons.emplace_back(item->button(), item);
            for (QAbstractButton* sub : item->subItemButtons()) {
                buttons.emplace_back(sub, nullptr);
            }
        }
        ASSERT_NE(menu()->signInEntry(), nullptr);
        buttons.emplace_back(menu()->signInEntry()->button(), menu()->signInEntry());
        for (const auto& [button, item] : buttons) {
            // Button texts double an ampersand to show it literally, as a single one marks a
            // shortcut: "A && B" is read back as "A & B".
            const QString title = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            SCOPED_TRACE(title.toStdString());
            EXPECT_FALSE(title.contains(QChar(0x2026))) << "cut with an ellipsis";
            EXPECT_TRUE(button->toolTip().isEmpty());
            const QRect inMenu(button->mapTo(menu(), QPoint()), button->size());
            // QRect::right() is the last column inside the rectangle, so in a menu 300 wide the
            // largest permitted value is 299.
            EXPECT_LE(inMenu.right(), menu()->width() - 1);
            if (item != nullptr && item->expandButton() != nullptr) {
                EXPECT_LT(inMenu.right(), item->expandButton()->mapTo(menu(), QPoint()).x());
            }
            // The text gets the button's width less 44: a button 200 wide leaves 156.
            const int room = button->width() - kBesideText;
            const QFontMetrics metrics(button->font());
            for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Wrapping can only help between words; a single word wider than the room would
                // have to be cut.
                EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
            }
            // Drawn as laid out: broken between words only.
            button->grab();
            // Joined without a separator the lines must give back the title, so they keep their
            // spaces and no character is lost.
            const QStringList lines = sideMenuTitleLines(button);
            EXPECT_EQ(lines.join(QString()), title);
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                // A break after a space or a hyphen passes. It fails only when a letter or digit
                // stands on both sides.
                EXPECT_FALSE(lines[i].back().isLetterOrNumber() && lines[i + 1].front().isLetterOrNumber())
                    << "broken inside a word: " << lines.join(QLatin1Char('|')).toStdString();
            }
            // The height of 10000 is merely out of reach, so the width alone decides where the
            // text wraps and the result is the height it really needs.
            const QRect needed = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, title);
            EXPECT_LE(needed.height(), button->height());
            wrapped += needed.height() > metrics.height() ? 1 : 0;
        }
    }
    EXPECT_GT(wrapped, 0) << "some title needs a second line";
}

TEST_F(SideMenuTest, WidthAndOpenSubListsStayTheSameAcrossPages) {
    start();
    EXPECT_EQ(menu()->width(), kSideMenuExpandedWidth);
    for (SideMenuItem* item : menu()->items()) {
        EXPECT_TRUE(item->subItemButtons().empty()) << "all sub-lists closed at start";
    }
    EXPECT_EQ(entry(l10n().settings())->expandButton() != nullptr, true);
    EXPECT_EQ(entry(l10n().dashboard())->expandButton(), nullptr) << "no sub-entries, no expand button";

    // Collapse, then switch pages through an icon: the new page's menu is collapsed too.
    tap(menu()->collapseButton());
    EXPECT_EQ(menu()->width(), kSideMenuCollapsedWidth);
    EXPECT_EQ(entry(l10n().measurement())->button()->toolTip(), l10n().measurement()) << "title as tooltip";
    // Collapsed, the entry has no expand button at all, not just a hidden one.
    EXPECT_EQ(entry(l10n().settings())->expandButton(), nullptr) << "sub-entries unreachable while collapsed";
    tap(entry(l10n().measurement())->button());
    EXPECT_EQ(routeNames(), (QStringList{"MeasurementScreen", "NewMeasurementDialog"}))
        << "an empty measuring page asks for a new recording";
    // navigateBack() is given a child widget of the dialog here, the way a button inside it would
    // call it, and still has to close the dialog around it.
    navigateBack(root->navigator().topWidget()->findChild<QWidget*>());
    settle();
    EXPECT_EQ(routeNames(), QStringList{"MeasurementScreen"});
    EXPECT_EQ(root->navigator().routes().back().kind, RouteKind::instant) << "switched without transition";
    EXPECT_EQ(menu()->width(), kSideMenuCollapsedWidth);

    // Expand, open the settings sub-list, switch pages: it is open on the new page.
    tap(menu()->collapseButton());
    tap(entry(l10n().settings())->expandButton());
    // The open sub-list is state of the root's controller, which is why the menu of the next page
    // shows it too.
    EXPECT_TRUE(provided<UiToggleController>(root.get()).state().settingsMenuExpanded);
    tap(entry(l10n().device())->button());
    EXPECT_EQ(routeNames(), QStringList{"DeviceInformationPage"});
    EXPECT_EQ(menu()->width(), kSideMenuExpandedWidth);
    ASSERT_EQ(entry(l10n().settings())->subItemButtons().size(), 3u);
    EXPECT_TRUE(entry(l10n().device())->subItemButtons().empty());

    // Each settings sub-entry opens the settings dialog at its tab; a tap on the barrier closes it.
    for (int tab = 0; tab < 3; ++tab) {
        // Fetched again in each round, because the tap before it may have changed the menu.
        tap(entry(l10n().settings())->subItemButtons()[static_cast<std::size_t>(tab)]);
        ASSERT_EQ(routeNames().back(), "SettingsPage");
        EXPECT_EQ(qobject_cast<SettingsPage*>(root->navigator().topWidget())->initialTab(), tab);
        // Only the flag for the barrier is checked; the dialog is then closed through the
        // navigator.
        EXPECT_TRUE(root->navigator().routes().back().barrierDismissible);
        navigateBack(root->navigator().topWidget());
        settle();
    }
    tap(entry(l10n().settings())->expandButton());
    EXPECT_TRUE(entry(l10n().settings())->subItemButtons().empty());
    tap(entry(l10n().dashboard())->button());
    EXPECT_EQ(routeNames(), QStringList{"HomePage"});
    // Two taps on the collapse button and two on the settings expand button cancel out, so the
    // state ends as it began: expanded, with the sub-lists closed.
    EXPECT_EQ(provided<UiToggleController>(root.get()).state(), (UiToggleState{true, false, false, false}));
}

// The entries are set from the states, not built anew: the keyboard stays on an entry through a saved
// profile, a sign-in, a change of theme and a change of language.
TEST_F(SideMenuTest, TheFocusStaysOnItsEntryThroughProfileSignInThemeAndLanguage) {
    // Set up by hand because start() is tied to the other edition, whose settings have no colour
    // mode row.
    configure(SupportedCompany::norvell, true);
    root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    replaceStackWithPage(root->navigator().topWidget(), new HomePage);
    settle();
    // Both pointers are taken before the first change and compared after each one, so an entry
    // that is rebuilt is noticed even if it looks the same.
    QAbstractButton* data = entry(l10n().data())->button();
    QAbstractButton* signIn = menu()->signInEntry()->button();
    data->setFocus();
    auto& settings = provided<AppSettingsController>(root.get());
    // Held as functions so that each change is applied and settled on its own, and a failure is
    // traced to the one that caused it.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"profile", [&] { provided<UserProfileController>(root.get()).add(UserNameChanged{"Ada"}); }},
        {"sign-in", [&] { auth->signIn(CloudUser{"u1", std::nullopt, "a@b.c"}); }},
        {"theme", [&] { settings.add(ThemeModeChanged{ThemeMode::dark}); }},
        {"language",
         [&] {
             settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
             settings.add(LanguageCodeChanged{"de"});
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        change.second();
        settle();
        EXPECT_EQ(root->focusWidget(), data);
        EXPECT_EQ(menu()->signInEntry()->button(), signIn);
    }
    // Looked up by the German title, yet it has to be the same button.
    EXPECT_EQ(menu()->item(l10n().data())->button(), data) << "the entry speaks German";
    EXPECT_EQ(menu()->signInEntry()->title(), l10n().logoutText());
}

// A long name of hyphenated parts wraps onto several lines; they are drawn in the lines the entry was
// sized for, inside its padding: no line is drawn on the entry's top or bottom edge.
TEST_F(SideMenuTest, ALongHyphenatedNameIsDrawnInsideTheEntrySizedForIt) {
    start();
    auto& user = provided<UserProfileController>(root.get());
    // The name is changed inside an edit that is then saved; the menu shows the profile name as
    // the title of its first entry.
    user.add(UserProfileEditStarted{});
    user.add(UserNameChanged{"Anna-Katharina Müller-Lüdenscheidt-Oberhausen-Wattenscheid"});
    user.add(UserProfileSaveRequested{});
    settle();
    QAbstractButton* button = menu()->items().front()->button();
    // The name has to take at least three lines, otherwise the edges checked below would be clear
    // without proving anything.
    ASSERT_GE(sideMenuTitleLines(button).size(), 3);
    const QImage image = button->grab().toImage();
    const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
    // The picture is for looking at only; without the variable nothing is written, and the checks
    // do not depend on it.
    if (!folder.isEmpty()) {
        root->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/side-menu-long-name.png"));
    }
    // Taken at the right edge, halfway down, where the entry's padding keeps the text away.
    const QRgb background = image.pixel(image.width() - 1, image.height() / 2);
    const auto inked = [&](int y) {
        // Right of the icon.
        for (int x = button->iconSize().width() + 8; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
        return false;
    };
    // The two outermost rows on each side: 0, 1, 58 and 59 for an image 60 high.
    for (int y : {0, 1, image.height() - 2, image.height() - 1}) {
        EXPECT_FALSE(inked(y)) << "text on row " << y << " of " << image.height();
    }
}

TEST_F(SideMenuTest, DeviceSettingsAndDataWaitForTheEndOfARunningMeasurement) {
    start();
    auto& live = provided<LiveMeasurementController>(root.get());
    struct Target {
        // A function, not a pointer, because returning to the home page after each target creates
        // a new menu with new buttons.
        std::function<QAbstractButton*()> button;
        QString blockedMessage; // empty: never blocked
        QString route;
    };
    const std::vector<Target> targets = {
        {[&] { return entry(l10n().device())->subItemButtons().at(0); },
         l10n().endLiveMeasurementForSettings(), "DeviceSettingsScope"},
        {[&] { return entry(l10n().data())->button(); }, l10n().endLiveMeasurementToLoadData(), "DataPage"},
        {[&] { return entry(l10n().noUser())->button(); }, {}, "ProfilePage"},
        {[&] { return entry(l10n().settings())->button(); }, {}, "SettingsPage"},
        {[&] { return entry(l10n().helpInfo())->button(); }, {}, "InformationDialog"},
        {[&] { return entry(l10n().measurement())->button(); }, {}, "MeasurementScreen"},
        {[&] { return entry(l10n().device())->button(); }, {}, "DeviceInformationPage"},
        {[&] { return entry(l10n().dashboard())->button(); }, {}, "HomePage"},
    };
    // Each target starts from the home page and leads back to it, so an entry's result does not
    // depend on the one before. The description names the route and the phase for the failure
    // messages.
    const auto tryAll = [&](bool running) {
        for (const auto& target : targets) {
            const std::string what =
                target.route.toStdString() + (running ? " while running" : " after the end");
            tap(target.button());
            if (running && !target.blockedMessage.isEmpty()) {
                // A blocked entry opens a message in place of its route: the first label is the
                // heading, the second the reason for this entry.
                auto* info = qobject_cast<InfoDialog*>(root->navigator().topWidget());
                ASSERT_NE(info, nullptr) << what;
                const auto labels = info->findChildren<QLabel*>();
                ASSERT_GE(labels.size(), 2) << what;
                EXPECT_EQ(labels[0]->text(), l10n().liveMeasurementActive()) << what;
                EXPECT_EQ(labels[1]->text(), target.blockedMessage) << what;
            } else {
                EXPECT_EQ(routeNames().back(), target.route) << what;
            }
            // A dialog, the blocking message included, is closed; a page is replaced by a new home
            // page, since there is nothing beneath it to go back to.
            if (root->navigator().routes().back().kind == RouteKind::dialog) {
                navigateBack(root->navigator().topWidget());
            } else {
                switchToPage(root->navigator().topWidget(), new HomePage);
            }
            settle();
            EXPECT_EQ(routeNames(), QStringList{"HomePage"}) << what;
        }
    };

    tap(entry(l10n().device())->expandButton()); // the device-settings sub-entry stays reachable

    LiveMeasurementModel first;
    first.liveStatus = LiveMeasurementStatus::active;
    LiveMeasurementModel last;
    // With recordings present, the measurement entry stops at its screen; an empty page would put
    // the dialog for a new recording on top and change the last route.
    live.add(MeasurementAdded{first});
    live.add(MeasurementAdded{last});
    tryAll(false); // only the last recording counts, and it has not started
    // Applies to the last recording, so from here on the measurement counts as running.
    live.add(LiveStatusChanged{LiveMeasurementStatus::active});
    tryAll(true);
    live.add(LiveStatusChanged{LiveMeasurementStatus::finished});
    tryAll(false);
}

TEST_F(SideMenuTest, TheSignInEntryExistsOnlyWhereTheEditionUsesCloudServices) {
    start(false);
    EXPECT_EQ(menu()->signInEntry(), nullptr);
    // The old root has to be gone before start() replaces the configuration and the plug-ins.
    root.reset();

    start(true);
    ASSERT_NE(menu()->signInEntry(), nullptr);
    EXPECT_EQ(menu()->signInEntry()->title(), l10n().login());
    EXPECT_EQ(entry(l10n().noUser())->title(), l10n().noUser())
        << "an empty profile name shows the missing-user text";
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    EXPECT_EQ(menu()->signInEntry()->title(), l10n().logoutText());
    EXPECT_TRUE(menu()->signInEntry()->button()->toolTip().isEmpty()) << "expanded: the text is the title";
    // Collapsed, the entry shows only its icon, so the title moves to the tooltip.
    tap(menu()->collapseButton());
    EXPECT_EQ(menu()->signInEntry()->button()->toolTip(), l10n().logoutText());
}

TEST_F(SideMenuTest, LogoutClearsTheShownDataInOrderAndSignsOutOnlyASignedInUser) {
    for (bool signedIn : {true, false}) {
        const std::string what = signedIn ? "signed in" : "signed out";
        std::filesystem::remove(PreferenceStore().file()); // the consent stored by the first round
        // The fixture's authentication keeps its user between rounds; the second round needs it
        // empty to start signed out.
        auth->user.reset();
        if (signedIn) {
            // Before start(), because the root picks up a kept session while it starts.
            restoreSession();
        }
        start(true);
        auto& settings = provided<AppSettingsController>(root.get());
        // Turns a consent on, so that the return to the default privacy settings at the end is a
        // real change.
        settings.add(UsePersonalDataForExportFilesToggled{});
        ASSERT_TRUE(provided<PanelLayoutController>(root.get()).state().windowEnlarged) << what;
        ASSERT_EQ(provided<AuthStatusController>(root.get()).state().status ==
                      AuthenticationStatus::authenticated,
                  signedIn);

        // Profiles with something to clear.
        auto& userProfile = provided<UserProfileController>(root.get());
        userProfile.add(UserProfileEditStarted{});
        userProfile.add(UserNameChanged{"Ada"});
        userProfile.add(UserProfileSaveRequested{});
        auto& companyProfile = provided<CompanyProfileController>(root.get());
        companyProfile.add(CompanyProfileEditStarted{});
        companyProfile.add(CompanyNameChanged{"Lind AG"});
        companyProfile.add(CompanyProfileSaveRequested{});
        settle();
        ASSERT_EQ(userProfile.state().storedProfile.name, "Ada") << what;

        std::vector<std::string> published;
        // Connected only after the preparations have settled, so the list holds nothing but what
        // the logout publishes. `name` is captured by copy because the parameter is gone when the
        // signal arrives.
        const auto record = [&](StateControllerBase& controller, std::string name) {
            QObject::connect(&controller, &StateControllerBase::stateChanged, root.get(),
                             [&published, name] { published.push_back(name); });
        };
        record(provided<AuthStatusController>(root.get()), "auth");
        record(provided<PanelLayoutController>(root.get()), "panel layout");
        record(provided<UserProfileController>(root.get()), "user profile");
        record(provided<CompanyProfileController>(root.get()), "company profile");
        record(settings, "settings");
        QObject::connect(&root->navigator(), &Navigator::routesChanged, root.get(),
                         [&published] { published.push_back("route"); });

        tap(menu()->signInEntry()->button());
        // The whole list is compared, so each source must publish exactly once and in this order.
        // The route comes last: the data is cleared before the sign-in screen appears. A signed-in
        // user adds the authentication change at the front, while a signed-out one causes none.
        std::vector<std::string> expected = {"panel layout", "user profile", "company profile", "settings",
                                             "route"};
        if (signedIn) {
            expected.insert(expected.begin(), "auth");
        }
        EXPECT_EQ(published, expected) << what;
        EXPECT_EQ(routeNames(), QStringList{"SignInScreen"}) << what;
        EXPECT_EQ(provided<AuthStatusController>(root.get()).state().status,
                  AuthenticationStatus::unauthenticated);
        EXPECT_FALSE(provided<PanelLayoutController>(root.get()).state().windowEnlarged);
        // Compared with default-constructed values, so a field added later is covered as far as
        // the type's comparison includes it.
        EXPECT_EQ(settings.state().privacySettings(), DataPrivacySettings{});
        EXPECT_EQ(userProfile.state().storedProfile, UserProfile{}) << what;
        EXPECT_EQ(companyProfile.state().storedProfile, CompanyProfile{}) << what;
        // Ends the connections, which have the root as their context, before the list they write
        // to goes out of scope.
        root.reset();
    }
}

} // namespace
} // namespace hc
