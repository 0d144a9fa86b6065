// The headless run loop sleeps until its sockets or the next timer need it, so a bot whose
// server has gone neither spins nor misses its retry.
#include "app/headless/run_loop.hpp"
#include "online/enet_transport.hpp"
#include "online/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zatra;

TEST(RunLoop, WaitsUntilTheNextTimerAtMostTheLongestSleep) {
    Scheduler s;
    app::RunLoop loop(s);
    EXPECT_EQ(loop.wait_budget_ms(), app::RunLoop::MAX_WAIT_MS);
    auto soon = s.after(0.0123, [] {});
    EXPECT_EQ(loop.wait_budget_ms(), 13);  // rounded up: never woken before it is due
    s.after(0.0, [] {});
    EXPECT_EQ(loop.wait_budget_ms(), 0);
    s.advance(0.0);
    s.cancel(soon);
    s.after(30.0, [] {});
    EXPECT_EQ(loop.wait_budget_ms(), app::RunLoop::MAX_WAIT_MS);
}

TEST(RunLoop, WithItsConnectionClosedItSleepsToTheRetryInsteadOfSpinning) {
    // What a bot does once its server went away: nothing open, a retry one timer away.
    Scheduler s;
    HttpClient http(s);
    EnetTransport transport;
    bool retried = false;
    s.after(0.2, [&] { retried = true; });
    app::RunLoop loop(s);
    int wakeups = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    loop.run(
        [&](int ms) {
            ++wakeups;
            app::wait_for_network(transport, http, ms);
        },
        [&] { return retried || std::chrono::steady_clock::now() > give_up; });
    EXPECT_TRUE(retried);
    // 0.2 s in sleeps of at most 50 ms: a handful of wake-ups, not a spin.
    EXPECT_LE(wakeups, 0.2 * 1000 / app::RunLoop::MAX_WAIT_MS + 2);
}
