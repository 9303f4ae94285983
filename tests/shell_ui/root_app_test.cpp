/*
 * Builds a real RootApp per test and checks what it sets up, lends to its widgets and gives back.
 * Widgets reach controllers through provided, which searches the scopes from the widget outwards
 * and makes lazy objects on first use. Settings events sent to AppSettingsController show up in
 * the theme and the texts. Delays run on virtual time, so a test moves the clock itself. Global
 * counters and close steps are compared with their value from before the root existed.
 */
#include <QApplication>

#include "app/account/account_controllers.h"
#include "app/account/auth_status_controller.h"
#include "app/base/errors.h"
#include "app/device_settings/device_settings_controllers.h"
#include "app/link/device_manager_controller.h"
#include "app/records/records_controller.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/navigation.h"
#include "app/ui/window_setup.h"
#include "app/updates/app_update.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Holds only the clock. Each test builds its own root in its body, so the root is destroyed before
// the clock.
class RootAppTest : public test::ShellUiTest {
protected:
    test::VirtualTime time;
};

TEST_F(RootAppTest, ControllersAreCreatedOnFirstLookupOnly) {
    RootApp root;
    settle();
    auto& scope = root.scope();
    EXPECT_TRUE(scope.has<DeviceManagerController>()) << "made at start";
    EXPECT_TRUE(scope.has<AuthStatusController>()) << "the splash listens to it";
    EXPECT_TRUE(scope.has<AppSettingsController>()) << "the frame follows it";
    // has only asks and creates nothing, so it can show that a controller does not exist yet; the
    // provided call below is what creates it.
    EXPECT_FALSE(scope.has<CustomCableController>());
    EXPECT_FALSE(scope.has<RecordsController>());
    auto& cables = provided<CustomCableController>(&root.navigator());
    EXPECT_TRUE(scope.has<CustomCableController>());
    EXPECT_EQ(&cables, &provided<CustomCableController>(root.navigator().topWidget())) << "one instance";
    // The scope lends the device manager that the root's state owns and makes no second one.
    EXPECT_EQ(&provided<DeviceManagerController>(&root), &root.state().deviceManager());
}

TEST_F(RootAppTest, ANestedScopeProvidesItsOwnObjectsAndLendsTheRestFromOutside) {
    struct Local {
        int value = 7;
    };
    RootApp root;
    settle();
    bool destroyed = false;
    struct Tracked {
        bool* flag;
        ~Tracked() { *flag = true; }
    };
    auto* dialog = new QWidget;
    // Lookups from widgets in the dialog try this scope first and go on to the root's scope for
    // types it does not provide.
    auto* nested = new AppScope(dialog);
    nested->provideLazy<Local>([] { return std::make_unique<Local>(); });
    nested->provideLazy<Tracked>([&destroyed] { return std::make_unique<Tracked>(Tracked{&destroyed}); });
    auto* inside = new QWidget(dialog);
    auto* unparented = new QWidget; // built before it joins the dialog: the latest scope answers

    EXPECT_EQ(provided<Local>(inside).value, 7);
    EXPECT_EQ(provided<Local>(unparented).value, 7);
    provided<Tracked>(inside);
    EXPECT_FALSE(root.scope().has<Local>());
    EXPECT_EQ(&provided<DeviceManagerController>(inside), &root.state().deviceManager())
        << "before it is shown";
    showAppDialog(root.navigator().topWidget(), dialog);
    settle();
    EXPECT_EQ(&provided<CustomCableController>(inside), &provided<CustomCableController>(&root));
    EXPECT_THROW(provided<Local>(&root), StateError) << "the outer scope does not see inside";

    // It was never given a parent, so nothing else deletes it.
    delete unparented;
    navigateBack(dialog);
    settle();
    EXPECT_TRUE(destroyed) << "closed with the dialog";
}

TEST_F(RootAppTest, TheUpdateCheckRunsTwoSecondsAfterTheStart) {
    RootApp root;
    settle();
    const int before = appUpdateCheckRuns();
    // 1999 ms is one short of the delay; the single millisecond after it makes 2000 and sets off
    // the check.
    time.advance(Millis(1999));
    EXPECT_EQ(appUpdateCheckRuns(), before);
    time.advance(Millis(1));
    EXPECT_EQ(appUpdateCheckRuns(), before + 1);
}

// A test that ends while the root's delayed tasks wait: the update check and the splash's routing end
// with the root instead of running later or staying behind.
TEST_F(RootAppTest, TheRootsWaitingTasksEndWithIt) {
    const int before = appUpdateCheckRuns();
    {
        RootApp root;
        settle();
        // Stops halfway through the two seconds, so the update check is still waiting when the
        // root goes.
        time.advance(Millis(1000));
    }
    settle();
    EXPECT_EQ(time.scheduler().pendingTimers(), 0U) << "nothing waits for a timer any more";
    // The clock reaches 6000 ms in total, well past the 2000 at which the check would have run.
    time.advance(Millis(5000));
    EXPECT_EQ(appUpdateCheckRuns(), before);
}

TEST_F(RootAppTest, TheEditionDecidesWhetherADarkThemeExists) {
    struct Case {
        SupportedCompany company;
        ThemeMode mode;
        bool dark;
    };
    // Only norvell has a dark theme; halden stays light even when the setting says dark.
    const Case cases[] = {
        {SupportedCompany::halden, ThemeMode::dark, false},
        {SupportedCompany::halden, ThemeMode::light, false},
        {SupportedCompany::norvell, ThemeMode::dark, true},
        {SupportedCompany::norvell, ThemeMode::light, false},
    };
    for (const auto& c : cases) {
        configure(c.company, false);
        RootApp root;
        provided<AppSettingsController>(&root).add(ThemeModeChanged{c.mode});
        // Read straight after add without settling, so the new mode has to apply within that call.
        EXPECT_EQ(currentTheme().isDark(), c.dark) << name(c.company) << " " << name(c.mode);
        // The primary colour is that of the light theme in all four cases, norvell's dark theme
        // included.
        EXPECT_EQ(currentTheme().scheme.primary, lightThemeFor(c.company).scheme.primary);
    }
}

TEST_F(RootAppTest, TheFrameSpeaksTheSettingsLanguage) {
    RootApp root;
    EXPECT_EQ(localizationsOf(&root).close(), QString("Close"));
    provided<AppSettingsController>(&root).add(LanguageCodeChanged{"de"});
    EXPECT_EQ(LocalizationScope::of(&root)->locale().languageCode(), "de");
    // Ties the text to the German catalogue without spelling it out; the next check makes sure it
    // is not simply the English one.
    EXPECT_EQ(localizationsOf(&root).close(), localizationsOf(&root).messageByKey("close").value());
    EXPECT_NE(localizationsOf(&root).close(), QString("Close"));
}

TEST_F(RootAppTest, ASystemLanguageWithoutACatalogShowsTheEnglishOne) {
    // Set before the root is built, yet the language stays "en" until the setting asks for the
    // system language.
    setPlatformLocaleNameForTests("sv_SE");
    RootApp root;
    auto& settings = provided<AppSettingsController>(&root);
    EXPECT_EQ(settings.state().languageCode, "en");
    settings.add(LanguageSettingChanged{LanguageSetting::systemLanguage});
    // The override is global, so it is cleared for later tests. The settings have taken over "sv"
    // by now and keep it, while the texts fall back to "en".
    setPlatformLocaleNameForTests(std::nullopt);
    EXPECT_EQ(settings.state().languageCode, "sv");
    EXPECT_EQ(LocalizationScope::of(&root)->locale().languageCode(), "en");
    EXPECT_EQ(localizationsOf(&root).close(), QString("Close"));
}

TEST_F(RootAppTest, AFailureWhileStartingReachesTheStartUpAndShowsNoWindow) {
    PluginRegistry::instance().clear(); // no cloud authentication service
    // The window manager goes back in, which leaves the missing authentication service as the
    // cause of the error.
    PluginRegistry::instance().add(windowManager);
    EXPECT_THROW(RootApp root, StateError);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    }
}

TEST_F(RootAppTest, DisposalReleasesTheCloseStepAndTheStreams) {
    const auto stepsBefore = WindowCloseSteps::instance().names().size();
    auto root = std::make_unique<RootApp>();
    EXPECT_EQ(WindowCloseSteps::instance().names().size(), stepsBefore + 1);
    auto& repository = root->state().authStatusRepository();
    EXPECT_FALSE(repository.isClosed());
    // A QPointer turns null when its widget is deleted, so it can be checked after the root is
    // gone.
    QPointer<QWidget> navigator(&root->navigator());
    root.reset();
    EXPECT_TRUE(navigator.isNull());
    settle(); // the device manager's close runs on without being waited for
    EXPECT_EQ(WindowCloseSteps::instance().names().size(), stepsBefore);
}

} // namespace
} // namespace hc
