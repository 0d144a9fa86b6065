#include "engine/scheduler.hpp"

#include <gtest/gtest.h>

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
