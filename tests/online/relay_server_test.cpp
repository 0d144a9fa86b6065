#include "server_fixture.hpp"
#include <gmock/gmock.h>

using namespace zatra;
using namespace zatra::testing;

namespace {
class RelayServerTest : public ServerFixture {};

// Builds the account service's answer for a session token. The id identifies the account, so two
// tokens answered with the same id belong to one player.
Json account(int id, const std::string& name, int points) {
    return {{"id", id}, {"name", name}, {"rank_points", points}, {"providers", {"zatra"}}};
}
}  // namespace

TEST_F(RelayServerTest, LeaguesMustMatchUntilFifteenSecondsHavePassed) {
    RawPeer& a = peer();
    RawPeer& b = peer();
    const int ia = queue_and_wait(a, casual_info(0, "A"));
    const int ib = queue_and_wait(b, casual_info(3, "B"));
    EXPECT_TRUE(has_log(format_text("SERVER: na fila %d (normal, liga 0) — 1 à espera", ia)));
    EXPECT_TRUE(has_log(format_text("SERVER: na fila %d (normal, liga 3) — 2 à espera", ib)));
    // Stops just short of the limit, where leagues 0 and 3 must still be kept apart.
    sched.advance(14.9);
    settle();
    EXPECT_FALSE(server->server()->partner_of(ia));
    // Brings the wait to 15.5 s, past the limit and with room for the next pairing pass.
    sched.advance(0.6);
    ASSERT_TRUE(pump([&] { return !a.named("_rpc_matched").empty() && !b.named("_rpc_matched").empty(); }));
    EXPECT_EQ(server->server()->partner_of(ia), ib);
    EXPECT_TRUE(has_log(format_text("SERVER: partida %d vs %d", ia, ib)));
    // The first argument of the call is the match configuration, the same for both sides; the
    // second is the receiver's own player number. Whoever queued first is player 1.
    const auto ma = a.named("_rpc_matched")[0], mb = b.named("_rpc_matched")[0];
    EXPECT_EQ(ma.args[1], 1);
    EXPECT_EQ(mb.args[1], 2);
    EXPECT_EQ(ma.args[0], mb.args[0]);
    EXPECT_EQ(ma.args[0]["names"]["1"], "A");
    EXPECT_EQ(ma.args[0]["names"]["2"], "B");
    EXPECT_EQ(ma.args[0]["seed"], 1000);
    // A casual match leaves the key out altogether instead of setting it to false.
    EXPECT_FALSE(ma.args[0].contains("ranked"));
}

TEST_F(RelayServerTest, ASameLeagueNewcomerIsPairedWithTheFirstAtOnce) {
    RawPeer& a = peer();
    RawPeer& b = peer();
    RawPeer& c = peer();
    const int ia = queue_and_wait(a, casual_info(0));
    const int ib = queue_and_wait(b, casual_info(3));
    // At 5 s the two waiting players are still too far apart in league to meet, so the newcomer
    // finds both in the queue.
    sched.advance(5.0);
    const int ic = queue_and_wait(c, casual_info(0));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return !c.named("_rpc_matched").empty(); }));
    EXPECT_EQ(server->server()->partner_of(ia), ic);
    // The newcomer becomes player 2 because the other one was waiting before it.
    EXPECT_EQ(c.named("_rpc_matched")[0].args[1], 2);
    EXPECT_EQ(server->server()->queued_peers(), std::vector<int>{ib});
}

TEST_F(RelayServerTest, RankedNeverMeetsCasualNorTheSameAccount) {
    accounts.add_session("tok-a", account(7, "Ana", 100));
    // A second token for account 7. It begins with the first token's text, so the log search at
    // the end of the test catches both.
    accounts.add_session("tok-a2", account(7, "Ana", 100));
    RawPeer& r1 = peer();
    RawPeer& c1 = peer();
    RawPeer& r2 = peer();
    const int i1 = queue_and_wait(r1, ranked_info("tok-a"));
    const int ic = queue_and_wait(c1, casual_info(0));
    const int i2 = queue_and_wait(r2, ranked_info("tok-a2"));
    EXPECT_TRUE(has_log(format_text("SERVER: na fila %d (ranked, liga 0) — 1 à espera", i1)));
    // Twice the fifteen seconds after which leagues stop mattering. What still keeps the three
    // apart is ranked against casual, and one account against itself.
    sched.advance(30.0);
    settle();
    EXPECT_FALSE(server->server()->partner_of(i1));
    EXPECT_FALSE(server->server()->partner_of(ic));
    EXPECT_FALSE(server->server()->partner_of(i2));
    EXPECT_EQ(server->server()->queued_peers().size(), 3u);
    // The session token never reaches the log.
    for (const auto& l : logs) EXPECT_EQ(l.find("tok-a"), std::string::npos) << l;
}

TEST_F(RelayServerTest, RefusedQueueRequestsGetTheirErrorText) {
    accounts.min_version = "1.2.0";
    struct Case {
        const char* what;
        Json info;
        const char* error;
    };
    Json wrong_protocol = casual_info(0);
    wrong_protocol["v"] = Net::PROTOCOL - 1;
    Json no_protocol = casual_info(0);
    // A missing protocol number must be refused with the same text as a wrong one.
    no_protocol.erase("v");
    Json old = casual_info(0);
    old["version"] = "1.1.9";
    Json missing_version = casual_info(0);
    missing_version.erase("version");
    const std::vector<Case> cases = {
        {"an older protocol", wrong_protocol, "Versão incompatível — atualiza o jogo."},
        {"no protocol", no_protocol, "Versão incompatível — atualiza o jogo."},
        {"outdated", old, "Versão desatualizada — atualiza o jogo para jogar online."},
        {"no version", missing_version, "Versão desatualizada — atualiza o jogo para jogar online."},
        {"bad token",
         [] {
             Json i = ranked_info("nope");
             // The expected answer is the session error, not the version one, although the minimum
             // is 1.2.0 and this has two parts.
             i["version"] = "1.2";
             return i;
         }(),
         "Sessão inválida — inicia sessão outra vez."},
        {"no token",
         [] {
             Json i = ranked_info("");
             i["version"] = "2.0";
             return i;
         }(),
         "Sessão inválida — inicia sessão outra vez."},
    };
    for (const auto& c : cases) {
        // A fresh peer for each case, so its first relayed message can only be the answer to this
        // request.
        RawPeer& p = peer();
        p.call("_rpc_queue", Json::array({c.info}));
        ASSERT_TRUE(pump([&] { return !p.named("_rpc_relayed").empty(); })) << c.what;
        const auto got = p.named("_rpc_relayed")[0];
        EXPECT_EQ(got.args[0], "error") << c.what;
        EXPECT_EQ(got.args[1], c.error) << c.what;
    }
    EXPECT_TRUE(server->server()->queued_peers().empty());
}

TEST_F(RelayServerTest, WithoutTheAccountServiceCasualPlayGoesOnAndRankedIsRefused) {
    NetOptions o;
    o.server_bind_address = "127.0.0.1";
    o.server.accounts_url = "http://127.0.0.1:1";  // nothing listens there
    o.server.http_timeout = 2.0;
    // Replaces the fixture's server, so it must come before any peer() call: peers made earlier
    // would lose their server.
    server = std::make_unique<Net>(sched, loc, http, small_catalogue(), simple_ranks(), o);
    server->set_log([this](const std::string& l) { logs.push_back(l); });
    // Port 0 lets the system choose a free port, which is read back below for the peers to use. An
    // empty string means that serving has begun.
    ASSERT_EQ(server->serve(0), "");
    port = server->listening_port();
    RawPeer& casual = peer();
    RawPeer& ranked = peer();
    // Casual play needs no account, so it is accepted even though the version record cannot be
    // fetched either.
    EXPECT_NE(queue_and_wait(casual, casual_info(0)), 0);
    // A ranked request depends on the session check. When the service cannot be reached, the
    // player gets the same text as for a bad token.
    ranked.call("_rpc_queue", Json::array({ranked_info("tok")}));
    ASSERT_TRUE(pump([&] { return !ranked.named("_rpc_relayed").empty(); }));
    EXPECT_EQ(ranked.named("_rpc_relayed")[0].args[1], "Sessão inválida — inicia sessão outra vez.");
}

TEST_F(RelayServerTest, ASecondQueueRequestReplacesTheFirst) {
    RawPeer& a = peer();
    const int ia = queue_and_wait(a, casual_info(0));
    a.call("_rpc_queue", Json::array({casual_info(2)}));
    // The count stays at one waiting, so the league 0 entry is gone by the time the league 2 entry
    // is counted.
    ASSERT_TRUE(pump([&] { return has_log(format_text("SERVER: na fila %d (normal, liga 2) — 1 à espera", ia)); }));
    EXPECT_EQ(server->server()->queued_peers(), std::vector<int>{ia});
}

TEST_F(RelayServerTest, RelayForwardsOnlyTheThreeKindsInTheirDirection) {
    RawPeer& a = peer();
    RawPeer& b = peer();
    queue_and_wait(a, casual_info(0));
    queue_and_wait(b, casual_info(0));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return !a.named("_rpc_matched").empty() && !b.named("_rpc_matched").empty(); }));
    const Json move = {{"t", "move"}, {"pid", 2}, {"from", {1, 8}}, {"to", {1, 7}}};
    // Player 2 asks, player 1 applies or rejects; anything else is dropped.
    b.call("_rpc_relay", Json::array({"request", move}));
    // Player 2 may only ask. If this passed, it could have moves applied on player 1's device
    // without player 1 deciding.
    b.call("_rpc_relay", Json::array({"apply", move}));
    // "left" is the server's own announcement; a peer must not be able to forge it. The same goes
    // for "error" below.
    b.call("_rpc_relay", Json::array({"left", nullptr}));
    a.call("_rpc_relay", Json::array({"request", move}));
    a.call("_rpc_relay", Json::array({"error", "Fake"}));
    a.call("_rpc_relay", Json::array({"apply", move}));
    a.call("_rpc_relay", Json::array({"reject", "Não é a tua vez."}));
    // Waits for the three messages that should pass. The settle after it gives any wrongly
    // forwarded one time to show up in the exact counts.
    ASSERT_TRUE(pump([&] { return b.named("_rpc_relayed").size() == 2 && !a.named("_rpc_relayed").empty(); }));
    settle();
    const auto to_a = a.named("_rpc_relayed");
    const auto to_b = b.named("_rpc_relayed");
    ASSERT_EQ(to_a.size(), 1u);
    EXPECT_EQ(to_a[0].args, Json::array({"request", move}));
    ASSERT_EQ(to_b.size(), 2u);
    EXPECT_EQ(to_b[0].args, Json::array({"apply", move}));
    EXPECT_EQ(to_b[1].args, Json::array({"reject", "Não é a tua vez."}));
}

TEST_F(RelayServerTest, UnpairedRelaysAreDroppedAndALeavingPartnerIsAnnounced) {
    RawPeer& lone = peer();
    lone.call("_rpc_relay", Json::array({"request", Json::object()}));
    RawPeer& a = peer();
    RawPeer& b = peer();
    const int ia = queue_and_wait(a, casual_info(0));
    const int ib = queue_and_wait(b, casual_info(0));
    sched.advance(0.5);
    // Asks the server directly, since this test needs the pairing itself and not what the peers
    // were told.
    ASSERT_TRUE(pump([&] { return server->server()->partner_of(ia).has_value(); }));
    settle();
    EXPECT_TRUE(lone.named("_rpc_relayed").empty());
    // Leaving on purpose: the device says so before it closes, and no seat is kept.
    b.call("_rpc_leave", Json::array());
    // The goodbye has to be handled before the connection closes. Otherwise the close would count
    // as a drop, and player 1 would hear "away" first.
    settle();
    b.t.close();
    ASSERT_TRUE(pump([&] { return !a.named("_rpc_relayed").empty(); }));
    EXPECT_EQ(a.named("_rpc_relayed")[0].args, Json::array({"left", nullptr}));
    EXPECT_FALSE(server->server()->partner_of(ia));
    EXPECT_FALSE(server->server()->partner_of(ib));
}

// Follows one seat through its whole life: dropped, claimed with a wrong secret, taken back with
// the right one, then dropped again until it expires. The indexes into the messages of a grow
// throughout, so an extra call early on shifts the later checks.
TEST_F(RelayServerTest, ADroppedSeatIsKeptAMinuteAndTakenBackOnlyWithItsSecret) {
    RawPeer& a = peer();
    RawPeer& b = peer();
    const int ia = queue_and_wait(a, casual_info(0));
    queue_and_wait(b, casual_info(0));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return !a.named("_rpc_seat").empty() && !b.named("_rpc_seat").empty(); }));
    const Json seat = b.named("_rpc_seat")[0].args[0];
    // Both seats name the same match, but each has its own secret, so one player cannot claim the
    // other's seat.
    EXPECT_NE(seat["secret"], a.named("_rpc_seat")[0].args[0]["secret"]);
    EXPECT_EQ(seat["match"], a.named("_rpc_seat")[0].args[0]["match"]);
    // Player 1's records pass and are kept, unread.
    const Json first = {{"t", "move"}, {"pid", 1}, {"n", 0}, {"sum", "r1"}};
    const Json second = {{"t", "end"}, {"pid", 1}, {"n", 1}};
    a.call("_rpc_relay", Json::array({"apply", first}));
    a.call("_rpc_relay", Json::array({"apply", second}));
    ASSERT_TRUE(pump([&] { return b.named("_rpc_relayed").size() == 2; }));

    b.t.close();  // a dropped connection, no goodbye
    ASSERT_TRUE(pump([&] { return !a.named("_rpc_relayed").empty(); }));
    // The 60 is the number of seconds the seat is kept, and the clock steps at the end of the test
    // rely on it.
    EXPECT_EQ(a.named("_rpc_relayed")[0].args, Json::array({"away", 60}));
    // Gives the number of the empty seat in this player's match, and 0 once nobody is away.
    EXPECT_EQ(server->server()->away_seat(ia), 2);
    // Player 1 goes on while the seat waits (the end of turn's checksum, say): kept too.
    const Json third = {{"t", "sum"}, {"n", 1}, {"sum", "r2"}};
    a.call("_rpc_relay", Json::array({"apply", third}));
    // The third record must reach the server before the rejoin, or the replay could hold two
    // records instead of three.
    settle();

    RawPeer& thief = peer();
    // The right match with a wrong secret: knowing the match is not enough to get in.
    Json wrong = {{"v", Net::PROTOCOL}, {"match", seat["match"]}, {"secret", std::string(32, '0')}};
    thief.call("_rpc_rejoin", Json::array({wrong}));
    ASSERT_TRUE(pump([&] { return !thief.named("_rpc_relayed").empty(); }));
    EXPECT_EQ(thief.named("_rpc_relayed")[0].args, Json::array({"error", "Não foi possível voltar à partida."}));
    // The failed attempt leaves the seat waiting for its real owner.
    EXPECT_EQ(server->server()->away_seat(ia), 2);

    RawPeer& back = peer();
    back.call("_rpc_rejoin",
              Json::array({Json{{"v", Net::PROTOCOL}, {"match", seat["match"]}, {"secret", seat["secret"]}}}));
    // The new connection is sent all three records: the two the old one had already received and
    // the one relayed while the seat was empty.
    ASSERT_TRUE(pump([&] { return back.named("_rpc_relayed").size() == 3; }));
    ASSERT_EQ(back.named("_rpc_resync").size(), 1u);
    const Json resync = back.named("_rpc_resync")[0].args[0];
    EXPECT_EQ(resync["pid"], 2);
    // Announces how many records are replayed: first, second and third. They come in the order
    // they were sent, so the device can rebuild the match from the configuration.
    EXPECT_EQ(resync["count"], 3);
    EXPECT_EQ(resync["config"], b.named("_rpc_matched")[0].args[0]);
    EXPECT_EQ(back.named("_rpc_relayed")[0].args, Json::array({"apply", first}));
    EXPECT_EQ(back.named("_rpc_relayed")[2].args, Json::array({"apply", third}));
    ASSERT_TRUE(pump([&] { return a.named("_rpc_relayed").size() == 2; }));
    EXPECT_EQ(a.named("_rpc_relayed")[1].args, Json::array({"back", nullptr}));
    EXPECT_EQ(server->server()->away_seat(ia), 0);
    // The seat's new connection plays on: its requests reach player 1.
    back.call("_rpc_relay", Json::array({"request", Json{{"t", "end"}, {"pid", 2}}}));
    // The third message for player 1, after "away" and "back". It shows that the new connection
    // has fully taken over seat 2.
    ASSERT_TRUE(pump([&] { return a.named("_rpc_relayed").size() == 3; }));

    // Dropped again and never back: after a minute it has left.
    back.t.close();
    // The second drop is announced as the fourth message.
    ASSERT_TRUE(pump([&] { return a.named("_rpc_relayed").size() == 4; }));
    // One second short of the limit, so no further message may arrive. The 1.5 s below make it
    // 60.5 s and the seat is given up.
    sched.advance(59.0);
    settle();
    EXPECT_EQ(a.named("_rpc_relayed").size(), 4u);
    sched.advance(1.5);
    ASSERT_TRUE(pump([&] { return a.named("_rpc_relayed").size() == 5; }));
    EXPECT_EQ(a.named("_rpc_relayed")[4].args, Json::array({"left", nullptr}));
    EXPECT_FALSE(server->server()->partner_of(ia));
}

namespace {
// Starts each test from a paired ranked match between accounts 11 and 12, with the points the test
// chooses. The session tokens are "ta" for player 1 and "tb" for player 2.
class RankedTest : public RelayServerTest {
protected:
    // Queues Ana first, which makes her player 1. Points must be registered before queueing,
    // because the server reads them through the session check.
    void start(int points_a, int points_b) {
        accounts.add_session("ta", account(11, "Ana", points_a));
        accounts.add_session("tb", account(12, "Bruno", points_b));
        a = &peer();
        b = &peer();
        ia = queue_and_wait(*a, ranked_info("ta"));
        ib = queue_and_wait(*b, ranked_info("tb"));
        // Long enough for accounts in different leagues, such as 100 and 950 points, to be paired
        // as well.
        sched.advance(15.0);
        ASSERT_TRUE(pump([&] { return !a->named("_rpc_matched").empty() && !b->named("_rpc_matched").empty(); }));
        config = a->named("_rpc_matched")[0].args[0];
    }
    // The request must hold valid JSON, since the parsed result is used without a test.
    Json body(const FakeAccounts::Hit& h) { return *parse_json(h.body); }
    RawPeer* a = nullptr;
    RawPeer* b = nullptr;
    int ia = 0, ib = 0;
    Json config;
};
}  // namespace

TEST_F(RankedTest, PairingUsesAccountNamesAndLeagueDecks) {
    start(100, 950);
    EXPECT_EQ(config["ranked"], true);
    // The requests carried just a token, so these names can only come from the account service.
    EXPECT_EQ(config["names"]["1"], "Ana");
    EXPECT_EQ(config["names"]["2"], "Bruno");
    // Deck sizes follow the account's league: 12 cards at 100 points and 18 at 950, within the
    // same match.
    EXPECT_EQ(config["decks"]["1"].size(), 12u);
    EXPECT_EQ(config["decks"]["2"].size(), 18u);
    EXPECT_TRUE(has_log(format_text("SERVER: partida %d vs %d (ranked)", ia, ib)));
    EXPECT_TRUE(server->server()->in_ranked_match(ia));
}

TEST_F(RankedTest, EqualReportsMovePointsForBothAccounts) {
    start(310, 310);
    // Points move when both devices send the same winner and the same text about the final state.
    a->call("_rpc_report", Json::array({1, "r3|m0/0"}));
    b->call("_rpc_report", Json::array({1, "r3|m0/0"}));
    ASSERT_TRUE(pump([&] { return !a->named("_rpc_rank_update").empty() && !b->named("_rpc_rank_update").empty(); }));
    EXPECT_EQ(a->named("_rpc_rank_update")[0].args[0], 340);
    // A loss costs 20 points, as the match at 400 that ends on 380 shows. Here 310 - 20 would be
    // 290, so the result is raised to 300.
    EXPECT_EQ(b->named("_rpc_rank_update")[0].args[0], 300);  // not below the start of its league
    EXPECT_TRUE(has_log("SERVER: ranked — venceu o jogador 1"));
    // The players' updates and the requests to the service travel separately, so having the first
    // does not mean the second have arrived.
    ASSERT_TRUE(
        pump([&] { return accounts.hits("/internal/rank").size() == 2 && !accounts.hits("/internal/match").empty(); }));
    // Both players' points go out at once, so the service may hear them in either order.
    std::vector<Json> ranks;
    for (const auto& hit : accounts.hits("/internal/rank")) ranks.push_back(body(hit));
    EXPECT_THAT(ranks, ::testing::UnorderedElementsAre(Json{{"account_id", 11}, {"points", 340}},
                                                       Json{{"account_id", 12}, {"points", 300}}));
    // One record covers the whole match. Its after values are the adjusted ones, so player 2 is
    // written as 300 and not 290.
    EXPECT_EQ(body(accounts.hits("/internal/match")[0]), (Json{{"a1", 11},
                                                               {"a2", 12},
                                                               {"winner", 1},
                                                               {"p1_before", 310},
                                                               {"p1_after", 340},
                                                               {"p2_before", 310},
                                                               {"p2_after", 300}}));
    EXPECT_FALSE(server->server()->in_ranked_match(ia));
}

TEST_F(RankedTest, DifferentReportsChangeNobody) {
    start(310, 310);
    a->call("_rpc_report", Json::array({1, "r3|m0/0"}));
    // Both name player 1 as the winner, but the texts differ, and that alone is enough to void the
    // result.
    b->call("_rpc_report", Json::array({1, "r3|m1/0"}));
    ASSERT_TRUE(pump([&] { return !server->server()->in_ranked_match(ia); }));
    EXPECT_TRUE(has_log("SERVER: resultados diferentes — ranked sem pontos: [1, \"r3|m0/0\"] [1, \"r3|m1/0\"]"));
    // Leaving afterwards settles nothing either.
    b->t.close();
    // Waits for any word to player 1 about the dropped connection, so the server has handled it
    // before the points are checked.
    ASSERT_TRUE(pump([&] { return !a->named("_rpc_relayed").empty(); }));
    settle();
    EXPECT_TRUE(a->named("_rpc_rank_update").empty());
    EXPECT_TRUE(accounts.hits("/internal/rank").empty());
}

TEST_F(RankedTest, BadReportsAreIgnored) {
    start(0, 0);
    RawPeer& outsider = peer();
    outsider.call("_rpc_report", Json::array({1, "x"}));
    // The winner must be 1 or 2; 3 and 0 lie just outside that range on either side.
    a->call("_rpc_report", Json::array({3, "x"}));
    a->call("_rpc_report", Json::array({0, "x"}));
    settle();
    // None of the three reports ended the match, and none may be kept as player 1's answer, or the
    // real report below could not agree with player 2's.
    EXPECT_TRUE(server->server()->in_ranked_match(ia));
    // A real report still counts afterwards.
    a->call("_rpc_report", Json::array({2, "same"}));
    b->call("_rpc_report", Json::array({2, "same"}));
    ASSERT_TRUE(pump([&] { return !b->named("_rpc_rank_update").empty(); }));
    // Player 2 won from 0 points, and the usual 30 are added.
    EXPECT_EQ(b->named("_rpc_rank_update")[0].args[0], 30);
    EXPECT_TRUE(outsider.named("_rpc_rank_update").empty());
}

TEST_F(RankedTest, LeavingMidMatchLosesAndThePartnerHearsPointsThenLeft) {
    start(400, 400);
    b->call("_rpc_leave", Json::array());
    // Lets the goodbye arrive before the close, so the match is lost at once and no seat is kept
    // for a minute.
    settle();
    b->t.close();
    ASSERT_TRUE(pump([&] { return !a->named("_rpc_relayed").empty(); }));
    ASSERT_FALSE(a->got.empty());
    // Order on the wire: the new points first, then "left".
    std::vector<std::string> order;
    // The match and seat calls belong to the pairing, so they are skipped to leave just what the
    // departure caused.
    for (const auto& c : a->got)
        if (c.name != "_rpc_matched" && c.name != "_rpc_seat") order.push_back(c.name);
    EXPECT_EQ(order, (std::vector<std::string>{"_rpc_rank_update", "_rpc_relayed"}));
    EXPECT_EQ(a->named("_rpc_rank_update")[0].args[0], 430);
    ASSERT_TRUE(pump([&] { return accounts.hits("/internal/rank").size() == 2; }));
    // Both players' points go out at once, so the service may hear them in either order.
    std::vector<Json> ranks;
    for (const auto& hit : accounts.hits("/internal/rank")) ranks.push_back(body(hit));
    // The winner goes from 400 to 430 and the one who left from 400 to 380, the same amounts as
    // for a match played to its end.
    EXPECT_THAT(ranks, ::testing::UnorderedElementsAre(Json{{"account_id", 11}, {"points", 430}},
                                                       Json{{"account_id", 12}, {"points", 380}}));
}

TEST_F(RankedTest, AReportedWinnerStandsWhenTheOtherDeviceLeaves) {
    start(400, 400);
    // Player 2 says it won, then player 1 goes away before reporting.
    b->call("_rpc_report", Json::array({2, "r9"}));
    // The report has to be in before player 1 leaves, so that the server settles the match with
    // one report on hand.
    settle();
    a->call("_rpc_leave", Json::array());
    settle();
    a->t.close();
    ASSERT_TRUE(pump([&] { return !b->named("_rpc_rank_update").empty(); }));
    // Player 2's claim and player 1's departure point to the same winner, so a single report is
    // enough for the 30 points.
    EXPECT_EQ(b->named("_rpc_rank_update")[0].args[0], 430);
    EXPECT_TRUE(has_log("SERVER: ranked — venceu o jogador 2"));
}

TEST_F(RelayServerTest, APeerThatLeavesDuringItsSessionCheckIsForgotten) {
    accounts.add_session("slow", account(5, "Lenta", 0));
    // This delay runs in real time, not on the scheduler's clock, and keeps the check open long
    // enough to leave in the middle of it.
    accounts.session_delay_ms = 400;
    RawPeer& p = peer();
    p.call("_rpc_queue", Json::array({ranked_info("slow")}));
    // Waits until the service has really been asked, so the close falls between the question and
    // its answer.
    ASSERT_TRUE(
        pump([&] { return server->server()->checks_in_flight() == 1 && !accounts.hits("/internal/session").empty(); }));
    p.t.close();
    ASSERT_TRUE(pump([&] { return server->server()->checks_in_flight() == 0; }));
    // Longer than the 400 ms delay, so a late answer would have come in by now. It must not put
    // the departed peer in the queue, nor log that it did.
    settle(0.6);
    EXPECT_TRUE(server->server()->queued_peers().empty());
    for (const auto& l : logs) EXPECT_EQ(l.find("na fila"), std::string::npos) << l;
}
