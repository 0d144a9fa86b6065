#include "engine/signal.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace zatra;

TEST(Signal, ScopedConnectionsStopWhenTheSubscriberGoes) {
    Signal<int, const std::string&> sig;
    int total = 0;
    {
        ScopedConnection c = sig.connect([&](int v, const std::string&) { total += v; });
        sig.emit(2, "x");
    }
    sig.emit(5, "y");
    EXPECT_EQ(total, 2);

    Connections bag;
    bag += sig.connect([&](int v, const std::string&) { total += 10 * v; });
    std::optional<ScopedConnection> moved;
    {
        ScopedConnection c = sig.connect([&](int v, const std::string&) { total += 100 * v; });
        moved.emplace(std::move(c));
    }
    sig.emit(1, "z");
    EXPECT_EQ(total, 112);
    bag.clear();
    moved.reset();
    sig.emit(1, "z");
    EXPECT_EQ(total, 112);
}
