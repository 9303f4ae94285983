// The window setup on a real Qt window. The test runs on an offscreen screen of a pinned size: 1920 x 1080
// for the "host" test, 1366 x 768 for "host_small_screen" (the SmallScreen cases).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QMainWindow>
#include <QScreen>

#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/shell/root_app.h"
#include "app/ui/navigation.h"
#include "app/ui/window_setup.h"
#include "host/host.h"
#include "plugins/plugin_registry.h"
#include "plugins/screen_info/screen_info.h"
#include "plugins/window_manager/qt_window_manager.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Clears the configuration first, so that nothing from an earlier test remains in it.
void useTitle(const std::string& title) {
    resetCompanyConfigForTests();
    CompanyConfig config;
    config.company = SupportedCompany::halden;
    config.appTitle = title;
    setCompanyConfig(config);
}

// The frame is centred on the screen's available area, to the pixel.
bool centred(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // Compares the left margin with the right and the top with the bottom. A frame 430 wide on a
    // 1920 area runs from 745 to 1174, and 1919 - 1174 is 745 again. The tolerance of 1 covers an
    // odd remainder: 5 spare pixels split into 2 and 3 still pass.
    return std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1 &&
           std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1;
}

class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is shared by the whole process, so plug-ins of an earlier test have to go
        // before these are added.
        PluginRegistry::instance().clear();
        window = new QWidget;
        manager = std::make_shared<QtWindowManager>(window.data());
        PluginRegistry::instance().add(std::make_shared<QtScreenInfo>());
        PluginRegistry::instance().add(manager);
        useTitle("Calder Window Test");
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        resetCompanyConfigForTests();
        // A test may have closed the window, which then deletes itself. The QPointer is null in
        // that case and the delete does nothing.
        delete window.data();
    }

    QPointer<QWidget> window;
    // Also held here, so the manager outlives the clearing of the registry and the window.
    std::shared_ptr<QtWindowManager> manager;
};

// The sizes expected by the other tests rest on this screen: a working window 814 high fits into
// 1080, but not into the 768 of the small screen.
TEST_F(QtWindowTest, TheScreenIsPinned) {
    const auto display = QtScreenInfo().primaryDisplay();
    ASSERT_TRUE(display.has_value());
    EXPECT_EQ(display->geometry, (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(display->availableArea, (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(QtScreenInfo().displays().size(), 1u);
}

TEST_F(QtWindowTest, TheWindowGoesThroughItsShapes) {
    window->resize(1280, 720);
    test::runTask(setUpWindow());
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(430, 670));
    EXPECT_EQ(window->minimumSize(), QSize(430, 670));
    // Equal minimum and maximum are what makes the login window fixed.
    EXPECT_EQ(window->maximumSize(), QSize(430, 670));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calder Window Test"));
    EXPECT_TRUE(centred(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();

    // The splash: resizable, no smaller than the login size.
    makeWindowResizable(kLoginSize);
    EXPECT_EQ(window->minimumSize(), QSize(430, 670));
    EXPECT_EQ(window->maximumSize(), QSize(1000000, 1000000));
    // Asks for less than the minimum on both sides; Qt raises the request to 430 x 670.
    window->resize(200, 200);
    EXPECT_EQ(window->size(), QSize(430, 670));

    // The first home page: 1366 x 768, then the minimum's height of 814 grows it.
    test::runTask(enlargeMainWindow());
    EXPECT_EQ(window->size(), QSize(1366, 814));
    EXPECT_EQ(window->minimumSize(), QSize(1200, 814));
    EXPECT_EQ(window->maximumSize(), QSize(1000000, 1000000));
    EXPECT_TRUE(centred(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
    // Both sides are below the minimum, so 800 becomes 1200 and 600 becomes 814.
    window->resize(800, 600);
    EXPECT_EQ(window->size(), QSize(1200, 814));

    // Sign-in again: fixed and centred.
    restoreLoginWindow();
    EXPECT_EQ(window->size(), QSize(430, 670));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(centred(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
}

TEST_F(QtWindowTest, TheReadyToShowSequenceWaitsForTheHostsFirstContent) {
    // Holds the setup back: setUpWindow() still runs to its end, but the title and the visibility
    // stay as they were until the flag turns true. The shape and the title are then applied
    // together with the showing.
    manager->setReadyToShow(false);
    // Starts maximized to prove that the setup also leaves that state; otherwise the login size
    // could not take effect.
    window->setWindowState(Qt::WindowMaximized);
    test::runTask(setUpWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(window->windowTitle(), QStringLiteral("Calder Window Test"));
    manager->setReadyToShow(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), QSize(430, 670));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calder Window Test"));
}

// A window that is not resizable ignores Qt's resize(), yet the manager's own setSize() still
// changes it, here from 500 x 700 to 600 x 650. Once it is resizable again, resize() works as
// usual.
TEST_F(QtWindowTest, ANotResizableWindowKeepsItsSize) {
    window->resize(500, 700);
    test::runTask(manager->setResizable(false));
    window->resize(900, 900);
    EXPECT_EQ(window->size(), QSize(500, 700));
    test::runTask(manager->setSize({600, 650}));
    EXPECT_EQ(window->size(), QSize(600, 650));
    test::runTask(manager->setResizable(true));
    window->resize(900, 900);
    EXPECT_EQ(window->size(), QSize(900, 900));
}

TEST_F(QtWindowTest, ACloseRequestGoesToTheListenersWhoDecide) {
    // The close step below waits on this clock, so the window cannot go before the test advances
    // it by 1000 ms.
    test::VirtualTime time;
    int stepRuns = 0;
    // The steps are shared by the whole process and this one refers to a local counter, so its
    // number is kept to remove it at the end.
    const int step = WindowCloseSteps::instance().add("disconnect", [&]() -> QCoro::Task<> {
        ++stepRuns;
        co_await Scheduler::instance().delay(Millis(1000));
    });
    {
        WindowCloseListener listener(manager);
        test::runTask(manager->show());
        ASSERT_TRUE(window->isVisible());
        EXPECT_FALSE(window->close()); // refused by the window, handled by the application
        // Hidden at once while the step is still running. The window object must live on until the
        // step has finished, which the null check below confirms.
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(stepRuns, 1);
        ASSERT_NE(window.data(), nullptr);
        time.advance(Millis(1000));
        // Advancing the clock lets the step finish; the deletion that follows may still need turns
        // of the event loop.
        ASSERT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    }
    WindowCloseSteps::instance().remove(step);
}

TEST_F(QtWindowTest, WithoutAListenerACloseDestroysTheWindow) {
    test::runTask(manager->show());
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(test::spinUntil([&] { return window.isNull(); }));
    // The manager outlives its window and reports the loss with a StateError instead of using the
    // deleted widget.
    EXPECT_THROW(test::runTask(manager->show()), StateError);
}

TEST(SmallScreen, TheWorkingWindowStaysWithinTheScreen) {
    PluginRegistry::instance().clear();
    QPointer<QWidget> window = new QWidget;
    PluginRegistry::instance().add(std::make_shared<QtScreenInfo>());
    PluginRegistry::instance().add(std::make_shared<QtWindowManager>(window.data()));
    // Stops the test on any other screen, where the sizes below would not hold.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 768));

    test::runTask(enlargeMainWindow());
    // On a large screen this gives 1366 x 814 with a minimum of 1200 x 814. Here the height is cut
    // to 768 in both: a minimum left at 814 would push the window past the screen again. The width
    // of 1366 just fits.
    EXPECT_EQ(window->size(), QSize(1366, 768));
    EXPECT_EQ(window->minimumSize(), QSize(1200, 768));
    EXPECT_TRUE(centred(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();

    PluginRegistry::instance().clear();
    delete window.data();
}

// A start-up whose only real steps are the edition configuration and the window; the root component that
// follows is the real one.
class WindowOnlyStartup : public Startup {
protected:
    QCoro::Task<> loadCompanyConfig() override {
        // Differs from the title the host's window is created with, so a test can tell that the
        // configuration was applied.
        useTitle("Calder Host Title");
        co_return;
    }
    // The co_return is what makes an otherwise empty body a coroutine; the same holds for the
    // stubs below.
    QCoro::Task<> initCloudServices() override { co_return; }
    QCoro::Task<std::optional<std::filesystem::path>> downloadsDirectory() override {
        co_return std::nullopt;
    }
    QCoro::Task<> loadDeviceConfigurations() override { co_return; }
    QCoro::Task<> loadSupportedDevices() override { co_return; }
    QCoro::Task<> loadFirmwareUpdateDevices() override { co_return; }
    QCoro::Task<> loadDisabledFeatures() override { co_return; }
    QCoro::Task<> openLocalDatabase() override { co_return; }
};

// The same with the real local database, in a Documents folder that cannot take it (the file-size limit).
class FullDocumentsStartup : public WindowOnlyStartup {
protected:
    // Names Startup explicitly to pass over the empty version in the direct base class.
    QCoro::Task<> openLocalDatabase() override { return Startup::openLocalDatabase(); }
};

// A start-up that fails shows why before the program ends, and ends it with 1 once the box is closed.
TEST(HostWindow, AFailedStartUpShowsItsReasonBeforeTheProgramEnds) {
    PluginRegistry::instance().clear();
    resetCompanyConfigForTests();
    test::TempDir documents;
    // Points the Documents folder at a temporary directory, so the real database step does not
    // touch the user's files.
    KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(documents.path()));
    {
        Host host([] {});
        ASSERT_TRUE(host.created());
        FullDocumentsStartup startup;
        QMessageBox* box = nullptr;
        {
            // The limit has to span both the start and the wait, because the failure may come only
            // while the event loop turns. The inner block lifts it before the rest of the test
            // runs.
            const test::FileSizeLimit limit(512);
            host.start(startup, {});
            ASSERT_TRUE(test::spinUntil([&] {
                for (auto* widget : QApplication::topLevelWidgets()) {
                    // The test gets no pointer to the box from the host, so it looks for it by
                    // object name among the top-level widgets.
                    if (widget->objectName() == QStringLiteral("startupFailure") && widget->isVisible()) {
                        box = qobject_cast<QMessageBox*>(widget);
                    }
                }
                return box != nullptr;
            }));
        }
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("Start-up failed: "))) << box->text().toStdString();
        EXPECT_FALSE(host.window()->isVisible()) << "no blank window";
        // Closing the box ends the event loop with 1 (99: it never ended).
        QEventLoop loop;
        // Queued, so that the click happens inside loop.exec(); an exit requested before the loop
        // runs would not end it. The second timer keeps a missing exit from blocking the test for
        // good.
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        QTimer::singleShot(20000, &loop, [&loop] { loop.exit(99); });
        EXPECT_EQ(loop.exec(), 1);
    }
    // The folders, the registry and the configuration are shared by the whole process, and the
    // temporary directory is about to be removed.
    KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
    PluginRegistry::instance().clear();
    resetCompanyConfigForTests();
}

// The order the program runs: the host holds the window setup back until the root component, and with it
// the splash, exists; the splash's shape must still be the one the window keeps.
TEST(HostWindow, InTheRealStartOrderTheSplashIsResizableAndTheHomePageCentred) {
    PluginRegistry::instance().clear();
    resetCompanyConfigForTests();
    // Lets the wait before the home page pass without real time.
    test::VirtualTime time;
    {
        Host host([] {});
        ASSERT_TRUE(host.created());
        QPointer<QMainWindow> window = host.window();
        WindowOnlyStartup startup;
        host.start(startup, {});
        ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
        auto* root = window->findChild<RootApp*>();
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->navigator().routeNames(), QStringList{"SplashScreen"});

        EXPECT_EQ(window->size(), QSize(430, 670));
        EXPECT_TRUE(centred(*window));
        EXPECT_EQ(window->minimumSize(), QSize(430, 670));
        EXPECT_EQ(window->maximumSize(), QSize(1000000, 1000000));
        // Above the minimum on both sides, so it is taken as asked; 300 x 500 below is raised to
        // the minimum.
        window->resize(700, 900);
        EXPECT_EQ(window->size(), QSize(700, 900)) << "the splash's window can be enlarged";
        window->resize(300, 500);
        EXPECT_EQ(window->size(), QSize(430, 670)) << "but not made smaller than the login size";

        // The halden edition has no cloud services: the home page follows 2 s after the first sign-in state.
        ASSERT_TRUE(test::spinUntil([&] {
            // Each poll moves the virtual clock by 100 ms, so the 2 s take about twenty polls.
            time.advance(Millis(100));
            return root->navigator().routeNames() == QStringList{"HomePage"};
        }));
        // The route can change before the window has grown, so the test waits for the new minimum
        // before it checks the size and the position.
        ASSERT_TRUE(test::spinUntil([&] { return window->minimumSize() == QSize(1200, 814); }));
        EXPECT_EQ(window->size(), QSize(1366, 814));
        EXPECT_TRUE(centred(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
    }
    PluginRegistry::instance().clear();
    resetCompanyConfigForTests();
}

// The host's own window: created hidden at 1280 x 720, the plug-ins registered, shown only with content.
TEST(HostWindow, OpensTitledFromTheEditionConfigurationAndClosesTheProcess) {
    PluginRegistry::instance().clear();
    bool ended = false;
    {
        // The callback is how the host reports that the program should end; here it only sets a
        // flag.
        Host host([&] { ended = true; });
        ASSERT_TRUE(host.created());
        QPointer<QMainWindow> window = host.window();
        EXPECT_EQ(window->size(), QSize(1280, 720));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Halden Calder"));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(PluginRegistry::instance().names().size(), 9u);

        WindowOnlyStartup startup;
        // Removes any configuration left over, so the title checked below has to come from this
        // start-up's loadCompanyConfig.
        resetCompanyConfigForTests();
        host.start(startup, {});
        ASSERT_TRUE(test::spinUntil([&] { return window->isVisible(); }));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Calder Host Title"));
        EXPECT_EQ(window->size(), QSize(430, 670));
        EXPECT_NE(window->findChild<RootApp*>(), nullptr);

        // The picture goes to the build directory if the variable is set, otherwise to the current
        // one.
        const auto folder = qEnvironmentVariable("HC_BUILD_DIR", QStringLiteral("."));
        const auto image = window->grab();
        // grab() gives device pixels, so this equals the window size only at a scale factor of 1.
        EXPECT_EQ(image.size(), QSize(430, 670));
        EXPECT_TRUE(image.save(folder + QStringLiteral("/host_window.png")));

        window->close();
        EXPECT_FALSE(window->isVisible());
        // No virtual clock here: closing takes real time, hence the longer limit. The window is
        // hidden at once, but the end is reported later, and by then the window must be gone.
        ASSERT_TRUE(test::spinUntil([&] { return ended; }, Millis(10000)));
        EXPECT_TRUE(window.isNull());
    }
    PluginRegistry::instance().clear();
    resetCompanyConfigForTests();
}

} // namespace
} // namespace hc
