/*
 * Checks that coroutines started in a scope end with it. A task that waits through the scope's
 * delay is resumed while the scope lives and is destroyed at its wait when the scope goes, with
 * its timer removed. The tests follow this through a list of steps and a probe object inside the
 * coroutine's frame. A task that fails is reported in the log under the name given at launch.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/task_scope.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Marks its destruction, to see a waiting task's frame go.
struct FrameProbe {
    bool* destroyed;
    ~FrameProbe() { *destroyed = true; }
};

HandlerTask waitThenRecord(TaskScope& scope, Millis wait, std::vector<std::string>& steps, bool& frameGone) {
    // A local of the coroutine, so it is destroyed when the body ends or when the frame is
    // destroyed during a wait. The flag and the list are references and must outlive the task.
    const FrameProbe probe{&frameGone};
    steps.push_back("started");
    auto pause = scope.delay(wait);
    co_await std::move(pause);
    steps.push_back("after " + std::to_string(wait.count()) + " ms");
    auto again = scope.delay(wait);
    co_await std::move(again);
    steps.push_back("after twice");
}

TEST(TaskScopeTest, ATaskRunsOnWhileItsScopeLives) {
    test::VirtualTime time;
    // Declared after the virtual time, so it is destroyed before it and can still remove its
    // timers.
    TaskScope scope;
    std::vector<std::string> steps;
    bool frameGone = false;
    scope.launch(waitThenRecord(scope, Millis(2000), steps, frameGone), "test");
    time.advance(Millis(1999));
    EXPECT_EQ(steps, std::vector<std::string>{"started"});
    time.advance(Millis(1));
    // The second wait starts at 2000 and is due at 4000, which this step reaches exactly.
    time.advance(Millis(2000));
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "after 2000 ms", "after twice"}));
    EXPECT_TRUE(frameGone);
}

// A test that ends while the task waits: the scope goes first, and the task must neither go on later
// nor stay behind waiting for a timer.
TEST(TaskScopeTest, ATaskWaitingWhenItsScopeGoesEndsThereAndLeavesNothingWaiting) {
    test::VirtualTime time;
    std::vector<std::string> steps;
    bool frameGone = false;
    {
        // An inner block, so that the scope goes first while the list, the flag and the clock
        // remain to be checked.
        TaskScope scope;
        scope.launch(waitThenRecord(scope, Millis(2000), steps, frameGone), "test");
        // At 2500 the first wait is over and the second, due at 4000, is still running.
        time.advance(Millis(2500));
        EXPECT_EQ(steps, (std::vector<std::string>{"started", "after 2000 ms"}));
        EXPECT_FALSE(frameGone);
    }
    EXPECT_TRUE(frameGone) << "the waiting task was destroyed with its scope";
    EXPECT_EQ(time.scheduler().pendingTimers(), 0U);
    // Far beyond 4000, so a timer left behind would have added the third step.
    time.advance(Millis(10000));
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "after 2000 ms"}));
}

HandlerTask failAfter(TaskScope& scope) {
    // The wait puts the failure inside the later advance, when launch has long returned and no
    // caller is there to catch it.
    auto pause = scope.delay(Millis(10));
    co_await std::move(pause);
    throw AppException("the check failed");
}

TEST(TaskScopeTest, AFailureIsLoggedUnderTheTasksContext) {
    test::TempDir logs;
    // Set before the failure happens, since lines logged without a file are not kept.
    createLogFile(logs.path());
    test::VirtualTime time;
    TaskScope scope;
    scope.launch(failAfter(scope), "Delayed check");
    time.advance(Millis(10));
    EXPECT_NE(
        test::readFile(logs.path() / kLogFileName).find("ERROR: Delayed check: Exception: the check failed"),
        std::string::npos);
    // The log must let go of the temporary folder, which is removed when the test ends.
    resetLogForTests();
}

} // namespace
} // namespace hc
