// The match screen's own script steps. Every one acts as a finger does: it finds where the
// thing is on screen now (through the board's camera or the hand's fan) and taps or drags
// there, so picking and the screen's input handling decide what happens.
#include "engine/gfx/ui_root.hpp"
#include "rules/ai_controller.hpp"
#include "rules/movement_system.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/match_screen.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>

namespace zatra {

using gfx::ScriptStep;
using gfx::Vec2;

namespace {

// Frames between two actions of play-turn, so that each one's animations can start.
constexpr int SETTLE_FRAMES = 12;
// Frames a step waits for the host's answer to the one before (then it goes on anyway).
constexpr int ANSWER_WAIT_FRAMES = 60 * 20;
// Frames after an end of turn that did not take before it is tried again, and how often.
constexpr int END_RETRY_FRAMES = 60 * 3;
constexpr int END_RETRIES = 3;

bool known_tile(float x, float y) {
    return x >= 0 && y >= 0 && x < BoardState::WIDTH && y < BoardState::HEIGHT && x == static_cast<int>(x) &&
           y == static_cast<int>(y);
}

}  // namespace

std::optional<Vec2> MatchScreen::view_px_to_canvas(gfx3d::Vec2 px) const {
    if (!view_ || view_->size().x <= 0 || board_->view_size().x <= 0) return std::nullopt;
    if (px.x < 0 || px.y < 0 || px.x > board_->view_size().x || px.y > board_->view_size().y) return std::nullopt;
    const float k = view_->size().x / board_->view_size().x;
    return view_->canvas_rect().pos + Vec2(px) * k;
}

std::optional<Vec2> MatchScreen::tile_point(Tile tile) const {
    const auto p = board_->camera().project(Board3D::tile_to_world(tile));
    if (!p || !p->in_front) return std::nullopt;
    return view_px_to_canvas(p->px);
}

std::optional<Vec2> MatchScreen::unit_point(const Unit& unit) const {
    const CharacterPiece* piece = board_->get_piece(unit);
    if (!piece) return tile_point(unit.pos);
    // The middle of the standing picture: what a finger aims at.
    const gfx3d::Vec3 at = piece->root().position + board_->camera().up() * (piece->height() * 0.5f);
    const auto p = board_->camera().project(at);
    if (!p || !p->in_front) return std::nullopt;
    return view_px_to_canvas(p->px);
}

std::optional<Vec2> MatchScreen::plaque_point() const {
    const float d = viewer_ == 1 ? 1.f : -1.f;
    const auto p = board_->camera().project({0, 0.2f, 5.75f * d});
    if (!p || !p->in_front) return std::nullopt;
    return view_px_to_canvas(p->px);
}

void MatchScreen::queue_tap(std::function<std::optional<Vec2>()> where, bool optional) {
    input_queue_.push_back([this, where, optional](std::string& error) {
        const auto p = where();
        gfx::UiRoot* ui = ui_root();
        // A tap that only follows up an earlier one (PLAY after choosing a card) is left out
        // when there is nothing to tap: the choice did not take, and planning goes on.
        if (!p && optional) return true;
        if (!p || !ui) {
            error = "the place to tap is not on screen";
            return false;
        }
        ui->tap(*p);
        return true;
    });
}

void MatchScreen::queue_drag(int card_index, std::function<std::optional<Vec2>()> to) {
    auto from = [this, card_index]() -> std::optional<Vec2> {
        const CardView* v = hud_ ? hud_->hand_view(card_index) : nullptr;
        if (!v) return std::nullopt;
        return v->canvas_rect().center();
    };
    auto start = std::make_shared<Vec2>();
    input_queue_.push_back([this, from, start](std::string& error) {
        const auto p = from();
        if (!p || !ui_root()) {
            error = "no such card in the hand";
            return false;
        }
        *start = *p;
        ui_root()->touch_down(0, *p);
        return true;
    });
    // The finger travels in a few frames, as a drag does.
    constexpr int STEPS = 6;
    for (int i = 1; i <= STEPS; ++i)
        input_queue_.push_back([this, to, start, i](std::string& error) {
            const auto goal = to();
            if (!goal || !ui_root()) {
                if (ui_root()) ui_root()->touch_up(0, *start);
                error = "the place to drop on is not on screen";
                return false;
            }
            const float f = static_cast<float>(i) / STEPS;
            ui_root()->touch_move(0, *start + (*goal - *start) * f);
            if (i == STEPS) ui_root()->touch_up(0, *goal);
            return true;
        });
}

bool MatchScreen::run_queued(std::string& error) {
    if (input_queue_.empty()) return true;
    auto step = std::move(input_queue_.front());
    input_queue_.erase(input_queue_.begin());
    if (!step(error)) {
        input_queue_.clear();
        return false;
    }
    return true;
}

ScriptStep MatchScreen::script_step(const std::string& op, const std::vector<float>& nums, std::string& error) {
    // Steps queued by an earlier line finish first, one a frame.
    if (!input_queue_.empty()) {
        if (!run_queued(error)) return ScriptStep::FAILED;
        // A line's own input done: the line is. play-turn goes on planning its turn.
        return input_queue_.empty() && op != "play-turn" ? ScriptStep::DONE : ScriptStep::WAIT;
    }
    if (op == "play-turn") return play_turn_step(error);
    if (auto step = control_step(op, nums, error)) return *step;
    // Holds until the viewer may act (an online turn comes when the other device ends its own).
    if (op == "wait-turn")
        return (viewer_can_act() && !intro_up()) || over_ || online_->ended() ? ScriptStep::DONE : ScriptStep::WAIT;
    if (op == "tap-plaque") {
        queue_tap([this] { return plaque_point(); });
    } else if (op == "tap-pile") {
        // The used pile of the opponent's row (0) or the viewer's (1).
        const int row = static_cast<int>(nums[0]);
        queue_tap([this, row]() -> std::optional<Vec2> {
            const gfx::Widget* pile = hud_ ? hud_->used_pile_button(row) : nullptr;
            if (!pile) return std::nullopt;
            return pile->canvas_rect().center();
        });
    } else if (op == "tap-card") {
        const int n = static_cast<int>(nums[0]);
        queue_tap([this, n]() -> std::optional<Vec2> {
            const CardView* v = hud_ ? hud_->hand_view(n) : nullptr;
            if (!v) return std::nullopt;
            return v->canvas_rect().center();
        });
    } else {
        if (!known_tile(nums[0], nums[1])) {
            error = op + ": no tile " + std::to_string(static_cast<int>(nums[0])) + " " +
                    std::to_string(static_cast<int>(nums[1])) + " on the board";
            return ScriptStep::FAILED;
        }
        const Tile tile{static_cast<int>(nums[0]), static_cast<int>(nums[1])};
        if (op == "tap-tile") {
            queue_tap([this, tile] { return tile_point(tile); });
        } else if (op == "tap-unit") {
            const UnitPtr& u = services_.game_manager.board().get_unit(tile);
            if (!u) {
                error = "tap-unit: nobody stands on " + tile.name();
                return ScriptStep::FAILED;
            }
            queue_tap(unit_finder(u->uid));
        } else if (op == "drag-card") {
            if (nums.size() < 3) {
                error = "drag-card takes N X Y";
                return ScriptStep::FAILED;
            }
            const Tile to{static_cast<int>(nums[1]), static_cast<int>(nums[2])};
            if (!known_tile(nums[1], nums[2])) {
                error = "drag-card: no such tile";
                return ScriptStep::FAILED;
            }
            queue_drag(static_cast<int>(nums[0]), [this, to] { return tile_point(to); });
        } else {
            return gfx::Screen::script_step(op, nums, error);
        }
    }
    if (!run_queued(error)) return ScriptStep::FAILED;
    return input_queue_.empty() ? ScriptStep::DONE : ScriptStep::WAIT;
}

// ---------------------------------------------------------------- play-turn

// A play-turn line that holds for long says once a minute what it waits for, so that a stalled
// run can be told from a slow one.
gfx::ScriptStep MatchScreen::play_turn_wait(const char* why) {
    constexpr int REPORT_EVERY = 60 * 60;  // frames of the script's fixed step
    if (why != play_wait_why_) {
        play_wait_why_ = why;
        play_wait_frames_ = 0;
    }
    if (++play_wait_frames_ % REPORT_EVERY == 0) {
        const GameManager& gm = services_.game_manager;
        std::fprintf(stderr, "match: play-turn waits %d s: %s (round %d, player %d on turn, viewer %d, online: %s)\n",
                     play_wait_frames_ / 60, why, gm.round_number(), gm.current_player(), viewer_,
                     online_->online() ? services_.net.status.c_str() : "no");
    }
    return ScriptStep::WAIT;
}

gfx::ScriptStep MatchScreen::play_turn_step(std::string& error) {
    const GameManager& gm = services_.game_manager;
    if (gm.state() == GameManager::State::GAME_OVER || over_ || online_->ended()) {
        autoplay_.reset();
        return ScriptStep::DONE;
    }
    if (!started_) return play_turn_wait("the match to start");
    // The player taking over continues first; a line whose own turn just ended leaves the
    // cover to the next line.
    if (handing_over_ && !autoplay_) {
        if (gfx::Button* b = hud_ ? hud_->pass_device_button() : nullptr) {
            const Vec2 at = b->canvas_rect().center();
            queue_tap([at]() -> std::optional<Vec2> { return at; });
            return run_queued(error) ? ScriptStep::WAIT : ScriptStep::FAILED;
        }
        return play_turn_wait("the hand-over button");
    }
    if (!autoplay_) {
        // Waits for the viewer's turn, then plans it.
        if (!viewer_can_act() || intro_up()) return play_turn_wait("the viewer's turn");
        autoplay_ = std::make_unique<Autoplay>();
        autoplay_->match = gm.match_id();
        autoplay_->round = gm.round_number();
        autoplay_->player = viewer_;
        autoplay_->settle_frames = SETTLE_FRAMES;
    }
    // A player away or this device getting back: its dialog covers the board, and a tap meant
    // for a tile would land on its leave button.
    if (online_->paused() || online_->dialog()) return play_turn_wait("the online dialog to close");
    Autoplay& a = *autoplay_;
    // As a player watches their piece move before going on: the next step is planned on the
    // state the host's answer makes, not on one that is about to change.
    if (online_->awaiting_answer() && a.answer_frames < ANSWER_WAIT_FRAMES) {
        ++a.answer_frames;
        return play_turn_wait("the host's answer");
    }
    a.answer_frames = 0;
    const bool same_turn = gm.match_id() == a.match && gm.is_turn_of(a.player) && gm.round_number() == a.round;
    if (!same_turn) {
        // The turn ended (by the plan's own end or the clock): the line is done.
        autoplay_.reset();
        return ScriptStep::DONE;
    }
    if (a.ended) {
        // The first tap on the plaque only warned of an attack left: the second ends the turn.
        if (attack_warned_ && !a.end_retapped && !gm.is_busy()) {
            a.end_retapped = true;
            if (plaque_point()) {
                queue_tap([this] { return plaque_point(); });
                return run_queued(error) ? ScriptStep::WAIT : ScriptStep::FAILED;
            }
            end_turn();
        }
        // An end that did not take (refused, say for a move still owed): tried again, with
        // that move first, a few times before the line gives up.
        if (!gm.is_busy() && !online_->awaiting_answer() && ++a.ended_frames > END_RETRY_FRAMES) {
            if (++a.end_retries > END_RETRIES) {
                error = "play-turn: the turn did not end after " + std::to_string(END_RETRIES) +
                        " more tries (last refusal: " + (last_refusal_.empty() ? "none" : last_refusal_) + ")";
                return ScriptStep::FAILED;
            }
            a.ended = false;
            a.end_retapped = false;
            a.ended_frames = 0;
            a.phase = 5;  // the end, planned again
            if (!gm.move_required_error(a.player).empty()) queue_cheapest_move(a.player);
            a.settle_frames = SETTLE_FRAMES;
            return run_queued(error) ? ScriptStep::WAIT : ScriptStep::FAILED;
        }
        return play_turn_wait("the ended turn to pass");
    }
    if (gm.is_busy()) return play_turn_wait("the rules to finish an action");
    if ((hud_ && hud_->card_play_locked()) || board_->camera_moving()) return play_turn_wait("the card or the camera");
    if (a.settle_frames > 0) {
        --a.settle_frames;
        return ScriptStep::WAIT;
    }
    if (!plan_next(a)) {
        error = "play-turn: found nothing to do and could not end the turn";
        return ScriptStep::FAILED;
    }
    a.settle_frames = SETTLE_FRAMES;
    return run_queued(error) ? ScriptStep::WAIT : ScriptStep::FAILED;
}

// Where a unit stands when its tap comes (it may have moved or gone by then).
std::function<std::optional<Vec2>()> MatchScreen::unit_finder(int uid) const {
    return [this, uid]() -> std::optional<Vec2> {
        const UnitPtr u = services_.game_manager.find_unit(uid);
        return u ? unit_point(*u) : std::nullopt;
    };
}

// A move owed and none chosen: the cheapest one the player can pay, as a player in a hurry
// makes it.
void MatchScreen::queue_cheapest_move(int player) {
    const GameManager& gm = services_.game_manager;
    const int coins = services_.mana_system.get_mana(player);
    UnitPtr best;
    Tile to;
    int best_cost = coins + 1;
    for (const UnitPtr& u : gm.get_units(player)) {
        if (!u || u->is_dead()) continue;
        for (const auto& e : MovementSystem::get_reachable_tiles(*u, gm.board())) {
            const int cost = MovementSystem::get_move_cost(*u, e.steps);
            if (cost < best_cost) {
                best_cost = cost;
                best = u;
                to = e.tile;
            }
        }
    }
    if (!best) return;
    if (selected_ != best) queue_tap(unit_finder(best->uid));
    queue_tap([this, to] { return tile_point(to); });
}

// The computer's own choices, played as taps and drags: Tacticians first, then the other
// cards, then an attack or a move, other attacks, one more move, and the plaque.
bool MatchScreen::plan_next(Autoplay& a) {
    GameManager& gm = services_.game_manager;
    AIController& ai = services_.ai_controller;
    const int p = a.player;
    auto tried = [&](const CardPtr& c) { return std::find(a.tried.begin(), a.tried.end(), c) != a.tried.end(); };
    auto attack = [&](const UnitPtr& unit, const UnitPtr& target) {
        const int uid = unit->uid, tid = target->uid;
        if (selected_ != unit) queue_tap(unit_finder(uid));
        queue_tap(unit_finder(tid));  // the attack focus opens
        queue_tap(unit_finder(tid));  // and a second tap on the target confirms it
    };
    while (a.phase < 6) {
        const auto& hand = services_.card_manager.get_hand(p);
        if (a.phase == 0 || a.phase == 1) {
            const bool tacticians = a.phase == 0;
            for (const CardPtr& card : hand) {
                if (tried(card) || (card->get_category() == CardBase::Category::TACTICIAN) != tacticians) continue;
                a.tried.push_back(card);
                const int index = hud_ ? hud_->hand_index(card) : -1;
                if (index < 0) continue;
                if (tacticians) {
                    const auto tile = ai.choose_deploy_tile(p, card);
                    if (!tile) continue;
                    const Tile t = *tile;
                    queue_drag(index, [this, t] { return tile_point(t); });
                    return true;
                }
                const AIController::Choice choice = ai.choose_target(p, card);
                if (choice.kind == AIController::Choice::SKIP) continue;
                if (choice.kind == AIController::Choice::PLAY) {
                    queue_tap([this, index]() -> std::optional<Vec2> {
                        const CardView* v = hud_ ? hud_->hand_view(index) : nullptr;
                        if (!v) return std::nullopt;
                        return v->canvas_rect().center();
                    });
                    // The tapped card is chosen; PLAY plays it.
                    queue_tap(
                        [this]() -> std::optional<Vec2> {
                            if (!hud_ || !hud_->play_bar_visible()) return std::nullopt;
                            return hud_->play_button()->canvas_rect().center();
                        },
                        true);
                    return true;
                }
                if (choice.kind == AIController::Choice::UNIT && choice.unit) {
                    const int uid = choice.unit->uid;
                    queue_drag(index, [this, uid]() -> std::optional<Vec2> {
                        const UnitPtr u = services_.game_manager.find_unit(uid);
                        return u ? tile_point(u->pos) : std::nullopt;
                    });
                    return true;
                }
                const Tile t = choice.tile;
                queue_drag(index, [this, t] { return tile_point(t); });
                return true;
            }
            ++a.phase;
            continue;
        }
        if (a.phase == 2) {
            ++a.phase;
            a.attacker = ai.best_attacker(p);
            if (a.attacker) {
                if (UnitPtr target = ai.best_target(a.attacker)) {
                    a.tried_units.push_back(a.attacker->uid);
                    attack(a.attacker, target);
                    return true;
                }
            } else if (auto proposal = ai.best_proposal(p, nullptr)) {
                a.attacker = proposal->unit;
                const int uid = proposal->unit->uid;
                const Tile to = proposal->to;
                if (selected_ != proposal->unit) queue_tap(unit_finder(uid));
                queue_tap([this, to] { return tile_point(to); });
                return true;
            }
            continue;
        }
        if (a.phase == 3) {
            // Attacks by every unit that may still attack, once each.
            for (const UnitPtr& u : gm.get_units(p)) {
                if (!u || u->is_dead()) continue;
                if (std::find(a.tried_units.begin(), a.tried_units.end(), u->uid) != a.tried_units.end()) continue;
                a.tried_units.push_back(u->uid);
                if (services_.combat_manager.has_queued_attack_for(u)) continue;
                UnitPtr target = ai.best_target(u);
                if (!target || !services_.combat_manager.check_attack(u, target).empty()) continue;
                attack(u, target);
                return true;
            }
            ++a.phase;
            continue;
        }
        if (a.phase == 4) {
            ++a.phase;
            if (a.attacker && !gm.turn_mover() && !gm.get_units(3 - p).empty())
                if (auto proposal = ai.best_proposal(p, a.attacker)) {
                    const int uid = proposal->unit->uid;
                    const Tile to = proposal->to;
                    queue_tap(unit_finder(uid));
                    queue_tap([this, to] { return tile_point(to); });
                    return true;
                }
            continue;
        }
        // A move still owed is made first (the plaque would only say so).
        if (!a.owed_move_made && !gm.move_required_error(p).empty()) {
            a.owed_move_made = true;
            const std::size_t queued = input_queue_.size();
            queue_cheapest_move(p);
            if (input_queue_.size() > queued) return true;
        }
        // The end: a tap on the own plaque, or END TURN in the cards view when it is out of sight.
        a.phase = 6;
        a.ended = true;
        if (selected_) select(nullptr);
        if (plaque_point()) {
            queue_tap([this] { return plaque_point(); });
        } else {
            end_turn();
        }
        return true;
    }
    return false;
}

std::vector<ScreenStepForm> match_script_steps() {
    std::vector<ScreenStepForm> out{{"tap-tile", 2, 2},   {"tap-unit", 2, 2},  {"drag-card", 3, 3}, {"tap-card", 1, 1},
                                    {"tap-plaque", 0, 0}, {"play-turn", 0, 0}, {"wait-turn", 0, 0}, {"tap-pile", 1, 1}};
    // The controls' own steps (match_controls.cpp).
    for (const ScreenStepForm& f : control_script_steps()) out.push_back(f);
    return out;
}

}  // namespace zatra
