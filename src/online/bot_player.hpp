#pragma once
// A headless player for an online match: it starts the match when Net has a configuration
// and plays its own side with the computer opponent's choices, turned into action records
// and handed to Net::submit, so every action goes through the host's judgement exactly as a
// person's would. Used by `zatra bot` and by the end-to-end tests.
#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "online/net.hpp"
#include "rules/ai_controller.hpp"

#include <string>

namespace zatra {

class Services;

struct BotResult {
    int local_player = 0;
    int winner = 0;
    int rounds = 0;
    std::string checksum;
};

class BotPlayer {
public:
    // How long the bot waits for the host's answer to one of its requests.
    static constexpr double ANSWER_TIMEOUT = 15.0;
    // Pause between two actions of the bot (seconds of the scheduler's clock).
    static constexpr double STEP = 0.005;

    BotPlayer(Services& services, Net& net, AIController& ai);
    ~BotPlayer();
    BotPlayer(const BotPlayer&) = delete;
    BotPlayer& operator=(const BotPlayer&) = delete;

    // The match's pauses scaled by this (0: none).
    double anim_speed = 0.0;
    // A match still going at this round is left (0: no cap).
    int round_cap = 0;

    // A match of this bot ended on this device with a game over.
    Signal<const BotResult&> match_over;
    // The bot gave up on a match (round cap, no answer from the host).
    Signal<const std::string&> gave_up;

    int requests_refused() const { return refused_; }

private:
    struct Turn {
        int player = 0;
        int match = 0;
        int generation = 0;  // play stopped and went on again since: a turn of its own
        int round = 0;
    };
    void on_match_ready();
    void on_turn_started(int player_id);
    // Play goes on after a pause (the opponent came back, this device caught up): whatever
    // the bot was doing is stale, so it takes its turn afresh.
    void on_resumed();
    void start_turn(int player_id);
    Task<> play_turn(Turn turn);
    Task<bool> act(Turn turn, Json action);
    Task<> deploy(Turn turn);
    Task<> cards(Turn turn);
    Task<> move_and_attack(Turn turn);
    Task<bool> attack_with(Turn turn, UnitPtr unit);
    Task<> extra_attacks(Turn turn);
    bool still_my_turn(const Turn& turn) const;
    Json play_action(int pid, const CardPtr& card, const Json& target) const;

    Services& services_;
    Net& net_;
    AIController& ai_;
    bool waiting_answer_ = false;
    bool answer_ok_ = false;
    int refused_ = 0;
    int playing_match_ = -1;
    int generation_ = 0;
    Turn running_{};  // the turn being played, if running_turn_
    bool running_turn_ = false;
    Connections connections_;
    Lifetime lifetime_;  // last: pending turns go first
};

}  // namespace zatra
