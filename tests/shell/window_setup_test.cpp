/*
 * Checks the window sequences for login, the working size and closing by the exact list of
 * requests they send. A recording window manager is registered as the plug-in, so the free
 * functions under test find it through the registry and leave one line per request. It can hold
 * back the ready-to-show step or fail a request chosen by its prefix, which shows what a sequence
 * waits for and where it ends. The close tests add registered steps and guards on a virtual clock,
 * so waits and time limits are stepped through by hand.
 */
#include <gtest/gtest.h>

#include "app/base/company_config.h"
#include "app/base/completion.h"
#include "app/base/errors.h"
#include "app/ui/window_setup.h"
#include "plugins/plugin_registry.h"
#include "plugins/screen_info/screen_info.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Gives the "430x670" form used in the request lines.
std::string text(WindowSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Records every request as a line. The ready-to-show sequence is held until the test releases it, and
// a request named in failOn fails, so "not waited for" and "ends the sequence" can both be seen.
class RecordingWindowManager : public WindowManager {
public:
    std::vector<std::string> requests;
    // A prefix of the request line, so "minimum" matches a minimum of any size and "minimum 1200"
    // just the working one. Empty means that nothing fails.
    std::string failOn;
    bool holdReadyToShow = false;
    // Set once a held sequence has reached its gate; calling it before that would call an empty
    // function. It continues one suspended coroutine and may be called once per hold.
    std::function<void()> release;
    std::vector<WindowListener*> listeners;

    QCoro::Task<> ensureInitialized() override { return record("initialise"); }
    // Options and callback are taken by value because the coroutine may be suspended at the gate
    // long after the caller has returned. The optional size, minimum, maximum and title are read
    // without a check, so a caller has to set them.
    QCoro::Task<> waitUntilReadyToShow(WindowOptions o, std::function<QCoro::Task<>()> callback) override {
        requests.push_back("readyToShow size=" + text(*o.size) + (o.center ? " centred" : "") + " min=" +
                           text(*o.minimumSize) + " max=" + text(*o.maximumSize) + " title=" + *o.title);
        if (holdReadyToShow) {
            co_await Gate{this};
        }
        requests.push_back("ready");
        // The callback runs after "ready" is recorded, so show and focus come later in the list.
        // Awaiting it passes its failure on to whoever awaits this task.
        co_await callback();
    }
    QCoro::Task<> show() override { return record("show"); }
    QCoro::Task<> hide() override { return record("hide"); }
    QCoro::Task<> focus() override { return record("focus"); }
    QCoro::Task<> setResizable(bool r) override {
        return record(std::string("resizable ") + (r ? "true" : "false"));
    }
    QCoro::Task<> setMinimumSize(WindowSize s) override { return record("minimum " + text(s)); }
    QCoro::Task<> setMaximumSize(WindowSize s) override { return record("maximum " + text(s)); }
    QCoro::Task<> setSize(WindowSize s) override { return record("size " + text(s)); }
    QCoro::Task<> center() override { return record("centre"); }
    QCoro::Task<> setTitle(std::string t) override { return record("title " + t); }
    QCoro::Task<> destroy() override { return record("destroy"); }
    void addListener(WindowListener* l) override { listeners.push_back(l); }
    void removeListener(WindowListener* l) override { std::erase(listeners, l); }

private:
    // An awaitable that suspends every time and hands the way to continue to the manager.
    // await_ready returns false, so the code after the gate does not run before release is called.
    struct Gate {
        RecordingWindowManager* owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            // The handle is copied into the function, since the awaitable itself is a temporary.
            // resume() runs the rest of the sequence inside the release() call, so its requests
            // are recorded when that call returns.
            owner->release = [h] { h.resume(); };
        }
        void await_resume() const noexcept {}
    };
    QCoro::Task<> record(std::string request) {
        // Decided before the request is moved into the list. Any text starts with an empty prefix,
        // so without the second condition an empty failOn would fail every request.
        const bool fail = request.starts_with(failOn) && !failOn.empty();
        // Recorded before the throw, so a failed request is the last line when its failure ends
        // the sequence.
        requests.push_back(std::move(request));
        if (fail) {
            throw StateError("window request failed");
        }
        co_return;
    }
};

// A single display with a given available area. Its full height is 40 more than the available one,
// so code that clamped to the full bounds would give other sizes than the tests expect.
class PinnedScreen : public ScreenInfo {
public:
    explicit PinnedScreen(ScreenRect available) : m_available(available) {}
    // primaryDisplay() returns a value in every case here, so the dereference needs no check.
    std::vector<Display> displays() const override { return {*primaryDisplay()}; }
    std::optional<Display> primaryDisplay() const override {
        return Display{"pinned", {0, 0, m_available.width, m_available.height + 40}, m_available, 1.0};
    }

private:
    ScreenRect m_available;
};

class WindowSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry and the company configuration are process-wide. They are cleared before
        // filling, so that entries left by other tests cannot be found, and again in TearDown.
        PluginRegistry::instance().clear();
        PluginRegistry::instance().add(manager);
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.company = SupportedCompany::halden;
        config.appTitle = "Calder Test Title";
        setCompanyConfig(config);
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        resetCompanyConfigForTests();
    }

    // The test holds its own reference, so the recorded requests stay readable after the registry
    // has been cleared.
    std::shared_ptr<RecordingWindowManager> manager = std::make_shared<RecordingWindowManager>();
};

using Lines = std::vector<std::string>;

TEST_F(WindowSetupTest, SetUpWindowRequestsTheFixedLoginWindowWithoutWaitingForIt) {
    // With the gate closed, runTask still returns: setUpWindow starts the ready-to-show sequence
    // but does not await its end. The two requests recorded by then are the ones made before the
    // gate.
    manager->holdReadyToShow = true;
    test::runTask(setUpWindow());
    EXPECT_EQ(manager->requests,
              (Lines{"initialise",
                     "readyToShow size=430x670 centred min=430x670 max=430x670 title=Calder Test Title"}));
    manager->release();
    // Two requests from before the gate and three after it: ready, show and focus.
    EXPECT_EQ(manager->requests.size(), 5u);
    EXPECT_EQ((Lines(manager->requests.begin() + 2, manager->requests.end())),
              (Lines{"ready", "show", "focus"}));
}

TEST_F(WindowSetupTest, SetUpWindowFailsAfterInitialisingWhenTheConfigurationIsUnset) {
    resetCompanyConfigForTests();
    EXPECT_THROW(test::runTask(setUpWindow()), StateError);
    // The configuration is read after the window manager has been initialised, so that request is
    // already in the list when the missing configuration raises the error.
    EXPECT_EQ(manager->requests, (Lines{"initialise"}));

    manager->requests.clear();
    // Now the configuration is set and the first request fails instead. The list looks the same,
    // but this time the error comes from the manager and nothing after it is asked for.
    manager->failOn = "initialise";
    setCompanyConfig(CompanyConfig{});
    EXPECT_THROW(test::runTask(setUpWindow()), StateError);
    EXPECT_EQ(manager->requests, (Lines{"initialise"}));
}

TEST_F(WindowSetupTest, MakeWindowResizableIssuesThreeRequestsInOrder) {
    // Without an argument the minimum is the working size, 1200x814. The maximum is set to
    // 1000000x1000000 in both calls, which lifts the fixed size of the login window.
    makeWindowResizable();
    makeWindowResizable(kLoginSize);
    EXPECT_EQ(manager->requests, (Lines{"resizable true", "minimum 1200x814", "maximum 1000000x1000000",
                                        "resizable true", "minimum 430x670", "maximum 1000000x1000000"}));
}

TEST_F(WindowSetupTest, AFailingResizeRequestIsNotReportedToTheCaller) {
    manager->failOn = "minimum";
    EXPECT_NO_THROW(makeWindowResizable());
    // The maximum is still requested after the minimum has failed, so the three requests do not
    // depend on each other's success.
    EXPECT_EQ(manager->requests.back(), "maximum 1000000x1000000");
}

TEST_F(WindowSetupTest, RestoreLoginWindowMakesTheWindowSmallAndFixedAgain) {
    // Making the window resizable comes first; the fixed minimum and maximum of 430x670 then
    // arrive with the options of the ready-to-show request.
    restoreLoginWindow();
    EXPECT_EQ(manager->requests,
              (Lines{"resizable true", "minimum 430x670", "maximum 1000000x1000000", "initialise",
                     "readyToShow size=430x670 centred min=430x670 max=430x670 title=Calder Test Title",
                     "ready", "show", "focus"}));
}

TEST_F(WindowSetupTest, EnlargeMainWindowRunsItsSequenceInOrder) {
    test::runTask(enlargeMainWindow());
    // Centred last: the working minimum is taller than the working size and grows the window first.
    EXPECT_EQ(manager->requests, (Lines{"resizable true", "minimum 430x670", "maximum 1000000x1000000",
                                        "show", "focus", "size 1366x768", "resizable true",
                                        "minimum 1200x814", "maximum 1000000x1000000", "centre"}));
}

TEST_F(WindowSetupTest, AFailingRequestEndsTheEnlargement) {
    // "minimum 1200" is spelled out because the sequence asks for a minimum twice. A plain
    // "minimum" would already match the earlier 430x670 request, and the test is about the later
    // one.
    for (const std::string failing : {"show", "focus", "size", "minimum 1200", "centre"}) {
        manager->requests.clear();
        manager->failOn = failing;
        EXPECT_THROW(test::runTask(enlargeMainWindow()), StateError) << failing;
        EXPECT_TRUE(manager->requests.back().starts_with(failing)) << failing;
        // Centring is the last request, so its count tells whether the sequence went on after the
        // failure. It is 1 only when centring itself is the request that fails.
        EXPECT_EQ(std::count(manager->requests.begin(), manager->requests.end(), "centre"),
                  failing == "centre" ? 1 : 0)
            << failing;
    }
}

// Width and height are clamped separately. For an area of 1280x773 the size 1366x768 becomes
// 1280x768, while the minimum 1200x814 becomes 1200x773. The area's offset, 27 in that case, does
// not enter into it.
TEST_F(WindowSetupTest, TheWorkingWindowIsClampedToTheAvailableArea) {
    struct Case {
        ScreenRect available;
        std::string size;
        std::string minimum;
    };
    const std::vector<Case> cases{
        {{0, 0, 1920, 1040}, "size 1366x768", "minimum 1200x814"}, // large screen: unchanged
        {{0, 0, 1366, 728}, "size 1366x728", "minimum 1200x728"},  // 1366 x 768 with a 40 px panel
        {{0, 27, 1280, 773}, "size 1280x768", "minimum 1200x773"}, // only the minimum's height is too tall
        {{0, 0, 1024, 600}, "size 1024x600", "minimum 1024x600"},
    };
    for (const auto& c : cases) {
        // The screen added here has to take the place of the one from the previous round, or the
        // later cases would still be measured against the first area.
        PluginRegistry::instance().add(std::make_shared<PinnedScreen>(c.available));
        manager->requests.clear();
        test::runTask(enlargeMainWindow());
        // Positions follow the order checked in EnlargeMainWindowRunsItsSequenceInOrder: index 1
        // is the login minimum, 5 the working size and 7 the working minimum.
        EXPECT_EQ(manager->requests.at(5), c.size) << c.available.width << "x" << c.available.height;
        EXPECT_EQ(manager->requests.at(7), c.minimum) << c.available.width << "x" << c.available.height;
        // The login minimum is left as it is.
        EXPECT_EQ(manager->requests.at(1), "minimum 430x670");
    }
}

TEST_F(WindowSetupTest, WithoutAWindowManagerTheRequestsFailClearly) {
    PluginRegistry::instance().clear();
    try {
        // A missing plug-in is reported to the caller at once, whereas a request that fails inside
        // a present window manager is swallowed by this function. The catch is written out so that
        // the message can be compared.
        makeWindowResizable();
        FAIL() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(e.textForm(), "Bad state: Plug-in \"window_manager\" is not registered");
    }
    EXPECT_THROW(test::runTask(setUpWindow()), StateError);
}

// Close handling: a step that waits a given virtual time, recording when it starts and ends.
class CloseTest : public WindowSetupTest {
protected:
    // The close steps live in a process-wide registry and capture this fixture, so they have to be
    // removed before it is destroyed; left behind, they would run in a later test's close.
    void TearDown() override {
        for (int id : ids) {
            WindowCloseSteps::instance().remove(id);
        }
        WindowSetupTest::TearDown();
    }
    // Registers a step that records its start, waits and then either throws or records its end; a
    // failing step therefore has no "done" line. The lambda is a coroutine that reads its captures
    // from the closure, so the closure has to live for as long as the step is running. The tests
    // let the virtual time run out before TearDown removes it.
    void addStep(const std::string& name, Millis duration, bool fail = false) {
        ids.push_back(WindowCloseSteps::instance().add(name, [this, name, duration, fail]() -> QCoro::Task<> {
            manager->requests.push_back(name + " started");
            co_await Scheduler::instance().delay(duration);
            if (fail) {
                throw AppException(name + " failed");
            }
            manager->requests.push_back(name + " done");
        }));
    }

    // Delays end only when a test advances this clock, so a wait of a minute takes no real time.
    test::VirtualTime time;
    // What add() returned for the steps, kept for their removal in TearDown.
    std::vector<int> ids;
};

TEST_F(CloseTest, CloseHidesAtOnceRunsTheStepsInOrderAndThenDestroys) {
    addStep("stop recording", Millis(300));
    // This step fails in the middle, to show that the remaining steps and the destroy still
    // follow.
    addStep("disconnect", Millis(200), /*fail=*/true);
    addStep("listener", Millis(0));
    bool finished = false;
    // The flag is a parameter, not a capture: the closure of an immediately called lambda dies at once,
    // while its coroutine goes on.
    auto running = [](bool& done) -> QCoro::Task<> {
        auto closing = onWindowClose();
        co_await closing;
        done = true;
    }(finished);
    // The second close returns without waiting for the first and adds nothing: the list still has
    // one hide and one started step.
    test::runTask(onWindowClose()); // a second listener's close while the first runs
    EXPECT_EQ(manager->requests, (Lines{"hide", "stop recording started"}));
    // At 300 the first step ends, and the next one starts within the same advance.
    time.advance(Millis(300));
    EXPECT_EQ(manager->requests.back(), "disconnect started");
    // At 500 the second step throws, so no "disconnect done" appears. The listener step has a
    // delay of 0, so it starts and ends in this advance too, and the window is destroyed right
    // after it.
    time.advance(Millis(200));
    EXPECT_TRUE(finished);
    EXPECT_EQ(manager->requests,
              (Lines{"hide", "stop recording started", "stop recording done", "disconnect started",
                     "listener started", "listener done", "destroy"}));
}

TEST_F(CloseTest, AStepThatHangsIsCutOffByTheTimeLimit) {
    addStep("save recording", Millis(60000));
    auto running = onWindowClose(Millis(3000));
    // One millisecond before the limit of 3000 the close is still waiting for the step, and the
    // window is hidden but not destroyed.
    time.advance(Millis(2999));
    EXPECT_EQ(manager->requests, (Lines{"hide", "save recording started"}));
    time.advance(Millis(1));
    EXPECT_EQ(manager->requests.back(), "destroy");
    // The step was not stopped, merely no longer waited for, and it adds its "done" line now.
    // Hence destroy is counted instead of being looked for at the end of the list.
    time.advance(Millis(60000)); // the late step finishing afterwards changes nothing
    EXPECT_EQ(std::count(manager->requests.begin(), manager->requests.end(), "destroy"), 1);
}

TEST_F(CloseTest, AGuardThatSaysNoKeepsTheWindowAndALaterRequestAsksAgain) {
    std::vector<Completion<bool>> answers;
    // The guard leaves one unanswered question per call, so the size of answers is the number of
    // times it was asked. The lambda refers to a local vector, so the guard must be removed before
    // the test returns.
    const int guard = WindowCloseSteps::instance().addGuard("flash", [&answers]() -> QCoro::Task<bool> {
        answers.emplace_back();
        // A copy is awaited, because a later call may grow the vector and move its elements. The
        // copies share one outcome, so succeed() on the stored one continues the coroutine.
        const Completion<bool> answer = answers.back();
        co_return co_await answer;
    });
    WindowCloseListener listener(manager);
    listener.onWindowClose();
    // Dropped, not queued: after the first answer no second question follows by itself.
    listener.onWindowClose(); // while the first is being asked
    ASSERT_EQ(answers.size(), 1u);
    // The guard is asked before anything is done to the window, so a refusal leaves no request at
    // all.
    answers[0].succeed(false);
    EXPECT_EQ(manager->requests, Lines{}) << "neither hidden nor destroyed";

    listener.onWindowClose();
    ASSERT_EQ(answers.size(), 2u);
    answers[1].succeed(true);
    // Lets the close through this time, with no steps registered between hide and destroy.
    EXPECT_EQ(manager->requests, (Lines{"hide", "destroy"}));
    // The ids removed in TearDown are those of steps, so the guard has to be taken out here.
    WindowCloseSteps::instance().removeGuard(guard);
}

TEST_F(CloseTest, TheListenerRunsTheCloseOnceAndUnregistersWhenGone) {
    {
        // Registers itself with the manager on construction and leaves it in its destructor, which
        // the inner scope brings about before the last check.
        WindowCloseListener listener(manager);
        ASSERT_EQ(manager->listeners.size(), 1u);
        listener.onWindowClose();
        // After a close that went through, a second notification must not hide or destroy the
        // window again.
        listener.onWindowClose();
        EXPECT_EQ(manager->requests, (Lines{"hide", "destroy"}));
        // The listener calls the close sequence directly and does not enter itself among the
        // steps.
        EXPECT_EQ(WindowCloseSteps::instance().names(), Lines{});
    }
    EXPECT_TRUE(manager->listeners.empty());
}

} // namespace
} // namespace hc
