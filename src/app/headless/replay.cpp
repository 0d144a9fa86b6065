// `zatra replay FILE`: plays a replay (or a desync report) headless through the rule
// operations and says whether every checksum agrees with the file's.
#include "rules/replay.hpp"
#include "app/headless/commands.hpp"
#include "app/headless/scratch_dir.hpp"
#include "rules/services.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace zatra::app {

namespace {

constexpr const char* kRole = "zatra replay";

const char* kHelp = "Usage: zatra replay FILE [--json]\n"
                    "\n"
                    "Plays a replay file (or a desync report) headless through the rule operations and compares\n"
                    "the state checksum after every action, and the result, with the file's. Prints the winner,\n"
                    "the rounds, the actions played and whether every checksum agreed.\n"
                    "\n"
                    "Exit status: 0 every checksum agrees; 1 at the first difference (its index and both\n"
                    "checksums are printed); 2 a file that cannot be read, is damaged, or comes from another\n"
                    "game version (both versions are named).\n"
                    "\n"
                    "Options:\n"
                    "  --json   print one object: winner, rounds, actions, agreed, first_difference\n"
                    "  --help   show this text\n";

}  // namespace

// Arguments are checked in full before the file is opened. A file or folder that stops the run
// gives 2, a failed comparison gives 1 and full agreement 0. The result goes to stdout and the
// errors printed here to stderr, so the --json output can be parsed as it is.
int run_replay(const Args& args) {
    std::optional<std::string> file;
    bool json = false;
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--json") {
            json = true;
        } else if (a.rfind("--", 0) == 0) {
            // The search may match at position 0 only, which makes it a prefix test. An argument
            // with a single dash, such as -x, is therefore taken as a file name.
            return usage_error(kRole, "unknown option '" + a + "'");
        } else if (file) {
            return usage_error(kRole, "only one replay file at a time");
        } else {
            file = a;
        }
    }
    // An empty argument counts as no file at all.
    if (!file || file->empty()) return usage_error(kRole, "which replay file? (zatra replay FILE)");

    ReplayError error;
    const std::optional<Replay> replay = load_replay_file(*file, &error);
    if (!replay) {
        std::fprintf(stderr, "%s: %s: %s\n", kRole, file->c_str(), error.message.c_str());
        return 2;
    }
    // Declared before services, so on every way out the folder is removed only after the rules
    // working in it are gone.
    ScratchDir dir("zatra-replay");
    if (dir.path().empty()) {
        std::fprintf(stderr, "%s: cannot make a temporary folder for the run\n", kRole);
        return 2;
    }
    auto services = std::make_unique<Services>(ServicesOptions{dir.path()});
    const ReplayOutcome out = play_replay(*services, *replay);
    // The outcome is still read below, so it must own its values and not refer into services.
    services.reset();
    if (out.bad_file) {
        std::fprintf(stderr, "%s: %s: %s\n", kRole, file->c_str(), out.error.c_str());
        return 2;
    }
    if (json) {
        nlohmann::ordered_json j;
        j["winner"] = out.winner;
        j["rounds"] = out.rounds;
        j["actions"] = out.actions;
        j["agreed"] = out.agreed;
        // The key is present either way, null when there is no difference; the two checksums are
        // added only with one.
        j["first_difference"] = out.first_difference ? nlohmann::ordered_json(*out.first_difference) : nullptr;
        if (out.first_difference) {
            j["file_checksum"] = out.expected;
            j["replayed_checksum"] = out.actual;
        }
        std::puts(j.dump().c_str());
    } else {
        std::printf("winner: %d\nrounds: %d\nactions: %zu of %zu\n", out.winner, out.rounds, out.actions,
                    replay->actions.size());
        // The branches below read first_difference without a check, relying on play_replay to set
        // it whenever a usable file does not agree. With 40 actions, 0 to 39 name an action, and
        // 40 means the actions matched but the final result did not.
        if (out.agreed) {
            std::puts("checksums: all agree");
        } else if (*out.first_difference == replay->actions.size()) {
            std::printf("difference in the result\n  file:     %s\n  replayed: %s\n", out.expected.c_str(),
                        out.actual.c_str());
        } else {
            std::printf("difference at action %zu\n  file:     %s\n  replayed: %s\n", *out.first_difference,
                        out.expected.c_str(), out.actual.c_str());
        }
    }
    return out.agreed ? 0 : 1;
}

}  // namespace zatra::app
