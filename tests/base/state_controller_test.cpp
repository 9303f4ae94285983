/*
 * Checks a controller that takes events, runs a coroutine for each and publishes a signal when its
 * state changes. The example controller below pairs event types with handlers that change one
 * field at once or after a wait. A handler runs at once up to its first wait, so several can be
 * under way together, and each changes the state as it stands when it resumes. Signal counts and
 * virtual time show the order.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include "app/base/scheduler.h"
#include "app/base/state_controller.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

struct CounterState {
    int value = 0;
    std::string tag;
    // Publishing compares the new state with the old one through this operator, so a field left
    // out of it could change without a signal.
    bool operator==(const CounterState&) const = default;
};

struct Set {
    int value;
};
struct SetAfter {
    int value;
    Millis delay;
};
struct Tag {
    std::string tag;
};
struct Fail {};
// Waits a second, then marks `ranOn` and publishes; `alive` lives in the handler's frame meanwhile.
struct WaitThenMark {
    std::shared_ptr<int> ranOn;
};

class CounterController : public StateController<CounterState> {
public:
    CounterController() : StateController(CounterState{}) {
        // The co_return is needed even at the end, because without a coroutine keyword the lambda
        // would not be a coroutine.
        on<Set>([this](Set e) -> Handler {
            update([&](CounterState& s) { s.value = e.value; });
            co_return;
        });
        // The event is taken by value so that it lives in the handler's frame during the wait; a
        // reference could outlast the event passed to add.
        on<SetAfter>([this](SetAfter e) -> Handler {
            auto pause = Scheduler::instance().delay(e.delay);
            co_await std::move(pause);
            // Changes its own field on the state current after the wait.
            update([&](CounterState& s) { s.value = e.value; });
        });
        on<Tag>([this](Tag e) -> Handler {
            update([&](CounterState& s) { s.tag = e.tag; });
            co_return;
        });
        // The co_return is never reached but makes this a coroutine, so the exception is raised
        // inside the handler's task.
        on<Fail>([](Fail) -> Handler {
            throw std::runtime_error("handler failed");
            co_return;
        });
        on<WaitThenMark>([this](WaitThenMark e) -> Handler {
            auto pause = Scheduler::instance().delay(Millis(1000));
            co_await std::move(pause);
            ++*e.ranOn;
            update([](CounterState& s) { ++s.value; });
        });
    }
};

TEST(StateControllerTest, FirstPublicationIsKeptEvenWhenEqual) {
    CounterController controller;
    QSignalSpy spy(&controller, &StateControllerBase::stateChanged);
    // Equal to the initial state, yet it is published because it is the first. The same event
    // again changes nothing and gives no signal.
    controller.add(Set{0});
    EXPECT_EQ(spy.count(), 1);
    controller.add(Set{0});
    EXPECT_EQ(spy.count(), 1);
    controller.add(Set{2});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(controller.state().value, 2);
}

TEST(StateControllerTest, HandlersInterleaveWithoutQueue) {
    test::VirtualTime time;
    CounterController controller;
    QSignalSpy spy(&controller, &StateControllerBase::stateChanged);
    // Started first but due last: 5 arrives at 100, 7 at 50, and the tag at once.
    controller.add(SetAfter{5, Millis(100)});
    controller.add(SetAfter{7, Millis(50)});
    controller.add(Tag{"now"});
    // The tag handler ran at once although two earlier handlers wait.
    EXPECT_EQ(controller.state(), (CounterState{0, "now"}));
    time.advance(Millis(50));
    EXPECT_EQ(controller.state(), (CounterState{7, "now"}));
    time.advance(Millis(50));
    // The later-finishing handler keeps the tag set meanwhile.
    EXPECT_EQ(controller.state(), (CounterState{5, "now"}));
    // One signal for the tag, one for 7 and one for 5; starting a wait publishes nothing.
    EXPECT_EQ(spy.count(), 3);
}

TEST(StateControllerTest, AHandlerResumingAfterItsControllerIsGoneEndsQuietly) {
    test::VirtualTime time;
    auto marks = std::make_shared<int>(0);
    auto controller = std::make_unique<CounterController>();
    controller->add(WaitThenMark{marks});
    controller->add(WaitThenMark{marks});
    // Both waiting handlers resume, so each adds one to the counter and to the state.
    time.advance(Millis(1000));
    EXPECT_EQ(*marks, 2) << "a live controller's handlers run on after the wait";
    EXPECT_EQ(controller->state().value, 2);

    controller->add(WaitThenMark{marks});
    // One owner is the test, the other the event copy in the waiting handler's frame, so the count
    // shows whether that frame still exists.
    EXPECT_EQ(marks.use_count(), 2) << "the waiting handler holds the event";
    controller.reset();
    // Moves past the time at which the handler would have resumed and touched the controller that
    // is gone.
    time.advance(Millis(1000));
    EXPECT_EQ(*marks, 2) << "nothing after the await ran";
    EXPECT_EQ(marks.use_count(), 1) << "the handler was destroyed where it waited";
    EXPECT_EQ(time.scheduler().pendingTimers(), 0u);
}

TEST(StateControllerTest, UpdateKeepsTheFieldsItDoesNotChange) {
    CounterController controller;
    controller.add(Tag{"kept"});
    controller.add(Set{3});
    EXPECT_EQ(controller.state(), (CounterState{3, "kept"}));
}

TEST(StateControllerTest, AHandlerFailureIsCaught) {
    CounterController controller;
    EXPECT_NO_THROW(controller.add(Fail{}));
    // The failure must also leave the controller able to handle the next event.
    controller.add(Set{1});
    EXPECT_EQ(controller.state().value, 1);
}

} // namespace
} // namespace hc
