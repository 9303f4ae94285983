// What screens do when they are created, first inserted and removed, for the screens of the shell.
#include "app/live/customer_dropdown.h"
#include "app/shell/home_page.h"
#include "app/shell/root_app.h"
#include "app/shell/splash_page.h"
#include "app/ui/navigation.h"
#include "app/updates/app_update.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

class ScreenHooksTest : public test::ShellUiTest {
protected:
    test::VirtualTime time;
};

TEST_F(ScreenHooksTest, TheSplashFadesInFromItsFirstShowingUntilItIsRemoved) {
    auto root = startRoot();
    QPointer<SplashScreen> splash = qobject_cast<SplashScreen*>(root->navigator().topWidget());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isFading());
    EXPECT_LT(splash->logoOpacity(), 1.0);
    replaceStackWithPage(splash, new HomePage);
    ASSERT_FALSE(splash.isNull()) << "still there until the event loop deletes it";
    EXPECT_FALSE(splash->isFading()) << "the fade-in ends with the splash";
}

TEST_F(ScreenHooksTest, EachHomePageLooksForAnUpdateTwoSecondsAfterItOpens) {
    auto root = startRoot();
    const int before = appUpdateCheckRuns();
    time.advance(Millis(2000)); // the root's own check; the splash routes to the first home page
    settle();
    ASSERT_EQ(root->navigator().routeNames(), QStringList{"HomePage"});
    EXPECT_EQ(appUpdateCheckRuns(), before + 1);
    time.advance(Millis(1999));
    EXPECT_EQ(appUpdateCheckRuns(), before + 1);
    time.advance(Millis(1));
    EXPECT_EQ(appUpdateCheckRuns(), before + 2);

    // The side menu's Home makes a new instance, which opens (and checks) again.
    switchToPage(root->navigator().topWidget(), new HomePage);
    settle();
    time.advance(Millis(2000));
    EXPECT_EQ(appUpdateCheckRuns(), before + 3);
}

TEST_F(ScreenHooksTest, TheCustomerListStartsWithSevenPlaceholdersSortedFavouritesFirst) {
    const std::vector<CustomerEntry> initial = {
        {"A Customer 1 ", true}, {"B Customer 2", false}, {"C Customer 3", false}, {"D Customer 3", false},
        {"X Customer 3", true},  {"Y Customer 3", false}, {"Z Customer 3", true}};
    EXPECT_EQ(placeholderCustomers(), initial);
    // Only the favourite mark orders; equal marks keep their order.
    const std::vector<CustomerEntry> mixed = {{"b", false}, {"a", true}, {"d", false}, {"c", true}};
    EXPECT_EQ(favouritesFirst(mixed),
              (std::vector<CustomerEntry>{{"a", true}, {"c", true}, {"b", false}, {"d", false}}));
    // (The drop-down's sorted list: ComponentsTest.CustomersListFavouritesFirstKeepingTheirOrder.)
}

} // namespace
} // namespace hc
