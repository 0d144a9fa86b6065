// What one hostile address or peer can cost the relay server: slots, log lines, memory,
// account-service requests, and a match held by a player who stopped playing.
#include "server_fixture.hpp"

#include <enet/enet.h>

using namespace zatra;
using namespace zatra::testing;

namespace {

// Many sessions from one address through one ENet host (one socket), the way a flood comes.
struct Flood {
    ENetHost* host = nullptr;
    std::vector<ENetPeer*> sessions;
    Flood(const std::string& from, std::size_t n) {
        ENetAddress local{};
        enet_address_set_host_ip(&local, from.c_str());
        host = enet_host_create(&local, n, 1, 0, 0);
    }
    ~Flood() {
        if (host) enet_host_destroy(host);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;
    void connect_all(int port) {
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = static_cast<enet_uint16>(port);
        for (std::size_t i = 0; i < host->peerCount; ++i)
            if (ENetPeer* p = enet_host_connect(host, &to, 1, 0)) sessions.push_back(p);
        enet_host_flush(host);
    }
    // Answers the server, so that handshakes finish and sessions stay up.
    void answer() {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
};

class RelayLimitsTest : public ServerFixture {
protected:
    // Two players from their own addresses, paired: a is player 1, b player 2.
    void pair_two(const Json& info_a, const Json& info_b) {
        a = &peer("127.0.0.3");
        b = &peer("127.0.0.4");
        ia = queue_and_wait(*a, info_a);
        ib = queue_and_wait(*b, info_b);
        sched.advance(json_bool(info_a, "ranked") ? 15.0 : 0.5);
        ASSERT_TRUE(pump([&] { return !a->named("_rpc_matched").empty() && !b->named("_rpc_matched").empty(); }));
    }
    // Sends one relayed message and waits until the partner has it.
    void relay(RawPeer& from, RawPeer& to, const std::string& kind, const Json& payload) {
        const std::size_t before = to.named("_rpc_relayed").size();
        from.call("_rpc_relay", Json::array({kind, payload}));
        ASSERT_TRUE(pump([&] { return to.named("_rpc_relayed").size() > before; }));
    }
    bool told_left(const RawPeer& p) const {
        for (const auto& c : p.named("_rpc_relayed"))
            if (c.args[0] == "left") return true;
        return false;
    }
    // Log lines about one server-side peer ("peer N" or "ligação N").
    std::size_t lines_about(int server_peer) const {
        const std::string as_peer = "peer " + std::to_string(server_peer);
        const std::string as_link = "ligação " + std::to_string(server_peer) + " ";
        std::size_t n = 0;
        for (const auto& l : logs) {
            const auto at = l.find(as_peer);
            const bool peer_named =
                at != std::string::npos &&
                (at + as_peer.size() == l.size() || !std::isdigit(static_cast<unsigned char>(l[at + as_peer.size()])));
            n += peer_named || l.find(as_link) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    RawPeer* a = nullptr;
    RawPeer* b = nullptr;
    int ia = 0, ib = 0;
};

}  // namespace

TEST_F(RelayLimitsTest, OneAddressCannotTakeTheSlotsOfEveryoneElse) {
    struct Case {
        const char* what;
        bool finish_handshakes;  // 600 sessions, or 600 half-open requests never acknowledged
    };
    for (const Case& c : {Case{"600 sessions", true}, Case{"600 half-open requests", false}}) {
        SCOPED_TRACE(c.what);
        restart([](NetOptions&) {});
        const auto& limits = server->server()->options().transport;
        Flood flood("127.0.0.2", 600);
        flood.connect_all(port);
        pump_for(sched, 0.5, [&] {
            if (c.finish_handshakes) flood.answer();
        });
        EXPECT_LE(server->transport().peer_count() + server->transport().pending_count(), limits.peers_per_address);
        if (c.finish_handshakes) {
            EXPECT_GT(server->transport().peer_count(), 0u);
        } else {
            EXPECT_LE(server->transport().pending_count(), limits.pending_per_address);
        }
        // Players from other addresses still get in, queue and are paired.
        pair_two(casual_info(0, "A"), casual_info(0, "B"));
        EXPECT_EQ(server->server()->partner_of(ia), ib);
    }
}

TEST_F(RelayLimitsTest, AHalfOpenHandshakeIsForgottenAfterItsTimeout) {
    restart([](NetOptions& o) { o.server.transport.pending_timeout_ms = 200; });
    Flood flood("127.0.0.2", 3);
    flood.connect_all(port);
    ASSERT_TRUE(pump([&] { return server->transport().pending_count() == 3; }));
    ASSERT_TRUE(pump([&] { return server->transport().pending_count() == 0; }));
    EXPECT_EQ(server->transport().peer_count(), 0u);
}

TEST_F(RelayLimitsTest, GarbageGetsAFewLogLinesAndItsSenderIsCutOff) {
    pair_two(casual_info(0, "A"), casual_info(0, "B"));
    const auto before = server->transport().peer_ids();
    RawPeer& evil = peer("127.0.0.2");
    int ie = 0;
    ASSERT_TRUE(pump([&] {
        for (int id : server->transport().peer_ids())
            if (std::find(before.begin(), before.end(), id) == before.end()) ie = id;
        return ie != 0;
    }));
    for (int i = 0; i < 1000; ++i) evil.raw({0xc1, static_cast<std::uint8_t>(i)});
    ASSERT_TRUE(pump([&] { return evil.down; }));
    const auto& o = server->server()->options();
    // A few refusals and the cut; the rest is only counted.
    EXPECT_EQ(lines_about(ie), static_cast<std::size_t>(o.log_lines_per_address));
    EXPECT_TRUE(has_log(format_text("SERVER: ligação %d cortada — %d pacotes recusados", ie, o.refusals_to_drop)));
    // Coming back from the same address buys no new lines within the window, and is cut again.
    const auto before_again = server->transport().peer_ids();
    RawPeer& again = peer("127.0.0.2");
    int ie2 = 0;
    ASSERT_TRUE(pump([&] {
        for (int id : server->transport().peer_ids())
            if (std::find(before_again.begin(), before_again.end(), id) == before_again.end()) ie2 = id;
        return ie2 != 0;
    }));
    for (int i = 0; i < 1000; ++i) again.raw({0xc1, static_cast<std::uint8_t>(i)});
    ASSERT_TRUE(pump([&] { return again.down; }));
    EXPECT_EQ(lines_about(ie2), 0u);
    // When the window ends, one line says how much was left out.
    sched.advance(o.refusal_window + o.pass_interval);
    EXPECT_TRUE(has_log(format_text("Net: %d more lines about 127.0.0.2 left out (refused packets, cut connections)",
                                    2 * (o.refusals_to_drop + 1) - o.log_lines_per_address)));
    // The pair plays on.
    relay(*b, *a, "request", Json{{"t", "end"}, {"pid", 2}});
    EXPECT_EQ(server->server()->partner_of(ia), ib);
}

TEST_F(RelayLimitsTest, OccasionalBadPacketsAreEachLoggedAndNeverCutThePeerOff) {
    const auto& o = server->server()->options();
    RawPeer& p = peer("127.0.0.2");
    for (int i = 0; i < o.refusals_to_drop + 5; ++i) {
        const std::size_t before = logs.size();
        p.raw({0xc1});
        ASSERT_TRUE(pump([&] { return logs.size() > before; }));
        sched.advance(o.refusal_window);
    }
    settle();
    EXPECT_FALSE(p.down);
    EXPECT_EQ(server->transport().peer_count(), 1u);
}

TEST_F(RelayLimitsTest, APeerThatStopsReadingIsCutOffBeforeItsQueueGrows) {
    pair_two(casual_info(0, "A"), casual_info(0, "B"));
    b->paused = true;
    const std::size_t limit = server->server()->options().transport.queued_bytes_per_peer;
    const Json big = {{"t", "end"}, {"pid", 1}, {"pad", std::string(3000, 'x')}};
    std::size_t most = 0;
    for (int i = 0; i < 200 && !told_left(*a); ++i) {
        a->call("_rpc_relay", Json::array({"apply", big}));
        pump_for(sched, 0.002, [&] {
            poll_peers();
            most = std::max(most, server->transport().queued_bytes(ib));
        });
    }
    ASSERT_TRUE(pump([&] { return told_left(*a); }));
    EXPECT_LE(most, limit);
    EXPECT_TRUE(has_log(format_text("SERVER: ligação %d cortada — não lê o que lhe é enviado", ib)));
    EXPECT_FALSE(server->server()->partner_of(ia));
}

TEST_F(RelayLimitsTest, QueueSpamReachesTheAccountServiceOncePerTokenAndRequestAllowance) {
    accounts.add_session("shared", {{"id", 21}, {"name", "Rita"}, {"rank_points", 0}});
    // Eight peers over four addresses: half repeat one good token, half send a new random one each time.
    std::vector<RawPeer*> spammers;
    for (int i = 0; i < 8; ++i) spammers.push_back(&peer("127.0.0." + std::to_string(2 + i % 4)));
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 8; ++i)
            spammers[i]->call("_rpc_queue",
                              Json::array({ranked_info(i < 4 ? "shared" : "random-" + std::to_string(r * 8 + i))}));
        // Each round is answered before the next, as requests spread over seconds would be.
        settle(0.02);
        ASSERT_TRUE(pump([&] { return server->server()->checks_in_flight() == 0 && http.in_flight() == 0; }));
    }
    const auto& o = server->server()->options();
    const std::size_t version = accounts.hits("/api/version").size();
    const std::size_t sessions = accounts.hits("/internal/session").size();
    EXPECT_EQ(version, 1u);
    EXPECT_LE(sessions, 1u + 4u * static_cast<std::size_t>(o.queue_requests_per_window));
    EXPECT_EQ(server->server()->queued_peers().size(), 4u);  // the good token's four, never paired together
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(spammers[i]->named("_rpc_relayed").back().args[1], "Sessão inválida — inicia sessão outra vez.");
    // A new window lets a peer ask again.
    sched.advance(o.queue_window);
    const std::size_t before = accounts.hits("/internal/session").size();
    spammers[7]->call("_rpc_queue", Json::array({ranked_info("one-more")}));
    ASSERT_TRUE(pump([&] { return accounts.hits("/internal/session").size() == before + 1; }));
}

TEST_F(RelayLimitsTest, FinishedRankedMatchesAreNotJudgedOnCachedPoints) {
    accounts.add_session("ta", {{"id", 11}, {"name", "Ana"}, {"rank_points", 400}});
    accounts.add_session("tb", {{"id", 12}, {"name", "Bruno"}, {"rank_points", 400}});
    pair_two(ranked_info("ta"), ranked_info("tb"));
    a->call("_rpc_report", Json::array({1, "same"}));
    b->call("_rpc_report", Json::array({1, "same"}));
    ASSERT_TRUE(pump([&] { return !a->named("_rpc_rank_update").empty(); }));
    // The service now knows 430; queueing again asks it rather than reusing the answer about 400.
    accounts.add_session("ta", {{"id", 11}, {"name", "Ana"}, {"rank_points", 430}});
    const std::size_t before = accounts.hits("/internal/session").size();
    a->call("_rpc_queue", Json::array({ranked_info("ta")}));
    ASSERT_TRUE(pump([&] { return accounts.hits("/internal/session").size() == before + 1; }));
}

TEST_F(RelayLimitsTest, APlayerWhoStopsPlayingCountsAsHavingLeft) {
    struct Case {
        const char* what;
        bool host_plays, guest_plays, ranked;
    };
    const Case cases[] = {
        {"player 2 stops", true, false, false},
        {"player 1 stops (player 2 cannot play either)", false, false, false},
        {"ranked player 2 stops and loses", true, false, true},
        {"both play", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([](NetOptions&) {});
        accounts.add_session("ta", {{"id", 11}, {"name", "Ana"}, {"rank_points", 400}});
        accounts.add_session("tb", {{"id", 12}, {"name", "Bruno"}, {"rank_points", 400}});
        if (c.ranked)
            pair_two(ranked_info("ta"), ranked_info("tb"));
        else
            pair_two(casual_info(0, "A"), casual_info(0, "B"));
        const double limit = server->server()->options().idle_limit;
        // Player 1 ends a turn every 50 s (its own or, on time, the other's); player 2 plays
        // once in each of its turns. Transport keep-alives go on in real time all along.
        const double step = 10.0;
        for (double t = step; t <= 2 * limit; t += step) {
            sched.advance(step);
            settle(0.005);
            if (t < limit - step) {
                ASSERT_FALSE(told_left(*a) || told_left(*b)) << t;
            }
            if (!(c.host_plays && c.guest_plays) && t >= limit + step) break;
            if (c.host_plays && static_cast<int>(t) % 50 == 0) relay(*a, *b, "apply", Json{{"t", "end"}, {"pid", 1}});
            if (c.guest_plays && static_cast<int>(t) % 100 == 0)
                relay(*b, *a, "request", Json{{"t", "end"}, {"pid", 2}});
        }
        RawPeer& idle = c.host_plays ? *b : *a;
        RawPeer& left_behind = c.host_plays ? *a : *b;
        if (c.host_plays && c.guest_plays) {
            settle();
            EXPECT_FALSE(told_left(*a) || told_left(*b));
            EXPECT_EQ(server->server()->partner_of(ia), ib);
            continue;
        }
        ASSERT_TRUE(pump([&] { return told_left(left_behind) && idle.down; }));
        EXPECT_FALSE(server->server()->partner_of(ia));
        if (c.ranked) {
            ASSERT_FALSE(left_behind.named("_rpc_rank_update").empty());
            EXPECT_EQ(left_behind.named("_rpc_rank_update")[0].args[0], 430);
        }
    }
}
