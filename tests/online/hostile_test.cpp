#include "server_fixture.hpp"

using namespace zatra;
using namespace zatra::testing;

namespace {
class HostileTest : public ServerFixture {};

std::vector<std::uint8_t> pack(const Json& j) { return Json::to_msgpack(j); }
}  // namespace

TEST_F(HostileTest, AHostilePeerNeitherStopsNorCorruptsTheServer) {
    // Two well-behaved players, paired before the noise starts.
    RawPeer& a = peer();
    RawPeer& b = peer();
    const int ia = queue_and_wait(a, casual_info(0, "A"));
    const int ib = queue_and_wait(b, casual_info(0, "B"));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return server->server()->partner_of(ia) == ib; }));

    RawPeer& evil = peer();
    RawPeer& waiting = peer();
    const int iw = queue_and_wait(waiting, casual_info(4, "W"));
    auto good = rpc::encode("_rpc_queue", Json::array({casual_info(4)}));
    const std::vector<std::vector<std::uint8_t>> noise = {
        {0x00},
        {0xc1, 0xc1, 0xc1},
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        pack(Json::array({"_rpc_matched", casual_info(0), 1})),
        pack(Json::array({"_rpc_start", casual_info(0)})),
        pack(Json::array({"_rpc_relayed", "left", nullptr})),
        pack(Json::array({"_rpc_rank_update", 99999})),
        pack(Json::array({"_rpc_apply", Json{{"t", "end"}, {"pid", 1}}})),
        pack(Json::array({"_rpc_hello", casual_info(0)})),
        pack(Json::array({"_rpc_queue", "not a record"})),
        pack(Json::array({"_rpc_queue", Json{{"v", "1"}}})),
        pack(Json::array({"_rpc_queue", Json{{"v", 1.5}}})),
        pack(Json::array({"_rpc_relay", "request"})),
        pack(Json::array({"_rpc_relay", 5, Json::object()})),
        pack(Json::array({"_rpc_report", 1, "x", "y"})),
        pack(Json::array({"_rpc_queue", Json{{"v", Net::PROTOCOL}, {"deck", std::string(7000, 'D')}}})),
        std::vector<std::uint8_t>(200000, 0x91),  // oversize: never even reaches the decoder
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& n : noise) evil.raw(n);
    settle(0.3);

    // The pair still relays, in order, in both directions.
    const Json req = {{"t", "end"}, {"pid", 2}};
    for (int i = 0; i < 20; ++i) b.call("_rpc_relay", Json::array({"request", Json{{"t", "end"}, {"n", i}}}));
    a.call("_rpc_relay", Json::array({"apply", req}));
    ASSERT_TRUE(pump([&] { return a.named("_rpc_relayed").size() == 20 && b.named("_rpc_relayed").size() == 1; }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.named("_rpc_relayed")[i].args[1]["n"], i);
    EXPECT_EQ(server->server()->partner_of(ia), ib);
    EXPECT_EQ(server->server()->partner_of(iw), std::nullopt);

    // A flood of queue requests from one peer leaves it queued once, and the server still
    // pairs a newcomer with the waiting player.
    for (int i = 0; i < 200; ++i) evil.call("_rpc_queue", Json::array({casual_info(7, "E")}));
    ASSERT_TRUE(pump([&] {
        auto q = server->server()->queued_peers();
        return q.size() == 2;
    }));
    settle(0.3);
    EXPECT_EQ(server->server()->queued_peers().size(), 2u);
    RawPeer& newcomer = peer();
    queue_and_wait(newcomer, casual_info(4, "N"));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return !waiting.named("_rpc_matched").empty(); }));
    EXPECT_EQ(waiting.named("_rpc_matched")[0].args[0]["names"]["2"], "N");
    // The hostile peer heard only the server's own refusals, never a partner's message.
    for (const auto& c : evil.named("_rpc_relayed")) EXPECT_EQ(c.args[0], "error");
    EXPECT_TRUE(evil.named("_rpc_matched").empty());
    // Dropped packets were logged (the first few of each address).
    int dropped = 0;
    for (const auto& l : logs) dropped += l.rfind("Net: dropped", 0) == 0;
    EXPECT_GT(dropped, 0);
}

TEST_F(HostileTest, ProvokedDisconnectsInEveryStateAreCleanedUp) {
    // One peer queued, a casual pair, and one idle peer all vanish.
    RawPeer& q = peer();
    queue_and_wait(q, casual_info(8));
    RawPeer& m1 = peer();
    RawPeer& m2 = peer();
    const int i1 = queue_and_wait(m1, casual_info(1));
    const int i2 = queue_and_wait(m2, casual_info(1));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return server->server()->partner_of(i1) == i2; }));
    RawPeer& idle = peer();
    q.t.close();
    m1.t.close();
    idle.t.close();
    // The paired player's seat is kept for its return a while, then the pair is undone too.
    ASSERT_TRUE(pump([&] { return server->server()->queued_peers().empty() && server->server()->away_seat(i2) == 1; }));
    ASSERT_TRUE(pump([&] { return !m2.named("_rpc_relayed").empty(); }));
    EXPECT_EQ(m2.named("_rpc_relayed")[0].args[0], "away");
    sched.advance(server->server()->options().seat_kept_for + 0.5);
    ASSERT_TRUE(pump([&] { return !server->server()->partner_of(i2) && m2.named("_rpc_relayed").size() == 2; }));
    EXPECT_EQ(m2.named("_rpc_relayed")[1].args[0], "left");
    ASSERT_TRUE(pump([&] { return server->transport().peer_count() == 1; }));
}
