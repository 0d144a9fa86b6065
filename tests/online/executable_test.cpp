// The zatra program in its server and bot roles, as an operator or a load script runs them:
// a server on a loopback port and two bots that play whole matches through it.
#include "engine/json_util.hpp"
#include "online_test_util.hpp"
#include "support/child_program.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed with its contents at the end of the scope.
// Processes that write into it are declared after it, so they are destroyed first.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zatra-exe-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so it needs the string's
        // own writable buffer, and tmpl then holds the real path.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

using zatra::test::slurp;

// One run of the program with its output in files.
class Process : public zatra::test::ChildProgram {
public:
    Process(std::vector<std::string> args, const fs::path& out, const fs::path& err)
        : ChildProgram(ZATRA_EXE, std::move(args), out, err) {}
};

// Runs the program to its end, waiting up to 20 s, and returns its exit code. The error text must
// be copied out here, because the directory holding it disappears on return.
int run(const std::vector<std::string>& args, std::string* err = nullptr) {
    TempDir d;
    Process p(args, d.path / "out", d.path / "err");
    const int code = p.wait(20);
    if (err) *err = slurp(d.path / "err");
    return code;
}

}  // namespace

TEST(ServerAndBotPrograms, BadCommandLinesAreRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The numeric cases sit just outside a limit or are not numbers at all: 70000 is above the
    // highest port, 65535, and 0 is below a minimum of 1. The last four cases are options that are
    // malformed or do not go with the chosen role.
    const Case cases[] = {
        {{"--server", "--port", "70000"}, "--port needs a number"},
        {{"--server", "--accounts", "ftp://x"}, "--accounts needs an http:// or https:// address"},
        {{"--server", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--server", "--peers-per-address", "0"}, "--peers-per-address needs a number from 1 to 512"},
        {{"--server", "--pending-per-address", "x"}, "--pending-per-address needs a number from 1 to 512"},
        {{"--server", "--peer-queue-kb", "8"}, "--peer-queue-kb needs a number from 16"},
        {{"--server", "--idle-limit", "5"}, "--idle-limit needs a number of seconds from 60"},
        {{"bot"}, "one of --server, --host or --join is needed"},
        {{"bot", "--join", "not-an-ip"}, "--join needs an IPv4 address"},
        {{"bot", "--host", "Sala", "--ranked"}, "--ranked goes with --server"},
        {{"bot", "--join", "127.0.0.1", "--announce-to", "127.0.0.1"}, "--announce-to goes with --host"},
        {{"bot", "--server", "127.0.0.1", "--matches", "0"}, "--matches needs a number from 1"},
    };
    for (const auto& c : cases) {
        std::string err;
        // Exit code 2 marks a refused command line, and the message must name the option at fault,
        // so a refusal for some other reason does not pass.
        EXPECT_EQ(run(c.args, &err), 2) << c.args.back();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(ServerAndBotPrograms, TwoBotsPlayWholeMatchesThroughARunningServer) {
    TempDir d;
    // Nothing answers on port 1: the version check falls back to "0.0.0" at once.
    Process server({"--server", "--port", "0", "--bind", "127.0.0.1", "--accounts", "http://127.0.0.1:1"},
                   d.path / "server.out", d.path / "server.err");
    std::string port;
    // The space after the digits matters because the log is read while the server writes it.
    // Without it, a half-written line could give 24 for port 24680.
    const std::regex listening("porta ([0-9]+) ");
    // Up to 500 tries with 10 ms between them allow about 5 s for the server to start, and the
    // loop ends as soon as the port is known.
    for (int i = 0; i < 500 && port.empty(); ++i) {
        std::smatch m;
        const std::string log = slurp(d.path / "server.err");
        if (std::regex_search(log, m, listening))
            port = m[1];
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port.empty()) << slurp(d.path / "server.err");

    const std::string addr = "127.0.0.1:" + port;
    // Each bot gets its own data directory, so the two profiles cannot overwrite each other.
    Process a({"bot", "--server", addr, "--data-dir", (d.path / "a").string(), "--matches", "2"}, d.path / "a.out",
              d.path / "a.err");
    Process b({"bot", "--server", addr, "--data-dir", (d.path / "b").string(), "--matches", "2"}, d.path / "b.out",
              d.path / "b.err");
    // Both bots must finish before the server is told to stop, or the stop would cut their matches
    // short.
    ASSERT_EQ(a.wait(120), 0) << slurp(d.path / "a.err");
    ASSERT_EQ(b.wait(120), 0) << slurp(d.path / "b.err");
    server.stop();
    EXPECT_EQ(server.wait(20), 0);

    // One line per match on each side: different player numbers, the same winner and checksum.
    const std::regex line("match ([0-9]+): player ([12]), winner ([12]), rounds [0-9]+, checksum (\\S+)");
    // Keeps groups 2 to 4 of each match line and leaves out the match number and the rounds. The
    // text is held in a named string because the regex iterator points into it while the loop
    // runs.
    auto lines = [&](const fs::path& p) {
        std::vector<std::vector<std::string>> out;  // player, winner, checksum
        const std::string t = slurp(p);
        for (auto it = std::sregex_iterator(t.begin(), t.end(), line); it != std::sregex_iterator(); ++it)
            out.push_back({(*it)[2], (*it)[3], (*it)[4]});
        return out;
    };
    const auto la = lines(d.path / "a.out");
    const auto lb = lines(d.path / "b.out");
    // The sizes are asserted before the loop below indexes both lists.
    ASSERT_EQ(la.size(), 2u) << slurp(d.path / "a.out");
    ASSERT_EQ(lb.size(), 2u) << slurp(d.path / "b.out");
    int trophies_a = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(la[i][0], lb[i][0]);
        EXPECT_EQ(la[i][1], lb[i][1]);
        EXPECT_EQ(la[i][2], lb[i][2]);
        // A side won when its own player number equals the winner's number on the same line.
        const bool won = la[i][0] == la[i][1];
        // A win adds 30 and a loss takes 15, never going below 0, so the order of results counts:
        // a loss then a win gives 0 then 30, while a win then a loss gives 30 then 15.
        trophies_a = std::max(0, trophies_a + (won ? 30 : -15));
    }
    // Each bot recorded its results in its own profile.
    auto profile = zatra::parse_json(slurp(d.path / "a" / "playerprofile.save"));
    ASSERT_TRUE(profile);
    // The default of -1 can never equal the expected total, which is at least 0, so a profile
    // without the field fails.
    EXPECT_EQ(zatra::json_int(*profile, "trophies", -1), trophies_a);

    const std::string log = slurp(d.path / "server.err");
    EXPECT_NE(log.find("SERVER: partida "), std::string::npos) << log;
    EXPECT_NE(log.find("(normal, liga 0)"), std::string::npos) << log;
}

TEST(ServerAndBotPrograms, SigtermTellsQueuedAndPlayingPeersTheServerStopsAndExitsZero) {
    // The raw peer leaves when told, as a device does, or stays on: then the bound ends it.
    for (const bool partner_leaves : {true, false}) {
        SCOPED_TRACE(partner_leaves ? "every peer leaves" : "a peer stays on");
        TempDir d;
        Process server({"--server", "--port", "0", "--bind", "127.0.0.1", "--accounts", "http://127.0.0.1:1"},
                       d.path / "server.out", d.path / "server.err");
        zatra::testing::RawPeer partner;
        // Waits for `times` lines with `text` in the server's log, keeping the raw peer serviced.
        auto log_has = [&](const std::string& text, int times = 1) {
            // The count covers the whole log from its start, not just lines added since the last
            // call, so later calls ask for a running total. After 1000 rounds, at least 10 s, it
            // gives up.
            for (int i = 0; i < 1000; ++i) {
                const std::string log = slurp(d.path / "server.err");
                int n = 0;
                for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
                if (n >= times) return true;
                partner.poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        ASSERT_TRUE(log_has("porta ")) << slurp(d.path / "server.err");
        const std::string start = slurp(d.path / "server.err");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(start, m, std::regex("porta ([0-9]+) ")));
        const int port = std::stoi(m[1].str());
        const std::string addr = "127.0.0.1:" + m[1].str();

        // A bot paired with a raw peer that never plays (so the match lasts), and a bot alone in
        // the queue with nobody to meet.
        Process playing({"bot", "--server", addr, "--data-dir", (d.path / "a").string(), "--matches", "1"},
                        d.path / "a.out", d.path / "a.err");
        // The bot has to be in the queue before the raw peer joins, so that these two are paired
        // and the later bot is the one left alone.
        ASSERT_TRUE(log_has("SERVER: na fila")) << slurp(d.path / "server.err");
        ASSERT_TRUE(partner.connect(port));
        // The lambda is called on the spot, so a bounded wait for the connection can serve as the
        // asserted condition.
        ASSERT_TRUE([&] {
            for (int i = 0; i < 500 && !partner.up; ++i) {
                partner.poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return partner.up;
        }());
        zatra::Json info = {
            {"v", zatra::rpc::PROTOCOL},      {"version", "9.9.9"}, {"name", "R"}, {"deck", zatra::Json::array()},
            {"skins", zatra::Json::object()}, {"league", 0},        {"arena", 0},  {"ranked", false}};
        partner.call("_rpc_queue", zatra::Json::array({info}));
        ASSERT_TRUE(log_has("SERVER: partida ")) << slurp(d.path / "server.err");
        Process queued({"bot", "--server", addr, "--data-dir", (d.path / "c").string(), "--matches", "1"},
                       d.path / "c.out", d.path / "c.err");
        // The third such line belongs to this bot: the first bot and the raw peer each wrote one
        // before they were paired.
        ASSERT_TRUE(log_has("SERVER: na fila", 3)) << slurp(d.path / "server.err");

        // SIGUSR1 makes the server log its current totals. Three connections with one match and
        // one in the queue prove that the scene is set before the stop.
        server.signal(SIGUSR1);
        ASSERT_TRUE(log_has("SERVER: 3 ligações, 1 partidas, 1 na fila, ")) << slurp(d.path / "server.err");
        server.stop();
        int code = -1;
        // The code stays -1 while the server is still running. The rounds add up to about 10 s,
        // longer than the 5 s the server gives peers that stay, and the raw peer is polled
        // throughout so that it can receive the notice.
        for (int i = 0; i < 1000 && code == -1; ++i) {
            partner.poll();
            // The peer closes only once its latest message is the error notice, so leaving cannot
            // hide a notice that was never delivered.
            if (partner_leaves && partner.t.is_open() && !partner.got.empty() && partner.got.back().args[0] == "error")
                partner.t.close();
            code = server.wait(0.01);
        }
        EXPECT_EQ(code, 0) << slurp(d.path / "server.err");
        const std::string log = slurp(d.path / "server.err");
        EXPECT_NE(log.find("SERVER: a parar — 3 ligações avisadas"), std::string::npos) << log;
        EXPECT_NE(log.find("SERVER: parado"), std::string::npos) << log;
        // Both sides are booleans: the line about connections closed by force must appear when the
        // peer stays on and must be absent when it leaves.
        EXPECT_EQ(log.find("SERVER: 1 ligações ainda abertas ao fim de 5 s — fechadas") != std::string::npos,
                  !partner_leaves)
            << log;
        const std::string stopping = "O servidor vai parar — volta a tentar daqui a pouco.";
        const auto relayed = partner.named("_rpc_relayed");
        ASSERT_FALSE(relayed.empty());
        EXPECT_EQ(relayed.back().args, zatra::Json::array({"error", stopping}));
        // Each bot shows the reason, not a lost connection or an opponent who left.
        for (const char* who : {"a.err", "c.err"}) {
            std::string err;
            // The bots write their files on their own time, so each gets up to 300 more reads,
            // about 3 s, to show the reason.
            for (int i = 0; i < 300 && err.find(stopping) == std::string::npos; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                err = slurp(d.path / who);
            }
            // (Its attempts to come back after it are turned away.)
            const auto told = err.find("zatra bot: " + stopping);
            EXPECT_NE(told, std::string::npos) << who << ": " << err;
            EXPECT_EQ(err.find("the opponent left"), std::string::npos) << who << ": " << err;
            // A search that finds nothing gives npos, the largest value, so this passes when the
            // disconnect line is absent as well as when it comes after the reason. It fails only
            // if that line comes first or the reason is missing.
            EXPECT_GT(err.find("O servidor desligou-se"), told) << who << ": " << err;
        }
    }
}
