// Online matches played on the match screen, in real windows on software GL, every action a
// tap or a drag through the screen's input path: against `zatra bot` through a matchmaking
// server and in a room joined by IP (both on loopback), from the lobby queued on a server,
// and between two game processes that find each other's room by broadcast inside a network
// namespace made for the test alone. Each device keeps its replay: both must hold the same
// action records with the same checksum after every action, and each must replay on fresh
// rules with every checksum agreeing.
#include "engine/json_util.hpp"
#include "support/child_program.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zatra::Json;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zatra-online-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

using zatra::test::slurp;

// One run of the game in a window of the offscreen driver with no sound, its output in one
// log; one that outlasts its wait is killed.
class Process : public zatra::test::ChildProgram {
public:
    Process(std::vector<std::string> args, const fs::path& log)
        : ChildProgram(ZATRA_EXE, std::move(args), log, {},
                       {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}, {"SDL_AUDIODRIVER", "dummy"}}) {}
    int wait(double seconds) { return wait_or_kill(seconds); }
};

// A loopback UDP port nobody holds just now (ENet sessions are UDP).
int free_udp_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The one replay a device kept of its match.
std::optional<Json> only_replay(const fs::path& data_dir, std::string& why) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data_dir / "replays", ec))
        if (e.path().extension() == ".json" && e.path().filename().string().rfind("desync", 0) != 0)
            files.push_back(e.path());
    if (files.size() != 1) {
        why = data_dir.string() + ": " + std::to_string(files.size()) + " replays";
        return std::nullopt;
    }
    auto j = zatra::parse_json(slurp(files[0]));
    if (!j) why = files[0].string() + " is not JSON";
    return j;
}

fs::path replay_file(const fs::path& data_dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data_dir / "replays", ec))
        if (e.path().extension() == ".json" && e.path().filename().string().rfind("desync", 0) != 0) return e.path();
    return {};
}

// Both devices' accounts of one online match: the same configuration, the same action
// records in the same order with the same checksum after each, the same result; and each
// plays again on fresh rules with every checksum agreeing. `screen_seat` is the seat the
// first device played; actions by both seats must be there.
void expect_same_match(const fs::path& first, const fs::path& second, int screen_seat, const fs::path& work,
                       const std::string& logs) {
    std::string why;
    const auto a = only_replay(first, why);
    ASSERT_TRUE(a) << why;
    const auto b = only_replay(second, why);
    ASSERT_TRUE(b) << why;
    EXPECT_EQ(zatra::json_int(*a, "local_player", 0), screen_seat);
    EXPECT_EQ(zatra::json_int(*b, "local_player", 0), 3 - screen_seat);
    EXPECT_EQ((*a)["config"]["seed"], (*b)["config"]["seed"]);
    ASSERT_TRUE((*a)["result"].is_object()) << "the match did not reach its end\n" << logs;
    ASSERT_TRUE((*b)["result"].is_object()) << "the match did not reach its end\n" << logs;
    EXPECT_EQ((*a)["result"], (*b)["result"]);
    const Json& xa = (*a)["actions"];
    const Json& xb = (*b)["actions"];
    ASSERT_TRUE(xa.is_array() && xb.is_array());
    ASSERT_EQ(xa.size(), xb.size());
    int by_seat[3] = {0, 0, 0};
    for (std::size_t i = 0; i < xa.size(); ++i) {
        EXPECT_EQ(xa[i], xb[i]) << "action " << i;
        const int pid = static_cast<int>(zatra::json_int(xa[i], "pid", 0));
        if (pid == 1 || pid == 2) ++by_seat[pid];
    }
    EXPECT_GT(by_seat[1], 0);
    EXPECT_GT(by_seat[2], 0);
    for (const fs::path& dir : {first, second}) {
        Process replay({"replay", replay_file(dir).string()}, work / ("replay_" + dir.filename().string() + ".log"));
        EXPECT_EQ(replay.wait(120), 0) << replay.log();
        EXPECT_NE(replay.log().find("checksums: all agree"), std::string::npos) << replay.log();
    }
}

// A profile for a device of the test: its name, its deck, the matchmaking server it knows.
void write_profile(const fs::path& data_dir, const std::string& name, const std::vector<std::string>& deck = {},
                   const std::string& server = {}) {
    Json p = Json::object();
    p["player_name"] = name;
    if (!deck.empty()) {
        p["decks"] = Json::array({Json{{"name", "Teste"}, {"cards", deck}}});
        // Owned copies enough for the deck, or the profile falls back to the default one.
        Json owned = Json::object();
        for (const std::string& id : deck) owned[id] = zatra::json_int(owned, id.c_str(), 0) + 1;
        p["collection"] = owned;
        p["active_deck"] = 0;
    }
    if (!server.empty()) p["server_address"] = server;
    write_file(data_dir / "playerprofile.save", p.dump(1, '\t'));
}

const std::string SCRIPTS = ZATRA_SCRIPTS;

std::vector<std::string> game_args(const fs::path& data_dir, const std::string& script) {
    return {"--data-dir",     data_dir.string(),
            "--window",       "135x240",
            "--accounts-url", "http://127.0.0.1:9",
            "--script",       SCRIPTS + "/" + script,
            "--shots",        (data_dir / "shots").string()};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A matchmaking server on a loopback port of its own; the port, or empty.
std::string start_server(std::optional<Process>& server, const fs::path& work) {
    // Nothing answers on port 1: the version check falls back to "0.0.0" at once.
    server.emplace(
        std::vector<std::string>{"--server", "--port", "0", "--bind", "127.0.0.1", "--accounts", "http://127.0.0.1:1"},
        work / "server.log");
    return server->wait_for(std::regex("porta ([0-9]+) "), 20).value_or("");
}

constexpr double MATCH_TIME = 600;  // seconds a whole match may take on a loaded machine (or sanitizers)

}  // namespace

TEST(OnlineMatchScreen, PlaysThroughTheRelayServerAgainstABotWithEveryChecksumAgreeing) {
    TempDir d;
    std::optional<Process> server;
    const std::string port = start_server(server, d.path);
    ASSERT_FALSE(port.empty()) << server->log();
    const std::string addr = "127.0.0.1:" + port;
    const fs::path game_dir = d.path / "game", bot_dir = d.path / "bot";
    write_profile(game_dir, "Ana");
    // Queued first, the screen is player 1: the judge of every action.
    Process game(game_args(game_dir, "online_play.script") +
                     std::vector<std::string>{"--screen", "match", "--relay", addr, "--speed", "8"},
                 d.path / "game.log");
    ASSERT_TRUE(server->wait_for(std::regex("na fila"), 60)) << server->log() << game.log();
    Process bot({"bot", "--server", addr, "--data-dir", bot_dir.string(), "--matches", "1"}, d.path / "bot.log");
    ASSERT_EQ(game.wait(MATCH_TIME), 0) << game.log();
    ASSERT_EQ(bot.wait(60), 0) << bot.log();
    EXPECT_EQ(bot.log().find("desync"), std::string::npos) << bot.log();
    expect_same_match(game_dir, bot_dir, 1, d.path, game.log() + bot.log());
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(20), 0);
}

TEST(OnlineMatchScreen, JoinsARoomByIpWhoseHostRefusesABadDeployAndPlaysOn) {
    TempDir d;
    const int port = free_udp_port();
    ASSERT_GT(port, 0);
    const fs::path game_dir = d.path / "game", bot_dir = d.path / "bot";
    // A hand of Archers only: a drop on the host's back row is refused whatever else is there.
    write_profile(game_dir, "Rui", std::vector<std::string>(18, "Arqueiro"));
    // The bot's room listens on loopback and is never announced.
    Process bot({"bot", "--host", "Sala do bot", "--port", std::to_string(port), "--data-dir", bot_dir.string(),
                 "--matches", "1"},
                d.path / "bot.log");
    ASSERT_TRUE(bot.wait_for(std::regex("Sala criada"), 20)) << bot.log();
    Process game(game_args(game_dir, "online_refused.script") +
                     std::vector<std::string>{"--screen", "match", "--join", "127.0.0.1:" + std::to_string(port),
                                              "--speed", "8"},
                 d.path / "game.log");
    ASSERT_EQ(game.wait(MATCH_TIME), 0) << game.log();
    ASSERT_EQ(bot.wait(60), 0) << bot.log();
    // The request went to the host, which said no; the screen showed its reason.
    EXPECT_TRUE(
        std::regex_search(game.log(), std::regex("the host refused: (Só podes desdobrar|Essa casa está ocupada)")))
        << game.log();
    // Nothing of it reached either match: the two still agree action by action.
    expect_same_match(game_dir, bot_dir, 2, d.path, game.log() + bot.log());
}

TEST(OnlineMatchScreen, TheLobbyQueuesOnAServerAndOpensTheMatchWhenPaired) {
    TempDir d;
    std::optional<Process> server;
    const std::string port = start_server(server, d.path);
    ASSERT_FALSE(port.empty()) << server->log();
    const std::string addr = "127.0.0.1:" + port;
    const fs::path game_dir = d.path / "game", bot_dir = d.path / "bot";
    write_profile(game_dir, "Ana", {}, addr);
    Process bot({"bot", "--server", addr, "--data-dir", bot_dir.string(), "--matches", "1"}, d.path / "bot.log");
    ASSERT_TRUE(server->wait_for(std::regex("na fila"), 30)) << server->log();
    Process game(game_args(game_dir, "lobby_queue.script") + std::vector<std::string>{"--screen", "lobby"},
                 d.path / "game.log");
    ASSERT_EQ(game.wait(MATCH_TIME), 0) << game.log();
    ASSERT_EQ(bot.wait(60), 0) << bot.log();
    expect_same_match(game_dir, bot_dir, 2, d.path, game.log() + bot.log());
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait(20), 0);
}

// The other side goes mid-match: the bot killed without a word, or the server stopped. The
// screen says so, ends the match without rewards and its script runs out; it never hangs.
TEST(OnlineMatchScreen, EndsCleanlyWhenTheOpponentOrTheServerGoesMidMatch) {
    struct Case {
        const char* name;
        bool stop_server;  // else the bot vanishes
        int signal;
    };
    const Case cases[] = {{"opponent vanishes", false, SIGKILL}, {"server stops", true, SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        std::optional<Process> server;
        const std::string port = start_server(server, d.path);
        ASSERT_FALSE(port.empty()) << server->log();
        const std::string addr = "127.0.0.1:" + port;
        const fs::path game_dir = d.path / "game", bot_dir = d.path / "bot";
        write_profile(game_dir, "Ana");
        Process game(game_args(game_dir, "online_play.script") +
                         std::vector<std::string>{"--screen", "match", "--relay", addr, "--speed", "2"},
                     d.path / "game.log");
        ASSERT_TRUE(server->wait_for(std::regex("na fila"), 60)) << server->log();
        Process bot({"bot", "--server", addr, "--data-dir", bot_dir.string(), "--matches", "1"}, d.path / "bot.log");
        ASSERT_TRUE(bot.wait_for(std::regex("A começar a partida"), 60)) << bot.log();
        // A few actions in: at this speed a match lasts far longer.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        (c.stop_server ? *server : bot).signal(c.signal);
        ASSERT_EQ(game.wait(MATCH_TIME), 0) << game.log();
        EXPECT_NE(game.log().find("match: the online match ended: "), std::string::npos) << game.log();
        // No game over: the match paid nothing.
        const auto profile = zatra::parse_json(slurp(game_dir / "playerprofile.save"));
        ASSERT_TRUE(profile);
        EXPECT_EQ(zatra::json_int(*profile, "trophies", -1), 0);
        server->signal(SIGKILL);
    }
}

// Two game processes in a network namespace made for this test alone (a veth pair and
// nothing else): one opens a room from its lobby, the other hears its broadcast, joins it
// from the room list, and they play the match through.
namespace {
constexpr int NS_OK = 0;
constexpr int NS_NOT_PERMITTED = 77;
constexpr int NS_SETUP_FAILED = 78;

int two_games_in_a_namespace(const fs::path& work) {
    if (unshare(CLONE_NEWNET) != 0) return NS_NOT_PERMITTED;
    const int rc = std::system("ip link set lo up && ip link add zt0 type veth peer name zt1 && "
                               "ip addr add 10.77.0.1/24 dev zt0 && ip addr add 10.77.0.2/24 dev zt1 && "
                               "ip link set zt0 up && ip link set zt1 up && ip route add default dev zt0 2>/dev/null");
    if (rc != 0) return NS_SETUP_FAILED;
    write_profile(work / "host", "Ana");
    write_profile(work / "guest", "Rui");
    Process host(game_args(work / "host", "lobby_host.script") + std::vector<std::string>{"--screen", "lobby"},
                 work / "host.log");
    Process guest(game_args(work / "guest", "lobby_join.script") + std::vector<std::string>{"--screen", "lobby"},
                  work / "guest.log");
    const int h = host.wait(MATCH_TIME);
    const int g = guest.wait(60);
    return h == 0 && g == 0 ? NS_OK : 1;
}
}  // namespace

TEST(OnlineMatchScreen, TwoGamesFindEachOthersRoomInANamespaceAndPlay) {
    TempDir d;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(two_games_in_a_namespace(d.path));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == NS_NOT_PERMITTED) GTEST_SKIP() << "network namespaces are not permitted here (unshare failed)";
    if (code == NS_SETUP_FAILED) GTEST_SKIP() << "could not set up a veth pair in the test's namespace (no 'ip'?)";
    ASSERT_EQ(code, NS_OK) << slurp(d.path / "host.log") << slurp(d.path / "guest.log");
    expect_same_match(d.path / "host", d.path / "guest", 1, d.path,
                      slurp(d.path / "host.log") + slurp(d.path / "guest.log"));
}
