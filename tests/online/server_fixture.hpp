/*
 * Runs a Net as a relay server inside the test process and drives it with raw peers, all on one
 * scheduler. The constructor serves on a port the system picks and peer() connects clients to it;
 * pump and settle then move the scheduler and poll those clients together, so neither side waits
 * on the other. The free functions supply a small card catalogue, simple league rules and player
 * information for queue entries. Seeds count up from 1000 and log lines are collected, which keeps
 * results predictable and open to checks.
 */
#pragma once
// A relay server on loopback with a stand-in account service, and raw clients around it.
#include "online/net.hpp"
#include "online_test_util.hpp"

#include <gtest/gtest.h>

#include <list>
#include <set>

namespace zatra::testing {

inline Catalogue small_catalogue() {
    Catalogue c;
    // Static because the lambda below uses it without a capture and is called long after this
    // function has returned.
    static const std::set<std::string> cards = {"Mago", "Guerreiro", "Arqueiro", "Curandeiro", "Pocao", "Bomba"};
    c.is_card = [](const std::string& id) { return cards.count(id) != 0; };
    // casual_info sends only "Mago" and "Arqueiro", so a deck of "Guerreiro" can be recognised as
    // the default.
    c.default_deck = std::vector<std::string>(18, "Guerreiro");
    c.skin_exists = [](const std::string&, const std::string& id) { return id == "classic"; };
    c.default_skin = [](const std::string&) { return std::string("classic"); };
    return c;
}

// League rules as the tables give them, with a reduced deck that keeps the first cards.
inline RankRules simple_ranks() {
    RankRules r;
    // One league per 300 points, from 0 to 8: 950 gives 3, negative points count as 0, and 2400 or
    // more stays at 8.
    r.rank_for = [](int p) { return std::min(8, std::max(0, p) / 300); };
    r.deck_size = [](int p) { return p < 300 ? 12 : p < 600 ? 14 : p < 900 ? 16 : 18; };
    // A loss costs 20 points but never drops a player below the start of the league: 650 becomes
    // 630, while 610 stops at 600. Below 300 points a loss costs nothing.
    r.points_after = [](int p, bool won) {
        if (won) return p + 30;
        if (p < 300) return p;
        return std::max((std::min(8, p / 300)) * 300, p - 20);
    };
    // Ignores the random source and takes the leading cards, so a test can tell in advance which
    // ones remain. A deck shorter than the size is kept whole.
    r.reduced_deck = [](const std::vector<std::string>& d, int size, Rng&) {
        return std::vector<std::string>(d.begin(), d.begin() + std::min<std::size_t>(d.size(), size));
    };
    return r;
}

inline Json casual_info(int league, const std::string& name = "P") {
    Json deck = Json::array();
    for (int i = 0; i < 18; ++i) deck.push_back(i % 2 ? "Mago" : "Arqueiro");
    return {{"v", Net::PROTOCOL},
            {"version", "1.0.0"},
            {"name", name},
            {"deck", deck},
            {"skins", {{"background", "classic"}, {"piece", "classic"}, {"card", "classic"}}},
            {"league", league},
            {"arena", 0},
            {"ranked", false}};
}

inline Json ranked_info(const std::string& token) {
    Json i = casual_info(0);
    i["ranked"] = true;
    i["token"] = token;
    return i;
}

class ServerFixture : public ::testing::Test {
protected:
    ServerFixture() {
        NetOptions o;
        o.server_bind_address = "127.0.0.1";
        o.server.accounts_url = accounts.url();
        server = std::make_unique<Net>(sched, loc, http, small_catalogue(), simple_ranks(), o);
        server->set_log([this](const std::string& l) { logs.push_back(l); });
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor. An empty text means that serving began; only then is there a port to read.
        EXPECT_EQ(server->serve(0), "");
        port = server->listening_port();
        server->server()->set_seed_source([this] { return next_seed++; });
    }

    RawPeer& peer(const std::string& from = {}) {
        // The list keeps earlier references valid when more peers are added, which a vector would
        // not. They end when restart clears the list.
        peers.emplace_back();
        RawPeer& p = peers.back();
        EXPECT_TRUE(p.connect(port, 1 << 20, from));
        EXPECT_TRUE(pump([&] { return p.up; }));
        return p;
    }
    // A fresh server with other options, in place of the fixture's.
    void restart(const std::function<void(NetOptions&)>& adjust) {
        peers.clear();
        NetOptions o;
        o.server_bind_address = "127.0.0.1";
        o.server.accounts_url = accounts.url();
        // Runs after the defaults are set, so a test may override any of them, the address and the
        // account service included.
        adjust(o);
        // The assignment destroys the old Net before the new one starts to serve. next_seed and
        // logs are not reset, so seeds and lines from before the restart carry on.
        server = std::make_unique<Net>(sched, loc, http, small_catalogue(), simple_ranks(), o);
        server->set_log([this](const std::string& l) { logs.push_back(l); });
        ASSERT_EQ(server->serve(0), "");
        port = server->listening_port();
        server->server()->set_seed_source([this] { return next_seed++; });
    }
    bool pump(const std::function<bool()>& pred, double limit = 10.0) {
        return pump_until(sched, pred, limit, [this] { poll_peers(); });
    }
    void settle(double seconds = 0.2) {
        pump_for(sched, seconds, [this] { poll_peers(); });
    }
    void poll_peers() {
        for (auto& p : peers) p.poll();
    }
    // The server-side id of a raw peer: the one whose queue entry appeared.
    int queue_and_wait(RawPeer& p, const Json& info) {
        // The id is found by comparison: with {2} queued before and {2, 3} after, the result is 3.
        // Queue one peer at a time, since with two new entries the last one wins. The result is 0
        // if no new entry is seen within the time limit, for instance when the server refuses it.
        const auto before = server->server()->queued_peers();
        p.call("_rpc_queue", Json::array({info}));
        int id = 0;
        pump([&] {
            for (int q : server->server()->queued_peers())
                if (std::find(before.begin(), before.end(), q) == before.end()) id = q;
            return id != 0;
        });
        return id;
    }
    bool has_log(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }

    Scheduler sched;
    Loc loc;
    // Before the client, so that it stops after the client closed its kept-alive connections
    // (it would otherwise wait for them to time out).
    FakeAccounts accounts;
    HttpClient http{sched};
    // Declared after the scheduler, the account service and the HTTP client, so it is destroyed
    // while they still exist.
    std::unique_ptr<Net> server;
    int port = 0;
    std::int64_t next_seed = 1000;
    std::list<RawPeer> peers;
    std::vector<std::string> logs;
};

}  // namespace zatra::testing
