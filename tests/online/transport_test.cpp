#include "online/enet_transport.hpp"

#include "online_test_util.hpp"

#include <gtest/gtest.h>

using namespace zatra;
using zatra::testing::pump_until;

namespace {
struct Side {
    EnetTransport t;
    std::vector<int> up, down;
    std::vector<std::pair<int, std::string>> got;
    bool failed = false;
    Side() {
        t.connected.connect([this](int p) { up.push_back(p); });
        t.disconnected.connect([this](int p) { down.push_back(p); });
        t.connect_failed.connect([this] { failed = true; });
        t.received.connect([this](int p, const std::uint8_t* d, std::size_t n) {
            got.emplace_back(p, std::string(reinterpret_cast<const char*>(d), n));
        });
    }
};
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(EnetTransport, PeersAreNumberedAndTalkBothWays) {
    Scheduler sched;
    Side server, a, b;
    ASSERT_TRUE(server.t.listen("127.0.0.1", 0, 8, 4096));
    const int port = server.t.local_port();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(a.t.connect("127.0.0.1", port, 4096));
    ASSERT_TRUE(b.t.connect("127.0.0.1", port, 4096));
    auto poll_all = [&] {
        server.t.poll();
        a.t.poll();
        b.t.poll();
    };
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.up.size() == 2 && a.up.size() == 1 && b.up.size() == 1; }, 10, poll_all));
    EXPECT_EQ(a.up[0], 1);
    EXPECT_EQ(b.up[0], 1);
    std::vector<int> ids = server.up;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{2, 3}));

    EXPECT_TRUE(a.t.send(1, bytes("from a")));
    EXPECT_FALSE(a.t.send(2, bytes("nobody")));
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.got.size() == 1; }, 10, poll_all));
    const int a_id = server.got[0].first;
    EXPECT_EQ(server.got[0].second, "from a");
    const int b_id = a_id == 2 ? 3 : 2;
    EXPECT_TRUE(server.t.send(b_id, bytes("to b")));
    ASSERT_TRUE(pump_until(
        sched, [&] { return b.got.size() == 1; }, 10, poll_all));
    EXPECT_EQ(b.got[0], (std::pair<int, std::string>{1, "to b"}));
    EXPECT_TRUE(a.got.empty());

    // Kicking a peer gives no event on this side and a disconnection on the other.
    server.t.disconnect(a_id);
    EXPECT_FALSE(server.t.is_connected(a_id));
    ASSERT_TRUE(pump_until(
        sched, [&] { return a.down.size() == 1; }, 10, poll_all));
    EXPECT_TRUE(server.down.empty());
    // A peer that closes shows up as a disconnection.
    b.t.close();
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.down.size() == 1; }, 10, poll_all));
    EXPECT_EQ(server.down[0], b_id);
    EXPECT_EQ(server.t.peer_count(), 0u);
}

TEST(EnetTransport, BadAddressesAndDeadPorts) {
    Scheduler sched;
    Side c;
    EXPECT_FALSE(c.t.connect("not an ip", 1234, 4096));
    EXPECT_FALSE(c.t.connect("256.1.1.1", 1234, 4096));
    EXPECT_FALSE(c.t.connect("127.0.0.1", 0, 4096));
    EXPECT_FALSE(c.t.connect("127.0.0.1", 70000, 4096));
    Side dead;
    ASSERT_TRUE(dead.t.listen("127.0.0.1", 0, 1, 4096));
    const int port = dead.t.local_port();
    dead.t.close();
    ASSERT_TRUE(c.t.connect("127.0.0.1", port, 4096, 300));
    ASSERT_TRUE(pump_until(
        sched, [&] { return c.failed; }, 20, [&] { c.t.poll(); }));
    EXPECT_TRUE(c.up.empty());
    EXPECT_TRUE(c.down.empty());
}

TEST(EnetTransport, APortInUseCannotBeListenedOnTwice) {
    Side a, b;
    ASSERT_TRUE(a.t.listen("127.0.0.1", 0, 1, 4096));
    EXPECT_FALSE(b.t.listen("127.0.0.1", a.t.local_port(), 1, 4096));
}

TEST(EnetTransport, OversizePacketsNeverArriveAndTheSessionGoesOn) {
    Scheduler sched;
    Side server, big;
    ASSERT_TRUE(server.t.listen("127.0.0.1", 0, 4, 4096));
    ASSERT_TRUE(big.t.connect("127.0.0.1", server.t.local_port(), 1 << 20));
    auto poll_all = [&] {
        server.t.poll();
        big.t.poll();
    };
    ASSERT_TRUE(pump_until(
        sched, [&] { return !server.up.empty() && !big.up.empty(); }, 10, poll_all));
    EXPECT_TRUE(big.t.send(1, std::vector<std::uint8_t>(100000, 'x')));
    zatra::testing::pump_for(sched, 0.5, poll_all);
    EXPECT_TRUE(server.got.empty());
    // A second, well-behaved client is still served.
    Side ok;
    ASSERT_TRUE(ok.t.connect("127.0.0.1", server.t.local_port(), 4096));
    auto poll3 = [&] {
        poll_all();
        ok.t.poll();
    };
    ASSERT_TRUE(pump_until(
        sched, [&] { return !ok.up.empty(); }, 10, poll3));
    ok.t.send(1, bytes("fine"));
    ASSERT_TRUE(pump_until(
        sched,
        [&] {
            for (auto& g : server.got)
                if (g.second == "fine") return true;
            return false;
        },
        10, poll3));
}
