// `zatra simulate`: whole computer-against-computer matches, headless, as fast as the rules
// run, for balance figures, determinism checks and speed.
#include "app/headless/balance_report.hpp"
#include "app/headless/commands.hpp"
#include "app/headless/scratch_dir.hpp"
#include "app/headless/sim_match.hpp"
#include "data/cards/character_card.hpp"
#include "rules/hard_ai.hpp"
#include "rules/replay.hpp"
#include "rules/services.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace zatra::app {

// ---------------------------------------------------------------- the command

namespace {

constexpr const char* kRole = "zatra simulate";
// The help text and the --matches error both spell this number out, so the three have to change
// together.
constexpr int kMaxMatches = 1'000'000'000;

// The defaults and ranges here are plain text. They repeat the initial values in Options and the
// checks in parse_options, and nothing keeps them in step.
const char* kHelp = "Usage: zatra simulate --matches N [--seed S] [--data-dir DIR] [--round-cap R] [--replays]\n"
                    "                      [--p1 normal|hard] [--p2 normal|hard] [--hard-budget N] [--json]\n"
                    "\n"
                    "Plays N whole matches headless, the computer on both sides, without pauses or turn timer,\n"
                    "and prints a summary: matches, wins per player, mean and maximum rounds of the finished\n"
                    "matches, matches per second and a digest of every match's final state. The same seed\n"
                    "gives the same digest on every run.\n"
                    "\n"
                    "Options:\n"
                    "  --matches N      number of matches (1 to 1000000000); required\n"
                    "  --seed S         run seed, 0 to 18446744073709551615 (default 1)\n"
                    "  --data-dir DIR   player 1 plays the active deck of the profile in DIR, and each match's\n"
                    "                   rewards are paid into that profile; without it player 1 plays the\n"
                    "                   default deck, nothing is paid and no profile is touched; a profile\n"
                    "                   another program has open is refused (exit 1)\n"
                    "  --round-cap R    stop a match still going after round R and count it as unfinished\n"
                    "                   (default 150)\n"
                    "  --replays        keep every match as a replay (in the data folder's replays/, the\n"
                    "                   newest 50) and play each back from its file on a second set of\n"
                    "                   rules, comparing every checksum; exit 1 if any differs\n"
                    "  --p1 LEVEL       the computer level of player 1: normal (default) or hard\n"
                    "  --p2 LEVEL       the same for player 2\n"
                    "  --hard-budget N  futures the hard level plays per turn (1 to 1000000, default 2000);\n"
                    "                   its figures per turn are printed when a seat plays hard\n"
                    "  --report FILE    write a balance report to FILE: one HTML page with inline charts (win\n"
                    "                   rates by seat, Tactician class and card, match lengths, cards played most\n"
                    "                   and least, matches at the round cap, each with a 95 % interval)\n"
                    "  --json           print the summary as one JSON object\n"
                    "  --help           show this text\n";

// Succeeds only when the whole text is one number that fits T. The sign check comes first because
// from_chars accepts a minus for signed types. "12x" fails as p stops before the end, and
// 18446744073709551616 fails for a 64-bit unsigned T as out of range, so nothing is cut off or
// wrapped silently.
template <class T>
std::optional<T> parse_number(const std::string& s) {
    T v{};
    if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// The names go into the balance report's card table. The switch has no default, so a compiler can
// warn when a new category is left out; the "?" covers a value that matches no case.
const char* category_name(CardBase::Category c) {
    switch (c) {
        case CardBase::Category::TACTICIAN: return "tactician";
        case CardBase::Category::ITEM: return "item";
        case CardBase::Category::TOOL: return "tool";
        case CardBase::Category::FIELDER: return "fielder";
        case CardBase::Category::SUPPORTER: return "supporter";
    }
    return "?";
}

// Holds the command line after checking. The initial values are the defaults, so a flag that is
// absent needs no handling later; an empty data_dir or report means the flag was not given.
struct Options {
    long long matches = 0;
    std::uint64_t seed = 1;
    std::string data_dir;
    int round_cap = 150;
    bool json = false;
    bool replays = false;
    std::string report;
    std::array<bool, 2> hard{false, false};
    int hard_budget = HardAI::DEFAULT_BUDGET;
};

// Parses the flags; on a bad flag prints the error and sets `exit_code`.
std::optional<Options> parse_options(const Args& args, int& exit_code) {
    // Flags are applied from left to right, so when one is repeated the last value stands. An
    // empty result means the caller must return exit_code at once, which also covers --help with
    // its 0.
    Options o;
    bool have_matches = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> value;
        // Only arguments with two leading dashes are split, at the first equals sign: --seed=7
        // becomes the flag --seed with the value 7, and --report=a=b keeps a=b as the value.
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        // A value joined by an equals sign wins and leaves the next argument alone; otherwise the
        // next argument is consumed. It must be called once per flag, because a second call could
        // swallow another argument.
        auto take_value = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Returns nullopt so that a bad flag can be reported and parsing ended in one return
        // statement.
        auto fail = [&](const std::string& msg) {
            exit_code = usage_error(kRole, msg);
            return std::nullopt;
        };

        if (flag == "--help" || flag == "-h") {
            std::fputs(kHelp, stdout);
            exit_code = 0;
            return std::nullopt;
        }
        if (flag == "--json") {
            // Switches refuse a joined value, so --json=false is an error and does not turn JSON
            // on.
            if (value) return fail("--json takes no value");
            o.json = true;
        } else if (flag == "--report") {
            const auto v = take_value();
            if (!v || v->empty()) return fail("--report needs a file");
            o.report = *v;
        } else if (flag == "--replays") {
            if (value) return fail("--replays takes no value");
            o.replays = true;
        } else if (flag == "--matches") {
            const auto v = take_value();
            if (!v) return fail("--matches needs a number");
            const auto n = parse_number<long long>(*v);
            if (!n || *n < 1 || *n > kMaxMatches)
                return fail("--matches must be a whole number from 1 to 1000000000, not '" + *v + "'");
            o.matches = *n;
            have_matches = true;
        } else if (flag == "--seed") {
            const auto v = take_value();
            if (!v) return fail("--seed needs a number");
            const auto n = parse_number<std::uint64_t>(*v);
            if (!n) return fail("--seed must be a whole number from 0 to 18446744073709551615, not '" + *v + "'");
            o.seed = *n;
        } else if (flag == "--round-cap") {
            const auto v = take_value();
            if (!v) return fail("--round-cap needs a number");
            const auto n = parse_number<int>(*v);
            if (!n || *n < 1 || *n > 100000)
                return fail("--round-cap must be a whole number from 1 to 100000, not '" + *v + "'");
            o.round_cap = *n;
        } else if (flag == "--p1" || flag == "--p2") {
            const auto v = take_value();
            // The message quotes the bad value only if there was one, since v is empty when the
            // arguments ran out.
            if (!v || (*v != "normal" && *v != "hard"))
                return fail(flag + " must be normal or hard" + (v ? ", not '" + *v + "'" : std::string()));
            o.hard[flag == "--p1" ? 0 : 1] = *v == "hard";
        } else if (flag == "--hard-budget") {
            const auto v = take_value();
            if (!v) return fail("--hard-budget needs a number");
            const auto n = parse_number<int>(*v);
            if (!n || *n < 1 || *n > 1000000)
                return fail("--hard-budget must be a whole number from 1 to 1000000, not '" + *v + "'");
            o.hard_budget = *n;
        } else if (flag == "--data-dir") {
            const auto v = take_value();
            if (!v || v->empty()) return fail("--data-dir needs a folder");
            o.data_dir = *v;
        } else {
            // Shows args[i] and not flag, so the user sees the argument as typed, with any part
            // after the equals sign. No value has been taken on this path, so i still points at
            // it.
            return fail("unknown option '" + args[i] + "'");
        }
    }
    if (!have_matches) {
        exit_code = usage_error(kRole, "--matches N is required");
        return std::nullopt;
    }
    return o;
}

// FNV-1a, 64 bits: a fixed hash whose value does not depend on the machine.
struct Fnv64 {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    void add(const std::string& s) {
        // Read as unsigned char, so a byte above 0x7F is not sign-extended over the upper bits of
        // h. The multiplication wraps modulo 2^64, as the hash expects.
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
    }
    std::string hex() const {
        // Sixteen hex digits and the terminating zero. The zero padding keeps the digest the same
        // length for every value.
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

}  // namespace

// Prepares the folder, the report file and the rules, plays the matches one after another on the
// same Services, then prints the totals. Setup failures return before the first match. A match
// that disagrees with its replay does not end the run; it is counted, and the exit status tells at
// the end.
int run_simulate(const Args& args) {
    int exit_code = 0;
    const std::optional<Options> opts = parse_options(args, exit_code);
    if (!opts) return exit_code;

    // Both folders are declared before services and checker. Locals are destroyed in reverse
    // order, so even on an early return the folders are removed after the rules that use them.
    std::optional<ScratchDir> scratch;
    std::optional<ScratchDir> checker_dir;
    std::filesystem::path dir;
    if (opts->data_dir.empty()) {
        scratch.emplace("zatra-simulate");
        if (scratch->path().empty()) {
            std::fprintf(stderr, "%s: cannot make a temporary folder for the run\n", kRole);
            return 1;
        }
        dir = scratch->path();
    } else {
        dir = opts->data_dir;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // This test decides, not the error from create_directories, so a folder that was already
        // there is fine, while a path that names a file is refused.
        if (!std::filesystem::is_directory(dir, ec)) {
            std::fprintf(stderr, "%s: '%s' is not a folder that can be used\n", kRole, opts->data_dir.c_str());
            return 1;
        }
    }

    // The report's file is opened before any match: a bad path costs no simulation.
    std::ofstream report_out;
    if (!opts->report.empty()) {
        report_out.open(opts->report, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!report_out)
            return usage_error(kRole, "cannot write the report to '" + opts->report + "': " + std::strerror(errno));
    }

    auto services = std::make_unique<Services>(ServicesOptions{dir});
    // Another program (the game, another run) has that profile open: paying rewards into a
    // copy it would overwrite, or overwriting its progress, both lose something.
    if (!services->player_profile.owns_save_file()) {
        std::fprintf(stderr, "%s: %s\n", kRole, services->player_profile.in_use_message().c_str());
        return 1;
    }
    // Each match's replay is played back on rules of their own, as another device would.
    std::unique_ptr<Services> checker;
    if (opts->replays) {
        checker_dir.emplace("zatra-simulate-replays");
        checker = std::make_unique<Services>(ServicesOptions{checker_dir->path()});
        // Recording is switched on before the first match, so that every match leaves a file for
        // the checker to load.
        services->match_recorder.set_enabled(true);
    }
    long long replays_agreed = 0;
    // One condition governs both the deck and the rewards: a run without --data-dir neither reads
    // a player's deck nor pays anything.
    const bool from_profile = !opts->data_dir.empty();
    SimMatchOptions mo;
    // Read once for the whole run, so player 1 keeps the same deck in every match even while
    // rewards are paid into the profile.
    mo.player1_deck = simulate_player1_deck(*services, from_profile);
    mo.pay_rewards = from_profile;
    mo.round_cap = opts->round_cap;
    mo.hard = opts->hard;
    mo.hard_budget = opts->hard_budget;
    mo.record_cards = !opts->report.empty();
    BalanceReport report;
    report.round_cap = opts->round_cap;
    report.levels = {opts->hard[0] ? "hard" : "normal", opts->hard[1] ? "hard" : "normal"};
    // Maps a card id to its category and Tactician class, for the report to group by. The class
    // stays empty for cards that are not character cards, and an id that does not load gets no
    // entry.
    std::map<std::string, std::pair<std::string, std::string>> kinds;
    if (mo.record_cards) {
        for (const auto& id : CardManager::ALL_CARD_NAMES) {
            const CardPtr c = services->card_manager.load_card(id);
            if (!c) continue;
            std::string cls;
            if (const auto* cc = dynamic_cast<const CharacterCard*>(c.get()))
                cls = to_string(cc->character.tactician_class);
            kinds[id] = {category_name(c->get_category()), cls};
        }
    }
    long hard_turns = 0, hard_futures = 0;
    double hard_seconds = 0, hard_max = 0;

    long long wins[2] = {0, 0};
    long long finished = 0;
    long long rounds_sum = 0;
    int rounds_max = 0;
    Fnv64 digest;

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // The first progress line can come after one second at the earliest, so short runs print none.
    auto next_progress = t0 + std::chrono::seconds(1);
    const bool tty = isatty(STDERR_FILENO) != 0;
    bool progress_shown = false;

    for (long long i = 0; i < opts->matches; ++i) {
        // Depends only on the run seed and the index, so match 7 gets the same seed in a run of 10
        // as in a run of 1000.
        mo.seed = match_seed(opts->seed, static_cast<std::uint64_t>(i));
        const SimMatchResult r = play_sim_match(*services, mo);
        if (checker) {
            // The recorder is flushed before its last file is asked for and read back; otherwise
            // the check could meet a file that is not fully written.
            services->match_recorder.flush();
            ReplayError error;
            const auto replay = load_replay_file(services->match_recorder.last_file(), &error);
            // A file that does not load leaves a default outcome, so the test below looks at
            // replay as well as agreed before it counts a success.
            const ReplayOutcome out = replay ? play_replay(*checker, *replay) : ReplayOutcome{};
            if (replay && out.agreed)
                ++replays_agreed;
            else
                std::fprintf(stderr, "%s: the replay of match %lld does not agree: %s\n", kRole, i,
                             !replay        ? error.message.c_str()
                             : out.bad_file ? out.error.c_str()
                                            : ("action " + std::to_string(out.first_difference.value_or(0)) + ": " +
                                               out.expected + " against " + out.actual)
                                                  .c_str());
        }
        hard_turns += r.hard_turns;
        hard_futures += r.hard_futures;
        hard_seconds += r.hard_seconds;
        // The slowest turn of the run is the largest of the per-match maxima, while turns, futures
        // and seconds are summed.
        hard_max = std::max(hard_max, r.hard_max_seconds);
        if (mo.record_cards) report.add({r.winner, r.rounds, r.finished, r.deck_ids, r.played_ids}, kinds);
        digest.add(r.checksum);
        // The separator keeps match boundaries in the digest: without it, "ab" then "c" would hash
        // like "a" then "bc". Unfinished matches are included, so the digest covers all of them in
        // order.
        digest.add("\n");
        if (r.finished) {
            ++finished;
            // A finished match with any other winner value counts for neither player, so the two
            // wins can add up to less than finished.
            if (r.winner == 1 || r.winner == 2) ++wins[r.winner - 1];
            rounds_sum += r.rounds;
            rounds_max = std::max(rounds_max, r.rounds);
        }
        // The clock is read after every 256th match only, at i = 255, 511 and so on, which keeps
        // the check cheap when matches are quick. Runs of fewer than 256 matches show no progress,
        // and with slow matches the lines come further apart than a second.
        if ((i & 255) == 255) {
            const auto now = Clock::now();
            if (now >= next_progress) {
                next_progress = now + std::chrono::seconds(1);
                // On a terminal the carriage return rewrites one line; in a log each report gets
                // its own line. Both go to stderr, which leaves stdout to the summary.
                std::fprintf(stderr, "%s%s: %lld/%lld matches%s", tty ? "\r" : "", kRole, i + 1, opts->matches,
                             tty ? "" : "\n");
                std::fflush(stderr);
                progress_shown = true;
            }
        }
    }
    // Covers the replay checks as well as the matches, so --replays lowers the matches per second.
    // It is taken before the rules are torn down, which is not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (progress_shown && tty) std::fputc('\n', stderr);
    services.reset();
    checker.reset();

    if (report_out.is_open()) {
        report.matches = opts->matches;
        report_out << report.html(opts->seed);
        // Buffered text may reach the disk only now, so the stream is tested after close; a full
        // disk would otherwise go unnoticed.
        report_out.close();
        if (!report_out) {
            std::fprintf(stderr, "%s: the report could not be written to '%s'\n", kRole, opts->report.c_str());
            return 1;
        }
    }

    const long long unfinished = opts->matches - finished;
    // Only finished matches add to rounds_sum, so they are also the divisor: 3 finished matches
    // with 30 rounds in all give 10.0, however many were stopped at the cap. With none finished
    // the mean is 0, not a division by zero.
    const double mean_rounds = finished ? static_cast<double>(rounds_sum) / static_cast<double>(finished) : 0.0;
    const double per_second = seconds > 0 ? static_cast<double>(opts->matches) / seconds : 0.0;

    if (opts->json) {
        nlohmann::ordered_json j;
        j["matches"] = opts->matches;
        j["finished"] = finished;
        j["unfinished"] = unfinished;
        // Lists of pairs that start with a string become JSON objects, so this gives the keys "1"
        // and "2" and not an array.
        j["wins"] = {{"1", wins[0]}, {"2", wins[1]}};
        // Rounded to two decimals: 12.3456 becomes 1234.56, then 1235, then 12.35. The seconds
        // below keep three decimals in the same way.
        j["rounds_mean"] = std::round(mean_rounds * 100.0) / 100.0;
        j["rounds_max"] = rounds_max;
        j["round_cap"] = opts->round_cap;
        j["seconds"] = std::round(seconds * 1000.0) / 1000.0;
        j["matches_per_second"] = std::round(per_second);
        j["seed"] = opts->seed;
        j["digest"] = digest.hex();
        if (opts->replays) j["replays"] = {{"written", opts->matches}, {"agreed", replays_agreed}};
        j["levels"] = {{"1", opts->hard[0] ? "hard" : "normal"}, {"2", opts->hard[1] ? "hard" : "normal"}};
        // Needs at least one hard turn, which also protects the mean from dividing by zero.
        // Multiplying by 1e5 and dividing by 100 turns seconds into milliseconds with two
        // decimals: 0.01234567 s per turn becomes 1234.567, then 1235, then 12.35.
        if (hard_turns > 0)
            j["hard"] = {{"turns", hard_turns},
                         {"budget", opts->hard_budget},
                         {"ms_per_turn_mean", std::round(hard_seconds / hard_turns * 1e5) / 100.0},
                         {"ms_per_turn_max", std::round(hard_max * 1e5) / 100.0},
                         {"futures", hard_futures}};
        std::puts(j.dump().c_str());
    } else {
        std::printf("matches: %lld\n", opts->matches);
        std::printf("finished: %lld (unfinished at the round cap of %d: %lld)\n", finished, opts->round_cap,
                    unfinished);
        std::printf("wins: player 1 %lld, player 2 %lld\n", wins[0], wins[1]);
        std::printf("rounds: mean %.2f, max %d\n", mean_rounds, rounds_max);
        std::printf("seconds: %.3f\n", seconds);
        std::printf("matches per second: %.0f\n", per_second);
        std::printf("seed: %llu\n", static_cast<unsigned long long>(opts->seed));
        std::printf("digest: %s\n", digest.hex().c_str());
        if (opts->replays) std::printf("replays: %lld written, %lld agree\n", opts->matches, replays_agreed);
        if (opts->hard[0] || opts->hard[1])
            std::printf("levels: player 1 %s, player 2 %s\n", opts->hard[0] ? "hard" : "normal",
                        opts->hard[1] ? "hard" : "normal");
        if (hard_turns > 0)
            std::printf("hard: %ld turns, budget %d futures, %.2f ms per turn (max %.2f)\n", hard_turns,
                        opts->hard_budget, hard_seconds / static_cast<double>(hard_turns) * 1000.0, hard_max * 1000.0);
    }
    // Matches stopped at the round cap do not affect the exit status; only replays that fail to
    // agree do.
    return opts->replays && replays_agreed != opts->matches ? 1 : 0;
}

}  // namespace zatra::app
