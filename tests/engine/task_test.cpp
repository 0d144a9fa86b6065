/*
 * Checks coroutine tasks that suspend on a scheduler, a Resumable or each other. A task runs at
 * once up to its first real suspension, and later progress comes from advancing the scheduler or
 * resuming by hand. A Lifetime passed to a wait ties the suspended chain to an owner: destroying
 * it cancels the chain instead of resuming it. Dropping a Task handle, by contrast, lets the
 * coroutine carry on.
 */
#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zatra;

namespace {

Task<int> wait_then(Scheduler& s, double secs, int v, Lifetime* lt = nullptr) {
    co_await s.wait(secs, lt);
    co_return v;
}

// The same lifetime goes to the subtask and to the direct wait, so cancellation reaches the chain
// at whichever of the two it is suspended.
Task<> sequence(Scheduler& s, std::vector<std::string>& log, Lifetime* lt) {
    log.push_back("start");
    int a = co_await wait_then(s, 0.5, 1, lt);
    log.push_back("a" + std::to_string(a));
    co_await s.wait(0.5, lt);
    log.push_back("end");
}

// After its wait, run() uses members through this, so the wait must be bound to lifetime. Being
// declared last, lifetime is destroyed while the other members still exist.
struct Owner {
    Owner(Scheduler& sc, std::vector<std::string>& l) : s(sc), log(l) {}
    Scheduler& s;
    std::vector<std::string>& log;
    Task<> run() {
        log.push_back("owner start");
        co_await s.wait(1.0, &lifetime);
        log.push_back("owner resumed");  // would touch a destroyed owner if resumed
    }
    Lifetime lifetime;  // last member: goes first
};

}  // namespace

TEST(Task, WaitsOnTheSchedulerAndAwaitsSubtasks) {
    Scheduler s;
    std::vector<std::string> log;
    auto t = sequence(s, log, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"start"});
    s.advance(0.5);
    EXPECT_EQ(log.back(), "a1");
    EXPECT_FALSE(t.done());
    s.advance(0.5);
    EXPECT_TRUE(t.done());
    EXPECT_EQ(log.back(), "end");
}

TEST(Task, ZeroOrNegativeWaitReturnsAtOnce) {
    Scheduler s;
    auto a = wait_then(s, 0, 7);
    auto b = wait_then(s, -1, 8);
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    EXPECT_EQ(a.result(), 7);
    EXPECT_EQ(b.result(), 8);
    // Waits of zero or less must not even create a timer, as nothing advances the scheduler here.
    EXPECT_EQ(s.pending_timers(), 0u);
}

TEST(Task, DetachedTaskRunsToItsEnd) {
    Scheduler s;
    std::vector<std::string> log;
    { auto t = sequence(s, log, nullptr); }  // dropped while suspended
    s.advance(2);
    EXPECT_EQ(log.back(), "end");
}

TEST(Task, DestroyedOwnerCancelsTheWaitingChain) {
    Scheduler s;
    std::vector<std::string> log;
    auto owner = std::make_unique<Owner>(s, log);
    Task<> held = owner->run();
    { auto detached = owner->run(); }
    // Both runs count, the held one and the one whose handle was dropped, because dropping a
    // handle does not end the coroutine.
    EXPECT_EQ(owner->lifetime.suspended(), 2u);
    owner.reset();
    s.advance(5);
    EXPECT_EQ(log, (std::vector<std::string>{"owner start", "owner start"}));
    EXPECT_TRUE(held.cancelled());
    EXPECT_EQ(s.pending_timers(), 0u);
}

TEST(Task, CancellingNestedTasksFromTheirLifetime) {
    Scheduler s;
    std::vector<std::string> log;
    auto lt = std::make_unique<Lifetime>();
    { auto t = sequence(s, log, lt.get()); }
    s.advance(0.5);  // first wait done, now in the second
    EXPECT_EQ(log.back(), "a1");
    // The subtask has finished by now, so this cancels the outer coroutine in its own wait, and
    // "end" is never logged.
    lt.reset();
    s.advance(5);
    EXPECT_EQ(log.back(), "a1");
}

namespace {
Task<> fails(Scheduler& s) {
    co_await s.wait(0.1);
    throw std::runtime_error("boom");
}
Task<std::string> catches(Scheduler& s) {
    try {
        // The exception is thrown inside fails after its wait and comes out of this co_await, so
        // an ordinary try block catches it.
        co_await fails(s);
    } catch (const std::exception& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return std::string("none");
}
}  // namespace

TEST(Task, ExceptionsReachTheAwaiterOrTheReporter) {
    Scheduler s;
    auto c = catches(s);
    s.advance(0.2);
    ASSERT_TRUE(c.done());
    EXPECT_EQ(c.result(), "caught boom");

    std::vector<std::string> reported;
    // The handler receives exceptions from tasks that nobody awaits, such as f below, whose handle
    // is dropped before it throws.
    set_task_exception_handler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reported.push_back(ex.what());
        }
    });
    { auto f = fails(s); }
    s.advance(0.2);
    // The handler refers to the local reported and is not tied to this test's objects, so it must
    // be cleared before the test returns.
    set_task_exception_handler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"boom"});
}

TEST(Task, ResumableDeliversAValue) {
    Scheduler s;
    Lifetime lt;
    Resumable<int> r(&lt);
    // The Resumable is passed as a parameter, not captured: the closure is a temporary that dies
    // at the end of this statement, while parameters live in the coroutine frame.
    auto waiter = [](Resumable<int>& r) -> Task<int> { co_return co_await r; }(r);
    EXPECT_FALSE(waiter.done());
    EXPECT_TRUE(r.waiting());
    // resume runs the waiter before returning, so the result can be read on the next lines without
    // a scheduler step.
    r.resume(42);
    ASSERT_TRUE(waiter.done());
    EXPECT_EQ(waiter.result(), 42);
}

TEST(Task, SchedulerDestroyedWithWaitingTasksLeaksNothing) {
    std::vector<std::string> log;
    {
        Scheduler s;
        auto t = sequence(s, log, nullptr);
        EXPECT_FALSE(t.done());
    }
    // The log proves only that nothing was resumed; a leaked coroutine frame would show up under a
    // memory checker, not in this expectation.
    EXPECT_EQ(log, std::vector<std::string>{"start"});
}

TEST(Task, AMovedTaskStillLearnsOfItsCancellationAndItsResult) {
    Scheduler s;
    std::vector<std::string> log;
    auto owner = std::make_unique<Owner>(s, log);
    Task<> first = owner->run();
    Task<> moved = std::move(first);
    std::vector<Task<>> kept;
    kept.push_back(std::move(moved));
    for (int i = 0; i < 8; ++i) kept.push_back(owner->run());  // the list grows: its tasks move
    EXPECT_FALSE(first.valid());
    EXPECT_FALSE(moved.valid());
    owner.reset();
    // Cancellation has to be visible through the handle's present place, after moves by
    // constructor, into the vector and during its growth.
    for (const auto& t : kept) {
        EXPECT_TRUE(t.valid());
        EXPECT_TRUE(t.cancelled());
    }
    EXPECT_EQ(s.pending_timers(), 0u);

    Task<int> done = wait_then(s, 0, 4);
    Task<int> other;
    // Assignment onto an empty task must carry over a finished state and its value too.
    other = std::move(done);
    EXPECT_TRUE(other.done());
    EXPECT_EQ(other.result(), 4);
    EXPECT_FALSE(other.cancelled());
}
