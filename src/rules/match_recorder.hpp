#pragma once
// Keeps every match as a replay: it listens to the rule operations' record of each accepted
// action (the same action records online play sends), notes the checksum once the action has
// settled, and writes the replay when the match ends (or, left unfinished, when the next
// match begins). Screens never call it; it sees offline and online matches alike.
#include "engine/signal.hpp"
#include "rules/replay.hpp"

#include <filesystem>
#include <string>

namespace zatra {

class Services;

class MatchRecorder {
public:
    explicit MatchRecorder(Services& services);
    ~MatchRecorder();
    MatchRecorder(const MatchRecorder&) = delete;
    MatchRecorder& operator=(const MatchRecorder&) = delete;

    // Off until the program turns it on: tests and simulations choose for themselves.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // While a replay is played back its actions are not a new match.
    void set_suspended(bool on) { suspended_ = on; }
    // How the devices of an online match met ("room" or "relay"), told by the network service.
    void set_online_mode(std::string mode) { online_mode_ = std::move(mode); }

    // Where replays go (the data directory's replays/ unless set).
    ReplayStore& store() { return store_; }
    // The match being recorded, or the last one recorded.
    const Replay& current() const { return replay_; }
    // The file written for the last match, empty if none (the end screen's "watch replay").
    const std::filesystem::path& last_file() const { return last_file_; }
    // A replay file was written (or could not be: empty path, the reason).
    Signal<const std::filesystem::path&, const std::string&> written;

    // Writes a match left unfinished now (normally when the next one begins).
    void flush();

private:
    void on_action(const Json& action);
    void on_changed();
    void on_game_over(int winner);
    void begin();
    void write();

    Services& services_;
    ReplayStore store_;
    Replay replay_;
    bool enabled_ = false;
    bool suspended_ = false;
    bool recording_ = false;  // replay_ is a match not yet written
    bool pending_ = false;    // the last action's checksum waits for its end of turn
    int match_ = -1;
    std::string online_mode_ = "room";
    std::filesystem::path last_file_;
    Connections connections_;
};

}  // namespace zatra
