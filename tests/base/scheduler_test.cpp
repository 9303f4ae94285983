/*
 * Checks timers and awaitable delays, mostly on a scheduler whose clock moves when a test advances
 * it. Advancing runs the timers due in that span in order of their due time, with the clock
 * showing that time in the callback. A timer lives as long as its handle, so tests keep handles in
 * variables they never read. The last test waits in real time on the Qt event loop.
 */
#include <gtest/gtest.h>

#include "app/base/launch.h"
#include "app/base/scheduler.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

TEST(VirtualSchedulerTest, TimersFireInDueOrderAtTheirOwnTime) {
    VirtualScheduler s;
    std::vector<std::pair<int, long>> fired;
    auto a = s.singleShot(Millis(30), [&] { fired.emplace_back(1, s.now().count()); });
    auto b = s.singleShot(Millis(10), [&] { fired.emplace_back(2, s.now().count()); });
    auto c = s.periodic(Millis(20), [&] { fired.emplace_back(3, s.now().count()); });
    // Within 45 the periodic timer is due at 20 and 40, with the single ones at 10 and 30 in
    // between. The clock then stands at 45, not at the last timer's 40.
    s.advance(Millis(45));
    EXPECT_EQ(fired, (std::vector<std::pair<int, long>>{{2, 10}, {3, 20}, {1, 30}, {3, 40}}));
    EXPECT_EQ(s.now(), Millis(45));
}

TEST(VirtualSchedulerTest, DestroyedHandleCancels) {
    VirtualScheduler s;
    int count = 0;
    auto periodic = s.periodic(Millis(10), [&] { ++count; });
    // Fires at 10 and 20; the one due at 30 is cancelled with the handle.
    s.advance(Millis(25));
    periodic.reset();
    s.advance(Millis(100));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(VirtualSchedulerTest, TimersScheduledByCallbacksFireWithinTheSameAdvance) {
    VirtualScheduler s;
    std::vector<long> fired;
    // Held outside the callback, because a handle local to it would cancel the new timer as the
    // callback returns.
    std::unique_ptr<TimerHandle> inner;
    auto outer = s.singleShot(Millis(10), [&] {
        inner = s.singleShot(Millis(5), [&] { fired.push_back(s.now().count()); });
    });
    s.advance(Millis(20));
    EXPECT_EQ(fired, std::vector<long>{15});
}

QCoro::Task<> waitTwice(Scheduler& s, std::vector<long>& marks) {
    co_await s.delay(Millis(2000));
    marks.push_back(s.now().count());
    co_await s.delay(Millis(3000));
    marks.push_back(s.now().count());
}

TEST(VirtualSchedulerTest, AwaitableDelaysCostNoRealTime) {
    test::VirtualTime time;
    std::vector<long> marks;
    launch(waitTwice(time.scheduler(), marks), "test");
    time.advance(Millis(1999));
    EXPECT_TRUE(marks.empty());
    time.advance(Millis(1));
    EXPECT_EQ(marks, std::vector<long>{2000});
    // The clock jumps from 2000 to 7000, yet the mark is 5000: the second wait ends at its own due
    // time.
    time.advance(Millis(5000));
    EXPECT_EQ(marks, (std::vector<long>{2000, 5000}));
}

TEST(QtSchedulerTest, RealDelayResumesOnTheEventLoop) {
    QtScheduler s;
    std::vector<long> marks;
    // The references are passed as parameters, which are kept in the coroutine's frame. Captures
    // would belong to the temporary lambda, which is gone before the task runs on.
    auto task = [](QtScheduler& s, std::vector<long>& marks) -> QCoro::Task<> {
        co_await s.delay(Millis(20));
        marks.push_back(1);
    }(s, marks);
    test::runTask(std::move(task));
    EXPECT_EQ(marks.size(), 1u);
    // One below the 20 waited, which leaves room for rounding to whole milliseconds.
    EXPECT_GE(s.now().count(), 19);
}

} // namespace
} // namespace hc
