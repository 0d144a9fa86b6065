/*
 * Exercises room discovery over real UDP sockets: plain datagrams first, then a Net that builds
 * its room list from announcements, then a Net that hosts a room and announces it. The loopback
 * tests let the system pick a port and pass it to the other side, so no fixed port has to be free.
 * Sockets are serviced by pump_until and pump_for, while sched.advance moves scheduler time for
 * the expiry and once-per-second checks. The last test works in a forked child with its own
 * network namespace, and only the child's exit code brings the result back.
 */
#include "online/discovery.hpp"

#include "online/net.hpp"
#include "online_test_util.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

using namespace zatra;
using zatra::testing::pump_until;

TEST(Discovery, DatagramsReachAListenerOnLoopback) {
    Scheduler sched;
    UdpListener l;
    ASSERT_TRUE(l.open("127.0.0.1", 0));
    UdpAnnouncer a;
    ASSERT_TRUE(a.open("127.0.0.1", l.local_port()));
    EXPECT_TRUE(a.send("one"));
    EXPECT_TRUE(a.send("two"));
    std::vector<Datagram> got;
    ASSERT_TRUE(pump_until(sched, [&] {
        // Datagrams may turn up in separate polls, so each read is added to what earlier polls
        // collected.
        for (auto& d : l.read_all()) got.push_back(d);
        return got.size() == 2;
    }));
    EXPECT_EQ(got[0].text, "one");
    EXPECT_EQ(got[1].text, "two");
    EXPECT_EQ(got[0].sender_ip, "127.0.0.1");
    // Port 0 lets a listener ask for a free port, but it is no destination, so the announcer
    // refuses it as it refuses a host that is not an address.
    EXPECT_FALSE(a.open("nowhere", 1));
    EXPECT_FALSE(a.open("127.0.0.1", 0));
}

TEST(Discovery, RoomListFiltersAnnouncementsAndForgetsSilentHosts) {
    Scheduler sched;
    Loc loc;
    HttpClient http(sched);
    // Find a free UDP port for the room listener.
    int port = 0;
    {
        // The inner block ends the probe's life before Net binds the same port.
        UdpListener probe;
        ASSERT_TRUE(probe.open("127.0.0.1", 0));
        port = probe.local_port();
    }
    NetOptions o;
    o.discovery_port = port;
    o.discovery_bind_address = "127.0.0.1";
    Net net(sched, loc, http, Catalogue{}, RankRules{}, o);
    int changes = 0;
    net.rooms_changed.connect([&] { ++changes; });
    net.start_discovery();
    ASSERT_TRUE(net.status.empty());

    UdpAnnouncer a;
    ASSERT_TRUE(a.open("127.0.0.1", port));
    // Each text breaks the format in its own way: versions 1 and 3 on either side of the accepted
    // 2, another game, no game at all, a list, plain text, invalid UTF-8, and a version given as a
    // string.
    const std::vector<std::string> ignored = {
        R"({"game":"zatra","v":1,"name":"x","host":"y","port":1})",
        R"({"game":"zatra","v":3,"name":"x","host":"y","port":1})",
        R"({"game":"other","v":2,"name":"x","host":"y","port":1})",
        R"({"v":2,"name":"x"})",
        R"(["zatra",1])",
        "not json at all",
        "\xff\xfe",
        R"({"game":"zatra","v":"2"})",
    };
    for (const auto& text : ignored) a.send(text);
    a.send(R"({"game":"zatra","v":2,"name":"Sala de Ana","host":"Ana","port":24680})");
    ASSERT_TRUE(pump_until(sched, [&] { return !net.rooms.empty(); }));
    zatra::testing::pump_for(sched, 0.1);
    ASSERT_EQ(net.rooms.size(), 1u);
    // Rooms are keyed by the sender's address, so a host that announces repeatedly keeps one
    // entry.
    const Room& r = net.rooms.at("127.0.0.1");
    EXPECT_EQ(r.name, "Sala de Ana");
    EXPECT_EQ(r.host, "Ana");
    EXPECT_EQ(r.port, 24680);
    EXPECT_EQ(changes, 1);

    // Missing fields take their defaults; a refresh of a known sender is no change.
    a.send(R"({"game":"zatra","v":2})");
    // The wait watches the name because a refresh does not fire rooms_changed, so the counter
    // could not show that the datagram arrived.
    ASSERT_TRUE(pump_until(sched, [&] { return net.rooms.at("127.0.0.1").name == "?"; }));
    EXPECT_EQ(net.rooms.at("127.0.0.1").host, "?");
    EXPECT_EQ(net.rooms.at("127.0.0.1").port, Net::GAME_PORT);
    EXPECT_EQ(changes, 1);

    // Silent for 4 s: still listed; a moment later it is gone.
    sched.advance(4.0);
    EXPECT_EQ(net.rooms.size(), 1u);
    // This takes the silence to 4.05 s, past the limit, and the removal raises the count from 1 to
    // 2.
    sched.advance(0.05);
    EXPECT_TRUE(net.rooms.empty());
    EXPECT_EQ(changes, 2);

    net.stop_discovery();
    EXPECT_TRUE(net.rooms.empty());
}

TEST(Discovery, AHostedRoomAnnouncesItselfOncePerSecondUntilMatched) {
    Scheduler sched;
    Loc loc;
    HttpClient http(sched);
    UdpListener l;
    ASSERT_TRUE(l.open("127.0.0.1", 0));
    NetOptions o;
    // With port 0 the system chooses, so the announcement has to carry the port really bound,
    // which is compared with listening_port() below.
    o.game_port = 0;
    o.discovery_port = l.local_port();
    o.broadcast_address = "127.0.0.1";  // never the real network in a test
    o.host_bind_address = "127.0.0.1";
    Net host(sched, loc, http, Catalogue{}, RankRules{}, o);
    ASSERT_EQ(host.host("Sala de Ana"), "");
    EXPECT_EQ(host.status, "Sala criada. À espera de adversário…");
    std::vector<Datagram> got;
    auto read = [&] {
        for (auto& d : l.read_all()) got.push_back(d);
    };
    ASSERT_TRUE(pump_until(sched, [&] {
        read();
        return got.size() == 1;
    }));
    auto j = parse_json(got[0].text);
    ASSERT_TRUE(j);
    EXPECT_EQ((*j)["game"], "zatra");
    EXPECT_EQ((*j)["v"], Net::PROTOCOL);
    EXPECT_EQ((*j)["name"], "Sala de Ana");
    EXPECT_EQ((*j)["port"], host.listening_port());
    sched.advance(0.9);
    zatra::testing::pump_for(sched, 0.1, read);
    EXPECT_EQ(got.size(), 1u);
    sched.advance(0.1);
    ASSERT_TRUE(pump_until(sched, [&] {
        read();
        return got.size() == 2;
    }));
    host.leave();
    // Two seconds would have room for two more announcements if leave() had not ended them.
    sched.advance(2.0);
    zatra::testing::pump_for(sched, 0.1, read);
    EXPECT_EQ(got.size(), 2u);
}

// The real thing with the game's own ports and the broadcast address 255.255.255.255, inside
// a network namespace that this test makes for itself (a veth pair and nothing else), so no
// datagram can reach the machine's network.
namespace {
constexpr int NS_OK = 0;
constexpr int NS_NOT_PERMITTED = 77;
constexpr int NS_SETUP_FAILED = 78;

// Runs in the child and answers with a number, since a gtest failure recorded there would not
// reach the parent. 77 and 78 lead to a skip; 2 to 4 name the step that failed.
int broadcast_in_namespace() {
    // This must precede every socket, because a socket stays in the namespace it was created in.
    if (unshare(CLONE_NEWNET) != 0) return NS_NOT_PERMITTED;
    const int rc = std::system("ip link set lo up && ip link add zt0 type veth peer name zt1 && "
                               "ip addr add 10.77.0.1/24 dev zt0 && ip addr add 10.77.0.2/24 dev zt1 && "
                               "ip link set zt0 up && ip link set zt1 up && ip route add default dev zt0 2>/dev/null");
    if (rc != 0) return NS_SETUP_FAILED;
    Scheduler sched;
    Loc loc;
    HttpClient http(sched);
    Net host(sched, loc, http, Catalogue{}, RankRules{}, NetOptions{});
    Net seeker(sched, loc, http, Catalogue{}, RankRules{}, NetOptions{});
    seeker.start_discovery();
    if (host.host("Sala de Ana") != "") return 2;
    int changes = 0;
    seeker.rooms_changed.connect([&] { ++changes; });
    const bool heard = pump_until(
        sched, [&] { return !seeker.rooms.empty(); }, 10.0);
    if (!heard) return 3;
    const auto& [ip, room] = *seeker.rooms.begin();
    if (ip.rfind("10.77.0.", 0) != 0 || room.name != "Sala de Ana" || room.port != Net::GAME_PORT || changes != 1)
        return 4;
    return NS_OK;
}
}  // namespace

TEST(Discovery, BroadcastAnnouncementsAreHeardInsideAPrivateNetworkNamespace) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and static destructors the child inherited from the test
    // runner.
    if (child == 0) _exit(broadcast_in_namespace());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == NS_NOT_PERMITTED) GTEST_SKIP() << "network namespaces are not permitted here (unshare failed)";
    if (code == NS_SETUP_FAILED) GTEST_SKIP() << "could not set up a veth pair in the test's namespace (no 'ip'?)";
    EXPECT_EQ(code, NS_OK) << "2: no room, 3: nothing heard, 4: wrong room record";
}
