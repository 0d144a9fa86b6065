// zatra bot: a headless player for tests and load. It queues on a matchmaking server, hosts a
// room or joins one, plays its side with the computer opponent's choices through Net, prints
// one line per match and exits 0 after the number of matches asked for.
#include "app/headless/commands.hpp"
#include "app/headless/run_loop.hpp"
#include "online/bot_player.hpp"
#include "online/online_services.hpp"

#include <cstdio>
#include <memory>
#include <string>

namespace zatra::app {

namespace {

enum class Mode { NONE, SERVER, HOST, JOIN };

struct BotArgs {
    Mode mode = Mode::NONE;
    std::string address;  // server or host address; the room name for HOST
    int port = 0;
    bool ranked = false;
    std::string data_dir;
    int matches = 1;
    std::string announce_to;
    std::string bind = "127.0.0.1";
    int round_cap = 200;
};

constexpr const char* ROLE = "zatra bot";
constexpr int MAX_FAILURES = 20;     // connection failures in a row before the bot gives up
constexpr double GRACE = 1.0;        // seconds between a game over and leaving the session
constexpr double RETRY_DELAY = 1.0;  // seconds before trying to connect again

int parse(const Args& args, BotArgs& out) {
    auto set_mode = [&](Mode m) {
        if (out.mode != Mode::NONE) return false;
        out.mode = m;
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        auto value = [&] {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        if (a == "--server" || a == "--join") {
            const Mode m = a == "--server" ? Mode::SERVER : Mode::JOIN;
            out.port = m == Mode::SERVER ? Net::SERVER_PORT : Net::GAME_PORT;
            if (!value() || !set_mode(m))
                return usage_error(ROLE, a + " needs ADDR[:PORT], and only one of --server, --host, --join");
            if (!split_address(v, out.address, out.port)) return usage_error(ROLE, "bad address '" + v + "'");
            if (m == Mode::JOIN && !valid_ipv4_text(out.address))
                return usage_error(ROLE, "--join needs an IPv4 address");
        } else if (a == "--host") {
            if (!value() || !set_mode(Mode::HOST) || v.empty())
                return usage_error(ROLE, "--host needs a room name, and only one of --server, --host, --join");
            out.address = v;
            if (out.port == 0) out.port = Net::GAME_PORT;
        } else if (a == "--port") {
            if (!value() || !parse_port(v, out.port, false))
                return usage_error(ROLE, "--port needs a number from 1 to 65535");
        } else if (a == "--ranked") {
            out.ranked = true;
        } else if (a == "--data-dir") {
            if (!value() || v.empty()) return usage_error(ROLE, "--data-dir needs a folder");
            out.data_dir = v;
        } else if (a == "--matches") {
            if (!value() || !parse_int(v, 1, 1000000, out.matches))
                return usage_error(ROLE, "--matches needs a number from 1");
        } else if (a == "--announce-to") {
            if (!value() || !valid_ipv4_text(v)) return usage_error(ROLE, "--announce-to needs an IPv4 address");
            out.announce_to = v;
        } else if (a == "--bind") {
            if (!value() || !valid_ipv4_text(v)) return usage_error(ROLE, "--bind needs an IPv4 address");
            out.bind = v;
        } else if (a == "--round-cap") {
            if (!value() || !parse_int(v, 1, 100000, out.round_cap))
                return usage_error(ROLE, "--round-cap needs a number from 1");
        } else {
            return usage_error(ROLE, "unknown option '" + a + "'");
        }
    }
    if (out.mode == Mode::NONE) return usage_error(ROLE, "one of --server, --host or --join is needed");
    if (out.ranked && out.mode != Mode::SERVER) return usage_error(ROLE, "--ranked goes with --server");
    if (!out.announce_to.empty() && out.mode != Mode::HOST) return usage_error(ROLE, "--announce-to goes with --host");
    return 0;
}

}  // namespace

int run_bot(const Args& args) {
    BotArgs a;
    if (int rc = parse(args, a)) return rc;

    OnlineServicesOptions opts;
    opts.services.data_dir = a.data_dir;
    NetOptions& n = opts.net;
    n.game_port = a.port;
    n.server_port = a.port;
    n.host_bind_address = a.bind;
    // A test tool never broadcasts by accident: only an address given on purpose is announced to.
    n.announce = !a.announce_to.empty();
    if (n.announce) n.broadcast_address = a.announce_to;

    OnlineServices os(std::move(opts));
    if (!os.player_profile.owns_save_file()) {
        std::fprintf(stderr, "%s: %s\n", ROLE, os.player_profile.in_use_message().c_str());
        return 1;
    }
    // Its matches are kept as replays in its data folder, as the game keeps its own.
    os.match_recorder.set_enabled(true);
    BotPlayer bot(os, os.net, os.ai_controller);
    bot.round_cap = a.round_cap;
    Net& net = os.net;
    net.set_log([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

    int done = 0;
    int failures = 0;
    bool give_up = false;
    ScopedTimer next;
    ScopedTimer queue_again;

    std::function<void()> start = [&] {
        if (done >= a.matches || give_up) return;
        std::string err;
        switch (a.mode) {
            case Mode::SERVER: err = net.find_match(a.address, a.ranked); break;
            case Mode::HOST: err = net.host(a.address); break;
            case Mode::JOIN: err = net.join(a.address); break;
            case Mode::NONE: break;
        }
        if (!err.empty()) {
            std::fprintf(stderr, "zatra bot: %s\n", err.c_str());
            // Refusals that waiting cannot mend (no session, bad address) end the run.
            if (a.mode == Mode::SERVER && a.ranked && net.role == Net::Role::NONE &&
                err.find("ranked") != std::string::npos)
                give_up = true;
            else if (++failures >= MAX_FAILURES)
                give_up = true;
            else
                next.start(os.scheduler, RETRY_DELAY, start);
        }
    };
    std::function<void()> start_when_closed = [&] {
        if (net.closing()) {
            queue_again.start(os.scheduler, 0.05, start_when_closed);
            return;
        }
        start();
    };
    auto retry = [&](const std::string& why) {
        std::fprintf(stderr, "zatra bot: %s\n", why.c_str());
        os.game_manager.abandon();
        if (++failures >= MAX_FAILURES) {
            give_up = true;
            return;
        }
        next.start(os.scheduler, RETRY_DELAY, start);
    };

    Connections c;
    c += net.status_changed.connect([](const std::string& s) { std::fprintf(stderr, "zatra bot: %s\n", s.c_str()); });
    c += net.connection_failed.connect([&] { retry(net.status.empty() ? "connection failed" : net.status); });
    c += net.opponent_left.connect([&] {
        if (os.game_manager.state() == GameManager::State::GAME_OVER) return;  // already counted
        if (net.role == Net::Role::HOST && !net.relay) {
            // The room stays open for the next opponent.
            os.game_manager.abandon();
            std::fprintf(stderr, "zatra bot: the opponent left mid-match\n");
            return;
        }
        retry("the opponent left mid-match");
    });
    c += bot.gave_up.connect([&](const std::string& why) {
        net.leave();
        retry("left the match: " + why);
    });
    c += bot.match_over.connect([&](const BotResult& r) {
        ++done;
        failures = 0;
        std::printf("match %d: player %d, winner %d, rounds %d, checksum %s\n", done, r.local_player, r.winner,
                    r.rounds, r.checksum.c_str());
        std::fflush(stdout);
        // Leave a moment later so that the last action and the ranked report reach the other side.
        next.start(os.scheduler, GRACE, [&] {
            net.leave();
            // Once the goodbye is out: a new session would close the old one at once.
            queue_again.start(os.scheduler, 0.05, start_when_closed);
        });
    });

    start();
    RunLoop loop(os.scheduler);
    loop.run([&](int wait_ms) { wait_for_network(net.transport(), os.http, wait_ms); },
             [&] { return give_up || (done >= a.matches && net.role == Net::Role::NONE && !net.closing()); });
    net.leave();
    if (RunLoop::interrupted()) return 130;
    return done >= a.matches ? 0 : 1;
}

}  // namespace zatra::app
