// The match screen's board input (press, tap, long press, two-finger pinch, magnify and the
// wheel), the end-turn warning, the hard computer opponent and the tap-to-highlight figure.
#include "data/cards/card_catalogue.hpp"
#include "engine/gfx/ui_root.hpp"
#include "rules/action_record.hpp"
#include "rules/hard_ai.hpp"
#include "rules/movement_system.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/match_events_view.hpp"
#include "scenes/match/match_hud.hpp"
#include "scenes/match/match_screen.hpp"
#include "scenes/match/played_card3d.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cstdio>

namespace zatra {

namespace {

// A press let go farther than this (canvas units) from where it went down is no tap.
constexpr float TAP_SLOP = 30.f;
// Started when the first finger goes down. A release, a cancel or a second finger before it runs
// out stops the timer, so board_long_press normally sees a finger still held.
constexpr double LONG_PRESS_TIME = 0.45;
// Frames after a tap within which a highlight change counts as its answer.
constexpr int PROBE_FRAMES = 30;
// How long a tapped played card turns the camera to the board to show its piece.
constexpr double PLAYED_PEEK_TIME = 2.6;

// Upper case for names in ASCII and the accented Latin letters Portuguese uses (UTF-8).
std::string upper(const std::string& s) {
    // Works byte by byte on a copy. Each replacement is one byte for one byte, so the length and
    // the offsets of the text stay as they were.
    std::string out = s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // After the lead byte C3 the small letters sit 0x20 above their capitals: é is C3 A9
            // and becomes C3 89, É. B7 is left out because it is the division sign, and BF (ÿ)
            // because its capital lies outside this block.
            const auto n = static_cast<unsigned char>(out[i + 1]);
            if (n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
            // Steps over the second byte too, so that it is not examined again as a character of
            // its own.
            ++i;
        }
    }
    return out;
}

}  // namespace

// Expects i on the flag and leaves it on the flag's value, so the caller's loop goes on after
// both. When no value follows, out is untouched; when an id is refused, out already holds the ids
// before it, so use it only after true.
bool parse_deck_option(const std::vector<std::string>& args, std::size_t& i, std::vector<std::string>& out,
                       std::string& error) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) {
        error = flag + " needs a list of card ids";
        return false;
    }
    const std::string& v = args[++i];
    out.clear();
    std::size_t from = 0;
    // The comparison includes the end, so the empty piece after a trailing comma, or an empty
    // value, is also put to the catalogue check. For "a,b" from goes 0, 2, 4 and the loop stops at
    // 4, past the size of 3.
    while (from <= v.size()) {
        // find gives npos when no comma is left; min turns that into the end of the text, so the
        // last id is cut like the others.
        const std::size_t comma = std::min(v.find(',', from), v.size());
        const std::string id = v.substr(from, comma - from);
        if (!CardCatalogue::is_catalogue_id(id)) {
            error = flag + ": no card '" + id.substr(0, 40) + "'";
            return false;
        }
        // Tested before the push, so 64 ids are accepted and a valid 65th fails the option.
        if (out.size() >= 64) {
            error = flag + ": too many cards";
            return false;
        }
        out.push_back(id);
        from = comma + 1;
    }
    return true;
}

// Each option replaces its deck only when it is not empty. The shuffle flag is shared, so giving
// just one of the two decks turns shuffling off for the whole start.
void MatchScreen::apply_deck_options(MatchStart& start) const {
    // A given deck is drawn in its order, so that a script knows the hands.
    if (!options_.deck.empty()) {
        start.decks[0] = options_.deck;
        start.shuffle = false;
    }
    if (!options_.rival_deck.empty()) {
        start.decks[1] = options_.rival_deck;
        start.shuffle = false;
    }
}

// Takes the view's corner off the canvas point and scales by the ratio of the widths. With the
// view at (10, 10), 400 wide on the canvas and 800 in the board's pixels, (110, 60) becomes (200,
// 100). The one factor serves both axes, so the two sizes must share their proportions. A view
// with no width yet uses 1 instead of dividing by zero.
gfx3d::Vec2 MatchScreen::canvas_to_view_px(gfx::Vec2 canvas) const {
    const gfx::Rect r = view_->canvas_rect();
    const float k = view_->size().x > 0 ? board_->view_size().x / view_->size().x : 1.f;
    return gfx3d::Vec2((canvas - r.pos) * k);
}

// Works with two coordinate systems: e.pos is in canvas units and serves the pinch and the tap
// distance, px is in view pixels and serves picking on the board. The event types handled here
// return true even when they change nothing; the others return false.
bool MatchScreen::on_pointer(const gfx::InputEvent& e, gfx::Vec2 px) {
    switch (e.type) {
        case gfx::EventType::WHEEL: apply_zoom(PinchTracker::from_wheel(e.wheel.y), gfx3d::Vec2(px)); return true;
        case gfx::EventType::MAGNIFY:
            // Two fingers on the board zoom by their own spread; the magnify the platform
            // makes of the same fingers is not a second zoom.
            if (pinch_.touches() < 2) apply_zoom(PinchTracker::from_magnify(e.factor), gfx3d::Vec2(px));
            return true;
        case gfx::EventType::PRESS: {
            // Read before pinch_.down registers this finger, as the count afterwards would no
            // longer tell whether it was the first.
            const bool first = pinch_.touches() == 0;
            if (pinch_.down(e.touch, e.pos)) {
                // Two fingers: no tap and no long press for the press before.
                ++press_serial_;
                long_press_timer_.stop();
                return true;
            }
            if (first) {
                press_touch_ = e.touch;
                press_canvas_ = e.pos;
                press_px_ = gfx3d::Vec2(px);
                // The callback keeps its own copy of the number. Whatever ends the press raises
                // press_serial_, so a callback that still arrives finds a different number and
                // does nothing.
                const int serial = ++press_serial_;
                long_press_timer_.start(services_.scheduler, LONG_PRESS_TIME,
                                        [this, serial] { board_long_press(serial); });
            }
            return true;
        }
        case gfx::EventType::MOTION: {
            // The step is marked as spent only if the camera really changed; a step that leads
            // nowhere from the present mode does not use the pinch up. The midpoint is in canvas
            // units and has to be converted for the board.
            const ZoomStep step = pinch_.move(e.touch, e.pos);
            if (step != ZoomStep::NONE && apply_zoom(step, canvas_to_view_px(pinch_.midpoint()))) pinch_.zoom_done();
            return true;
        }
        case gfx::EventType::CANCEL:
        case gfx::EventType::RELEASE: {
            // Every finger is reported to the tracker, before the test below drops those that are
            // not the pressing one; otherwise a lifted second finger would go on being counted.
            pinch_.up(e.touch);
            if (e.touch != press_touch_) return true;
            press_touch_ = -1;
            // Ends the press for a long-press callback already on its way, in addition to stopping
            // the timer.
            ++press_serial_;
            long_press_timer_.stop();
            if (long_press_card_) {
                // The card's detail was open: letting go closes it, and is no tap.
                long_press_card_.reset();
                if (hud_) hud_->hide_tooltip();
                return true;
            }
            // A cancelled press never acts on the board, and neither does the last finger of a
            // gesture that became a pinch.
            if (e.type == gfx::EventType::CANCEL || pinch_.pinch_used()) return true;
            // Compares only where the finger went down and where it came up, so a path that
            // wanders off and returns is still a tap. A distance of exactly 30 is already too far.
            if (glm::length(e.pos - press_canvas_) >= TAP_SLOP) return true;
            // The figure counts taps on the board's tiles and pieces, not on the plaque.
            if (const HitRecord::Kind k = board_->pick(gfx3d::Vec2(px)).kind;
                k == HitRecord::Kind::TILE || k == HitRecord::Kind::UNIT)
                highlight_probe_start();
            // Comes after highlight_probe_start, which has to record the highlights as they were
            // before this tap changes them.
            tap_board(gfx3d::Vec2(px));
            return true;
        }
        default: return false;
    }
}

// Returns true only when the camera mode was changed, which the MOTION case relies on to decide
// whether the pinch step is spent. zoom_target chooses from the current mode, the step, whether
// the point lies over the card zone and whether an attack awaits confirmation; an empty answer
// leaves everything alone.
bool MatchScreen::apply_zoom(ZoomStep step, gfx3d::Vec2 view_px) {
    if (step == ZoomStep::NONE) return false;
    const auto to =
        zoom_target(Board3D::cam_mode, step, board_->is_over_card_zone(view_px), pending_attack_.has_value());
    if (!to) return false;
    board_->set_camera_mode(*to);
    services_.sfx.play("swipe", -4);
    if (hud_) hud_->set_camera_label(camera_label());
    update_controls();
    return true;
}

void MatchScreen::board_long_press(int serial) {
    // Still the same press, held: no release, no second finger since.
    if (serial != press_serial_ || !hud_) return;
    // Picks where the finger went down, not where it is now, so small movements during the hold do
    // not change the card.
    const HitRecord hit = board_->pick(press_px_);
    if (hit.kind != HitRecord::Kind::PLAYED_CARD || !hit.card) return;
    show_played_card_detail(hit.card);
    // Remembered so that the release closes the detail and returns before it can be taken as a
    // tap.
    long_press_card_ = hit.card;
}

void MatchScreen::show_played_card_detail(const CardPtr& card) {
    const CardManager& cards = services_.card_manager;
    // The Tactician the card stands for, and the tools equipped on it.
    std::vector<CardPtr> tools;
    // Both players' played cards are searched, since a tool is found by the card it targets and
    // not by whose row it lies in. The card itself is skipped.
    for (int p : {1, 2})
        for (const CardPtr& c : cards.get_played_cards(p))
            if (c && c != card && cards.tool_target_card(c) == card) tools.push_back(c);
    hud_->show_tooltip(card, cards.get_unit_for_played_card(card), tools);
}

// True means the turn must not end on this tap. A required move holds it on each try, while the
// attack warning holds it only until attack_warned_ is set.
bool MatchScreen::end_turn_held() {
    const Loc& loc = services_.loc;
    if (const std::string need = services_.game_manager.move_required_error(viewer_); !need.empty()) {
        refuse(need);
        return true;
    }
    // Once a turn: an attack still in reach and paid for stops the first tap.
    if (!attack_warned_ && services_.combat_manager.has_unused_attack_opportunity(viewer_)) {
        // Set even when there is no HUD to show the toast, so the next tap gets past this check in
        // either case.
        attack_warned_ = true;
        if (hud_)
            hud_->show_toast(loc.t("Ainda podes atacar! Toca de novo para terminar o turno.",
                                   "You can still attack! Tap again to end your turn."),
                             UITheme::MANA);
        return true;
    }
    return false;
}

// A tap on the upper half of a piece that hides a tile behind it means that tile when the tile
// is what the player is after and the piece's own tile is not.
HitRecord MatchScreen::resolve_pick(const HitRecord& hit) const {
    // Only a hit on the upper half of a piece, with something recorded behind it, is open to
    // question; a hit without a height counts as the top. After this the function returns either
    // the hit itself or the ground record inside it.
    if (hit.kind != HitRecord::Kind::UNIT || !hit.ground || !hit.unit || hit.height_frac.value_or(1.f) < 0.5f)
        return hit;
    const HitRecord& ground = *hit.ground;
    if (ground.kind != HitRecord::Kind::TILE && ground.kind != HitRecord::Kind::UNIT) return hit;
    const Tile behind = ground.tile;
    const UnitPtr& behind_unit = ground.kind == HitRecord::Kind::UNIT ? ground.unit : nullptr;
    if (!viewer_can_act()) return hit;
    // A card in play decides before any selected piece does, and a dragged card goes before a
    // selected one.
    if (const CardPtr& card = dragged_card_ ? dragged_card_ : selected_card_) {
        const CardTargets t = services_.card_manager.get_valid_targets(viewer_, card);
        // A card's targets may be listed as tiles or as units, so a place counts when either its
        // tile or the piece on it is listed.
        auto is_target = [&t](Tile tile, const UnitPtr& u) {
            return std::find(t.tiles.begin(), t.tiles.end(), tile) != t.tiles.end() ||
                   (u && std::find(t.units.begin(), t.units.end(), u) != t.units.end());
        };
        // The tap passes through only if the place behind is a target and the piece in front is
        // not; when both are, the piece in front keeps the tap.
        return is_target(behind, behind_unit) && !is_target(hit.unit->pos, hit.unit) ? ground : hit;
    }
    if (!selected_ || selected_->owner_id != viewer_ || selected_->is_dead()) return hit;
    const GameManager& gm = services_.game_manager;
    const CombatManager& combat = services_.combat_manager;
    const BoardState& board = gm.board();
    // An empty tile behind can only be meant as a move, so the selected piece must be allowed to
    // move and the tile must be within its reach.
    if (!behind_unit && !board.has_wall(behind)) {
        if (gm.check_can_move(*selected_).empty() &&
            MovementSystem::get_reachable_tiles(*selected_, board).contains(behind))
            return ground;
        return hit;
    }
    // With a piece behind, the same preference holds: if the selected piece can target both, the
    // nearer one keeps the tap.
    if (behind_unit && combat.can_target(*selected_, behind_unit) && !combat.can_target(*selected_, hit.unit))
        return ground;
    // An empty error text means that the wall may be attacked.
    if (!behind_unit && board.has_wall(behind) && combat.check_wall_attack(selected_, behind).empty()) return ground;
    return hit;
}

// The ownership test is on the selected piece only; whether the other piece is a proper receiver
// is left to is_valid_target_kind. A piece never counts as healing itself.
bool MatchScreen::heals(const UnitPtr& ally) const {
    return selected_ && ally && selected_ != ally && selected_->owner_id == viewer_ && selected_->data &&
           selected_->data->is_healer() && services_.combat_manager.is_valid_target_kind(*selected_, ally);
}

// Reads unit.data without a test, so the caller must pass a unit that has it. An enemy gets a
// prefix and returns early; the viewer's own piece gets a second line with the reason when it
// cannot act, and only while the viewer can act.
std::string MatchScreen::unit_hint(const Unit& unit) const {
    const Loc& loc = services_.loc;
    std::string line = loc.tf(
        "%s  ·  HP %d/%d  ·  %s %d (%s)  ·  %s %d  ·  %s %d", "%s  ·  HP %d/%d  ·  %s %d (%s)  ·  %s %d  ·  %s %d",
        upper(unit.display_name(loc)).c_str(), unit.current_hp, unit.effective_max_hp(), loc.t("Mov", "Move").c_str(),
        unit.effective_movement(), CharacterData::movement_type_name(unit.data->movement_type, loc).c_str(),
        loc.t("Alcance", "Range").c_str(), unit.data->attack_range, loc.t("Custo atq.", "Atk cost").c_str(),
        services_.combat_manager.get_attack_cost(unit));
    if (unit.owner_id != viewer_) return loc.t("Inimigo: ", "Enemy: ") + line;
    if (viewer_can_act())
        if (const std::string why = services_.game_manager.check_can_act_with(unit); !why.empty()) line += "\n" + why;
    return line;
}

std::string MatchScreen::turn_hint() const {
    const Loc& loc = services_.loc;
    const GameManager& gm = services_.game_manager;
    std::string parts = gm.turn_mover() ? loc.t("movimento: feito", "move: done") : loc.t("1 movimento", "1 move");
    // The limit less the pieces that have already acted: a limit of 2 with one actor leaves 1 and
    // reads "1 attack(s)". Zero or below reads as done.
    const int left = gm.attacker_limit() - static_cast<int>(gm.turn_actors().size());
    parts += " · ";
    parts += left > 0 ? loc.tf("%d ataque(s)", "%d attack(s)", left) : loc.t("ataque: feito", "attack: done");
    return loc.tf("Neste turno: %s (com quaisquer Tacticians). Os ataques resolvem-se no fim do turno.",
                  "This turn: %s (with any Tacticians). Attacks resolve at the end of the turn.", parts.c_str());
}

// The hint line after the match changed: what is chosen, or what is left of the turn. An attack
// being confirmed keeps its own line; the opponent's turn keeps the line it started with.
void MatchScreen::update_info() {
    // The order below matters: a selected card's hint comes before that of a selected piece, and
    // the turn's hint is the fallback.
    if (!hud_ || options_.watch || over_ || pending_attack_) return;
    if (selected_card_ && viewer_can_act())
        hud_->set_info(card_hint(selected_card_));
    else if (selected_ && !selected_->is_dead())
        hud_->set_info(unit_hint(*selected_));
    else
        show_turn_hint();
}

// Needs pending_attack_ to be set. The target is looked up by uid, so one that is no longer found
// matches nothing and the tap cancels. The target's piece, the target seen behind another piece,
// or its played card confirms.
void MatchScreen::tap_pending_attack(const HitRecord& hit) {
    const UnitPtr target = services_.game_manager.find_unit(pending_attack_->second);
    bool on_target = false;
    if (target && hit.kind == HitRecord::Kind::UNIT)
        on_target = hit.unit == target ||
                    (hit.ground && hit.ground->kind == HitRecord::Kind::UNIT && hit.ground->unit == target);
    else if (target && hit.kind == HitRecord::Kind::PLAYED_CARD && hit.card)
        on_target = services_.card_manager.get_unit_for_played_card(hit.card) == target;
    if (on_target) return confirm_attack();
    cancel_attack();
}

// A played card stands for its piece: the camera turns to the board a moment and the piece
// pulses; an enemy's card during the viewer's own turn only pulses itself.
void MatchScreen::tap_played_card(const CardPtr& card) {
    const GameManager& gm = services_.game_manager;
    const UnitPtr owner = card ? services_.card_manager.get_unit_for_played_card(card) : nullptr;
    // Goes from the card's unit back through its uid, so that the rest works on the piece the
    // match itself knows; a card without a living piece does nothing.
    const UnitPtr unit = owner ? gm.find_unit(owner->uid) : nullptr;
    if (!unit || unit->is_dead()) return;
    board_->peek(PLAYED_PEEK_TIME);
    events_->pulse_unit(*unit);
    // Outside the viewer's turn an enemy piece may be selected as well, since looking at it cannot
    // be mistaken for an action.
    if (unit->owner_id == viewer_ || !viewer_can_act()) {
        select(unit);
        sync_play_bar();
    } else {
        events_->pulse_played_card(card);
    }
}

// A null card gives an empty text. The hint follows the card's target kind alone and does not
// check whether a valid target exists at the moment.
std::string MatchScreen::card_hint(const CardPtr& card) const {
    const Loc& loc = services_.loc;
    if (!card) return {};
    std::string hint;
    switch (card->get_target_kind()) {
        case CardBase::TargetKind::DEPLOY_TILE:
            hint = loc.t("Toca numa casa dourada das tuas linhas de fundo.", "Tap a gold tile on your back rows.");
            break;
        case CardBase::TargetKind::FREE_TILE:
            hint = loc.t("Toca numa casa livre do tabuleiro.", "Tap any free tile.");
            break;
        case CardBase::TargetKind::OWN_UNIT:
            hint = loc.t("Toca num Tactician teu.", "Tap one of your Tacticians.");
            break;
        case CardBase::TargetKind::ENEMY_UNIT:
            hint = loc.t("Toca num Tactician inimigo.", "Tap an enemy Tactician.");
            break;
        case CardBase::TargetKind::NONE:
            hint = loc.t("Toca em JOGAR para usar esta carta.", "Tap PLAY to use this card.");
            break;
    }
    return card->get_display_name(loc) + " — " + hint;
}

void MatchScreen::refuse_locked_play() {
    refuse(services_.loc.t("Espera um instante — a carta anterior ainda está a entrar.",
                           "Wait a moment — the previous card is still coming in."));
}

void MatchScreen::attach_hard_ai(std::uint64_t seed) {
    HardAI::Options o;
    o.seed = seed;
    o.budget = HardAI::DEFAULT_BUDGET;
    o.threaded = true;
    hard_ai_ = std::make_unique<HardAI>(services_, o);
    // The computer takes player 2, so the person at the screen must be player 1 in such a match.
    hard_ai_->attach(2);
}

void MatchScreen::drop_hard_ai() {
    // Its worker stops and joins; a turn waiting for its answer goes with it.
    hard_ai_.reset();
}

// ---------------------------------------------------------------- attack confirmation

std::string MatchScreen::attack_caption(const AttackPreview& p, bool boulder) const {
    // The boulder case comes first and ignores heal and splash; a heal shows neither a kill nor a
    // splash. An attack of 3 that kills, with a splash of 1, reads "-3 HP · KO!" and then "+ area
    // (1)" on a second line.
    const Loc& loc = services_.loc;
    const std::string n = std::to_string(p.amount);
    if (boulder)
        return loc.t("PEDREGULHO", "BOULDER") + "\n-" + n + " HP" + (p.kill ? loc.t(" · PARTE!", " · BREAKS!") : "");
    if (p.heal) return "+" + n + " HP";
    std::string caption = "-" + n + " HP" + (p.kill ? loc.t(" · ABATE!", " · KO!") : "");
    if (p.splash > 0) caption += loc.tf("\n+ área (%d)", "\n+ area (%d)", p.splash);
    return caption;
}

// An empty error means the attack was accepted. A refusal returns before the hint is restored or
// the toast shown.
void MatchScreen::attack_queued_result(const std::string& error) {
    if (!error.empty()) return refuse(error);
    restore_hint();
    if (hud_)
        hud_->show_toast(
            services_.loc.t("Ataque em fila — resolve no fim do turno.", "Attack queued — resolves at end of turn."),
            UITheme::MANA);
}

// The hint line once an attack is no longer being confirmed: the chosen unit, or the turn's hint.
void MatchScreen::restore_hint() {
    if (!hud_) return;
    if (selected_ && !selected_->is_dead())
        hud_->set_info(unit_hint(*selected_));
    else
        show_turn_hint();
}

// The confirmation is closed first, so that the highlights and the hint are rebuilt without it.
void MatchScreen::cancel_attack() {
    close_attack_confirm();
    services_.sfx.play("ui_back", -6);
    update_highlights();
    restore_hint();
}

// The selected piece is let go so that the highlights speak for the card alone. The hover tile
// starts empty, which makes the first tile reached count as a change.
void MatchScreen::drag_card_started(const CardPtr& card) {
    if (!card || !viewer_can_act()) return;
    selected_.reset();
    dragged_card_ = card;
    hover_tile_.reset();
    update_highlights();
}

void MatchScreen::drag_card_moved(gfx::Vec2 canvas) {
    if (!dragged_card_) return;
    std::optional<Tile> hover;
    if (view_ && view_->canvas_rect().contains(canvas)) {
        // Uses the same resolution as a tap, so the tile shown under the finger allows for pieces
        // that hide the tile behind them.
        const HitRecord hit = resolve_pick(board_->pick(canvas_to_view_px(canvas)));
        if (hit.kind == HitRecord::Kind::UNIT && hit.unit) hover = hit.unit->pos;
        if (hit.kind == HitRecord::Kind::TILE) hover = hit.tile;
    }
    // Movement within one tile stops here, which spares a rebuild of the highlights for each
    // motion event. Leaving the view gives an empty hover and so clears the former tile.
    if (hover == hover_tile_) return;
    hover_tile_ = hover;
    update_highlights();
}

// Only clears the drag's own state and highlights; it does not play the card.
void MatchScreen::drag_card_ended() {
    if (!dragged_card_) return;
    dragged_card_.reset();
    hover_tile_.reset();
    update_highlights();
}

// Unlike cancel_attack this leaves the highlights and the hint line to the caller, and it is
// silent when nothing was pending.
void MatchScreen::drop_pending_attack() {
    if (pending_attack_) services_.sfx.play("ui_back", -6);
    close_attack_confirm();
}

void MatchScreen::ask_wall_attack(Tile tile) {
    if (!selected_) return;
    CombatManager& combat = services_.combat_manager;
    // Checked before the former confirmation is closed, so a refused wall leaves an attack that
    // was already waiting as it was.
    if (const std::string err = combat.check_wall_attack(selected_, tile); !err.empty()) return refuse(err);
    close_attack_confirm();
    // The target uid is -1 because a wall is no unit; the tile in pending_wall_ tells what is
    // attacked. Setting pending_attack_ as well makes update_info and apply_zoom treat this like
    // any attack awaiting confirmation.
    pending_attack_ = std::pair<int, int>{selected_->uid, -1};
    pending_wall_ = tile;
    const AttackPreview p = combat.preview_wall_attack(selected_, tile);
    const gfx3d::Vec2 at = events_->focus_attack(selected_->card, nullptr, false);
    board_->set_peek_hold(true);
    if (hud_) {
        // The confirmation is placed where focus_attack says the target appears, taken from view
        // pixels to canvas and then to the HUD's own coordinates. If that point has no canvas
        // position, the hint still tells the player to tap the target again.
        if (auto canvas = view_px_to_canvas(at))
            hud_->show_attack_confirm(hud_->to_local(*canvas), false, attack_caption(p, true), p.kill);
        hud_->set_info(services_.loc.t("Toca outra vez no alvo para atacar.", "Tap the target again to attack."));
    }
    update_highlights();
}

// Needs pending_wall_ to be set, as it is read without a test.
void MatchScreen::tap_pending_wall(const HitRecord& hit) {
    // The Boulder's own tile (or a piece standing in front of it) confirms; anything else cancels.
    const Tile wall = *pending_wall_;
    const bool on_wall = (hit.kind == HitRecord::Kind::TILE && hit.tile == wall) ||
                         (hit.kind == HitRecord::Kind::UNIT && hit.ground &&
                          hit.ground->kind == HitRecord::Kind::TILE && hit.ground->tile == wall);
    if (on_wall) return confirm_wall_attack();
    cancel_attack();
}

void MatchScreen::confirm_wall_attack() {
    // Copied before the confirmation is closed, so the tile is still at hand whatever closing
    // resets.
    const Tile wall = *pending_wall_;
    close_attack_confirm();
    // Asked again because the selection or the turn may have changed between the question and the
    // answer.
    if (!selected_ || !viewer_can_act()) return;
    attack_queued_result(online_->wall_attack(viewer_, selected_, wall));
    update_highlights();
}

// ---------------------------------------------------------------- script steps

std::optional<gfx::Vec2> MatchScreen::zone_point() const {
    // Projects the middle of the card zone at ground level. A point behind the camera has no
    // usable place on screen and gives an empty result.
    const auto p = board_->camera().project({Board3D::ZONE_CX, 0, 0});
    if (!p || !p->in_front) return std::nullopt;
    return view_px_to_canvas(p->px);
}

// The index counts from 0, and a player of 0 or less stands for the viewer. The result is empty
// for an index out of range, a card with no view on the board, or one behind the camera.
std::optional<gfx::Vec2> MatchScreen::played_point(int index, int player) const {
    const auto& played = services_.card_manager.get_played_cards(player > 0 ? player : viewer_);
    if (index < 0 || index >= static_cast<int>(played.size())) return std::nullopt;
    const PlayedCard3D* view = board_->get_played_view(played[static_cast<std::size_t>(index)]);
    if (!view) return std::nullopt;
    const auto p = board_->camera().project(view->root().position);
    if (!p || !p->in_front) return std::nullopt;
    return view_px_to_canvas(p->px);
}

// The two figures bound how many numbers a step takes. control_step indexes nums on the strength
// of them and tests the size only for tap-played, whose second number is optional. A new step
// needs an entry here and a branch there.
std::vector<ScreenStepForm> control_script_steps() {
    return {{"mark-state", 0, 0}, {"expect-state", 0, 0}, {"tap-confirm", 0, 0},    {"wheel-zone", 1, 1},
            {"pinch-zone", 2, 2}, {"press-played", 1, 1}, {"release-played", 1, 1}, {"cancel-touches", 0, 0},
            {"hold-card", 1, 1},  {"tap-head", 2, 2},     {"tap-played", 1, 2}};
}

// An empty result means the step is not one of these. Some steps act at once and return DONE; the
// others put their input in a queue and fall through to the end, which reports DONE, WAIT or
// FAILED.
std::optional<gfx::ScriptStep> MatchScreen::control_step(const std::string& op, const std::vector<float>& nums,
                                                         std::string& error) {
    using gfx::ScriptStep;
    if (op == "mark-state") {
        state_mark_ = match_state_checksum(services_);
        return ScriptStep::DONE;
    }
    if (op == "expect-state") {
        // A refused action (or input that should do nothing) left the match as it was.
        if (match_state_checksum(services_) == state_mark_) return ScriptStep::DONE;
        error = "expect-state: the match changed since mark-state";
        return ScriptStep::FAILED;
    }
    // Comes after mark-state and expect-state, which compare only the match and therefore work
    // without a shown screen.
    gfx::UiRoot* ui = ui_root();
    if (!ui) {
        error = op + ": the screen is not shown";
        return ScriptStep::FAILED;
    }
    if (op == "tap-confirm") {
        queue_tap([this]() -> std::optional<gfx::Vec2> {
            gfx::Widget* w = hud_ ? hud_->attack_confirm_widget() : nullptr;
            if (!w) return std::nullopt;
            return w->canvas_rect().center();
        });
    } else if (op == "wheel-zone") {
        const auto at = zone_point();
        if (!at) {
            error = "wheel-zone: the played cards are out of view";
            return ScriptStep::FAILED;
        }
        ui->wheel(*at, {0, nums[0]});
        return ScriptStep::DONE;
    } else if (op == "pinch-zone") {
        // Two fingers about the played cards, spread from one distance to the other.
        const float from = nums[0], to = nums[1];
        // Shared because the queued functions outlive this call: the first one fills in the
        // centre, and the later ones move the fingers about that same point even if the camera
        // turns meanwhile.
        auto at = std::make_shared<gfx::Vec2>();
        input_queue_.push_back([this, at, from](std::string& why) {
            const auto p = zone_point();
            if (!p || !ui_root()) {
                why = "pinch-zone: the played cards are out of view";
                return false;
            }
            *at = *p;
            ui_root()->touch_down(0, *at - gfx::Vec2(from / 2, 0));
            ui_root()->touch_down(1, *at + gfx::Vec2(from / 2, 0));
            return true;
        });
        constexpr int STEPS = 6;
        for (int i = 1; i <= STEPS; ++i)
            input_queue_.push_back([this, at, from, to, i](std::string&) {
                // Six even steps: from 100 to 220 the distance goes 120, 140, 160, 180, 200, 220.
                // Half of it lies on each side of the centre.
                const float d = from + (to - from) * static_cast<float>(i) / STEPS;
                if (gfx::UiRoot* u = ui_root()) {
                    u->touch_move(0, *at - gfx::Vec2(d / 2, 0));
                    u->touch_move(1, *at + gfx::Vec2(d / 2, 0));
                    if (i == STEPS) {
                        u->touch_up(0, *at - gfx::Vec2(d / 2, 0));
                        u->touch_up(1, *at + gfx::Vec2(d / 2, 0));
                    }
                }
                return true;
            });
    } else if (op == "tap-head") {
        // The top of the piece standing on a tile, where it hides the tiles behind it.
        const Tile tile{static_cast<int>(nums[0]), static_cast<int>(nums[1])};
        // The bounds are tested first, so get_unit is never asked for a tile outside the board.
        const UnitPtr& u = BoardState::is_inside(tile) ? services_.game_manager.board().get_unit(tile) : nullptr;
        if (!u) {
            error = "tap-head: nobody stands there";
            return ScriptStep::FAILED;
        }
        // Keeps the uid and not the pointer, so the tap looks the piece up again and finds no
        // point if it has gone.
        const int uid = u->uid;
        queue_tap([this, uid]() -> std::optional<gfx::Vec2> {
            const UnitPtr unit = services_.game_manager.find_unit(uid);
            const CharacterPiece* piece = unit ? board_->get_piece(*unit) : nullptr;
            if (!piece) return std::nullopt;
            // 0.85 of the height along the camera's up direction, well inside the upper half that
            // resolve_pick may pass on to the tile behind.
            const auto p =
                board_->camera().project(piece->root().position + board_->camera().up() * (piece->height() * 0.85f));
            if (!p || !p->in_front) return std::nullopt;
            return view_px_to_canvas(p->px);
        });
    } else if (op == "tap-played") {
        // The viewer's played card N, or with a second number 2 the opponent's.
        const int n = static_cast<int>(nums[0]);
        // The players are 1 and 2, so 3 less the viewer gives the other one. A second number other
        // than 2 is read as the viewer's own cards.
        const int owner = nums.size() > 1 && nums[1] == 2 ? 3 - viewer_ : viewer_;
        queue_tap([this, n, owner]() -> std::optional<gfx::Vec2> { return played_point(n, owner); });
    } else if (op == "cancel-touches") {
        // What the system does when the app leaves the foreground mid-gesture.
        ui->cancel_touches();
        return ScriptStep::DONE;
    } else if (op == "hold-card") {
        // A hand card pressed and moved a little way up, still held: a drag under way.
        const int n = static_cast<int>(nums[0]);
        const CardView* v = hud_ ? hud_->hand_view(n) : nullptr;
        if (!v) {
            error = "hold-card: no such card in the hand";
            return ScriptStep::FAILED;
        }
        // Taken once, so the path of the finger does not follow the card as it is dragged along.
        const gfx::Vec2 at = v->canvas_rect().center();
        input_queue_.push_back([this, at](std::string&) {
            if (ui_root()) ui_root()->touch_down(0, at);
            return true;
        });
        // Four moves of 60 units each, ending 240 above the start. No release is queued, which
        // leaves the card held for the steps that follow.
        for (int i = 1; i <= 4; ++i)
            input_queue_.push_back([this, at, i](std::string&) {
                if (ui_root()) ui_root()->touch_move(0, at - gfx::Vec2(0, 60.f * static_cast<float>(i)));
                return true;
            });
    } else if (op == "press-played" || op == "release-played") {
        const int n = static_cast<int>(nums[0]);
        const auto at = played_point(n);
        if (!at) {
            error = op + ": no played card " + std::to_string(n) + " in view";
            return ScriptStep::FAILED;
        }
        // Press and release are separate steps, so a script can let the long press come due
        // between them.
        if (op == "press-played")
            ui->touch_down(0, *at);
        else
            ui->touch_up(0, *at);
        return ScriptStep::DONE;
    } else {
        return std::nullopt;
    }
    // Anything still in the queue afterwards makes the step wait instead of reporting success
    // early.
    if (!run_queued(error)) return ScriptStep::FAILED;
    return input_queue_.empty() ? ScriptStep::DONE : ScriptStep::WAIT;
}

// ---------------------------------------------------------------- tap-to-highlight figure

std::array<std::optional<gfx::Color>, Board3D::W * Board3D::H> MatchScreen::lit_tiles() const {
    // Stored row by row, so tile (x, y) is at y * W + x, and both snapshots of a probe can be
    // compared entry by entry.
    std::array<std::optional<gfx::Color>, Board3D::W * Board3D::H> out{};
    for (int y = 0; y < Board3D::H; ++y)
        for (int x = 0; x < Board3D::W; ++x)
            out[static_cast<std::size_t>(y * Board3D::W + x)] = board_->highlight_of({x, y});
    return out;
}

// A new tap during a running probe starts it over, and the earlier tap is then left out of the
// figures.
void MatchScreen::highlight_probe_start() {
    probe_before_ = lit_tiles();
    probe_draws_ = 0;
    probing_ = true;
}

// Counts its own calls, so it must be called once for each drawn frame; a change seen at the first
// call is recorded as 1.
void MatchScreen::highlight_probe_frame() {
    if (!probing_) return;
    ++probe_draws_;
    const auto now = lit_tiles();
    // Two unlit tiles are the same, a lit and an unlit one differ, and two lit ones must agree
    // exactly in all four channels.
    auto same = [](const std::optional<gfx::Color>& a, const std::optional<gfx::Color>& b) {
        return a.has_value() == b.has_value() && (!a || (a->r == b->r && a->g == b->g && a->b == b->b && a->a == b->a));
    };
    // Compared before the limit is tested, so a change in the 30th frame still counts.
    if (!std::equal(now.begin(), now.end(), probe_before_.begin(), same)) {
        tap_frames_.push_back(probe_draws_);
        probing_ = false;
    } else if (probe_draws_ >= PROBE_FRAMES) {
        probing_ = false;  // that tap changed no highlight
    }
}

void MatchScreen::report_controls() const {
    if (tap_frames_.empty()) {
        std::fprintf(stderr, "match: tap to highlight: no tap changed a highlight\n");
        return;
    }
    // Sorts a copy, which leaves the recorded order alone. For 1, 2, 3, 5 the p50 is f[2], so 3,
    // the upper of the two middle values, and the maximum is the last, 5.
    std::vector<int> f = tap_frames_;
    std::sort(f.begin(), f.end());
    std::fprintf(stderr, "match: tap to highlight change, drawn frames: %zu taps, p50 %d, max %d\n", f.size(),
                 f[f.size() / 2], f.back());
}

}  // namespace zatra
