/*
 * Runs the root component on a hand-stepped clock and checks which page follows the splash screen,
 * and when. Each test sets up configuration and session before starting the root, then advances
 * time and compares the navigator's route names, the log or the window manager's recorded
 * requests.
 */
#include "app/shell/panel_layout_controller.h"
#include "app/shell/root_app.h"
#include "app/shell/splash_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

class SplashTest : public test::ShellUiTest {
protected:
    test::VirtualTime time;
};

TEST_F(SplashTest, RoutesTwoSecondsAfterTheFirstAuthenticationState) {
    struct Case {
        bool useCloudServices;
        bool signedIn;
        QString page;
        // Defaulted so that only the last row has to set it: with cloud on, a signed-in user who
        // does not stay logged in still gets the sign-in page.
        bool stayLoggedIn = true;
    };
    const Case cases[] = {
        {false, false, "HomePage"},    {false, true, "HomePage"},           {true, true, "HomePage"},
        {true, false, "SignInScreen"}, {true, true, "SignInScreen", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string("cloud ") + (c.useCloudServices ? "on" : "off") + ", " +
                                 (c.signedIn ? "signed in" : "signed out") +
                                 (c.stayLoggedIn ? "" : ", not staying signed in");
        configure(SupportedCompany::halden, c.useCloudServices);
        // The cases share one fixture, so a user left from the previous row would make a
        // signed-out row start signed in.
        auth->user.reset();
        if (c.signedIn) {
            restoreSession();
            store->putJson("users/u1/login setting/login status", {{"stayLoggedIn", c.stayLoggedIn}});
        }
        auto root = startRoot();
        EXPECT_EQ(root->navigator().routeNames(), QStringList{"SplashScreen"}) << what;
        // 1999 ms and then 1 ms more pin the change to exactly 2000 ms.
        time.advance(Millis(1999));
        EXPECT_EQ(root->navigator().routeNames(), QStringList{"SplashScreen"}) << what;
        time.advance(Millis(1));
        EXPECT_EQ(root->navigator().routeNames(), QStringList{c.page}) << what;
    }
}

TEST_F(SplashTest, ASecondStateWhileWaitingOnlyLogsThatTheSplashIsGone) {
    configure(SupportedCompany::halden, true);
    logToFile();
    auto root = startRoot();
    // The second state arrives at 500 ms, so its own two seconds end at 2500 ms. The checks at
    // 2000 ms and 2500 ms tell the two waits apart: the first one routes, the second only logs.
    time.advance(Millis(500));
    auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
    settle();
    time.advance(Millis(1500));
    EXPECT_EQ(root->navigator().routeNames(), QStringList{"SignInScreen"}) << "the first state's page wins";
    EXPECT_EQ(logText().find("Context not mounted"), std::string::npos);
    time.advance(Millis(500));
    EXPECT_EQ(root->navigator().routeNames(), QStringList{"SignInScreen"});
    EXPECT_NE(logText().find("ERROR: Context not mounted"), std::string::npos);
}

TEST_F(SplashTest, TheSplashMakesTheWindowResizableAndTheHomePageEnlargesIt) {
    auto root = startRoot();
    const std::vector<std::string> splashRequests = {"resizable", "minimum 430x670",
                                                     "maximum 1000000x1000000"};
    // Compares the whole list, so an extra or reordered request fails too.
    EXPECT_EQ(windowManager->requests, splashRequests);
    auto* splash = qobject_cast<SplashScreen*>(root->navigator().topWidget());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->logoRect().isValid());
    EXPECT_LE(splash->logoRect().width(), 430 - 20) << "10 px margins at each side";
    time.advance(Millis(2000));
    settle();
    const auto& requests = windowManager->requests;
    EXPECT_NE(std::find(requests.begin(), requests.end(), "size 1366x768"), requests.end());
    EXPECT_EQ(requests.back(), "centre");
    EXPECT_TRUE(root->scope().get<PanelLayoutController>().state().windowEnlarged);
}

} // namespace
} // namespace hc
