/*
 * Drives the scheduler by hand through advance and update, so no test depends on real time.
 * Callbacks write into locals captured by reference, and the assertions read those after the clock
 * has moved. Together they fix the firing order, the clock a callback sees, cancellation, the
 * rounding of tiny steps and the sleep hint for a loop.
 */
#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zatra;

TEST(Scheduler, RunsDueTimersInTimeThenCreationOrder) {
    Scheduler s;
    std::vector<std::string> log;
    s.after(0.5, [&] { log.push_back("b"); });
    s.after(0.2, [&] { log.push_back("a"); });
    s.after(0.5, [&] { log.push_back("c"); });
    s.after(2.0, [&] { log.push_back("late"); });
    s.advance(0.1);
    EXPECT_TRUE(log.empty());
    // The clock reaches exactly 0.5 here, and timers due at the very end of a step must run in it.
    s.advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.msec(), 500);
    EXPECT_EQ(s.pending_timers(), 1u);
}

TEST(Scheduler, TimerMadeDuringAdvanceRunsInTheSameAdvanceWhenDue) {
    Scheduler s;
    std::vector<double> at;
    s.after(0.3, [&] {
        at.push_back(s.now());
        // The delay counts from the outer timer's due time, not from the end of the advance, which
        // gives 0.3 + 0.3 = 0.6.
        s.after(0.3, [&] { at.push_back(s.now()); });
    });
    s.advance(1.0);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_DOUBLE_EQ(at[0], 0.3);
    EXPECT_DOUBLE_EQ(at[1], 0.6);
    EXPECT_DOUBLE_EQ(s.now(), 1.0);
}

TEST(Scheduler, CancelAndScopedTimer) {
    Scheduler s;
    int fired = 0;
    auto id = s.after(1, [&] { ++fired; });
    EXPECT_DOUBLE_EQ(s.time_left(id), 1.0);
    EXPECT_TRUE(s.cancel(id));
    EXPECT_FALSE(s.cancel(id));
    {
        ScopedTimer t(s, 1, [&] { ++fired; });
        EXPECT_TRUE(t.active());
    }
    ScopedTimer kept(s, 1, [&] { ++fired; });
    kept.start(s, 2, [&] { fired += 10; });  // restarting replaces the first
    s.advance(5);
    // Only the restarted timer adds its 10: one was cancelled, one went with its scope, and the
    // first timer of kept was replaced.
    EXPECT_EQ(fired, 10);
    EXPECT_FALSE(kept.active());
}

TEST(Scheduler, FrameSignalGetsTheFrameTime) {
    Scheduler s;
    double got = 0;
    s.frame.connect([&](double dt) { got += dt; });
    s.update(1.0 / 60);
    s.update(1.0 / 60);
    EXPECT_NEAR(got, 2.0 / 60, 1e-12);
}

TEST(Scheduler, StepsShorterThanAMicrosecondStillAddUp) {
    // A loop that spins hands the scheduler steps of a fraction of a microsecond; they must
    // reach a timer when their sum does, neither never (rounded down) nor early (rounded up).
    const double steps[] = {0.2e-6, 0.49e-6, 0.5e-6, 0.7e-6, 1.5e-6, 1.0 / 3 * 1e-6};
    for (double step : steps) {
        Scheduler s;
        bool fired = false;
        s.after(0.001, [&] { fired = true; });
        double elapsed = 0;
        double worst_drift = 0;
        // The 0.002 limit ends the loop when the timer never fires, so that failure is reported
        // instead of hanging.
        while (!fired && elapsed < 0.002) {
            s.update(step);
            elapsed += step;
            worst_drift = std::max(worst_drift, std::abs(s.now() - elapsed));
        }
        EXPECT_TRUE(fired) << step;
        EXPECT_LE(worst_drift, 1e-6) << step;
        // The timer can only be noticed at a step's end, so one step is allowed on top of the
        // microsecond of rounding.
        EXPECT_NEAR(elapsed, 0.001, 1e-6 + step) << step;
    }
}

TEST(Scheduler, NextDueInTellsHowLongALoopMaySleep) {
    Scheduler s;
    EXPECT_EQ(s.next_due_in(), -1.0);
    auto late = s.after(2.0, [] {});
    s.after(0.75, [] {});
    EXPECT_DOUBLE_EQ(s.next_due_in(), 0.75);
    s.advance(0.5);
    EXPECT_DOUBLE_EQ(s.next_due_in(), 0.25);
    s.advance(0.25);
    // The 0.75 timer has just run, leaving the one at 2.0: 2.0 - 0.75 = 1.25.
    EXPECT_DOUBLE_EQ(s.next_due_in(), 1.25);
    s.cancel(late);
    EXPECT_EQ(s.next_due_in(), -1.0);
    s.after(0, [] {});
    // Zero means a timer is due now, unlike -1, which means there is none to wait for.
    EXPECT_EQ(s.next_due_in(), 0.0);
}
