/*
 * Runs several ENet transports in one process over loopback and checks connecting, sending,
 * kicking, size limits and the forwarding of received packets. Each Side wraps one transport and
 * records its events, so a test acts, polls until the expected record appears, and then compares.
 * No transport advances by itself: every side that takes part has to be in the polling function,
 * or handshakes and deliveries stall.
 */
#include "online/enet_transport.hpp"

#include "online_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zatra;
using zatra::testing::pump_until;

namespace {
struct Side {
    EnetTransport t;
    std::vector<int> up, down;
    std::vector<std::pair<int, std::string>> got;
    bool failed = false;
    // The handlers hold a pointer to this object, so a Side must stay where it was built. The
    // received bytes are copied into a string because the tests look at them after the handler has
    // returned.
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
    // Port 0 lets the system choose a free port, which local_port then reports, so tests do not
    // collide over a fixed number.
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
    // To a client the server is always peer 1, and the server numbers its clients from 2. The two
    // handshakes may finish in either order, so the server's ids are sorted before they are
    // compared.
    EXPECT_EQ(a.up[0], 1);
    EXPECT_EQ(b.up[0], 1);
    std::vector<int> ids = server.up;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{2, 3}));

    EXPECT_TRUE(a.t.send(1, bytes("from a")));
    // A client knows only peer 1, so sending to 2 fails at once even though the server has a peer
    // with that number.
    EXPECT_FALSE(a.t.send(2, bytes("nobody")));
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.got.size() == 1; }, 10, poll_all));
    // Which client became 2 is not known in advance; the sender of "from a" settles it, and the
    // other one of 2 and 3 must be b.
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
    // Holds at once, before any further poll, so the server can treat a kicked peer as gone
    // straight away.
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
    // These are refused in the call itself: text that is no IPv4 address, 256 as an octet, and
    // ports outside 1 to 65535.
    EXPECT_FALSE(c.t.connect("not an ip", 1234, 4096));
    EXPECT_FALSE(c.t.connect("256.1.1.1", 1234, 4096));
    EXPECT_FALSE(c.t.connect("127.0.0.1", 0, 4096));
    EXPECT_FALSE(c.t.connect("127.0.0.1", 70000, 4096));
    Side dead;
    // Listening and then closing yields a port number on which nothing answers any more.
    ASSERT_TRUE(dead.t.listen("127.0.0.1", 0, 1, 4096));
    const int port = dead.t.local_port();
    dead.t.close();
    // True means only that the attempt has begun. The failure comes later through connect_failed,
    // and must not also appear as a connection or a disconnection.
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
    // The sender's limit is 1048576 bytes and the server's is 4096. The packet of 100000 bytes
    // therefore passes the first, so send succeeds, and it has to be stopped on the receiving
    // side.
    ASSERT_TRUE(big.t.connect("127.0.0.1", server.t.local_port(), 1 << 20));
    auto poll_all = [&] {
        server.t.poll();
        big.t.poll();
    };
    ASSERT_TRUE(pump_until(
        sched, [&] { return !server.up.empty() && !big.up.empty(); }, 10, poll_all));
    EXPECT_TRUE(big.t.send(1, std::vector<std::uint8_t>(100000, 'x')));
    // There is no event to wait for when nothing should arrive, so polling simply goes on for half
    // a second.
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

TEST(EnetTransport, AReceivedPacketIsForwardedWithItsHeadReplaced) {
    Scheduler sched;
    Side server, a, b;
    ASSERT_TRUE(server.t.listen("127.0.0.1", 0, 8, 4096));
    ASSERT_TRUE(a.t.connect("127.0.0.1", server.t.local_port(), 4096));
    auto poll_all = [&] {
        server.t.poll();
        a.t.poll();
        b.t.poll();
    };
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.up.size() == 1 && a.up.size() == 1; }, 10, poll_all));
    // b connects only after a is up, so the order of server.up is certain here and the ids need no
    // sorting.
    ASSERT_TRUE(b.t.connect("127.0.0.1", server.t.local_port(), 4096));
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.up.size() == 2 && b.up.size() == 1; }, 10, poll_all));
    const int a_id = server.up[0];
    const int b_id = server.up[1];

    struct Case {
        std::string sent;
        // Number of bytes dropped from the front before head is put there. "relay:payload" with 5
        // cut and "relayed" in front becomes "relayed:payload".
        std::size_t cut;
        std::string head;
        std::string arrives;  // empty: nothing is sent
        bool to_nobody = false;
    };
    const std::string big(3000, 'x');
    const std::vector<Case> cases = {
        {"relay:payload", 5, "relayed", "relayed:payload"},  // a longer head
        {"relayed:payload", 7, "re", "re:payload"},          // a shorter one
        {"abc:payload", 3, "xyz", "xyz:payload"},            // as long
        {"payload", 0, ">", ">payload"},                     // nothing cut
        {"k" + big, 1, "kind", "kind" + big},                // a large one
        {"whole", 5, "", ""},                                // nothing left to send
        {"short", 9, "head", ""},                            // more cut than there is
        {"lost", 0, "", "", true},                           // to a peer that is not there
    };
    // The handler reads this index while the loop below is polling, so it moves on only after the
    // case is finished. Each case sends one packet, which keeps the index equal to the number of
    // packets received before it.
    std::size_t at = 0;
    bool second = false;
    // Added beside the handler that Side connected, which goes on recording in server.got.
    // Forwarding is possible only in here, while the packet is being delivered.
    server.t.received.connect([&](int from, const std::uint8_t* data, std::size_t) {
        const Case& c = cases[at];
        EXPECT_TRUE(server.t.is_received(data));
        const auto* head = reinterpret_cast<const std::uint8_t*>(c.head.data());
        // 999 is an id that no peer has. Even this failed attempt uses up the packet, as the check
        // after it shows.
        const int to = c.to_nobody ? 999 : from == a_id ? b_id : a_id;
        EXPECT_EQ(server.t.forward_received(to, c.cut, head, c.head.size()), !c.arrives.empty()) << c.sent;
        // The packet is taken whatever came of it: it cannot go out a second time.
        EXPECT_FALSE(server.t.is_received(data));
        // Remembers whether any second attempt ever succeeded. It is addressed to a, so a packet
        // that did slip out would also show up in a.got at the end.
        second = second || server.t.forward_received(a_id, 0, head, c.head.size());
    });
    for (const Case& c : cases) {
        const std::size_t got = b.got.size();
        ASSERT_TRUE(a.t.send(1, bytes(c.sent)));
        ASSERT_TRUE(pump_until(
            sched, [&] { return server.got.size() == at + 1; }, 10, poll_all));
        if (!c.arrives.empty()) {
            ASSERT_TRUE(pump_until(
                sched, [&] { return b.got.size() == got + 1; }, 10, poll_all));
            EXPECT_EQ(b.got.back().second, c.arrives);
        }
        ++at;
    }
    EXPECT_FALSE(second);
    // Outside a handler there is nothing to forward.
    EXPECT_FALSE(server.t.forward_received(b_id, 0, reinterpret_cast<const std::uint8_t*>("x"), 1));
    // Gives stray packets time to arrive before the counts are checked: a must have received
    // nothing and b exactly the five forwarded cases out of eight.
    zatra::testing::pump_for(sched, 0.2, poll_all);
    EXPECT_TRUE(a.got.empty());
    const auto forwarded = std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.arrives.empty(); });
    EXPECT_EQ(b.got.size(), static_cast<std::size_t>(forwarded));
    // Forwarded packets count against the receiver's unacknowledged bytes like any other and
    // are let go once acknowledged.
    ASSERT_TRUE(pump_until(
        sched, [&] { return server.t.queued_bytes(b_id) == 0; }, 10, poll_all));
}
