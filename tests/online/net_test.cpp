// Net between devices on loopback: the local handshake and configuration, the host-judged
// action protocol with the client's inbox, leaving in every state, and the device side of
// relay mode against a stand-in server. The match rules are a stand-in here; the real rules
// play through Net in net_match_test.cpp.
#include "server_fixture.hpp"

using namespace zatra;
using namespace zatra::testing;

namespace {

// Stands in for the match rules behind Net. It answers from plain fields that a test sets directly
// and records what Net hands it, so a test can make one device busy, refuse an action or drift out
// of step without any real game state.
class FakePort : public NetMatchPort {
public:
    Json info = casual_info(0, "Ana");
    std::string token;
    bool busy = false;
    int local = 0;
    Json config;
    bool online = false;
    std::vector<Json> applied;
    // The verdict on an action: an empty string accepts it, any other text is the reason for
    // refusal. The default accepts everything, and a test replaces it on one device to make that
    // side refuse.
    std::function<std::string(const Json&)> judge = [](const Json&) { return std::string(); };
    // Stays -1 until Net delivers points, so a test can tell that no rank update got through.
    int rank_points = -1;

    Json player_info() override {
        Json i = info;
        // Erased from a copy: `info` itself is left as the test set it, and only what Net receives
        // lacks the key.
        i.erase("ranked");
        return i;
    }
    std::string session_token() override { return token; }
    void begin_match(const Json& c, int l) override {
        config = c;
        local = l;
        online = true;
    }
    void set_online(bool o) override { online = o; }
    bool is_busy() override { return busy; }
    std::string apply(const Json& a) override {
        const std::string r = judge(a);
        // Refused actions are not recorded, so the size and order of `applied` show exactly what
        // this device accepted.
        if (r.empty()) applied.push_back(a);
        return r;
    }
    std::string checksum() override { return sum; }
    void set_rank_points(int p) override { rank_points = p; }
    void restart_match(const Json& c, int l) override {
        ++restarts;
        // A restart is followed by a replay from the first action. Without the clear, two actions
        // played before a drop and replayed after it would show as four.
        applied.clear();
        begin_match(c, l);
    }
    void set_timer_paused(bool p) override { timer_paused = p; }
    std::string write_desync_report(const Json& r) override {
        reports.push_back(r);
        // Counts from 1 in each port, so the first report on either device is "report-1.json", the
        // name the desync notice is expected to carry.
        return "report-" + std::to_string(reports.size()) + ".json";
    }

    // Plain text that does not follow the applied actions. Two devices therefore agree until a
    // test changes one of them.
    std::string sum = "r1|m0/0";
    int restarts = 0;
    bool timer_paused = false;
    std::vector<Json> reports;
};

// One device: a Net with its stand-in rules, on its own manual clock.
struct Device {
    // The order of these members matters. `net` is built from the scheduler, texts and HTTP client
    // and points at `port`, so it is declared after them and destroyed before them; the
    // connections in `c` come later still and go before `net`.
    Scheduler sched;
    Loc loc;
    HttpClient http{sched};
    FakePort port;
    std::unique_ptr<Net> net;
    std::vector<std::string> logs;
    // Counters rather than flags, so a test can check that an event came exactly once or not at
    // all.
    int ready = 0, left = 0, failed = 0;
    std::vector<std::string> rejected;
    std::vector<int> ranks;
    Connections c;

    // Options are taken by value and three of them are overwritten below, so a test's own bind
    // address, announce flag or connect timeout has no effect here. Ports and the server bind
    // address pass through as given.
    explicit Device(NetOptions o = {}) {
        o.host_bind_address = "127.0.0.1";
        o.announce = false;  // no announcements in these tests
        // Short, so that a connection nobody answers fails well inside the ten seconds that pump()
        // waits by default.
        o.connect_timeout_ms = 500;
        net = std::make_unique<Net>(sched, loc, http, small_catalogue(), simple_ranks(), o);
        net->set_match_port(&port);
        net->set_log([this](const std::string& l) { logs.push_back(l); });
        c += net->match_ready.connect([this] { ++ready; });
        c += net->opponent_left.connect([this] { ++left; });
        c += net->connection_failed.connect([this] { ++failed; });
        c += net->action_rejected.connect([this](const std::string& m) { rejected.push_back(m); });
        c += net->rank_updated.connect([this](int p) { ranks.push_back(p); });
        c += net->desync_detected.connect([this](const DesyncNotice& n) { notices.push_back(n); });
        c += net->opponent_waiting.connect([this](int s) { waiting.push_back(s); });
        c += net->opponent_returned.connect([this] { ++returned; });
        c += net->resynced.connect([this] { ++resynced; });
    }
    std::vector<DesyncNotice> notices;
    // The seconds left, as each opponent_waiting signal gave them, so a test can check the whole
    // sequence and not just the last value.
    std::vector<int> waiting;
    int returned = 0, resynced = 0;
    // Searching from position 0 only makes rfind a prefix test, so a test can match the fixed
    // start of a log line whose tail varies.
    bool logged(const std::string& prefix) const {
        for (const auto& l : logs)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Runs the frames of every device until pred holds (a bound on waiting, not a speed check).
bool pump(std::initializer_list<Device*> ds, const std::function<bool()>& pred, double limit = 10.0,
          const std::function<void()>& extra = {}) {
    // The limit is measured in real time, while the devices run on manual clocks. The two are
    // independent: ten seconds of pumping takes nothing off a sixty-second countdown.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!pred()) {
        // Checked after pred, so a condition that already holds returns true without running a
        // single frame.
        if (std::chrono::steady_clock::now() > end) return false;
        // A step of 0.0 runs the frame's work without moving the device's clock. Tests that need
        // time to pass call sched.update() themselves with the seconds they want.
        for (Device* d : ds) d->sched.update(0.0);
        if (extra) extra();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
// The condition never holds, so this runs for the full time and the result is ignored. It is for
// checks that something does not happen, where there is no event to wait for.
void settle(std::initializer_list<Device*> ds, double seconds = 0.2, const std::function<void()>& extra = {}) {
    pump(
        ds, [] { return false; }, seconds, extra);
}

// Gives each test an open room on `host` and a `client` set up to find it, not yet connected. A
// test can change either player's info first, then call connect_and_start().
class LocalMatch : public ::testing::Test {
protected:
    void SetUp() override {
        NetOptions o;
        // Port 0 lets the system choose a free port, so tests don't collide. The real number is
        // known only once host() has succeeded, which is why the client's options are made after
        // it.
        o.game_port = 0;
        host = std::make_unique<Device>(o);
        ASSERT_EQ(host->net->host("Sala de Ana"), "");
        NetOptions oc;
        oc.game_port = host->net->listening_port();
        client = std::make_unique<Device>(oc);
        client->port.info = casual_info(2, "Bruno");
    }
    // Waits for both `ready` counters to be exactly 1. A test that starts a second match on the
    // same devices must set them back to 0 first, or the wait would be over before the new match
    // begins.
    void connect_and_start() {
        // The spaces around the address are deliberate: join() has to accept it with them.
        ASSERT_EQ(client->net->join(" 127.0.0.1 "), "");
        EXPECT_EQ(client->net->status, "A ligar a 127.0.0.1…");
        ASSERT_TRUE(pump({host.get(), client.get()}, [&] { return host->ready == 1 && client->ready == 1; }));
    }
    std::unique_ptr<Device> host, client;
};

// `n` only shifts the squares, so that tests can tell actions apart: move(2, 3) is player 2 going
// from [3, 0] to [3, 1].
Json move(int pid, int n = 0) { return {{"t", "move"}, {"pid", pid}, {"from", {n, 0}}, {"to", {n, 1}}}; }

}  // namespace

TEST_F(LocalMatch, HandshakeBuildsOneValidatedConfigurationForBoth) {
    Json deck = casual_info(0)["deck"];
    deck[17] = "NotACard";  // 17 good ids and one unknown: the default deck instead
    client->port.info["deck"] = deck;
    // 26 characters, to go past the limit of 16 that is checked below.
    client->port.info["name"] = "Bruno de Albuquerque Silva";
    // This background and the host's arena 9 are requests that the configuration must not copy:
    // the checks below expect "classic" and 5 in their place.
    client->port.info["skins"] = {{"background", "gold"}, {"piece", "classic"}};
    host->port.info["arena"] = 9;
    connect_and_start();

    // The three copies are compared first, so the field checks after this need to look at only one
    // of them.
    const Json& c = client->port.config;
    EXPECT_EQ(c, host->port.config);
    EXPECT_EQ(c, client->net->match_config);
    EXPECT_EQ(c["names"]["1"], "Ana");
    EXPECT_EQ(c["names"]["2"], "Bruno de Albuque");  // cut to 16 characters
    EXPECT_EQ(c["decks"]["2"], Json(small_catalogue().default_deck));
    EXPECT_EQ(c["decks"]["1"], casual_info(0)["deck"]);
    EXPECT_EQ(c["skins"]["2"]["background"], "classic");
    EXPECT_EQ(c["arena"], 5);
    ASSERT_TRUE(c["seed"].is_number_integer());
    // The seed must fit a non-negative signed 32-bit integer, from 0 to 2^31 - 1.
    EXPECT_GE(c["seed"].get<std::int64_t>(), 0);
    EXPECT_LE(c["seed"].get<std::int64_t>(), 2147483647);

    EXPECT_EQ(host->net->role, Net::Role::HOST);
    EXPECT_EQ(client->net->role, Net::Role::CLIENT);
    EXPECT_EQ(host->port.local, 1);
    EXPECT_EQ(client->port.local, 2);
    EXPECT_TRUE(host->net->is_authority());
    EXPECT_FALSE(client->net->is_authority());
    EXPECT_EQ(host->net->opponent_name(), "Bruno de Albuque");
    EXPECT_EQ(client->net->opponent_name(), "Ana");
    EXPECT_EQ(host->net->status, "A começar a partida!");
    EXPECT_EQ(client->net->status, "A começar a partida!");
    EXPECT_TRUE(client->port.online);
}

// The sizes of `applied` run on through the whole test: 1 after the host's move, 2 after the
// client's, still 2 after the refusals and while the client is busy, then 4 once its inbox is
// played.
TEST_F(LocalMatch, HostJudgesAndTheClientAppliesInOrder) {
    connect_and_start();
    Device& h = *host;
    Device& cl = *client;

    // The host's own action: applied at once, then on the client.
    ASSERT_EQ(h.net->submit(move(1)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 1; }));
    EXPECT_EQ(cl.port.applied[0], move(1));

    // The client asks with pid 1: it is applied as player 2's action on both.
    ASSERT_EQ(cl.net->submit(move(1, 3)), "");
    EXPECT_EQ(cl.port.applied.size(), 1u);  // nothing until the host answers
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 2; }));
    EXPECT_EQ(h.port.applied.back(), move(2, 3));
    EXPECT_EQ(cl.port.applied.back(), move(2, 3));

    // A refusal by the host comes back as action_rejected and changes nothing.
    h.port.judge = [](const Json&) { return std::string("Não é a tua vez."); };
    ASSERT_EQ(cl.net->submit(move(2, 4)), "");
    // The client's submit() returned empty because that only means the request went out. The
    // host's verdict comes later, through the signal, so it has to be waited for.
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.rejected.size() == 1; }));
    EXPECT_EQ(cl.rejected[0], "Não é a tua vez.");
    EXPECT_EQ(h.port.applied.size(), 2u);
    EXPECT_EQ(cl.port.applied.size(), 2u);
    EXPECT_EQ(h.net->submit(move(1)), "Não é a tua vez.");  // the host's own refusal is returned
    h.port.judge = [](const Json&) { return std::string(); };

    // While the client resolves an end of turn it neither sends nor applies.
    cl.port.busy = true;
    // Here the refusal is submit()'s own return value: a busy device answers for itself, with no
    // word from the host.
    EXPECT_EQ(cl.net->submit(move(2)), "Espera um momento…");
    ASSERT_EQ(h.net->submit(move(1, 5)), "");
    ASSERT_EQ(h.net->submit(Json{{"t", "end"}, {"pid", 1}}), "");
    // Waiting until both actions are in the inbox comes first. Otherwise an unchanged `applied`
    // could just mean that they were still on their way, not that the client was holding them.
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.net->inbox_size() == 2; }));
    settle({&h, &cl}, 0.1);
    EXPECT_EQ(cl.port.applied.size(), 2u);
    cl.port.busy = false;
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 4; }));
    EXPECT_EQ(cl.port.applied[2], move(1, 5));
    EXPECT_EQ(cl.port.applied[3]["t"], "end");

    // A device that refuses what the host accepted says so and goes on.
    cl.port.judge = [](const Json&) { return std::string("Peça inválida."); };
    ASSERT_EQ(h.net->submit(move(1, 2)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.net->status == "Aviso: dessincronização (Peça inválida.)"; }));
    EXPECT_TRUE(cl.logged("Ação rejeitada localmente (dessincronização?): "));
    EXPECT_TRUE(cl.net->in_match);
}

TEST_F(LocalMatch, AFullRoomTurnsAwayASecondClientAndAWrongVersionIsRefused) {
    connect_and_start();
    RawPeer late;
    ASSERT_TRUE(late.connect(host->net->listening_port()));
    // RawPeer sets `down` both for a lost connection and for one that never came up, so either way
    // of being turned away satisfies this.
    ASSERT_TRUE(pump(
        {host.get(), client.get()}, [&] { return late.down; }, 10.0, [&] { late.poll(); }));
    EXPECT_TRUE(host->net->in_match);
    // Still the first client's id: the late arrival did not take its place.
    EXPECT_EQ(host->net->opponent_peer(), 2);

    // A fresh room and a peer that speaks another protocol number.
    ASSERT_EQ(host->net->host("Sala"), "");
    RawPeer old;
    // The port is read again because the room was opened anew, and port 0 may have given it a
    // different number.
    ASSERT_TRUE(old.connect(host->net->listening_port()));
    ASSERT_TRUE(pump(
        {host.get()}, [&] { return old.up; }, 10.0, [&] { old.poll(); }));
    Json info = casual_info(0);
    // Derived from the constant, so the number stays wrong when the protocol is raised.
    info["v"] = Net::PROTOCOL - 1;
    old.call("_rpc_hello", Json::array({info}));
    ASSERT_TRUE(pump(
        {host.get()}, [&] { return old.down; }, 10.0, [&] { old.poll(); }));
    EXPECT_EQ(host->net->status, "Versão do adversário incompatível.");
    EXPECT_FALSE(host->net->in_match);
    // Zero means that nobody holds the opponent's place, so the room can take another.
    EXPECT_EQ(host->net->opponent_peer(), 0);
}

TEST_F(LocalMatch, CallsFromTheWrongSideAreDroppedAndLogged) {
    RawPeer evil;
    ASSERT_TRUE(evil.connect(host->net->listening_port()));
    ASSERT_TRUE(pump(
        {host.get()}, [&] { return evil.up; }, 10.0, [&] { evil.poll(); }));
    // The calls below belong to a host or a server. Coming from a client they must change nothing,
    // and the log line expected for _rpc_start gives the sender as the reason, not the contents.
    const Json cfg = {{"seed", 1}, {"decks", Json::object()}, {"names", Json::object()}};
    evil.call("_rpc_start", Json::array({cfg}));
    evil.call("_rpc_apply", Json::array({move(1)}));
    evil.call("_rpc_matched", Json::array({cfg, 1}));
    evil.call("_rpc_rank_update", Json::array({5000}));
    evil.call("_rpc_relayed", Json::array({"left", nullptr}));
    evil.call("_rpc_request", Json::array({move(2)}));  // no match yet: ignored
    evil.raw({0x92, 0xa5});                             // truncated
    // Valid MessagePack, but the arguments are a bare string where the other calls pass an array.
    evil.raw(Json::to_msgpack(Json::array({"_rpc_hello", "x"})));
    // None of these packets has an answer to wait for, so the host is given a fixed time to work
    // through them before its state is checked.
    settle({host.get()}, 0.3, [&] { evil.poll(); });
    EXPECT_FALSE(host->net->in_match);
    EXPECT_EQ(host->net->role, Net::Role::HOST);
    EXPECT_TRUE(host->port.applied.empty());
    EXPECT_EQ(host->port.rank_points, -1);
    EXPECT_TRUE(host->logged("Net: dropped _rpc_start from peer 2, which may not send it"));
    EXPECT_TRUE(host->logged("Net: dropped a packet from peer 2: "));
    // The same peer can still play properly afterwards.
    evil.call("_rpc_hello", Json::array({casual_info(0, "Eve")}));
    ASSERT_TRUE(pump(
        {host.get()}, [&] { return host->ready == 1; }, 10.0, [&] { evil.poll(); }));
}

TEST_F(LocalMatch, LeavingInEveryState) {
    // A device that goes before the match (it never said hello): the room waits for another.
    {
        RawPeer quiet;
        ASSERT_TRUE(quiet.connect(host->net->listening_port()));
        // The peer counts as the opponent from the moment it connects, before any hello. That is
        // what lets it go again without a match ever having existed.
        ASSERT_TRUE(pump(
            {host.get()}, [&] { return host->net->opponent_peer() != 0; }, 10.0, [&] { quiet.poll(); }));
        quiet.t.close();
    }
    ASSERT_TRUE(pump({host.get()}, [&] { return host->net->opponent_peer() == 0; }));
    EXPECT_EQ(host->net->status, "O adversário saiu. À espera de outro…");
    // No match had begun, so opponent_left must stay silent; only the status line tells of it.
    EXPECT_EQ(host->left, 0);
    EXPECT_EQ(host->net->role, Net::Role::HOST);

    // A client that goes mid-match on purpose: no seat is kept, the host hears opponent_left
    // at once and keeps its room.
    connect_and_start();
    client->net->leave();
    // The client keeps being served so its goodbye goes out however slow this machine is.
    ASSERT_TRUE(pump({host.get(), client.get()}, [&] { return host->left == 1; }));
    EXPECT_FALSE(host->net->in_match);
    EXPECT_FALSE(host->port.online);
    EXPECT_EQ(host->net->role, Net::Role::HOST);

    // The host goes mid-match: the client hears it and is back to NONE.
    host->ready = client->ready = 0;
    // With the counters back at 0 this waits for a real second match, in the room that the host
    // kept open.
    connect_and_start();
    host->net->leave();
    // Only the client runs here, so the host's goodbye has to arrive without any further frames on
    // the host.
    ASSERT_TRUE(pump({client.get()}, [&] { return client->left == 1; }));
    EXPECT_EQ(client->net->status, "O anfitrião saiu.");
    EXPECT_EQ(client->net->role, Net::Role::NONE);
    EXPECT_FALSE(client->net->in_match);
    EXPECT_EQ(client->net->inbox_size(), 0u);
}

// The host's last actions are its word: a client still playing them (the winning blow, say)
// hears that the host left only once they are played.
TEST_F(LocalMatch, AClientPlaysTheHostsLastActionsBeforeHearingItLeft) {
    connect_and_start();
    Device& h = *host;
    Device& cl = *client;
    // Holds the client in the middle of showing something, so the host's last two actions pile up
    // in its inbox.
    cl.port.busy = true;
    ASSERT_EQ(h.net->submit(move(1, 2)), "");
    ASSERT_EQ(h.net->submit(Json{{"t", "end"}, {"pid", 1}}), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.net->inbox_size() == 2; }));
    h.net->leave();
    settle({&h, &cl}, 0.3);
    EXPECT_EQ(cl.left, 0);
    EXPECT_TRUE(cl.net->in_match);
    cl.port.busy = false;
    // The host is no longer run: the client has to finish on its own, playing both actions first
    // and only then reporting that the opponent left.
    ASSERT_TRUE(pump({&cl}, [&] { return cl.left == 1; })) << cl.net->status;
    ASSERT_EQ(cl.port.applied.size(), 2u);
    EXPECT_EQ(cl.port.applied[1]["t"], "end");
    EXPECT_EQ(cl.net->status, "O anfitrião saiu.");
    EXPECT_FALSE(cl.net->in_match);
}

// Actions are numbered from 0 across the match. The first move is 0, the end of turn is 1 and the
// move that reveals the difference is 2, which is the index expected in the notices and reports.
TEST_F(LocalMatch, EveryApplyCarriesTheHostsChecksumAndADifferenceIsReportedOnBothSides) {
    connect_and_start();
    Device& h = *host;
    Device& cl = *client;
    ASSERT_EQ(h.net->submit(move(1)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 1; }));
    EXPECT_EQ(cl.port.applied[0], move(1));  // the index and checksum travel around the record

    // An end of turn still resolving on the host: its checksum follows once it settles.
    h.port.busy = true;
    ASSERT_EQ(h.net->submit(Json{{"t", "end"}, {"pid", 1}}), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 2; }));
    // Both checksums change while the host is still busy, as if the turn had resolved alike on the
    // two devices. The host's checksum for that action goes out only after `busy` falls, so it
    // must already be the new one.
    h.port.sum = "r2|m0/0";
    cl.port.sum = "r2|m0/0";
    h.port.busy = false;
    settle({&h, &cl}, 0.2);
    EXPECT_TRUE(cl.notices.empty());

    // The client's state changes behind the rules' back: the next action shows it.
    cl.port.sum = "r2|m9/9";
    ASSERT_EQ(h.net->submit(move(1, 2)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.notices.size() == 1 && h.notices.size() == 1; }));
    // Both devices must hold the same facts, whichever of them noticed first. Both files are named
    // "report-1.json" because each port counts its own reports.
    for (Device* d : {&h, &cl}) {
        const DesyncNotice& n = d->notices[0];
        EXPECT_EQ(n.index, 2);
        EXPECT_EQ(n.host_checksum, "r2|m0/0");
        EXPECT_EQ(n.client_checksum, "r2|m9/9");
        EXPECT_EQ(n.report_file, "report-1.json");
        EXPECT_EQ(n.message, "Dessincronização na ação 2: as duas partidas já não coincidem.");
        ASSERT_EQ(d->port.reports.size(), 1u);
        const Json& r = d->port.reports[0];
        EXPECT_EQ(r["desync"]["index"], 2);
        EXPECT_EQ(r["desync"]["host_checksum"], "r2|m0/0");
        EXPECT_EQ(r["desync"]["client_checksum"], "r2|m9/9");
        ASSERT_EQ(r["actions"].size(), 3u);
        EXPECT_EQ(r["actions"][1]["action"]["t"], "end");
        // The log carries the host's checksums, so a replay of it reproduces the host's side.
        EXPECT_EQ(r["actions"][1]["checksum"], "r2|m0/0");
        EXPECT_EQ(r["actions"][2]["checksum"], "r2|m0/0");
        EXPECT_EQ(r["config"], h.net->match_config);
        EXPECT_TRUE(d->net->in_match);  // the match goes on
    }
    // The side is what tells the two reports apart.
    EXPECT_EQ(h.port.reports[0]["desync"]["side"], "host");
    EXPECT_EQ(cl.port.reports[0]["desync"]["side"], "client");
    // One report per match.
    ASSERT_EQ(h.net->submit(move(1, 3)), "");
    // The client's checksum is still the altered one, so this action differs too. The wait gives a
    // second report time to appear if one were going to be written.
    settle({&h, &cl}, 0.2);
    EXPECT_EQ(cl.port.reports.size(), 1u);
}

TEST_F(LocalMatch, ADroppedClientTakesItsSeatBackAndCatchesUp) {
    connect_and_start();
    Device& h = *host;
    Device& cl = *client;
    ASSERT_EQ(h.net->submit(move(1)), "");
    ASSERT_EQ(h.net->submit(move(1, 2)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 2; }));

    // A cut says no goodbye, so the host keeps the seat and starts a countdown. leave() during a
    // connected match is the other case: there the host hears opponent_left at once.
    cl.net->cut_connection();
    EXPECT_TRUE(cl.net->reconnecting());
    EXPECT_EQ(cl.net->status, "Ligação perdida. A tentar voltar… (60 s)");
    EXPECT_TRUE(cl.net->in_match);
    ASSERT_TRUE(pump({&h}, [&] { return h.net->waiting_for_opponent(); }));
    EXPECT_EQ(h.net->status, "À espera que o adversário volte (60 s)");
    EXPECT_TRUE(h.port.timer_paused);
    // Play stops on both sides while the seat is empty. The host's refusal repeats its countdown;
    // the client gets the general wait message.
    EXPECT_EQ(h.net->submit(move(1, 3)), "À espera que o adversário volte (60 s)");
    EXPECT_EQ(cl.net->submit(move(2)), "Espera um momento…");
    // Five seconds away, on the manual clocks.
    h.sched.update(5.0);
    EXPECT_EQ(h.net->status, "À espera que o adversário volte (55 s)");
    // One signal when the wait began and one after the jump from 60 to 55: the seconds jumped over
    // are not announced one by one.
    EXPECT_EQ(h.waiting, (std::vector<int>{60, 55}));
    // Each device has its own clock, so moving the host's did nothing for the client.
    cl.sched.update(5.0);

    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.resynced == 1 && h.returned == 1; }));
    // The port empties `applied` when a match restarts. One restart with two records therefore
    // shows that the client replayed the match rather than keeping its old list.
    EXPECT_EQ(cl.port.restarts, 1);
    EXPECT_EQ(cl.port.applied, (std::vector<Json>{move(1), move(1, 2)}));
    EXPECT_EQ(cl.net->status, "De volta à partida!");
    EXPECT_EQ(h.net->status, "O adversário voltou!");
    EXPECT_FALSE(h.port.timer_paused);
    EXPECT_FALSE(cl.net->play_paused());
    EXPECT_EQ(h.left, 0);
    EXPECT_EQ(cl.left, 0);
    // Play goes on where it stood.
    ASSERT_EQ(h.net->submit(move(1, 4)), "");
    ASSERT_EQ(cl.net->submit(move(2, 5)), "");
    ASSERT_TRUE(pump({&h, &cl}, [&] { return cl.port.applied.size() == 4; }));
    EXPECT_EQ(cl.port.applied[3], move(2, 5));
    // Two actions before the drop and two after it: the replayed ones must not be counted twice.
    EXPECT_EQ(cl.net->action_count(), 4u);
    EXPECT_TRUE(cl.notices.empty());
}

TEST_F(LocalMatch, AnAwayPlayerWhoNeverReturnsHasLeftAfterSixtySeconds) {
    connect_and_start();
    Device& h = *host;
    Device& cl = *client;
    cl.net->cut_connection();
    cl.net->leave();  // this device gives up at once
    ASSERT_TRUE(pump({&h}, [&] { return h.net->waiting_for_opponent(); }));
    // The two steps fall on either side of the limit: at 59.5 seconds the seat is still held, at
    // 60.5 it is given up.
    h.sched.update(59.5);
    EXPECT_EQ(h.left, 0);
    EXPECT_TRUE(h.net->in_match);
    h.sched.update(1.0);
    EXPECT_EQ(h.left, 1);
    EXPECT_FALSE(h.net->in_match);
    EXPECT_FALSE(h.port.online);
    // The pause began with the wait, so giving up has to lift it as well as a return does.
    // Otherwise the timer would stay stopped with nobody left to wait for.
    EXPECT_FALSE(h.port.timer_paused);
    EXPECT_EQ(h.net->role, Net::Role::HOST);  // the room stays open for another

    // The device whose host is gone for good stops trying after the same time.
    h.ready = cl.ready = 0;
    connect_and_start();
    h.net->transport().close();  // the host's program is gone, without a goodbye
    ASSERT_TRUE(pump({&cl}, [&] { return cl.net->reconnecting(); }));
    // 30 seconds and then 31 add up to 61, just past the same sixty-second limit. `left` is still
    // 0 between them, which also shows that the client's own leave() earlier raised no
    // opponent_left.
    cl.sched.update(30.0);
    EXPECT_EQ(cl.left, 0);
    cl.sched.update(31.0);
    EXPECT_EQ(cl.left, 1);
    EXPECT_EQ(cl.net->status, "O anfitrião saiu.");
    EXPECT_EQ(cl.net->role, Net::Role::NONE);
}

TEST_F(LocalMatch, AnotherPeerCannotTakeTheAwayPlayersSeat) {
    connect_and_start();
    Device& h = *host;
    // The real client is cut off and then gives up, so it can't win its own seat back while the
    // others try and end the wait early.
    client->net->cut_connection();
    client->net->leave();
    ASSERT_TRUE(pump({&h}, [&] { return h.net->waiting_for_opponent(); }));

    struct Attempt {
        const char* name;
        Json proof;
    };
    // Each proof carries the right protocol number, so the version can't be the cause of a
    // refusal: what is wrong is the secret, which is false, absent or not a string.
    const std::vector<Attempt> attempts = {
        {"wrong secret", {{"v", Net::PROTOCOL}, {"secret", std::string(32, '0')}}},
        {"no secret", {{"v", Net::PROTOCOL}}},
        {"secret of another type", {{"v", Net::PROTOCOL}, {"secret", 12}}},
    };
    for (const auto& at : attempts) {
        SCOPED_TRACE(at.name);
        // A new peer for each attempt, because refusal ends the connection and `down` has to start
        // out false.
        RawPeer evil;
        ASSERT_TRUE(evil.connect(h.net->listening_port()));
        ASSERT_TRUE(pump(
            {&h}, [&] { return evil.up; }, 10.0, [&] { evil.poll(); }));
        evil.call("_rpc_rejoin", Json::array({at.proof}));
        ASSERT_TRUE(pump(
            {&h}, [&] { return evil.down; }, 10.0, [&] { evil.poll(); }));
        // The resync call would carry the match to the peer, so a refused one must never have
        // received it, not even before being dropped.
        EXPECT_TRUE(evil.named("_rpc_resync").empty());
        EXPECT_TRUE(h.net->waiting_for_opponent());
    }
    EXPECT_TRUE(h.logged("Net: refused peer "));
    EXPECT_EQ(h.returned, 0);

    // One that proves nothing is sent away after a few seconds.
    RawPeer idle;
    ASSERT_TRUE(idle.connect(h.net->listening_port()));
    ASSERT_TRUE(pump(
        {&h}, [&] { return idle.up; }, 10.0, [&] { idle.poll(); }));
    // `up` is only the peer's view. These frames let the host notice the connection before its
    // clock jumps.
    settle({&h}, 0.1, [&] { idle.poll(); });
    // Half a second past the time allowed for a proof, yet short of the sixty seconds for which
    // the seat is kept: the idle peer has to go while the wait goes on.
    h.sched.update(Net::REJOIN_PROOF_TIME + 0.5);
    ASSERT_TRUE(pump(
        {&h}, [&] { return idle.down; }, 10.0, [&] { idle.poll(); }));
    EXPECT_TRUE(h.net->waiting_for_opponent());
}

TEST(NetOperations, RefusalsLeaveTheServiceIdle) {
    Device d;
    EXPECT_EQ(d.net->submit(move(1)), "Sem ligação.");
    // The right shape, but 300 is more than an octet can hold.
    EXPECT_EQ(d.net->join("300.1.1.1"), "Endereço IP inválido.");
    EXPECT_EQ(d.net->join("  "), "Endereço IP inválido.");
    EXPECT_EQ(d.net->find_match("   "), "Endereço do servidor vazio.");
    // The port's token is empty by default, so a ranked search is turned down before any
    // connection is tried.
    EXPECT_EQ(d.net->find_match("127.0.0.1", true), "Inicia sessão para jogar ranked.");
    EXPECT_EQ(d.net->role, Net::Role::NONE);
    d.loc.set_language("en");
    // The same kind of refusal on the same Net now comes in English: the text follows the language
    // in use at the time of the call.
    EXPECT_EQ(d.net->join("nonsense"), "Invalid IP address.");

    // A room on a port that is taken.
    NetOptions o;
    o.game_port = 0;
    Device first(o);
    ASSERT_EQ(first.net->host("A"), "");
    NetOptions o2;
    // The first room's real port is asked for again, so the clash is certain and doesn't depend on
    // what else runs on the machine.
    o2.game_port = first.net->listening_port();
    Device second(o2);
    EXPECT_EQ(second.net->host("B"), format_text("Não foi possível criar a sala (porta %d ocupada?).", o2.game_port));
    EXPECT_EQ(second.net->role, Net::Role::NONE);
    // The server role on a taken port.
    NetOptions o3;
    // Device forces only the address used for hosting a room. The server role has its own, which
    // must be set to loopback here to meet the port that the first room holds.
    o3.server_bind_address = "127.0.0.1";
    Device third(o3);
    EXPECT_EQ(third.net->serve(o2.game_port), format_text("Porta %d ocupada.", o2.game_port));
    EXPECT_EQ(third.net->role, Net::Role::NONE);
    // A failed serve() must not leave a half-made server behind.
    EXPECT_EQ(third.net->server(), nullptr);
}

TEST(NetOperations, AConnectionWithNoAnswerFails) {
    // A loopback port with nothing behind it: a bound, silent UDP socket.
    UdpListener silent;
    ASSERT_TRUE(silent.open("127.0.0.1", 0));
    NetOptions o;
    // The socket stays open for the whole test, so the port is really in use and nothing on it
    // ever replies: the attempt has to end by its own timeout.
    o.game_port = silent.local_port();
    Device d(o);
    ASSERT_EQ(d.net->join("127.0.0.1"), "");
    ASSERT_TRUE(pump({&d}, [&] { return d.failed == 1; }));
    EXPECT_EQ(d.net->status, "A ligação falhou.");
    EXPECT_EQ(d.net->role, Net::Role::NONE);
}

TEST(NetOperations, LocalIpsArePrivateIpv4Only) {
    Device d;
    // A machine with no such address gives an empty list, and the test then passes without
    // checking anything.
    for (const auto& ip : d.net->local_ips()) {
        EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;
        EXPECT_TRUE(ip.rfind("192.168.", 0) == 0 || ip.rfind("10.", 0) == 0 || ip.rfind("172.", 0) == 0) << ip;
    }
}

// --- relay mode on a device, against a stand-in server ------------------------------------

namespace {
// Plays the server's end of relay mode. It records the calls it decodes and never answers by
// itself: the test sends every reply with call(), and the transport moves only when the test polls
// it.
struct FakeServer {
    EnetTransport t;
    std::vector<rpc::Call> got;
    int peer = 0;
    FakeServer() {
        // EXPECT rather than ASSERT, since ASSERT returns from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(t.listen("127.0.0.1", 0, 4, rpc::MAX_PACKET));
        // Remembers only the latest peer to connect, and call() sends to that one. Each test
        // therefore uses a single device and waits to hear from it before calling.
        t.connected.connect([this](int p) { peer = p; });
        t.received.connect([this](int, const std::uint8_t* d, std::size_t n) {
            if (auto c = rpc::decode(d, n)) got.push_back(*c);
        });
    }
    void call(std::string_view name, Json args) {
        t.send(peer, rpc::encode(name, std::move(args)));
        // Sends at once, without waiting for the next poll.
        t.flush();
    }
    std::vector<rpc::Call> named(const std::string& n) const {
        std::vector<rpc::Call> out;
        for (const auto& c : got)
            if (c.name == n) out.push_back(c);
        return out;
    }
};

Json relay_config(bool ranked) {
    Json c = build_match_config(casual_info(0, "A"), casual_info(0, "B"), 77, small_catalogue());
    // The key is added only for a ranked match, not set to false for a casual one.
    if (ranked) c["ranked"] = true;
    return c;
}
}  // namespace

TEST(RelayDevice, QueuesIsMatchedAndJudgesAsPlayerOne) {
    FakeServer srv;
    NetOptions o;
    o.server_port = srv.t.local_port();
    Device d(o);
    auto poll = [&] { srv.t.poll(0); };
    ASSERT_EQ(d.net->find_match("127.0.0.1"), "");
    EXPECT_EQ(d.net->status, "A ligar ao servidor…");
    EXPECT_TRUE(d.net->relay);
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_queue").empty(); }, 10.0, poll));
    EXPECT_EQ(d.net->status, "À procura de adversário…");
    const Json q = srv.named("_rpc_queue")[0].args[0];
    EXPECT_EQ(q["ranked"], false);
    EXPECT_EQ(q["v"], Net::PROTOCOL);
    EXPECT_FALSE(q.contains("token"));

    srv.call("_rpc_matched", Json::array({relay_config(false), 1}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.ready == 1; }, 10.0, poll));
    // The 1 sent with the match makes this device player 1, and player 1 is the judge, just as the
    // host of a local room is.
    EXPECT_EQ(d.net->role, Net::Role::HOST);
    EXPECT_EQ(d.port.local, 1);

    // A relayed request is judged as player 2's and answered through the server.
    srv.call("_rpc_relayed", Json::array({"request", move(1)}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_relay").empty(); }, 10.0, poll));
    Json first = move(2);
    // The answer is the judged action with two fields added: its number in the match, from 0, and
    // the judge's checksum after it.
    first["n"] = 0;
    first["sum"] = "r1|m0/0";
    EXPECT_EQ(srv.named("_rpc_relay")[0].args, Json::array({"apply", first}));
    // Its own actions go out as "apply" through the server too.
    ASSERT_EQ(d.net->submit(move(1, 4)), "");
    ASSERT_TRUE(pump(
        {&d}, [&] { return srv.named("_rpc_relay").size() == 2; }, 10.0, poll));
    Json second = move(1, 4);
    // One count runs over both players' actions, so this device's own move follows the opponent's
    // 0 as 1.
    second["n"] = 1;
    second["sum"] = "r1|m0/0";
    EXPECT_EQ(srv.named("_rpc_relay")[1].args, Json::array({"apply", second}));
    // A casual game over sends no report.
    d.net->on_game_over(1);

    srv.call("_rpc_relayed", Json::array({"left", nullptr}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.left == 1; }, 10.0, poll));
    EXPECT_EQ(d.net->role, Net::Role::NONE);
    EXPECT_FALSE(d.net->relay);
    // Checked last, once the server has been polled through the rest of the session, so a report
    // sent at game over has had time to arrive.
    EXPECT_TRUE(srv.named("_rpc_report").empty());
}

TEST(RelayDevice, PlayerTwoPlaysTheRelayedActionsItHoldsBeforeTheOpponentLeaves) {
    FakeServer srv;
    NetOptions o;
    o.server_port = srv.t.local_port();
    Device d(o);
    auto poll = [&] { srv.t.poll(0); };
    ASSERT_EQ(d.net->find_match("127.0.0.1"), "");
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_queue").empty(); }, 10.0, poll));
    srv.call("_rpc_matched", Json::array({relay_config(false), 2}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.ready == 1; }, 10.0, poll));
    d.port.busy = true;  // still showing an end of turn
    // Carries neither a number nor a checksum, and is still played once the device is free.
    srv.call("_rpc_relayed", Json::array({"apply", move(1)}));
    srv.call("_rpc_relayed", Json::array({"left", nullptr}));
    // Time for both calls to arrive. "left" must wait its turn behind the action that is being
    // held.
    settle({&d}, 0.3, poll);
    EXPECT_EQ(d.left, 0);
    EXPECT_TRUE(d.net->in_match);
    d.port.busy = false;
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.left == 1; }, 10.0, poll));
    EXPECT_EQ(d.port.applied.size(), 1u);
    EXPECT_EQ(d.net->role, Net::Role::NONE);
}

TEST(RelayDevice, RankedPlayerTwoReportsAndTakesTheServersPoints) {
    FakeServer srv;
    NetOptions o;
    o.server_port = srv.t.local_port();
    Device d(o);
    // Any text that isn't empty lets a ranked search start. The same text must then reach the
    // server in the queue call.
    d.port.token = "secret-token";
    auto poll = [&] { srv.t.poll(0); };
    ASSERT_EQ(d.net->find_match("127.0.0.1", true), "");
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_queue").empty(); }, 10.0, poll));
    const Json q = srv.named("_rpc_queue")[0].args[0];
    EXPECT_EQ(q["ranked"], true);
    EXPECT_EQ(q["token"], "secret-token");

    srv.call("_rpc_matched", Json::array({relay_config(true), 2}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.ready == 1; }, 10.0, poll));
    EXPECT_EQ(d.net->role, Net::Role::CLIENT);
    EXPECT_EQ(d.net->local_player(), 2);

    // Its requests go to the server; the answers come back relayed.
    ASSERT_EQ(d.net->submit(move(2)), "");
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_relay").empty(); }, 10.0, poll));
    // Player 2 sends its move as a request and does not apply it: the record in `applied` further
    // down comes from the server's relayed answer.
    EXPECT_EQ(srv.named("_rpc_relay")[0].args, Json::array({"request", move(2)}));
    srv.call("_rpc_relayed", Json::array({"apply", move(2)}));
    srv.call("_rpc_relayed", Json::array({"reject", "Não é a tua vez."}));
    srv.call("_rpc_relayed", Json::array({"apply", "not a record"}));  // dropped
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.port.applied.size() == 1 && d.rejected.size() == 1; }, 10.0, poll));

    d.net->on_game_over(2);
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv.named("_rpc_report").empty(); }, 10.0, poll));
    // The number given to on_game_over and this device's own checksum at that moment.
    EXPECT_EQ(srv.named("_rpc_report")[0].args, Json::array({2, "r1|m0/0"}));
    srv.call("_rpc_rank_update", Json::array({1234}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.ranks.size() == 1; }, 10.0, poll));
    EXPECT_EQ(d.ranks[0], 1234);
    // The points must reach both the listeners of the signal and the port.
    EXPECT_EQ(d.port.rank_points, 1234);

    srv.call("_rpc_relayed", Json::array({"error", "Sessão inválida — inicia sessão outra vez."}));
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.failed == 1; }, 10.0, poll));
    // The server's text becomes the status word for word, and the session ends as a failed
    // connection rather than as an opponent leaving.
    EXPECT_EQ(d.net->status, "Sessão inválida — inicia sessão outra vez.");
    EXPECT_EQ(d.net->role, Net::Role::NONE);
}

TEST(RelayDevice, TheServerGoingAwayEndsTheSession) {
    auto srv = std::make_unique<FakeServer>();
    NetOptions o;
    o.server_port = srv->t.local_port();
    Device d(o);
    ASSERT_EQ(d.net->find_match("127.0.0.1"), "");
    ASSERT_TRUE(pump(
        {&d}, [&] { return !srv->named("_rpc_queue").empty(); }, 10.0, [&] { srv->t.poll(0); }));
    // The device is still in the queue with no match, so losing the server is expected to count as
    // a failed connection.
    srv->t.disconnect(srv->peer);
    srv->t.flush();
    // The server is still polled, so that its side of the disconnection can be carried through.
    ASSERT_TRUE(pump(
        {&d}, [&] { return d.failed == 1; }, 10.0, [&] { srv->t.poll(0); }));
    EXPECT_EQ(d.net->status, "O servidor desligou-se.");
    EXPECT_EQ(d.net->role, Net::Role::NONE);
}
