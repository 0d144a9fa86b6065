// The relay's forwarding of packets as they came, its version record on a timer, its figures
// and its stopping, on loopback against a stand-in account service.
#include "server_fixture.hpp"

using namespace zatra;
using namespace zatra::testing;

namespace {
// Adds a ready-made casual match to the shared fixture. The pointers a and b are borrowed from
// peer(), which owns the objects, while ia and ib hold the numbers by which the server knows the
// same two players. All four are unset until pair_two() has run.
class RelayOperatorTest : public ServerFixture {
protected:
    // Two casual peers paired: a is player 1, b player 2.
    void pair_two() {
        a = &peer();
        b = &peer();
        ia = queue_and_wait(*a, casual_info(0));
        ib = queue_and_wait(*b, casual_info(0));
        // Both are in league 0, so half a second on the scheduler's clock is enough; different
        // leagues would have to wait much longer.
        sched.advance(0.5);
        ASSERT_TRUE(pump([&] { return !a->named("_rpc_matched").empty() && !b->named("_rpc_matched").empty(); }));
    }
    RawPeer* a = nullptr;
    RawPeer* b = nullptr;
    int ia = 0, ib = 0;
};

using Bytes = std::vector<std::uint8_t>;

// Takes x by value, so the shared head and kind bytes can be extended again for the next case.
Bytes cat(Bytes x, const Bytes& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

// A payload of arrays nested `depth` deep around one integer.
Bytes nested(int depth) {
    // 0x91 is MessagePack for an array of one element, so nested(2) gives 91 91 07, which reads as
    // [[7]].
    Bytes out(static_cast<std::size_t>(depth), 0x91);
    out.push_back(0x07);
    return out;
}
}  // namespace

TEST_F(RelayOperatorTest, PayloadsArriveAsSentAndMalformedOnesAreRefused) {
    pair_two();
    // MessagePack by hand: 0x93 opens an array of three and 0xaa a string of ten bytes, the call's
    // name. The kind and the payload must follow to complete the array.
    const Bytes head = {0x93, 0xaa, '_', 'r', 'p', 'c', '_', 'r', 'e', 'l', 'a', 'y'};
    const Bytes request = {0xa7, 'r', 'e', 'q', 'u', 'e', 's', 't'};
    // The same seven letters with a separate length byte: nine bytes in place of eight, but an
    // equal string once decoded.
    const Bytes request_str8 = {0xd9, 0x07, 'r', 'e', 'q', 'u', 'e', 's', 't'};
    const Bytes move = Json::to_msgpack(Json{{"t", "move"}, {"pid", 2}, {"from", {1, 8}}, {"to", {1, 7}}, {"x", 1.5}});
    struct Case {
        const char* what;
        Bytes packet;
        bool forwarded;
    };
    // The call's own array counts towards the depth: nested(14) makes 15 arrays in all and passes,
    // nested(15) makes 16 and is refused. "No payload" fails because the head promises three
    // elements and two arrive.
    const Case cases[] = {
        {"a record", cat(cat(head, request), move), true},
        {"the kind written the long way", cat(cat(head, request_str8), move), true},
        {"nested as deep as a call may be", cat(cat(head, request), nested(14)), true},
        {"nested one deeper", cat(cat(head, request), nested(15)), false},
        {"a map keyed by a number", cat(cat(head, request), {0x81, 0x01, 0x02}), false},
        {"cut short", cat(cat(head, request), Bytes(move.begin(), move.end() - 1)), false},
        {"a second value after it", cat(cat(cat(head, request), move), {0xc0}), false},
        {"binary data", cat(cat(head, request), {0xc4, 0x01, 0x00}), false},
        {"no payload", cat(head, request), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sched.advance(server->server()->options().refusal_window);  // each refusal gets its log line
        const std::size_t before = a->named("_rpc_relayed").size();
        // A refused packet sends nothing to the partner, so a new log line is the sign that the
        // server has dealt with it.
        const std::size_t refused = logs.size();
        b->raw(c.packet);
        if (c.forwarded) {
            ASSERT_TRUE(pump([&] { return a->named("_rpc_relayed").size() == before + 1; }));
            // Byte 12 is the first after the head. If it is 0xd9 the kind takes 9 bytes and the
            // payload starts at 21, otherwise the kind takes 8 and it starts at 20.
            const Bytes payload(c.packet.begin() + static_cast<long>(head.size() + (c.packet[12] == 0xd9 ? 9 : 8)),
                                c.packet.end());
            EXPECT_EQ(a->named("_rpc_relayed").back().args, Json::array({"request", Json::from_msgpack(payload)}));
        } else {
            ASSERT_TRUE(pump([&] { return logs.size() > refused; }));
            // Leaves time for a wrongly forwarded packet to arrive before the count is compared.
            settle(0.05);
            EXPECT_EQ(a->named("_rpc_relayed").size(), before);
            EXPECT_NE(logs.back().find(format_text("Net: dropped a packet from peer %d", ib)), std::string::npos)
                << logs.back();
        }
    }
    // Three of the nine cases are forwarded; refused packets must not enter this count.
    EXPECT_EQ(server->server()->relayed_count(), 3u);
}

TEST_F(RelayOperatorTest, TheVersionRecordIsAskedForOnTheTimerNotPerQueueRequest) {
    accounts.min_version = "1.2.0";
    Json old = casual_info(0);
    old["version"] = "1.1.0";
    RawPeer& p = peer();
    for (int i = 0; i < 3; ++i) {
        p.call("_rpc_queue", Json::array({old}));
        // Waiting for answer i + 1 keeps the requests apart, so three separate refusals stand
        // behind the single hit checked below.
        ASSERT_TRUE(pump([&] { return p.named("_rpc_relayed").size() == static_cast<std::size_t>(i + 1); }));
        EXPECT_EQ(p.named("_rpc_relayed").back().args[1], "Versão desatualizada — atualiza o jogo para jogar online.");
    }
    EXPECT_EQ(accounts.hits("/api/version").size(), 1u);
    // The service lowers its minimum: the next refresh brings it.
    accounts.min_version = "1.0.0";
    sched.advance(server->server()->options().version_refresh);
    // The hit is recorded when the service is asked, so the wait also needs the HTTP client idle.
    // Until the reply is back, the server would still judge by 1.2.0.
    ASSERT_TRUE(pump([&] { return accounts.hits("/api/version").size() == 2 && http.in_flight() == 0; }));
    settle(0.05);
    // The same 1.1.0 record that was refused three times now meets the minimum of 1.0.0.
    EXPECT_NE(queue_and_wait(p, old), 0);
}

TEST_F(RelayOperatorTest, FiguresCountPeersMatchesQueueAndRelayedMessages) {
    pair_two();
    RawPeer& waiting = peer();
    // The other two are already matched, so this peer stays queued: three connections, one match,
    // one waiting.
    queue_and_wait(waiting, casual_info(5));
    const Json move = {{"t", "move"}, {"pid", 2}};
    for (int i = 0; i < 4; ++i) b->call("_rpc_relay", Json::array({"request", move}));
    ASSERT_TRUE(pump([&] { return a->named("_rpc_relayed").size() == 4; }));
    server->server()->log_figures();
    // The rate that follows is left out of the comparison, since it depends on how long the run
    // has taken.
    EXPECT_NE(logs.back().find("SERVER: 3 ligações, 1 partidas, 1 na fila, "), std::string::npos) << logs.back();
    EXPECT_NE(logs.back().find(" mensagens/s (4 reencaminhadas)"), std::string::npos) << logs.back();
    // On the timer as well.
    const std::size_t lines = logs.size();
    sched.advance(server->server()->options().stats_every);
    // Nothing else is going on, so the next line to appear is taken to be the timed one. No
    // message was relayed since the last figures.
    ASSERT_TRUE(pump([&] { return logs.size() > lines; }));
    EXPECT_NE(logs.back().find("SERVER: 3 ligações, 1 partidas, 1 na fila, 0.0 mensagens/s"), std::string::npos)
        << logs.back();
}

TEST_F(RelayOperatorTest, StoppingTellsEveryPeerAndSettlesNoRankedResult) {
    accounts.add_session("ta", {{"id", 11}, {"name", "Ana"}, {"rank_points", 400}});
    accounts.add_session("tb", {{"id", 12}, {"name", "Bruno"}, {"rank_points", 400}});
    a = &peer();
    b = &peer();
    queue_and_wait(*a, ranked_info("ta"));
    queue_and_wait(*b, ranked_info("tb"));
    sched.advance(0.5);
    ASSERT_TRUE(pump([&] { return !a->named("_rpc_matched").empty() && !b->named("_rpc_matched").empty(); }));
    // Puts a third peer in the queue, so the stop meets both matched and waiting players.
    RawPeer& waiting = peer();
    queue_and_wait(waiting, casual_info(0));
    const Json stopping = Json::array({"error", "O servidor vai parar — volta a tentar daqui a pouco."});
    server->server()->begin_stop();
    for (RawPeer* p : {a, b, &waiting}) {
        ASSERT_TRUE(pump([&] { return !p->named("_rpc_relayed").empty(); }));
        EXPECT_EQ(p->named("_rpc_relayed").back().args, stopping);
    }
    EXPECT_TRUE(server->server()->queued_peers().empty());
    // Stopping is not finished while devices are still connected; it completes below, once all
    // three have closed.
    EXPECT_FALSE(server->server()->stopped());
    // Whatever a peer still sends gets the same answer; a relayed record goes nowhere.
    b->call("_rpc_relay", Json::array({"request", Json::object()}));
    ASSERT_TRUE(pump([&] { return b->named("_rpc_relayed").size() == 2; }));
    EXPECT_EQ(b->named("_rpc_relayed").back().args, stopping);
    // The devices leave: nobody won, nothing is written, and nothing is left to wait for.
    for (RawPeer* p : {a, b, &waiting}) p->t.close();
    ASSERT_TRUE(pump([&] { return server->server()->stopped(); }));
    // The stop notice is all that player 1 heard, so the request sent by b was not passed on.
    EXPECT_EQ(a->named("_rpc_relayed").size(), 1u);
    EXPECT_TRUE(accounts.hits("/internal/rank").empty());
    EXPECT_TRUE(accounts.hits("/internal/match").empty());
    // A new connection is turned away.
    RawPeer late;
    // Starting the connection succeeds locally; the refusal shows later as down. This peer does
    // not come from peer(), so the wait has to poll it itself.
    ASSERT_TRUE(late.connect(port));
    ASSERT_TRUE(pump([&] {
        late.poll();
        return late.down;
    }));
}
