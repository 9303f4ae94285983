#include <QPushButton>
#include <QTest>

#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

class CountingPage : public Page {
public:
    int openedCount = 0;
    int closedCount = 0;

protected:
    void opened() override { ++openedCount; }
    void closed() override { ++closedCount; }
};

class FirstPage : public CountingPage {
    Q_OBJECT
};
class SecondPage : public CountingPage {
    Q_OBJECT
};
class ThirdPage : public CountingPage {
    Q_OBJECT
};

class NavigationTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale("en"));
        navigator.resize(800, 600);
        navigator.show();
        first = new FirstPage;
        navigator.push(first, RouteKind::instant);
    }
    void TearDown() override {
        localization.reset();
        ShellUiTest::TearDown();
    }

    QStringList names() const { return navigator.routeNames(); }
    std::vector<RouteKind> kinds() const {
        std::vector<RouteKind> result;
        for (const auto& route : navigator.routes()) {
            result.push_back(route.kind);
        }
        return result;
    }
    QWidget* top() const { return navigator.topWidget(); }

    std::unique_ptr<LocalizationScope> localization;
    Navigator navigator;
    FirstPage* first = nullptr;
};

TEST_F(NavigationTest, TheStackAfterEachOperation) {
    struct Step {
        const char* what;
        std::function<void()> run;
        QStringList names;
        std::vector<RouteKind> kinds;
    };
    const std::vector<Step> steps = {
        {"push",
         [&] { pushPage(top(), new SecondPage); },
         {"FirstPage", "SecondPage"},
         {RouteKind::instant, RouteKind::page}},
        {"push again",
         [&] { pushPage(top(), new ThirdPage); },
         {"FirstPage", "SecondPage", "ThirdPage"},
         {RouteKind::instant, RouteKind::page, RouteKind::page}},
        {"switch",
         [&] { switchToPage(top(), new FirstPage); },
         {"FirstPage", "SecondPage", "FirstPage"},
         {RouteKind::instant, RouteKind::page, RouteKind::instant}},
        {"replace",
         [&] { replacePage(top(), new ThirdPage); },
         {"FirstPage", "SecondPage", "ThirdPage"},
         {RouteKind::instant, RouteKind::page, RouteKind::page}},
        {"back",
         [&] { navigateBack(top()); },
         {"FirstPage", "SecondPage"},
         {RouteKind::instant, RouteKind::page}},
        {"replace stack",
         [&] { replaceStackWithPage(top(), new ThirdPage); },
         {"ThirdPage"},
         {RouteKind::page}},
        {"back on the only route", [&] { navigateBack(top()); }, {"ThirdPage"}, {RouteKind::page}},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(names(), step.names) << step.what;
        EXPECT_EQ(kinds(), step.kinds) << step.what;
        // Only the top page is shown.
        for (const auto& route : navigator.routes()) {
            EXPECT_EQ(route.widget->isVisible(), route.widget == top()) << step.what;
        }
    }
}

TEST_F(NavigationTest, PagesOpenOnceAndCloseWhenRemovedAndLeaveTheNavigatorAtOnce) {
    auto* second = new SecondPage;
    pushPage(first, second);
    EXPECT_EQ(first->openedCount, 1);
    EXPECT_EQ(second->openedCount, 1);
    QPointer<QWidget> removed(second);
    replacePage(second, new ThirdPage);
    EXPECT_EQ(second->closedCount, 1);
    EXPECT_FALSE(isMounted(removed));
    EXPECT_TRUE(isMounted(QPointer<QWidget>(first)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
}

TEST_F(NavigationTest, NavigatingWithoutANavigatorIsAProgrammingError) {
    QWidget stray;
    EXPECT_THROW(pushPage(&stray, new SecondPage), StateError);
    EXPECT_THROW(navigateBack(&stray), StateError);
}

TEST_F(NavigationTest, ADialogHandsItsResultToItsCaller) {
    auto* dialog = new InfoDialog("Title", "Message");
    std::optional<QVariant> received;
    auto caller = [](RouteResult result, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await result;
    }(showAppDialog(first, dialog), received);
    EXPECT_EQ(names(), (QStringList{"FirstPage", "InfoDialog"}));
    EXPECT_TRUE(first->isVisible()) << "the page stays visible under the barrier";
    navigateBack(dialog, QVariant(42));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->toInt(), 42);
    EXPECT_EQ(names(), QStringList{"FirstPage"});

    auto second = showAppDialog(first, new InfoDialog("Title", "Message"));
    navigateBack(top());
    ASSERT_TRUE(second.isCompleted());
    EXPECT_FALSE(second.value().isValid()) << "without a result the result is empty";
}

TEST_F(NavigationTest, TheBarrierClosesOnlyDismissibleDialogs) {
    struct Case {
        const char* what;
        bool dismissible;
        bool clickInsideDialog;
        bool closes;
    };
    const Case cases[] = {
        {"dismissible, barrier click", true, false, true},
        {"not dismissible, barrier click", false, false, false},
        {"dismissible, click on the dialog", true, true, false},
    };
    for (const auto& c : cases) {
        auto* dialog = new InfoDialog("Title", "Message");
        auto result = showAppDialog(first, dialog, c.dismissible);
        QWidget* barrier = dialog->parentWidget();
        ASSERT_NE(barrier, nullptr);
        const QPoint at = c.clickInsideDialog ? dialog->geometry().center() : QPoint(3, 3);
        QTest::mouseClick(c.clickInsideDialog ? static_cast<QWidget*>(dialog) : barrier, Qt::LeftButton, {},
                          c.clickInsideDialog ? dialog->rect().center() : at);
        EXPECT_EQ(result.isCompleted(), c.closes) << c.what;
        if (c.closes) {
            EXPECT_FALSE(result.value().isValid()) << c.what;
        }
        if (!result.isCompleted()) {
            navigateBack(dialog);
        }
        EXPECT_EQ(names(), QStringList{"FirstPage"}) << c.what;
    }
}

TEST_F(NavigationTest, TheInfoDialogsCloseButtonClosesItWithoutAResult) {
    auto* dialog = new InfoDialog("Title", "Message");
    auto result = showAppDialog(first, dialog, false);
    EXPECT_EQ(dialog->closeButton()->text(), QString("Close"));
    dialog->closeButton()->click();
    EXPECT_TRUE(result.isCompleted());
    EXPECT_FALSE(result.value().isValid());
    EXPECT_EQ(names(), QStringList{"FirstPage"});
}

} // namespace
} // namespace hc

#include "navigation_test.moc"
