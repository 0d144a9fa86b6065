/*
 * Records a match as a replay: its setup and deal, then its actions, each with a checksum of the
 * state it led to. Once enabled, it listens to the game manager; an action with no recording open,
 * or under a new match id, starts one. An end of turn is stored at once but gets its checksum
 * later, through pending_, when the rules are no longer busy. Game over writes the replay, and so
 * does a flush if it holds any action.
 */
#include "rules/match_recorder.hpp"

#include "rules/action_record.hpp"
#include "rules/services.hpp"

namespace zatra {

MatchRecorder::MatchRecorder(Services& services)
    : services_(services), store_(ReplayStore::folder_in(services.data_dir())) {}

// Disconnected first, so no signal can add to the recording while it is written.
MatchRecorder::~MatchRecorder() {
    connections_.clear();
    flush();
}

void MatchRecorder::set_enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    connections_.clear();
    if (!on) return;
    GameManager& gm = services_.game_manager;
    connections_ += gm.action_taken.connect([this](const Json& a) { on_action(a); });
    connections_ += gm.changed.connect([this] { on_changed(); });
    connections_ += gm.game_over.connect([this](int winner, const OrderedJson&) { on_game_over(winner); });
}

// The flush must come first: it writes the previous recording before replay_ is replaced.
void MatchRecorder::begin() {
    flush();
    const GameManager& gm = services_.game_manager;
    const CardManager& cards = services_.card_manager;
    replay_ = Replay{};
    replay_.game_version = game_version();
    match_ = gm.match_id();
    recording_ = true;
    pending_ = false;
    // An online match without a configuration takes the other branch and is described from the
    // current state.
    if (gm.online && !gm.match_config.empty()) {
        replay_.config = gm.match_config;
        replay_.mode = online_mode_;
        replay_.ranked = json_bool(gm.match_config, "ranked");
        replay_.local_player = gm.local_player();
    } else {
        replay_.mode = gm.vs_ai ? "ai" : "local";
        Json skins = Json::object();
        for (int p = 1; p <= 2; ++p) {
            Json side = Json::object();
            const auto& ids = gm.player_skins()[static_cast<std::size_t>(p - 1)];
            for (std::size_t t = 0; t < ids.size(); ++t) side[Skins::TYPES[t]] = ids[t];
            skins[std::to_string(p)] = std::move(side);
        }
        const Loc& loc = services_.loc;
        Json names = Json::object();
        names["1"] = services_.player_profile.player_name();
        names["2"] = gm.vs_ai ? loc.t("Computador", "Computer") : loc.t("Jogador 2", "Player 2");
        replay_.config = Json::object();
        replay_.config["skins"] = std::move(skins);
        replay_.config["names"] = std::move(names);
        replay_.config["arena"] = gm.arena_index();
    }
    // The deal as it was made, whatever the configuration asked for: the same deal again
    // gives the same match.
    const CardManager::DealRecord& deal = cards.last_deal();
    replay_.config["decks"] = {{"1", deal.decks[0]}, {"2", deal.decks[1]}};
    replay_.config["seed"] = deal.seed;
    // With a fixed hand for player 1 only, "2" is written as null; with none, the key is left out.
    if (deal.hands[0] || deal.hands[1])
        replay_.config["hands"] = {{"1", deal.hands[0] ? Json(*deal.hands[0]) : Json()},
                                   {"2", deal.hands[1] ? Json(*deal.hands[1]) : Json()}};
    if (!deal.shuffle) replay_.config["shuffle"] = false;
    if (gm.sim_extra_actors != 0) replay_.config["extra_attackers"] = gm.sim_extra_actors;
}

void MatchRecorder::on_action(const Json& action) {
    if (suspended_) return;
    const GameManager& gm = services_.game_manager;
    if (!recording_ || match_ != gm.match_id()) begin();
    // Returns before pending_ changes, so an end of turn stored last can still receive its
    // checksum.
    if (replay_.actions.size() >= REPLAY_MAX_ACTIONS) return;
    ReplayAction a;
    a.pid = static_cast<int>(json_int(action, "pid", 0));
    a.action = action;
    // Every action but an end of turn has settled when it is announced.
    pending_ = json_string(action, "t") == "end";
    if (!pending_) a.checksum = match_state_checksum(services_);
    replay_.actions.push_back(std::move(a));
}

void MatchRecorder::on_changed() {
    // The end of a turn has settled once the rules stop resolving it (the next turn, or the
    // game over, is about to be announced).
    if (!pending_ || suspended_ || services_.game_manager.is_busy()) return;
    if (match_ != services_.game_manager.match_id()) return;
    pending_ = false;
    // The last action is the waiting end of turn: storing any later action would have cleared
    // pending_.
    if (!replay_.actions.empty()) replay_.actions.back().checksum = match_state_checksum(services_);
}

void MatchRecorder::on_game_over(int winner) {
    if (suspended_ || !recording_ || match_ != services_.game_manager.match_id()) return;
    // Settles a final end of turn still waiting for its checksum before the replay is written.
    on_changed();
    replay_.finished = true;
    replay_.winner = winner;
    replay_.rounds = services_.game_manager.round_number();
    replay_.final_checksum = match_state_checksum(services_);
    write();
}

void MatchRecorder::flush() {
    if (!recording_) return;
    // An end of turn that never settled has no checksum to compare.
    pending_ = false;
    if (replay_.actions.empty()) {
        recording_ = false;
        return;
    }
    write();
}

void MatchRecorder::write() {
    // Cleared before written is emitted, so a flush from a listener finds nothing to write again.
    recording_ = false;
    std::string why;
    const auto file = store_.write("replay", replay_to_json(replay_), &why);
    // An empty path keeps the previous last_file_, but listeners are still told, with the reason
    // in why.
    if (!file.empty()) last_file_ = file;
    written.emit(file, why);
}

}  // namespace zatra
