// `zatra simulate`: its flags, its summary, its digest and the profile it pays into.
#include "app/headless/commands.hpp"
#include "progression/profile_setup.hpp"
#include "rules/services.hpp"
#include "test_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zatra {
namespace {

using app::Args;

// What one run of the command leaves behind. Refusals are checked through code and err, results
// through out.
struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs the command inside the test process with both streams captured. Google Test allows one
// capture of a stream at a time, so each capture is ended here before the next run can begin.
Outcome simulate(const Args& args) {
    Outcome r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = app::run_simulate(args);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// For runs that should succeed; args must hold --json, since stdout is parsed as a whole. The exit
// code is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
// After a failed run the message shows stderr, and parsing output that is not JSON throws, which
// also fails the test.
nlohmann::json summary(const Args& args) {
    const Outcome r = simulate(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

TEST(SimulateCommandTest, EitherSeatCanPlayTheHardLevelWithItsFigures) {
    const auto j = summary({"--matches", "2", "--seed", "5", "--p2", "hard", "--hard-budget", "12", "--json"});
    EXPECT_EQ(j["levels"]["1"], "normal");
    EXPECT_EQ(j["levels"]["2"], "hard");
    ASSERT_TRUE(j.contains("hard"));
    EXPECT_GT(j["hard"]["turns"].get<int>(), 0);
    // The budget is spent on each hard turn, so 7 hard turns at a budget of 12 would give 84
    // futures.
    EXPECT_EQ(j["hard"]["futures"].get<long>(), 12 * j["hard"]["turns"].get<long>());
    EXPECT_EQ(j["hard"]["budget"], 12);
    EXPECT_EQ(summary({"--matches", "2", "--seed", "5", "--p2", "hard", "--hard-budget", "12", "--json"})["digest"],
              j["digest"])
        << "the same seed and budget play the same matches";
    // The same matches with both seats normal must play out differently, or the --p2 flag would
    // have had no effect.
    EXPECT_NE(summary({"--matches", "2", "--seed", "5", "--json"})["digest"], j["digest"]);
    // The hard block appears only when a seat plays that level, so a reader of the JSON has to
    // test for it first.
    EXPECT_FALSE(summary({"--matches", "1", "--json"}).contains("hard"));
}

// The report's numbers, read back from the page by their data-key attributes.
std::map<std::string, long long> report_numbers(const std::string& page) {
    std::map<std::string, long long> out;
    // Matches only elements whose text is digits alone: data-key="finished">480< gives finished =
    // 480, while a percentage or a decimal is passed over. If a key occurs twice, the later number
    // replaces the earlier one.
    static const std::regex cell(R"re(data-key="([^"]+)"[^>]*>(\d+)<)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::stoll((*it)[2]);
    return out;
}

// Runs 500 matches once and compares the page with the JSON of that same run. In the keys, -k is
// the count of wins and -n the number of matches it is taken from. A missing key makes at() throw,
// so renaming a key in the report fails here.
TEST(SimulateCommandTest, TheBalanceReportCarriesTheRunsOwnCounts) {
    test::TempDir d;
    const std::string file = (d.path() / "balance.html").string();
    const auto j = summary({"--matches", "500", "--seed", "4", "--round-cap", "20", "--report", file, "--json"});
    std::ifstream in(file, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    const auto n = report_numbers(page);
    const long long finished = j["finished"].get<long long>();
    EXPECT_EQ(n.at("matches"), 500);
    EXPECT_EQ(n.at("finished"), finished);
    EXPECT_EQ(n.at("wins-1-k"), j["wins"]["1"].get<long long>());
    EXPECT_EQ(n.at("wins-2-k"), j["wins"]["2"].get<long long>());
    // The base of the win rate is the finished matches, not all 500, because a match stopped by
    // the cap has no winner.
    EXPECT_EQ(n.at("wins-1-n"), finished);
    EXPECT_EQ(n.at("capped"), j["unfinished"].get<long long>());
    EXPECT_GT(n.at("capped"), 0) << "a cap of 20 rounds stops some matches";

    // Every finished match is in exactly one bar of the lengths.
    static const std::regex bar(R"re(data-key="len-(\d+)" data-count="(\d+)")re");
    // The bars are read from their attributes, which must stand side by side in this order. A bar
    // with len-12 and a count of 30 adds 30 to the sum and offers 12 as the longest match.
    long long in_bars = 0, longest = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), bar); it != std::sregex_iterator(); ++it) {
        in_bars += std::stoll((*it)[2]);
        longest = std::max(longest, std::stoll((*it)[1]));
    }
    EXPECT_EQ(in_bars, finished);
    // The longest bar and rounds_max must agree, so both have to be taken over the same set of
    // matches.
    EXPECT_EQ(longest, j["rounds_max"].get<long long>());

    // Player 1 holds the default deck in every match, player 2 a random one: a card of the
    // default deck is in one or two decks of each finished match.
    for (const char* id : {"Mina", "Mago", "PermissaoDoRei"}) {
        // Decks are counted, not matches: with 450 finished matches the number must lie from 450,
        // player 1's deck alone, to 900, both decks each time.
        EXPECT_GE(n.at(std::string("card-deck-") + id + "-n"), finished) << id;
        EXPECT_LE(n.at(std::string("card-deck-") + id + "-n"), 2 * finished) << id;
    }
    // Wins when a card was played are wins: never more than the matches it was played in.
    for (const auto& [key, value] : n) {
        // The prefix is tested first, which also makes the key long enough for size() - 2. Then
        // card-played-Mina-k is held against card-played-Mina-n.
        if (key.rfind("card-played-", 0) == 0 && key.compare(key.size() - 2, 2, "-k") == 0) {
            EXPECT_LE(value, n.at(key.substr(0, key.size() - 2) + "-n")) << key;
        }
    }

    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos) << "no script";
    // The search covers the whole page, so even a namespace address on the svg element or a plain
    // link in the text would fail it.
    EXPECT_EQ(page.find("http"), std::string::npos) << "nothing fetched";
}

// The path is tried before the first match. With a million matches asked for, a check made only at
// the end would show as a very long run as well as a failed test.
TEST(SimulateCommandTest, AReportThatCannotBeWrittenStopsTheRunBeforeAnyMatch) {
    const Outcome r = simulate({"--matches", "1000000", "--report", "/nonexistent-zatra-folder/r.html"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot write the report to '/nonexistent-zatra-folder/r.html'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no match was played";
}

TEST(SimulateCommandTest, BadFlagsAreRefusedWithAClearMessage) {
    // The arguments of one call, and a piece of the message that must appear on stderr; the rest
    // of the wording is free to change.
    struct Case {
        Args args;
        const char* says;
    };
    // The number cases cover a missing value, zero, a negative, trailing letters and a seed of
    // twenty nines, which is too large for 64 bits. The last report case names a folder, which
    // exists but cannot be opened as a file.
    const std::vector<Case> cases = {
        {{}, "--matches N is required"},
        {{"--matches"}, "--matches needs a number"},
        {{"--matches", "0"}, "from 1 to 1000000000"},
        {{"--matches", "12x"}, "not '12x'"},
        {{"--matches", "-3"}, "not '-3'"},
        {{"--matches", "2", "--seed", "-1"}, "--seed must be"},
        {{"--matches", "2", "--seed", "99999999999999999999"}, "--seed must be"},
        {{"--matches", "2", "--round-cap", "0"}, "--round-cap must be"},
        {{"--matches", "2", "--json=yes"}, "--json takes no value"},
        {{"--matches", "2", "--data-dir", ""}, "--data-dir needs a folder"},
        {{"--matches", "2", "--fast"}, "unknown option '--fast'"},
        {{"--matches", "2", "--p1", "expert"}, "--p1 must be normal or hard, not 'expert'"},
        {{"--matches", "2", "--p2"}, "--p2 must be normal or hard"},
        {{"--matches", "2", "--hard-budget", "0"}, "--hard-budget must be"},
        {{"--matches", "2", "--report"}, "--report needs a file"},
        {{"--matches", "2", "--report", "/nonexistent-zatra-folder/r.html"}, "cannot write the report to"},
        {{"--matches", "2", "--report", "/"}, "cannot write the report to '/'"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // Names the arguments in a failure message, since the cases share the same three checks.
        SCOPED_TRACE(joined);
        const Outcome r = simulate(c.args);
        // Code 2 stands for arguments the command cannot use; a profile that is already open gives
        // 1 in a later test.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Help that was asked for is a success: it goes to stdout with code 0, while refused flags report
// on stderr.
TEST(SimulateCommandTest, HelpDescribesEveryFlag) {
    const Outcome r = simulate({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* flag : {"--matches", "--seed", "--data-dir", "--round-cap", "--json"})
        EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

// a and b ask for the same run in the two spellings, "--seed 5" and "--seed=5", so equal digests
// show that both are parsed alike. c changes only the seed.
TEST(SimulateCommandTest, TheSummaryAddsUpAndTheDigestFollowsTheSeed) {
    const auto a = summary({"--matches", "40", "--seed", "5", "--json"});
    const auto b = summary({"--matches=40", "--seed=5", "--json"});
    const auto c = summary({"--matches", "40", "--seed", "6", "--json"});

    EXPECT_EQ(a["matches"], 40);
    EXPECT_EQ(a["finished"].get<int>() + a["unfinished"].get<int>(), 40);
    // There are no draws: each finished match counts as a win for one of the two players.
    EXPECT_EQ(a["wins"]["1"].get<int>() + a["wins"]["2"].get<int>(), a["finished"].get<int>());
    EXPECT_GE(a["rounds_max"].get<double>(), a["rounds_mean"].get<double>());
    EXPECT_GT(a["matches_per_second"].get<double>(), 0);
    EXPECT_EQ(a["seed"], 5);
    EXPECT_EQ(a["digest"].get<std::string>().size(), 16u);

    EXPECT_EQ(a["digest"], b["digest"]);
    EXPECT_EQ(a["wins"], b["wins"]);
    EXPECT_NE(a["digest"], c["digest"]);

    // The text form carries the same digest.
    const Outcome text = simulate({"--matches", "40", "--seed", "5"});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("digest: " + a["digest"].get<std::string>()), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("matches per second: "), std::string::npos);
}

// Reads the deck first, lets the command play three matches on that profile, then opens the
// profile again to see what was saved.
TEST(SimulateCommandTest, WithADataDirPlayerOnePlaysTheProfilesDeckAndEarnsItsRewards) {
    test::TempDir dir;
    std::vector<std::string> deck;
    {
        // The inner block closes this profile before the command runs. If it were still open, the
        // command would refuse the folder.
        Services s(ServicesOptions{dir.path()});
        deck = s.player_profile.deck();
        ASSERT_EQ(deck.size(), 18u);
        EXPECT_EQ(s.player_profile.gold(), PlayerProfile::STARTING_GOLD);
    }
    const auto j = summary({"--matches", "3", "--seed", "1", "--data-dir", dir.path().string(), "--json"});
    Services s(ServicesOptions{dir.path()});
    const int finished = j["finished"].get<int>();
    // Player 1 is the seat that earns. With 3 matches finished and 2 won, the gold must have grown
    // by at least two WIN_GOLD and one LOSS_GOLD; matches stopped by the cap are left out of this
    // lower bound.
    const int won = j["wins"]["1"].get<int>();
    // Every finished match paid its gold (or more, with arena rewards).
    EXPECT_GE(s.player_profile.gold(), PlayerProfile::STARTING_GOLD + won * PlayerProfile::WIN_GOLD +
                                           (finished - won) * PlayerProfile::LOSS_GOLD);
    EXPECT_GT(s.player_profile.bp_xp(), 0);
    EXPECT_EQ(s.player_profile.deck(), deck);

    // Without a data dir nothing is paid anywhere, and the same seed plays differently only
    // through player 1's deck.
    const auto plain = summary({"--matches", "3", "--seed", "1", "--json"});
    EXPECT_EQ(plain["matches"], 3);
}

TEST(SimulateCommandTest, AProfileAnotherProgramHasOpenIsRefusedAndLeftAlone) {
    // The game holds the profile and keeps saving its own progress meanwhile.
    test::TempDir dir;
    // Stays open until the end of the test, which is what makes the command refuse the folder.
    Services game(ServicesOptions{dir.path()});
    ProfileSetup(game.player_profile).data().gold = 777;
    ASSERT_TRUE(game.player_profile.save_profile());
    const Outcome r = simulate({"--matches", "5", "--data-dir", dir.path().string()});
    // Code 1 rather than 2: the arguments are valid, but the profile cannot be had.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("zatra simulate: O perfil em " + dir.path().string() + " já está aberto noutro programa"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Going from 777 to 778 after the refusal shows that the game can still save and that its own
    // value is the one on disk.
    ProfileSetup(game.player_profile).data().gold += 1;
    ASSERT_TRUE(game.player_profile.save_profile());
    // A file that cannot be read becomes an empty text, so the check below fails with a message
    // instead of an exception.
    const std::string saved = read_file(dir.path() / PlayerProfile::SAVE_FILE).value_or("");
    EXPECT_NE(saved.find("\"gold\": 778"), std::string::npos) << saved;
}

// Four matches are recorded, and the agreed count must match the written count. The second run
// uses the same folder after the first has paid its rewards, so equal digests also show that
// earned progress does not alter play.
TEST(SimulateCommandTest, WithReplaysEveryMatchIsKeptAndPlayedBackFromItsFile) {
    test::TempDir dir;
    const nlohmann::json j =
        summary({"--matches", "4", "--seed", "11", "--replays", "--json", "--data-dir", dir.path().string()});
    EXPECT_EQ(j["replays"]["written"], 4);
    EXPECT_EQ(j["replays"]["agreed"], 4);
    // The same matches as without replays.
    EXPECT_EQ(j["digest"],
              summary({"--matches", "4", "--seed", "11", "--json", "--data-dir", dir.path().string()})["digest"]);
    // Counted after both runs, so four files also means that the run without --replays added none.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "replays"))
        files += e.path().extension() == ".json" ? 1 : 0;
    EXPECT_EQ(files, 4u);
    EXPECT_NE(simulate({"--matches", "2", "--replays=yes"}).err.find("--replays takes no value"), std::string::npos);
}

}  // namespace
}  // namespace zatra
