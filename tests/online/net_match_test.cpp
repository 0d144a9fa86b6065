// Whole matches between two devices that run the real rules, each played by a bot through a
// relay server on loopback. Both devices must agree on the state checksum before every
// action they apply and at the end; ranked matches must settle both accounts' points.
#include "engine/storage.hpp"
#include "online/bot_player.hpp"
#include "online/online_services.hpp"
#include "progression/profile_setup.hpp"
#include "progression/secret_store.hpp"
#include "rules/replay.hpp"
#include "server_fixture.hpp"

#include <cstdlib>
#include <filesystem>

using namespace zatra;
using namespace zatra::testing;

namespace {

// Owns one fresh folder under the system's temporary directory and deletes it with everything in
// it when the object dies, so whoever holds the TempDir decides how long a device's files last.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template has to be a writable
        // string, and path may only be taken from it after the call has succeeded.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zatra-net-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Sits between Net and the rules and writes down every applied action with the checksum of
// the state it was applied to, which is settled on both devices (no end of turn running).
class RecordingPort : public NetMatchPort {
public:
    explicit RecordingPort(RulesMatchPort& inner) : inner_(inner) {}
    struct Step {
        std::string action;
        std::string before;
    };
    // One entry per accepted action of the current match, in the order applied; expect_agreement
    // compares the two devices' lists entry by entry.
    std::vector<Step> steps;

    Json player_info() override { return inner_.player_info(); }
    std::string session_token() override { return inner_.session_token(); }
    // Clearing first keeps an earlier match on the same device out of the list, which matters when
    // one pair of devices plays five matches in a row.
    void begin_match(const Json& c, int l) override {
        steps.clear();
        inner_.begin_match(c, l);
    }
    void set_online(bool o) override { inner_.set_online(o); }
    bool is_busy() override { return inner_.is_busy(); }
    std::string apply(const Json& a) override {
        // Taken before inner_.apply because that call changes the state; read afterwards, it would
        // describe the result of the action instead of its starting point.
        const std::string before = inner_.checksum();
        const std::string r = inner_.apply(a);
        // An empty string means the rules accepted the action. A refused one changes no list, so
        // an action turned down on one device cannot shift its indexes against the other's.
        if (r.empty()) steps.push_back({a.dump(), before});
        return r;
    }
    std::string checksum() override { return inner_.checksum(); }
    void set_rank_points(int p) override { inner_.set_rank_points(p); }
    void set_match_mode(const std::string& m) override { inner_.set_match_mode(m); }
    void restart_match(const Json& c, int l) override {
        steps.clear();  // the whole log is played in again
        inner_.restart_match(c, l);
    }
    void end_catch_up() override { inner_.end_catch_up(); }
    void set_timer_paused(bool p) override { inner_.set_timer_paused(p); }
    std::string write_desync_report(const Json& r) override { return inner_.write_desync_report(r); }

private:
    // Not owned: it refers to the match_port inside the device's OnlineServices, which therefore
    // has to outlive this recorder.
    RulesMatchPort& inner_;
};

// One simulated device: a full set of online services in its own folder, a bot that plays on them,
// a recorder between net and rules, and counters filled by the net's signals. Member order
// matters, because rec and bot refer into os and are declared after it, so they are destroyed
// before it.
struct BotDevice {
    // Shared, so that a device started again after its program ended finds the same folder.
    std::shared_ptr<TempDir> home;
    // Refers to the folder held by home, so it must be declared after home, which the constructor
    // sets up first.
    TempDir& dir;
    std::unique_ptr<OnlineServices> os;
    std::unique_ptr<BotPlayer> bot;
    std::unique_ptr<RecordingPort> rec;
    std::vector<BotResult> results;
    std::vector<int> ranks;
    int left = 0;
    std::vector<DesyncNotice> notices;
    // How often the net signalled that the opponent is being waited for, that the opponent came
    // back, and that this device itself was brought back into step.
    int waits = 0, returned = 0, resynced = 0;
    std::vector<std::string> logs;
    bool logs_fail = true;  // any log line of a device is a failure, unless a test expects some
    Connections c;

    // A game_port of 0 lets a room's host listen on whatever port is free. Without a folder the
    // device gets a new one; passing an earlier device's folder makes this one a restart of the
    // same program.
    BotDevice(int server_port, std::uint64_t ai_seed, int game_port = Net::GAME_PORT,
              std::shared_ptr<TempDir> folder = nullptr)
        : home(folder ? std::move(folder) : std::make_shared<TempDir>()), dir(*home) {
        OnlineServicesOptions o;
        o.services.data_dir = dir.path;
        o.net.server_port = server_port;
        o.net.game_port = game_port;
        o.net.host_bind_address = "127.0.0.1";
        o.net.announce = false;
        os = std::make_unique<OnlineServices>(std::move(o));
        // Fixed because tests compare status and error texts word for word in Portuguese.
        os->loc.set_language("pt");
        // The bot's choices come from this seed, so the two devices get different ones and still
        // play repeatably.
        os->ai_controller.seed(ai_seed);
        bot = std::make_unique<BotPlayer>(*os, os->net, os->ai_controller);
        bot->round_cap = 300;
        // The recorder wraps the real port and then takes its place in the net, before a match can
        // start, so the list begins with the match's first action.
        rec = std::make_unique<RecordingPort>(os->match_port);
        os->net.set_match_port(rec.get());
        // Lines are stored even when they count as failures. ADD_FAILURE does not stop the test,
        // so the rest of the match still runs and shows what followed.
        os->net.set_log([this](const std::string& l) {
            logs.push_back(l);
            if (logs_fail) ADD_FAILURE() << "device log: " << l;
        });
        c += bot->match_over.connect([this](const BotResult& r) { results.push_back(r); });
        // A bot that gives up would otherwise show only as a wait that runs into its time limit,
        // with no reason attached.
        c += bot->gave_up.connect([](const std::string& why) { ADD_FAILURE() << "bot gave up: " << why; });
        c += os->net.rank_updated.connect([this](int p) { ranks.push_back(p); });
        c += os->net.opponent_left.connect([this] { ++left; });
        c += os->net.desync_detected.connect([this](const DesyncNotice& n) { notices.push_back(n); });
        c += os->net.opponent_waiting.connect([this](int) { ++waits; });
        c += os->net.opponent_returned.connect([this] { ++returned; });
        c += os->net.resynced.connect([this] { ++resynced; });
    }
    // This device's desync reports, oldest first.
    std::vector<std::filesystem::path> reports() const {
        return ReplayStore(ReplayStore::folder_in(dir.path)).list("desync");
    }
    // The order matters. Signals are disconnected first, as the handlers write to this object's
    // members; the net then gets the plain port back, because rec is destroyed before os and would
    // leave it with a dangling pointer; the bot goes last, while the net and AI controller it was
    // built on still exist.
    ~BotDevice() {
        c.clear();
        os->net.set_match_port(&os->match_port);
        bot.reset();
    }
};

// Runs a relay server and two devices in one process and one thread. Nothing moves unless run() or
// a test's own loop advances the schedulers, so a device can be frozen simply by giving it no
// frames.
class BotMatches : public ::testing::Test {
protected:
    BotMatches() {
        NetOptions o;
        o.server_bind_address = "127.0.0.1";
        o.server.accounts_url = accounts.url();
        server = std::make_unique<Net>(sched, loc, http, rules_catalogue(), table_rank_rules(), o);
        server->set_log([this](const std::string& l) { logs.push_back(l); });
        // Port 0 takes any free port, so the devices below can be created only after this call,
        // when listening_port() gives the real number.
        EXPECT_EQ(server->serve(0), "");
        // Each request for a seed takes the next number, 4242, then 4243 and so on, which makes
        // the matches repeatable from run to run.
        server->server()->set_seed_source([this] { return next_seed++; });
        a = std::make_unique<BotDevice>(server->listening_port(), 11);
        b = std::make_unique<BotDevice>(server->listening_port(), 22);
    }
    // Frames for the server and both devices, 5 ms of clock each, until pred holds.
    bool run(const std::function<bool()>& pred, double real_limit = 120.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(real_limit);
        while (!pred()) {
            // Measured on the real clock, unlike the simulated time the schedulers receive: it
            // stops a stuck match from hanging the suite and says nothing about game time.
            if (std::chrono::steady_clock::now() > end) return false;
            server->transport().poll(0);
            sched.update(BotPlayer::STEP);
            // The pointers are read anew in each frame and null ones are skipped, so a test may
            // destroy or replace a device between two calls.
            for (BotDevice* d : {a.get(), b.get()})
                if (d) d->os->scheduler.update(BotPlayer::STEP);
        }
        return true;
    }
    // Compares the whole recorded match and then its outcome. Call it after both devices have a
    // result, because it reads the last entry of each list, and before leaving the match, because
    // it computes device a's checksum again from its live state.
    void expect_agreement() {
        const auto& sa = a->rec->steps;
        const auto& sb = b->rec->steps;
        // Two empty lists would agree about nothing, so this keeps the loop below from passing
        // without a single comparison.
        ASSERT_FALSE(sa.empty());
        ASSERT_EQ(sa.size(), sb.size());
        for (std::size_t i = 0; i < sa.size(); ++i) {
            ASSERT_EQ(sa[i].action, sb[i].action) << "action " << i;
            // The checksum belongs to the state before action i, so a mismatch at i = 5 with equal
            // entries up to 4 points to what happened from action 4 onwards, not to action 5.
            ASSERT_EQ(sa[i].before, sb[i].before) << "desync before action " << i << " " << sa[i].action;
        }
        ASSERT_EQ(a->results.size(), b->results.size());
        const BotResult& ra = a->results.back();
        const BotResult& rb = b->results.back();
        EXPECT_EQ(ra.winner, rb.winner);
        EXPECT_EQ(ra.checksum, rb.checksum);
        EXPECT_EQ(ra.checksum, RulesMatchPort::checksum_of(*a->os));
        // One device must have played seat 1 and the other seat 2; equal seats would mean both saw
        // themselves as the same player.
        EXPECT_NE(ra.local_player, rb.local_player);
    }
    // rfind with position 0 can match only at the start of the line, so this is a prefix test and
    // the variable tail of a log line, such as a match number, is ignored.
    bool has_log(const std::string& prefix) const {
        for (const auto& l : logs)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    Scheduler sched;
    Loc loc;
    HttpClient http{sched};
    FakeAccounts accounts;
    std::unique_ptr<Net> server;
    std::int64_t next_seed = 4242;
    std::vector<std::string> logs;
    std::unique_ptr<BotDevice> a, b;
};

}  // namespace

TEST_F(BotMatches, SeededCasualMatchesPlayToTheEndWithoutDesync) {
    for (int m = 1; m <= 5; ++m) {
        SCOPED_TRACE("match " + std::to_string(m));
        ASSERT_EQ(a->os->net.find_match("127.0.0.1"), "");
        ASSERT_EQ(b->os->net.find_match("127.0.0.1"), "");
        // Results pile up over the matches on the same devices, so match m is over when both lists
        // hold m entries.
        ASSERT_TRUE(run([&] {
            return a->results.size() == static_cast<std::size_t>(m) && b->results.size() == static_cast<std::size_t>(m);
        }));
        expect_agreement();
        EXPECT_GE(a->results.back().winner, 1);
        a->os->net.leave();
        b->os->net.leave();
        // The peers of match m are numbered 2m and 2m + 1: 2 and 3 in the first match, 10 and 11
        // in the fifth. Waiting until the server has dropped both pairings keeps the next search
        // from meeting the old match.
        ASSERT_TRUE(
            run([&] { return !server->server()->partner_of(2 * m) && !server->server()->partner_of(2 * m + 1); }));
    }
    EXPECT_TRUE(has_log("SERVER: partida "));
}

TEST_F(BotMatches, ARankedMatchSettlesBothAccountsOnAgreeingReports) {
    accounts.add_session("tok-a", {{"id", 1}, {"name", "Alice"}, {"rank_points", 350}});
    accounts.add_session("tok-b", {{"id", 2}, {"name", "Bruno"}, {"rank_points", 360}});
    ProfileSetup(a->os->player_profile).data().account_token = "tok-a";
    ProfileSetup(b->os->player_profile).data().account_token = "tok-b";
    ASSERT_EQ(a->os->net.find_match("127.0.0.1", true), "");
    ASSERT_EQ(b->os->net.find_match("127.0.0.1", true), "");
    ASSERT_TRUE(run([&] { return a->results.size() == 1 && b->results.size() == 1; }));
    expect_agreement();
    // The new points come back from the server after the match has ended on the devices, so they
    // need a wait of their own.
    ASSERT_TRUE(run([&] { return a->ranks.size() == 1 && b->ranks.size() == 1; }));
    EXPECT_TRUE(has_log("SERVER: ranked — venceu o jogador "));
    const int winner = a->results[0].winner;
    // Either device may win and either may hold seat 1, so winner and loser are found by comparing
    // seats, and their starting points by comparing addresses.
    BotDevice& won = a->results[0].local_player == winner ? *a : *b;
    BotDevice& lost = &won == a.get() ? *b : *a;
    const int won_before = &won == a.get() ? 350 : 360;
    const int lost_before = &lost == a.get() ? 350 : 360;
    EXPECT_EQ(won.ranks[0], won_before + 30);
    // If Alice wins, she goes from 350 to 380 and Bruno from 360 to 340; if Bruno wins, he reaches
    // 390 and she drops to 330. The floor of 300 is not reached with these numbers.
    EXPECT_EQ(lost.ranks[0], std::max(300, lost_before - 20));
    // Bronze plays with 14 of its 18 cards, on both sides.
    const Json& config = a->os->game_manager.match_config;
    EXPECT_EQ(config["ranked"], true);
    EXPECT_EQ(config["decks"]["1"].size(), 14u);
    EXPECT_EQ(config["decks"]["2"].size(), 14u);
    // Names are stored by seat, not by device, so the expected name depends on which seat device a
    // was given.
    EXPECT_EQ(config["names"]["1"], a->results[0].local_player == 1 ? "Alice" : "Bruno");
    EXPECT_EQ(won.os->player_profile.rank_points(), won.ranks[0]);
    // Posting the result takes further frames. Exactly one request is expected, although two
    // devices reported the match.
    ASSERT_TRUE(run([&] { return accounts.hits("/internal/match").size() == 1; }));
    const auto entry = Json::parse(accounts.hits("/internal/match")[0].body);
    EXPECT_EQ(entry["winner"], winner);
}

TEST_F(BotMatches, ALocalRoomPlaysTheSameWayWithoutAServer) {
    // The room listens on loopback only and never announces itself.
    auto host = std::make_unique<BotDevice>(0, 33, 0);
    ASSERT_EQ(host->os->net.host("Sala de Ana"), "");
    // The host's port is known only once host() has succeeded, so the guest is created after it
    // and given that number.
    auto guest = std::make_unique<BotDevice>(0, 44, host->os->net.listening_port());
    ASSERT_EQ(guest->os->net.join("127.0.0.1"), "");
    a = std::move(host);
    b = std::move(guest);
    ASSERT_TRUE(run([&] { return a->results.size() == 1 && b->results.size() == 1; }));
    expect_agreement();
    EXPECT_EQ(a->results[0].local_player, 1);
    EXPECT_EQ(b->results[0].local_player, 2);
    EXPECT_FALSE(a->os->net.relay);
}

// A room's two devices; the host listens on loopback only and never announces itself.
void local_room(std::unique_ptr<BotDevice>& a, std::unique_ptr<BotDevice>& b) {
    auto host = std::make_unique<BotDevice>(0, 33, 0);
    ASSERT_EQ(host->os->net.host("Sala de Ana"), "");
    auto guest = std::make_unique<BotDevice>(0, 44, host->os->net.listening_port());
    ASSERT_EQ(guest->os->net.join("127.0.0.1"), "");
    a = std::move(host);
    b = std::move(guest);
}

TEST_F(BotMatches, APlantedDesyncIsNoticedAndReportedOnBothDevices) {
    local_room(a, b);
    // Must be set before the change below, because noticing a desync writes log lines that would
    // otherwise fail the test.
    a->logs_fail = b->logs_fail = false;
    // Lets a dozen actions go through in agreement first, so the reports carry a real stretch of
    // play before the fault.
    ASSERT_TRUE(run([&] { return b->os->net.action_count() >= 12; }));
    // The joining device's state changes behind the rules' back.
    b->os->mana_system.add_now(1, 3);
    ASSERT_TRUE(run([&] { return !a->notices.empty() && !b->notices.empty(); }));
    const DesyncNotice& on_host = a->notices[0];
    const DesyncNotice& on_guest = b->notices[0];
    // Both sides must name the same action and the same pair of checksums, so that either device's
    // report is enough to study the fault.
    EXPECT_EQ(on_host.index, on_guest.index);
    EXPECT_EQ(on_host.host_checksum, on_guest.host_checksum);
    EXPECT_EQ(on_host.client_checksum, on_guest.client_checksum);
    EXPECT_NE(on_host.host_checksum, on_host.client_checksum);
    EXPECT_EQ(on_guest.message.rfind("Dessincronização na ação ", 0), 0u) << on_guest.message;
    a->os->net.leave();
    b->os->net.leave();

    for (BotDevice* d : {a.get(), b.get()}) {
        SCOPED_TRACE(d == a.get() ? "host" : "guest");
        const auto files = d->reports();
        ASSERT_EQ(files.size(), 1u);
        ReplayError error;
        const auto report = load_replay_file(files[0], &error);
        ASSERT_TRUE(report) << error.message;
        const Json& found = report->extra["desync"];
        EXPECT_EQ(found["index"], on_host.index);
        EXPECT_EQ(found["host_checksum"], on_host.host_checksum);
        EXPECT_EQ(found["client_checksum"], on_host.client_checksum);
        EXPECT_NE(found["state"].get<std::string>().find("coins: player 1 "), std::string::npos);
        // The index counts from 0 and the action it names is included: a desync at index 12 gives
        // a log of 13 actions.
        EXPECT_EQ(report->actions.size(), static_cast<std::size_t>(on_host.index) + 1);
        // Played back, the log reproduces the host's side on either device's report.
        TempDir other;
        Services fresh(ServicesOptions{other.path});
        // The planted mana was never an action, so it is not in the log; replaying the guest's
        // report too must therefore give the host's state, not the guest's.
        const ReplayOutcome out = play_replay(fresh, *report);
        EXPECT_TRUE(out.agreed) << out.expected << " vs " << out.actual;
    }
}

TEST_F(BotMatches, ALocalRoomPlayerCutMidTurnComesBackAndTheMatchEndsAgreeing) {
    local_room(a, b);
    // The guest's connection drops during one of its own turns, once it has acted in it.
    ASSERT_TRUE(run([&] {
        const GameManager& gm = b->os->game_manager;
        const auto& steps = b->rec->steps;
        if (steps.size() < 4 || gm.current_player() != 2 || gm.is_busy()) return false;
        const Json last = Json::parse(steps.back().action);
        return json_int(last, "pid", 0) == 2 && json_string(last, "t") != "end";
    }));
    b->os->net.cut_connection();
    ASSERT_TRUE(b->os->net.reconnecting());
    // Five seconds without the guest's device: the host waits with its timer stopped.
    for (int i = 0; i < 1000 && !a->os->net.waiting_for_opponent(); ++i) a->os->scheduler.update(0.0);
    ASSERT_TRUE(a->os->net.waiting_for_opponent());
    // 1000 frames of 5 ms are 5 seconds, which leaves 55 of the 60. The guest gets no frames here
    // and so cannot reconnect yet.
    for (int i = 0; i < 1000; ++i) {
        server->transport().poll(0);
        a->os->scheduler.update(BotPlayer::STEP);
    }
    EXPECT_TRUE(a->os->net.waiting_for_opponent());
    EXPECT_EQ(a->os->net.status, "À espera que o adversário volte (55 s)");
    EXPECT_TRUE(a->os->game_manager.timer_paused);
    EXPECT_EQ(a->left, 0);
    // run() gives frames to both devices again, and with them the guest can reconnect and finish
    // the match.
    ASSERT_TRUE(run([&] { return a->results.size() == 1 && b->results.size() == 1; }));
    EXPECT_EQ(b->resynced, 1);
    EXPECT_EQ(a->returned, 1);
    EXPECT_EQ(a->left + b->left, 0);
    // The guest's list can still match the host's from the first action, since restart_match
    // empties it before the log is played in again.
    expect_agreement();
}

// Relay matches where one device's connection drops mid-turn.
class RelayCuts : public BotMatches {
protected:
    // Seats are handed out when the match starts, so this is meaningful only once both devices are
    // in one; if a does not hold the seat, b is taken to.
    BotDevice& device_of(int pid) { return a->os->net.local_player() == pid ? *a : *b; }
    // Frames for the server and every device but `frozen` (a device without any network).
    void run_without(BotDevice& frozen, int steps) {
        for (int i = 0; i < steps; ++i) {
            server->transport().poll(0);
            sched.update(BotPlayer::STEP);
            for (BotDevice* d : {a.get(), b.get()})
                if (d && d != &frozen) d->os->scheduler.update(BotPlayer::STEP);
        }
    }
    // The same until pred holds.
    bool run_without(BotDevice& frozen, const std::function<bool()>& pred) {
        // Bounded in simulated time, unlike run(): 20000 frames of 5 ms are 100 seconds of clock.
        // The predicate is tested once more at the end, so success on the last frame still counts.
        for (int i = 0; i < 20000 && !pred(); ++i) run_without(frozen, 1);
        return pred();
    }
    // Plays until it is `pid`'s turn and it has acted in it, then cuts that device off.
    void cut_mid_turn(int pid) {
        play_into_turn_of(pid);
        BotDevice& d = device_of(pid);
        d.os->net.cut_connection();
        ASSERT_TRUE(d.os->net.reconnecting());
    }
    // Stops between two actions of the given player's turn: at least four actions are recorded, no
    // end of turn is running, and the newest action is that player's own and not "end". It needs
    // device_of, so the match must have started.
    void play_into_turn_of(int pid) {
        BotDevice& d = device_of(pid);
        ASSERT_TRUE(run([&] {
            const GameManager& gm = d.os->game_manager;
            const auto& steps = d.rec->steps;
            if (steps.size() < 4 || gm.current_player() != pid || gm.is_busy()) return false;
            const Json last = Json::parse(steps.back().action);
            return json_int(last, "pid", 0) == pid && json_string(last, "t") != "end";
        }));
    }
};

TEST_F(RelayCuts, APlayerCutMidTurnRejoinsAfterFiveSecondsAndTheMatchEndsAgreeing) {
    for (int pid = 1; pid <= 2; ++pid) {
        SCOPED_TRACE("player " + std::to_string(pid) + " cut");
        // New devices for each pass replace the previous pair, with seeds 12 and 23 for player 1
        // and 13 and 24 for player 2.
        a = std::make_unique<BotDevice>(server->listening_port(), 11 + pid);
        b = std::make_unique<BotDevice>(server->listening_port(), 22 + pid);
        ASSERT_EQ(a->os->net.find_match("127.0.0.1"), "");
        ASSERT_EQ(b->os->net.find_match("127.0.0.1"), "");
        ASSERT_TRUE(run([&] { return a->os->net.in_match && b->os->net.in_match; }));
        cut_mid_turn(pid);
        BotDevice& gone = device_of(pid);
        BotDevice& stays = &gone == a.get() ? *b : *a;
        ASSERT_TRUE(run([&] { return stays.os->net.waiting_for_opponent(); }));
        run_without(gone, 1000);  // five seconds
        EXPECT_EQ(stays.os->net.status, "À espera que o adversário volte (55 s)");
        // submit returns an empty string on success, so getting the waiting text back shows that
        // the remaining player cannot act while the seat is being kept.
        EXPECT_EQ(stays.os->net.submit(Json{{"t", "end"}, {"pid", stays.os->net.local_player()}}),
                  "À espera que o adversário volte (55 s)");
        ASSERT_TRUE(run([&] { return a->results.size() == 1 && b->results.size() == 1; }));
        EXPECT_EQ(gone.resynced, 1);
        EXPECT_EQ(stays.returned, 1);
        EXPECT_EQ(a->left + b->left, 0);
        expect_agreement();
        EXPECT_TRUE(has_log("SERVER: jogador " + std::to_string(pid) + " de volta à partida "));
        a->os->net.leave();
        b->os->net.leave();
        // 100 ms of frames let the server handle both departures before the next pass replaces the
        // devices. Device a stands in as the frozen one simply because the function needs one.
        run_without(*a, 20);
    }
}

TEST_F(RelayCuts, AProgramEndedMidTurnIsStartedAgainOnItsFolderTakesItsSeatAndTheMatchEndsAgreeing) {
    for (int pid = 1; pid <= 2; ++pid) {
        SCOPED_TRACE("player " + std::to_string(pid) + " ended");
        a = std::make_unique<BotDevice>(server->listening_port(), 31 + pid);
        b = std::make_unique<BotDevice>(server->listening_port(), 41 + pid);
        ASSERT_EQ(a->os->net.find_match("127.0.0.1"), "");
        ASSERT_EQ(b->os->net.find_match("127.0.0.1"), "");
        ASSERT_TRUE(run([&] { return a->os->net.in_match && b->os->net.in_match; }));
        play_into_turn_of(pid);
        // A reference to the fixture's own pointer, not to the device, so that emptying and
        // refilling it below changes what run() drives.
        std::unique_ptr<BotDevice>& gone = a->os->net.local_player() == pid ? a : b;
        BotDevice& stays = gone == a ? *b : *a;
        // Copied out now, because the device that knows its folder is about to be destroyed.
        const std::filesystem::path file = gone->dir.path / RejoinFile::FILE_NAME;
        ASSERT_TRUE(std::filesystem::exists(file));
        // The file can carry the secret that reclaims the seat, so its owner may read and write it
        // and nobody else has any permission.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The program ends without leaving: only its folder is left of it.
        std::shared_ptr<TempDir> folder = gone->home;
        gone.reset();
        ASSERT_TRUE(run([&] { return stays.os->net.waiting_for_opponent(); }));
        gone = std::make_unique<BotDevice>(server->listening_port(), 51 + pid, Net::GAME_PORT, folder);
        Net& net = gone->os->net;
        const std::optional<RejoinRecord> offer = net.rejoin_offer();
        ASSERT_TRUE(offer.has_value());
        EXPECT_EQ(offer->seat, pid);
        // The window is 60 seconds from the last time the seat was seen in use, so more than 50
        // left means the file was refreshed until shortly before the end.
        EXPECT_GT(net.rejoin_file().seconds_left(*offer, Net::RECONNECT_WINDOW), 50);
        ASSERT_EQ(net.rejoin(*offer), "");
        ASSERT_TRUE(run([&] { return a->results.size() == 1 && b->results.size() == 1; }));
        EXPECT_EQ(net.local_player(), pid);
        EXPECT_EQ(gone->resynced, 1);
        EXPECT_EQ(stays.returned, 1);
        EXPECT_EQ(a->left + b->left, 0);
        // The restarted device began with an empty recorder, so equal lists here mean the whole
        // match was played in to it from the first action.
        expect_agreement();
        // Once the match is over the seat is worth nothing, and a file left behind would offer a
        // finished match at the next start.
        EXPECT_FALSE(std::filesystem::exists(file));
        a->os->net.leave();
        b->os->net.leave();
        run_without(*a, 20);
    }
}

TEST(RejoinFile, OnlyAWholeFileSeenWithinTheWindowIsOfferedAndAnyOtherIsRemoved) {
    TempDir dir;
    RejoinFile file(dir.path / RejoinFile::FILE_NAME);
    std::int64_t now = 1'000'000'000;
    // The clock counts milliseconds and is captured by reference, so changing now moves the time
    // the file sees.
    file.set_clock([&] { return now; });
    // Started 200 seconds ago but last seen 10 seconds ago: the window runs from the last
    // sighting, so 60 - 10 = 50 seconds remain, however long the match has lasted.
    RejoinRecord r{"relay", "127.0.0.1", 24690, 7, 1, "00ff", now - 200'000, now - 10'000, Net::PROTOCOL};
    ASSERT_TRUE(file.write(r));
    const auto fresh = file.read_fresh(Net::RECONNECT_WINDOW);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->secret, "00ff");
    EXPECT_EQ(fresh->match, 7);
    EXPECT_EQ(file.seconds_left(*fresh, Net::RECONNECT_WINDOW), 50);
    // Each entry breaks one condition while the complete records keep the other fields valid, so a
    // failure names the check that let it through. The binary case passes its length, because a
    // leading zero byte would otherwise end the string at once.
    const struct {
        const char* what;
        std::string contents;
    } cases[] = {
        {"seen more than a minute ago", Json{{"mode", "relay"},
                                             {"address", "127.0.0.1"},
                                             {"port", 24690},
                                             {"match", 7},
                                             {"seat", 1},
                                             {"secret", "00ff"},
                                             {"started", now - 200'000},
                                             {"seen", now - 61'000},
                                             {"v", Net::PROTOCOL}}
                                            .dump()},
        {"seen in the future", Json{{"mode", "relay"},
                                    {"address", "127.0.0.1"},
                                    {"port", 24690},
                                    {"match", 7},
                                    {"seat", 1},
                                    {"secret", "00ff"},
                                    {"started", now},
                                    {"seen", now + 5'000},
                                    {"v", Net::PROTOCOL}}
                                   .dump()},
        {"cut short", R"({"mode":"relay","address":"127.0.0.1","port":24690,"match":7,"se)"},
        {"no secret", Json{{"mode", "relay"},
                           {"address", "127.0.0.1"},
                           {"port", 24690},
                           {"match", 7},
                           {"seat", 1},
                           {"started", now},
                           {"seen", now},
                           {"v", Net::PROTOCOL}}
                          .dump()},
        {"a seat of a room's host", Json{{"mode", "room"},
                                         {"address", "127.0.0.1"},
                                         {"port", 24680},
                                         {"match", 0},
                                         {"seat", 1},
                                         {"secret", "00ff"},
                                         {"started", now},
                                         {"seen", now},
                                         {"v", Net::PROTOCOL}}
                                        .dump()},
        {"not an object", "[1,2,3]"},
        {"binary", std::string("\0\xff\xfe", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written directly instead of through RejoinFile::write, which takes a record and so could
        // not produce the broken contents.
        ASSERT_TRUE(write_file_atomic(file.path(), c.contents));
        EXPECT_FALSE(file.read_fresh(Net::RECONNECT_WINDOW).has_value());
        EXPECT_FALSE(std::filesystem::exists(file.path()));
    }
    EXPECT_FALSE(file.read_fresh(Net::RECONNECT_WINDOW).has_value());  // none at all
}

// Where the platform's credential storage answers, the seat's secret is kept there and the
// file names none; removing the file clears the entry.
TEST(RejoinFile, TheSecretGoesToTheCredentialStorageWhereItAnswers) {
    struct Secrets : SecretBackend {
        std::map<std::string, std::string> kept;
        int stores = 0;
        // An unknown key gives an empty string; this fake never returns nullopt, so it stands for
        // a storage that does answer.
        std::optional<std::string> lookup(const std::string& key) override {
            auto it = kept.find(key);
            return it == kept.end() ? std::string() : it->second;
        }
        // An empty token erases the entry, which is why the map must be empty after the rejoin
        // file is removed.
        bool store(const std::string& key, const std::string& token) override {
            ++stores;
            if (token.empty())
                kept.erase(key);
            else
                kept[key] = token;
            return true;
        }
    };
    auto secrets = std::make_shared<Secrets>();
    // The backend is shared by the whole process, so it is installed before the file is used and
    // taken out again at the end, or later tests would store into this one.
    SecretStore::set_backend(secrets);
    TempDir dir;
    const auto path = dir.path / RejoinFile::FILE_NAME;
    std::int64_t now = 1'000'000'000;
    {
        RejoinFile file(path);
        file.set_clock([&] { return now; });
        RejoinRecord r{"relay", "127.0.0.1", 24690, 7, 1, "c0ffee", now - 20'000, now - 1'000, Net::PROTOCOL};
        ASSERT_TRUE(file.write(r));
        r.seen = now;
        ASSERT_TRUE(file.write(r));  // the last-seen refresh asks the storage nothing
        EXPECT_EQ(secrets->stores, 1);
        // The fallback makes an unreadable file fail too: it contains the secret, so find returns
        // 0 and not npos.
        EXPECT_EQ(read_file(path).value_or("c0ffee").find("c0ffee"), std::string::npos);
    }
    // A program started anew reads it back from the storage.
    RejoinFile again(path);
    again.set_clock([&] { return now; });
    const auto fresh = again.read_fresh(Net::RECONNECT_WINDOW);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->secret, "c0ffee");
    again.remove();
    EXPECT_TRUE(secrets->kept.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    SecretStore::set_backend(nullptr);
}

TEST(RejoinFile, NetRefusesARecordOfAnotherVersionOrPastItsWindowAndStaysIdle) {
    Scheduler sched;
    Loc loc;
    HttpClient http{sched};
    Net net(sched, loc, http, rules_catalogue(), table_rank_rules());
    TempDir dir;
    net.set_rejoin_file(dir.path / RejoinFile::FILE_NAME);
    std::int64_t now = 5'000'000;
    net.rejoin_file().set_clock([&] { return now; });
    const RejoinRecord ok{"relay", "127.0.0.1", 9, 3, 2, "abcd", now, now, Net::PROTOCOL};
    RejoinRecord other = ok;
    other.protocol = Net::PROTOCOL + 1;
    RejoinRecord late = ok;
    // Exactly 60 seconds old leaves no time at all, so the limit itself already counts as too
    // late.
    late.seen = now - 60'000;
    for (const RejoinRecord& r : {other, late}) {
        // A non-empty string is the reason for refusing. The refusal must come before any
        // connection is begun, hence the checks that the net is neither reconnecting nor in a
        // role.
        EXPECT_NE(net.rejoin(r), "");
        EXPECT_FALSE(net.reconnecting());
        EXPECT_EQ(net.role, Net::Role::NONE);
    }
}

TEST_F(RelayCuts, APlayerWhoNeverReturnsHasLeftAfterSixtySecondsWithTheRankedResultForLeaving) {
    accounts.add_session("tok-a", {{"id", 1}, {"name", "Alice"}, {"rank_points", 350}});
    accounts.add_session("tok-b", {{"id", 2}, {"name", "Bruno"}, {"rank_points", 360}});
    ProfileSetup(a->os->player_profile).data().account_token = "tok-a";
    ProfileSetup(b->os->player_profile).data().account_token = "tok-b";
    ASSERT_EQ(a->os->net.find_match("127.0.0.1", true), "");
    ASSERT_EQ(b->os->net.find_match("127.0.0.1", true), "");
    ASSERT_TRUE(run([&] { return a->os->net.in_match && b->os->net.in_match; }));
    cut_mid_turn(2);
    BotDevice& gone = device_of(2);
    BotDevice& stays = device_of(1);
    gone.os->net.leave();  // this device gives up: it never comes back
    ASSERT_TRUE(run([&] { return stays.os->net.waiting_for_opponent(); }));
    // 11800 frames of 5 ms are 59 seconds, one short of the limit, so nobody has left and no
    // points have moved yet.
    run_without(gone, 11800);  // 59 seconds
    EXPECT_EQ(stays.left, 0);
    EXPECT_TRUE(stays.ranks.empty());
    // Another 2 seconds bring the wait to 61, past the limit; the player who stayed wins and gains
    // 30, ending at 380 or 390 depending on the device.
    run_without(gone, 400);
    EXPECT_EQ(stays.left, 1);
    ASSERT_EQ(stays.ranks.size(), 1u);
    EXPECT_EQ(stays.ranks[0], (&stays == a.get() ? 350 : 360) + 30);
    EXPECT_FALSE(stays.os->net.in_match);
    EXPECT_TRUE(has_log("SERVER: ranked — venceu o jogador 1"));
}

TEST_F(RelayCuts, AnotherPeerCannotTakeAKeptSeat) {
    ASSERT_EQ(a->os->net.find_match("127.0.0.1"), "");
    ASSERT_EQ(b->os->net.find_match("127.0.0.1"), "");
    ASSERT_TRUE(run([&] { return a->os->net.in_match && b->os->net.in_match; }));
    cut_mid_turn(2);
    BotDevice& gone = device_of(2);
    BotDevice& stays = device_of(1);
    ASSERT_TRUE(run([&] { return stays.os->net.waiting_for_opponent(); }));

    struct Attempt {
        const char* name;
        Json proof;
    };
    // Each proof fails for a different reason: a secret that is not the seat's, a match number
    // that is not this one, no secret field, and a protocol one below the current.
    const std::vector<Attempt> attempts = {
        {"wrong secret", {{"v", Net::PROTOCOL}, {"match", 1}, {"secret", std::string(32, 'a')}}},
        {"another match", {{"v", Net::PROTOCOL}, {"match", 99}, {"secret", std::string(32, 'a')}}},
        {"no secret", {{"v", Net::PROTOCOL}, {"match", 1}}},
        {"an older protocol", {{"v", Net::PROTOCOL - 1}, {"match", 1}, {"secret", std::string(32, 'a')}}},
    };
    for (const auto& at : attempts) {
        SCOPED_TRACE(at.name);
        // A new connection per attempt, so a reply to an earlier proof cannot be taken for the
        // answer to this one.
        RawPeer evil;
        ASSERT_TRUE(evil.connect(server->listening_port()));
        // The raw peer is not driven by the fixture's frames, so it has to be polled inside the
        // predicate. The cut device stays frozen, or it could reclaim its seat before the attempts
        // are done.
        ASSERT_TRUE(run_without(gone, [&] {
            evil.poll();
            return evil.up;
        }));
        evil.call("_rpc_rejoin", Json::array({at.proof}));
        ASSERT_TRUE(run_without(gone, [&] {
            evil.poll();
            return !evil.named("_rpc_relayed").empty();
        }));
        // The four refusals carry the same text, so the reply does not tell the peer which part of
        // its proof was wrong.
        EXPECT_EQ(evil.named("_rpc_relayed")[0].args, Json::array({"error", "Não foi possível voltar à partida."}));
        // No resync message may go out either, since that would hand the match to a peer that has
        // not proved its seat.
        EXPECT_TRUE(evil.named("_rpc_resync").empty());
        EXPECT_TRUE(stays.os->net.waiting_for_opponent());
    }
    EXPECT_EQ(stays.returned, 0);
    // The seat's own device still gets back in.
    ASSERT_TRUE(run([&] { return gone.resynced == 1 && stays.returned == 1; }));
}
