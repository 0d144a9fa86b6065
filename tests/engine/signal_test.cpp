#include "engine/signal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What slots do to the signal while it is being emitted, and what that emission still calls:
// the same as the library's own emit.
namespace {
std::vector<std::string> emissions(bool library_emit) {
    Signal<int> sig;
    auto emit = [&](int v) {
        if (library_emit)
            static_cast<sigc::signal<void(int)>&>(sig).emit(v);
        else
            sig.emit(v);
    };
    std::vector<std::string> log;
    sigc::connection second;
    sigc::connection added;
    sig.connect([&](int v) {
        log.push_back("first " + std::to_string(v));
        if (v == 1) {
            second.disconnect();  // a later slot goes: not called any more
            added = sig.connect([&](int w) { log.push_back("added " + std::to_string(w)); });
        }
    });
    second = sig.connect([&](int v) { log.push_back("second " + std::to_string(v)); });
    sigc::connection last;
    last = sig.connect([&](int v) {
        log.push_back("last " + std::to_string(v));
        last.disconnect();  // the last slot removes itself while it runs
    });
    emit(1);
    emit(2);
    emit(3);

    // A slot may destroy the signal that called it.
    auto owned = std::make_unique<Signal<>>();
    owned->connect([&] {
        log.push_back("owner goes");
        owned.reset();
    });
    owned->connect([&] { log.push_back("after the owner"); });
    if (library_emit)
        static_cast<sigc::signal<void()>&>(*owned).emit();
    else
        owned->emit();
    log.push_back(owned ? "signal kept" : "signal gone");
    return log;
}
}  // namespace

TEST(Signal, AnEmissionCallsTheSlotsConnectedWhenItStarted) {
    const auto ours = emissions(false);
    EXPECT_EQ(ours, emissions(true));
    const std::vector<std::string> start(ours.begin(), ours.begin() + 6);
    EXPECT_EQ(start, (std::vector<std::string>{"first 1", "last 1", "first 2", "added 2", "first 3", "added 3"}));
    EXPECT_EQ(ours.back(), "signal gone");

    Signal<> empty;
    empty.emit();  // nothing connected: nothing happens
    EXPECT_TRUE(empty.empty());
}
