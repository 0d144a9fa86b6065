/*
 * Plays one side of a network match without a person. Signals from the match start a turn, which
 * runs as a detached coroutine: deploy, play cards, move and attack, then end the turn. The
 * choices come from the AI controller, and each one is sent as a Json action through act(), which
 * waits for the verdict. Since the match can pause, resync or end during a wait, a turn carries
 * its match and generation, and still_my_turn() compares them before the next step.
 */
#include "online/bot_player.hpp"

#include "online/match_setup.hpp"
#include "rules/services.hpp"

#include <algorithm>

namespace zatra {

BotPlayer::BotPlayer(Services& services, Net& net, AIController& ai) : services_(services), net_(net), ai_(ai) {
    // The bot decides through the computer opponent's choices only; it never lets it play.
    ai_.drive_players(false, false);
    connections_ += net_.match_ready.connect([this] { on_match_ready(); });
    connections_ += services_.game_manager.turn_started.connect([this](int p) { on_turn_started(p); });
    connections_ += net_.opponent_returned.connect([this] { on_resumed(); });
    connections_ += net_.resynced.connect([this] { on_resumed(); });
    // An empty text means the action was accepted. A host does not need this signal for its own
    // actions, as act() gets the verdict straight from submit().
    connections_ += net_.action_applied.connect([this](const Json&, const std::string& r) {
        // On the client this is the host's "apply" of what the bot asked for.
        if (waiting_answer_ && net_.role == Net::Role::CLIENT) {
            waiting_answer_ = false;
            answer_ok_ = r.empty();
        }
    });
    connections_ += net_.action_rejected.connect([this](const std::string&) {
        if (waiting_answer_) {
            waiting_answer_ = false;
            answer_ok_ = false;
        }
    });
    connections_ += services_.game_manager.game_over.connect([this](int winner, const OrderedJson&) {
        if (!net_.in_match) return;
        BotResult r;
        r.local_player = net_.local_player();
        r.winner = winner;
        r.rounds = services_.game_manager.round_number();
        r.checksum = net_.state_checksum();
        match_over.emit(r);
    });
}

// The handlers capture this object, so they are cut before its members go.
BotPlayer::~BotPlayer() { connections_.clear(); }

void BotPlayer::on_match_ready() {
    GameManager& gm = services_.game_manager;
    // Speed and clock are set before start_game() so that they already hold for the first turn.
    gm.anim_speed = anim_speed;
    // The judge keeps the clock: a hosting bot ends a turn its opponent lets run out. Its own
    // turns take a moment, so the clock never ends one of those.
    gm.timer_enabled = net_.is_authority();
    gm.start_game();
    playing_match_ = gm.match_id();
}

void BotPlayer::on_turn_started(int player_id) {
    if (!net_.in_match || player_id != net_.local_player()) return;
    GameManager& gm = services_.game_manager;
    // A cap of 0 or less means no limit. With a cap of 30 the bot still plays round 29 and gives
    // up when its turn in round 30 begins.
    if (round_cap > 0 && gm.round_number() >= round_cap) {
        gave_up.emit("round cap");
        return;
    }
    start_turn(player_id);
}

// Starts the turn unless the same one is already running. The generation is part of the
// comparison, so a turn taken up again after a resume counts as new even in the same round.
void BotPlayer::start_turn(int player_id) {
    const GameManager& gm = services_.game_manager;
    const Turn turn{player_id, gm.match_id(), generation_, gm.round_number()};
    // A turn announced twice (a match played back into a fresh one) is played once.
    if (running_turn_ && running_.player == turn.player && running_.match == turn.match &&
        running_.generation == turn.generation && running_.round == turn.round)
        return;
    running_ = turn;
    running_turn_ = true;
    Task<> t = play_turn(turn);  // runs on by itself
}

void BotPlayer::on_resumed() {
    // Ends a turn begun before the interruption: it holds the old number, so its next check fails.
    // If two signals announce the same return, each raises the number and only the latest turn
    // goes on.
    ++generation_;
    // A request sent before the interruption is no longer waited for, so a late answer to it is
    // ignored.
    waiting_answer_ = false;
    const GameManager& gm = services_.game_manager;
    if (net_.in_match && !net_.play_paused() && gm.is_turn_state() && gm.current_player() == net_.local_player())
        start_turn(net_.local_player());
}

bool BotPlayer::still_my_turn(const Turn& turn) const {
    const GameManager& gm = services_.game_manager;
    return net_.in_match && !net_.play_paused() && turn.generation == generation_ && gm.match_id() == turn.match &&
           gm.is_turn_of(turn.player);
}

// The index is looked up at the time of the call because the hand shrinks as cards are played. The
// card must still be there: otherwise the index equals the hand's size, 5 for a hand whose last
// index is 4.
Json BotPlayer::play_action(int pid, const CardPtr& card, const Json& target) const {
    const auto& hand = services_.card_manager.get_hand(pid);
    const auto it = std::find(hand.begin(), hand.end(), card);
    const auto index = static_cast<int>(it - hand.begin());
    return Json{{"t", "play"}, {"pid", pid}, {"hand", index}, {"card", card->id}, {"target", target}};
}

// Sends one action and returns true only if it was accepted. The turn is checked after the opening
// wait, as it may have ended in the meantime.
Task<bool> BotPlayer::act(Turn turn, Json action) {
    // A little time between actions, so the match moves on frame by frame as a person's would.
    co_await services_.scheduler.wait(STEP, &lifetime_);
    if (!still_my_turn(turn)) co_return false;
    // The host judges actions itself, so the text from submit() is already the verdict and there
    // is nothing to wait for.
    if (net_.role == Net::Role::HOST) {
        const bool ok = net_.submit(action).empty();
        if (!ok) ++refused_;
        co_return ok;
    }
    // Both flags are set before submitting; an answer that came during the call would otherwise
    // find nobody waiting and be lost.
    waiting_answer_ = true;
    answer_ok_ = false;
    // Refused on this device already, so no answer from the host is awaited.
    if (!net_.submit(action).empty()) {
        waiting_answer_ = false;
        ++refused_;
        co_return false;
    }
    double limit = services_.scheduler.now() + ANSWER_TIMEOUT;
    while (waiting_answer_ && net_.in_match && turn.generation == generation_ && services_.scheduler.now() < limit) {
        // No answer can come while play stands still; the wait starts again after.
        if (net_.play_paused()) limit = services_.scheduler.now() + ANSWER_TIMEOUT;
        co_await services_.scheduler.wait(STEP, &lifetime_);
    }
    // Must come before the flags are read: on_resumed() has reset them, and a newer turn may be
    // using them by now. Going on would count a refusal that never happened.
    if (turn.generation != generation_) co_return false;
    // Still waiting here means the time ran out or the match ended, and only the first is worth
    // reporting.
    if (waiting_answer_) {
        waiting_answer_ = false;
        if (net_.in_match) gave_up.emit("no answer from the host");
        co_return false;
    }
    if (!answer_ok_) ++refused_;
    co_return answer_ok_;
}

Task<> BotPlayer::play_turn(Turn turn) {
    // The turn's start may be announced while the device still finishes the last turn's end.
    co_await services_.scheduler.wait(STEP, &lifetime_);
    // The match id is checked too, so that a turn left over from an earlier match does not wait on
    // the animations of the next one.
    while (services_.game_manager.is_busy() && net_.in_match && services_.game_manager.match_id() == turn.match)
        co_await services_.scheduler.wait(STEP, &lifetime_);
    // Each phase is checked anew because the one before it may have waited across a pause, a
    // resync or the end of the match.
    if (still_my_turn(turn)) co_await deploy(turn);
    if (still_my_turn(turn)) co_await cards(turn);
    if (still_my_turn(turn)) co_await move_and_attack(turn);
    // Built apart: g++ 12 trips over a braced list inside co_await.
    Json end = Json::object();
    end["t"] = "end";
    end["pid"] = turn.player;
    if (still_my_turn(turn)) co_await act(turn, std::move(end));
    // Cleared only if the mark is still this turn's. After a resume it belongs to the newer turn,
    // and clearing it would let that one be started twice.
    if (running_turn_ && running_.player == turn.player && running_.match == turn.match &&
        running_.generation == turn.generation && running_.round == turn.round)
        running_turn_ = false;
}

Task<> BotPlayer::deploy(Turn turn) {
    // A copy, because playing cards changes the hand while this loop is suspended.
    const std::vector<CardPtr> hand = services_.card_manager.get_hand(turn.player);
    for (const auto& card : hand) {
        if (!still_my_turn(turn)) co_return;
        if (card->get_category() != CardBase::Category::TACTICIAN) continue;
        const std::optional<Tile> tile = ai_.choose_deploy_tile(turn.player, card);
        // With no tile for this card, deployment stops altogether and the remaining tacticians are
        // not tried.
        if (!tile) co_return;
        co_await act(turn, play_action(turn.player, card, encode_tile(tile->x, tile->y)));
    }
}

Task<> BotPlayer::cards(Turn turn) {
    const std::vector<CardPtr> hand = services_.card_manager.get_hand(turn.player);
    for (const auto& card : hand) {
        if (!still_my_turn(turn)) co_return;
        if (card->get_category() == CardBase::Category::TACTICIAN) continue;
        const Deck* deck = services_.card_manager.get_deck(turn.player);
        // The loop runs over a copy of the hand, so a card that has left it since, for instance
        // through an earlier play, is passed over here.
        if (!deck || !deck->has_in_hand(card)) continue;
        const AIController::Choice c = ai_.choose_target(turn.player, card);
        // Stays null for a card that needs no target; the unit and tile choices fill it in.
        Json target;
        switch (c.kind) {
            // This continues the loop over the cards, so nothing is sent for this one.
            case AIController::Choice::SKIP: continue;
            case AIController::Choice::PLAY: break;
            case AIController::Choice::UNIT: target = encode_tile(c.unit->pos.x, c.unit->pos.y); break;
            case AIController::Choice::TILE: target = encode_tile(c.tile.x, c.tile.y); break;
        }
        co_await act(turn, play_action(turn.player, card, target));
    }
}

// Returns true only if the attack was sent and accepted. A null unit, an attack already queued, no
// target or too little mana give false; a cost equal to the mana left is still paid.
Task<bool> BotPlayer::attack_with(Turn turn, UnitPtr unit) {
    if (!unit || services_.combat_manager.has_queued_attack_for(unit)) co_return false;
    const UnitPtr target = ai_.best_target(unit);
    if (!target || services_.combat_manager.get_attack_cost(*unit) > services_.mana_system.get_mana(turn.player))
        co_return false;
    Json attack = Json::object();
    attack["t"] = "attack";
    attack["pid"] = turn.player;
    attack["from"] = encode_tile(unit->pos.x, unit->pos.y);
    attack["to"] = encode_tile(target->pos.x, target->pos.y);
    co_return co_await act(turn, std::move(attack));
}

Task<> BotPlayer::extra_attacks(Turn turn) {
    const std::vector<UnitPtr> units = services_.game_manager.get_units(turn.player);
    for (const auto& u : units) {
        if (!still_my_turn(turn)) co_return;
        // The list was copied before the first attack, so a unit in it may have died or been given
        // an attack since.
        if (u->is_dead() || services_.combat_manager.has_queued_attack_for(u)) continue;
        if (!services_.game_manager.check_can_attack(*u).empty()) continue;
        co_await attack_with(turn, u);
    }
}

// Chooses the order of the two steps. If a unit can attack from where it stands, the attacks go
// first and a move follows; otherwise a move comes first, to bring a unit within reach.
Task<> BotPlayer::move_and_attack(Turn turn) {
    GameManager& gm = services_.game_manager;
    const int p = turn.player;
    if (gm.get_units(p).empty()) co_return;
    auto move = [p](const AIController::MoveProposal& m) {
        Json a = Json::object();
        a["t"] = "move";
        a["pid"] = p;
        a["from"] = encode_tile(m.unit->pos.x, m.unit->pos.y);
        a["to"] = encode_tile(m.to.x, m.to.y);
        return a;
    };
    if (const UnitPtr attacker = ai_.best_attacker(p)) {
        co_await attack_with(turn, attacker);
        if (!still_my_turn(turn)) co_return;
        co_await extra_attacks(turn);
        // Players are numbered 1 and 2, so 3 - p is the opponent: 3 - 1 = 2 and 3 - 2 = 1. Without
        // enemy units left there is nothing to move towards.
        if (!still_my_turn(turn) || gm.turn_mover() || gm.get_units(3 - p).empty()) co_return;
        if (auto proposal = ai_.best_proposal(p, attacker)) co_await act(turn, move(*proposal));
        co_return;
    }
    if (gm.get_units(3 - p).empty()) co_return;
    if (auto proposal = ai_.best_proposal(p, nullptr)) {
        const UnitPtr mover = proposal->unit;
        // The moved unit attacks only if its move was accepted. Its position is read again in
        // attack_with(), so the attack starts from the new tile.
        if (co_await act(turn, move(*proposal)) && still_my_turn(turn)) co_await attack_with(turn, mover);
    }
    // Runs even when no move was found or it was refused, so the other units still get their
    // attacks.
    if (still_my_turn(turn)) co_await extra_attacks(turn);
}

}  // namespace zatra
