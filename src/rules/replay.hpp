#pragma once
// Replays: a finished (or left) match kept as its configuration and the ordered action
// records with the checksum after each, so it can be played again through the rule
// operations and shown, and so that two devices' accounts of one match can be compared.
// The file is one JSON object; the loader checks all of it before anything is played.
#include "engine/json_util.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zatra {

class Services;

inline constexpr int REPLAY_FORMAT = 1;
// Far above any match (a few thousand actions of a few dozen bytes).
inline constexpr std::size_t REPLAY_MAX_BYTES = 4u << 20;
inline constexpr std::size_t REPLAY_MAX_ACTIONS = 20000;
inline constexpr std::size_t REPLAYS_KEPT = 50;

struct ReplayAction {
    int pid = 0;
    Json action;                          // the action record, as the rules take it
    std::optional<std::string> checksum;  // after the action had settled; none: not known
};

struct Replay {
    int format = REPLAY_FORMAT;
    std::string game_version;
    std::string mode;  // "ai", "local", "room" or "relay"
    bool ranked = false;
    int local_player = 1;  // whose device wrote it
    // seed, decks ("1", "2"), skins, names, arena; extra_attackers in some simulations.
    Json config = Json::object();
    std::vector<ReplayAction> actions;
    bool finished = false;  // ended with a game over (otherwise left or cut short)
    int winner = 0;
    int rounds = 0;
    std::string final_checksum;
    // Anything else a writer adds (a desync report's findings); kept as it is.
    Json extra = Json::object();
};

struct ReplayError {
    enum Kind { UNREADABLE, DAMAGED, OTHER_VERSION };
    Kind kind = DAMAGED;
    std::string message;  // English, for logs and the command line
};

// The game version replays are written with and read for.
std::string game_version();

Json replay_to_json(const Replay& replay);
// Checks everything: shape, sizes, action order and acting players, the game version.
std::optional<Replay> parse_replay(std::string_view text, ReplayError* error = nullptr);
std::optional<Replay> load_replay_file(const std::filesystem::path& file, ReplayError* error = nullptr);

// The replays folder of a data directory: atomic writes, and only the newest files of each
// kind are kept.
class ReplayStore {
public:
    explicit ReplayStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    static std::filesystem::path folder_in(const std::filesystem::path& data_dir) { return data_dir / "replays"; }

    const std::filesystem::path& folder() const { return folder_; }
    // Writes "<prefix>-<time>-<n>.json"; the path written, or empty with the reason in *error.
    std::filesystem::path write(const std::string& prefix, const Json& body, std::string* error = nullptr);
    // The files of that prefix, oldest first.
    std::vector<std::filesystem::path> list(const std::string& prefix) const;

private:
    void prune(const std::string& prefix) const;
    std::filesystem::path folder_;
};

// Plays a replay on a set of services through the rule operations, one action at a time:
// the replay screen steps through it with pauses, the command line runs it through at once.
class ReplayRunner {
public:
    ReplayRunner(Services& services, Replay replay);
    ~ReplayRunner();
    ReplayRunner(const ReplayRunner&) = delete;
    ReplayRunner& operator=(const ReplayRunner&) = delete;

    // Starts the match of the replay (nobody driven by the computer, no turn timer, no
    // rewards), with the match's pauses scaled by anim_speed. The state is the one before
    // the first action once the scheduler has run one update.
    void start(double anim_speed = 0.0);

    const Replay& replay() const { return replay_; }
    std::size_t position() const { return next_; }  // index of the next action
    bool at_end() const { return next_ >= replay_.actions.size(); }

    struct Step {
        std::size_t index = 0;
        bool applied = false;
        bool wrong_player = false;  // the file's action is for the player whose turn it is not
        std::string refusal;        // the rules' refusal (applied is false)
    };
    // Applies the next action. An end of turn then runs through its pauses (at once when
    // anim_speed is 0); wait until settled() before check().
    Step step();
    bool settled() const;

    struct Check {
        bool compared = false;  // the file knows a checksum for that action
        bool agreed = true;
        std::string expected;  // the file's
        std::string actual;    // this state's
    };
    // The state now against the file's checksum after action `index`.
    Check check(std::size_t index) const;

private:
    Services& services_;
    Replay replay_;
    std::size_t next_ = 0;
    bool started_ = false;
    // The options of the match before, given back at the end.
    bool vs_ai_ = true;
    bool online_ = false;
    double anim_speed_ = 1.0;
    bool timer_ = false;
    int extra_actors_ = 0;
};

struct ReplayOutcome {
    bool agreed = false;
    std::optional<std::size_t> first_difference;  // the action (or actions.size(): the result)
    std::string expected, actual;                 // the checksums there
    bool bad_file = false;                        // an action for the wrong player
    std::string error;
    int winner = 0;
    int rounds = 0;
    std::size_t actions = 0;  // applied and agreeing
};

// Plays the whole replay at once and compares every checksum and the result.
ReplayOutcome play_replay(Services& services, const Replay& replay);

}  // namespace zatra
