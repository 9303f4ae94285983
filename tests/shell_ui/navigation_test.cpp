/*
 * Tests the navigator on its own, without the app around it: the route stack, the opening and
 * closing of pages, dialog results, the barrier, the keyboard and the return of the focus. The
 * fixture shows a Navigator with a FirstPage at the bottom, and the tests act on it through the
 * free functions, which find it from the widget they are given. Results are mostly checked right
 * after the call, with no event loop in between, so navigation has to take effect synchronously.
 * Deleting removed widgets is the exception: it waits for a deferred delete that the tests deliver
 * themselves.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/components/confirmation_dialog.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Counts the calls of the two page hooks, so a test can tell a page opened once from one opened
// again, and a closed page from one merely covered.
class CountingPage : public Page {
public:
    int openedCount = 0;
    int closedCount = 0;

protected:
    void opened() override { ++openedCount; }
    void closed() override { ++closedCount; }
};

// Each concrete page has its own Q_OBJECT, so that its meta-object carries its own class name;
// without it metaObject() would report the base class for all three. The macro in a .cpp file is
// also why the .moc file is included at the end.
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
        // Set on the application before the first page exists, so that texts are in English; tests
        // compare button texts such as "Close" and "Cancel" literally.
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale("en"));
        navigator.resize(800, 600);
        navigator.show();
        first = new FirstPage;
        // Pushed as instant, which is why the expected kinds in the stack test begin with
        // RouteKind::instant.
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
    // Belongs to the navigator's stack. Once that page has been replaced the pointer must not be
    // used, so tests that remove it go on through top().
    FirstPage* first = nullptr;
};

TEST_F(NavigationTest, TheStackAfterEachOperation) {
    struct Step {
        const char* what;
        std::function<void()> run;
        QStringList names;
        std::vector<RouteKind> kinds;
    };
    // The steps run in order on one stack. Switch and replace both exchange just the top page and
    // differ in the kind of the new route, instant or page. Replacing the stack drops the pages
    // below as well, and going back from the only route left leaves it in place.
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
            // Pages underneath stay in the stack but hidden, so exactly the widget on top may be
            // visible.
            EXPECT_EQ(route.widget->isVisible(), route.widget == top()) << step.what;
        }
    }
}

TEST_F(NavigationTest, PagesOpenOnceAndCloseWhenRemovedAndLeaveTheNavigatorAtOnce) {
    auto* second = new SecondPage;
    pushPage(first, second);
    EXPECT_EQ(first->openedCount, 1);
    EXPECT_EQ(second->openedCount, 1);
    // Taken while the page is still in place, since the raw pointer cannot tell later whether the
    // widget has been deleted.
    QPointer<QWidget> removed(second);
    replacePage(second, new ThirdPage);
    // The page has left the stack but its deletion is only queued, so its counter can still be
    // read. isMounted() already has to say no at this point: code that resumes after a wait must
    // not take such a page for a live one.
    EXPECT_EQ(second->closedCount, 1);
    EXPECT_FALSE(isMounted(removed));
    EXPECT_TRUE(isMounted(QPointer<QWidget>(first)));
    // No event loop runs here to deliver the queued deletion, so it is sent by hand; after this
    // line the second page is gone and must not be touched.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
}

// A widget with no navigator above it has nowhere to navigate, and both directions report that
// with a StateError instead of doing nothing.
TEST_F(NavigationTest, NavigatingWithoutANavigatorIsAProgrammingError) {
    QWidget stray;
    EXPECT_THROW(pushPage(&stray, new SecondPage), StateError);
    EXPECT_THROW(navigateBack(&stray), StateError);
}

TEST_F(NavigationTest, ADialogHandsItsResultToItsCaller) {
    auto* dialog = new InfoDialog("Title", "Message");
    std::optional<QVariant> received;
    // The lambda captures nothing and gets its values as parameters, because the closure is a
    // temporary that is gone once the coroutine first waits, while parameters live in the
    // coroutine's frame. The reference to received is fine as that variable outlives the wait.
    auto caller = [](RouteResult result, std::optional<QVariant>& out) -> QCoro::Task<> {
        out = co_await result;
    }(showAppDialog(first, dialog), received);
    EXPECT_EQ(names(), (QStringList{"FirstPage", "InfoDialog"}));
    EXPECT_TRUE(first->isVisible()) << "the page stays visible under the barrier";
    navigateBack(dialog, QVariant(42));
    // No settling before this check: closing the dialog has to resume the waiting caller directly.
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->toInt(), 42);
    EXPECT_EQ(names(), QStringList{"FirstPage"});

    auto second = showAppDialog(first, new InfoDialog("Title", "Message"));
    navigateBack(top());
    // Completion and value are separate: closing without a result still completes, with an invalid
    // QVariant, so a caller is not left waiting.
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
        // The barrier is the dialog's parent widget, which is how the test gets hold of it.
        QWidget* barrier = dialog->parentWidget();
        ASSERT_NE(barrier, nullptr);
        const QPoint at = c.clickInsideDialog ? dialog->geometry().center() : QPoint(3, 3);
        // Positions are relative to the widget clicked: the dialog's own rect for a click inside,
        // and a point near the barrier's corner, clear of the dialog, for a click outside.
        QTest::mouseClick(c.clickInsideDialog ? static_cast<QWidget*>(dialog) : barrier, Qt::LeftButton, {},
                          c.clickInsideDialog ? dialog->rect().center() : at);
        EXPECT_EQ(result.isCompleted(), c.closes) << c.what;
        if (c.closes) {
            EXPECT_FALSE(result.value().isValid()) << c.what;
        }
        // A dialog that stayed open is closed here, so that the next case starts with FirstPage
        // alone on the stack.
        if (!result.isCompleted()) {
            navigateBack(dialog);
        }
        EXPECT_EQ(names(), QStringList{"FirstPage"}) << c.what;
    }
}

TEST_F(NavigationTest, TheInfoDialogsCloseButtonClosesItWithoutAResult) {
    auto* dialog = new InfoDialog("Title", "Message");
    // Opened with a barrier that does not dismiss, which leaves the button as the way out under
    // test.
    auto result = showAppDialog(first, dialog, false);
    EXPECT_EQ(dialog->closeButton()->text(), QString("Close"));
    dialog->closeButton()->click();
    EXPECT_TRUE(result.isCompleted());
    EXPECT_FALSE(result.value().isValid());
    EXPECT_EQ(names(), QStringList{"FirstPage"});
}

// A key pressed where the keyboard is: on the window's focus widget.
void press(QWidget* window, Qt::Key key) {
    // QTest sends the key straight to the widget it is given and does not look for the focus
    // itself. The window's own focusWidget() is used because it is known even when the window is
    // not the active one.
    QWidget* at = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(at, key);
}

TEST_F(NavigationTest, EscapeAndReturnDoWhatTheDialogsButtonsOrBarrierWould) {
    struct Case {
        const char* what;
        std::function<QWidget*()> make;
        bool dismissible;
        Qt::Key key;
        // Focus on the dialog's button of this text before the key.
        QString focused;
        bool closes;
        // Whether the confirmed action ran; empty for dialogs that have no such action, where it
        // is not checked.
        std::optional<bool> confirmed;
    };
    bool confirmed = false;
    // confirmThen() builds and shows its dialog itself, so this maker returns one that is already
    // open, found on top of the stack. The other makers return a widget that has yet to be shown.
    const auto confirmation = [&] {
        confirmThen(
            first, [](const QObject*) { return QStringLiteral("Title"); },
            [](const QObject*) { return QStringLiteral("Sure?"); }, [](const QObject*) { return QStringLiteral("Yes"); },
            [&] { confirmed = true; });
        return top();
    };
    // A bare widget with neither a close button nor a default button: Escape can then depend on
    // the barrier alone, and Return has nothing to press.
    const auto plain = [] {
        auto* dialog = new QWidget;
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QPushButton(QStringLiteral("Apply")));
        return dialog;
    };
    const auto info = [] { return new InfoDialog("Title", "Message"); };
    const Case cases[] = {
        {"note, Escape", info, true, Qt::Key_Escape, {}, true, {}},
        {"note whose barrier stays, Escape clicks its close button", info, false, Qt::Key_Escape, {}, true, {}},
        {"note, Return clicks its default close button", info, false, Qt::Key_Return, {}, true, {}},
        {"confirmation, Escape refuses", confirmation, true, Qt::Key_Escape, {}, true, false},
        {"confirmation, Return confirms", confirmation, true, Qt::Key_Enter, {}, true, true},
        {"confirmation, Return on the focused cancel refuses", confirmation, true, Qt::Key_Return, "Cancel", true,
         false},
        {"no close button, dismissible barrier: Escape closes", plain, true, Qt::Key_Escape, {}, true, {}},
        {"no close button, barrier stays: Escape stays", plain, false, Qt::Key_Escape, {}, false, {}},
        {"no default button: Return stays", plain, true, Qt::Key_Return, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is shared by all cases through the capture, so it is cleared before each one; a
        // confirmation from an earlier case would otherwise count for a later one.
        confirmed = false;
        QWidget* dialog = c.make();
        // No parent means not shown yet. A confirmation already sits in its barrier and is
        // skipped, so the dismissible column has no effect on its rows.
        if (dialog->parentWidget() == nullptr) {
            showAppDialog(first, dialog, c.dismissible);
        }
        ASSERT_EQ(top(), dialog);
        // Moves the focus before the key is pressed. On the focused Cancel, Return has to press
        // that button and not the dialog's default one, so the action must not run.
        if (!c.focused.isEmpty()) {
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == c.focused) {
                    button->setFocus();
                }
            }
        }
        press(navigator.window(), c.key);
        EXPECT_EQ(names().size() == 1, c.closes) << names().join(' ').toStdString();
        if (c.confirmed) {
            EXPECT_EQ(confirmed, *c.confirmed);
        }
        if (!c.closes) {
            navigateBack(dialog);
        }
    }
}

TEST_F(NavigationTest, ABusyDialogStaysThroughEscapeReturnAndTheBarrierUntilItIsDone) {
    auto* dialog = new InfoDialog("Title", "Message");
    // Dismissible on purpose: without the busy mark the first Escape would already close it. The
    // same key closing it after the mark is taken off shows that the mark was what held it.
    auto result = showAppDialog(first, dialog, true);
    setDialogBusy(dialog, true);
    press(navigator.window(), Qt::Key_Escape);
    press(navigator.window(), Qt::Key_Return);
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(result.isCompleted());
    EXPECT_EQ(top(), dialog);
    setDialogBusy(dialog, false);
    press(navigator.window(), Qt::Key_Escape);
    EXPECT_TRUE(result.isCompleted());
}

// A page whose side column stays and whose content is built anew, as a page that rebuilds on a state
// change.
class RebuildingTestPage : public Page {
    Q_OBJECT
public:
    // The side button comes first in the page, so code that merely gave the focus to the page's
    // first control would land on it. That makes a wrong fallback visible in the test.
    RebuildingTestPage() {
        auto* layout = new QHBoxLayout(this);
        side = new QPushButton(QStringLiteral("«"), this);
        layout->addWidget(side);
        content = new QWidget(this);
        content->setLayout(new QVBoxLayout);
        layout->addWidget(content);
        rebuild(3);
    }
    // Replaces the content with a new body of count numbered buttons. Earlier button pointers are
    // dropped from the list, and whoever kept one holds a control of the old body, which is hidden
    // and about to be deleted.
    void rebuild(int count) {
        if (body != nullptr) {
            // Hidden at once because deleteLater() only queues the deletion; until then the old
            // body would still be seen beside the new one.
            body->hide();
            body->deleteLater();
        }
        body = new QWidget(content);
        auto* column = new QVBoxLayout(body);
        buttons.clear();
        for (int i = 0; i < count; ++i) {
            buttons.push_back(new QPushButton(QString::number(i), body));
            column->addWidget(buttons.back());
        }
        content->layout()->addWidget(body);
        // A child added to a parent that is already visible does not show by itself straight away,
        // and a hidden button could not take the focus.
        body->show();
    }

    QPushButton* side = nullptr;
    QWidget* content = nullptr;
    QWidget* body = nullptr;
    std::vector<QPushButton*> buttons;
};

// The dialog is opened from the button at index 1. Rebuilt with three buttons, the content has an
// index 1 again and that one gets the focus. Rebuilt with one, index 1 no longer exists and the
// focus goes to index 0 of the content, not to the side button.
TEST_F(NavigationTest, AfterADialogTheFocusGoesBackToItsControlOrItsPlaceInTheRebuiltPage) {
    struct Case {
        const char* what;
        // The content's buttons after the rebuild; none for no rebuild.
        std::optional<int> rebuiltTo;
        // The button of the content that has the focus after the dialog closed.
        int expected;
    };
    const Case cases[] = {
        {"not rebuilt: the same control", std::nullopt, 1},
        {"rebuilt alike: the control in the same place", 3, 1},
        {"rebuilt with fewer controls: the first control of the rebuilt part", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = new RebuildingTestPage;
        switchToPage(top(), page);
        QPushButton* opener = page->buttons[1];
        opener->setFocus();
        ASSERT_EQ(navigator.window()->focusWidget(), opener);
        auto* dialog = new InfoDialog("Title", "Message");
        showAppDialog(opener, dialog);
        EXPECT_TRUE(dialog->isAncestorOf(navigator.window()->focusWidget()) || navigator.window()->focusWidget() == dialog);
        // The rebuild happens while the dialog is open, so the control that had the focus is
        // already replaced when the dialog closes. From here on opener may point into the old body
        // and is not used again.
        if (c.rebuiltTo) {
            page->rebuild(*c.rebuiltTo);
        }
        press(navigator.window(), Qt::Key_Escape);
        ASSERT_EQ(top(), page);
        QWidget* focus = navigator.window()->focusWidget();
        // Checked before indexing; the list is the rebuilt one, so an expected index beyond it
        // would read out of bounds.
        ASSERT_LT(static_cast<std::size_t>(c.expected), page->buttons.size());
        EXPECT_EQ(focus, page->buttons[static_cast<std::size_t>(c.expected)])
            << (focus != nullptr ? focus->metaObject()->className() : "no focus");
        EXPECT_NE(focus, page->side);
        // The old body and earlier pages are deleted only now, so the focus had to find its place
        // while the hidden old buttons still existed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace hc

#include "navigation_test.moc"
