/*
 * Fills a Board3D with a fixed set of pieces and cards and keeps it moving. The first after_frame
 * call does the filling; later calls run a timer down and let hop move one piece each time it
 * ends. units_ and away_ grow together in fill, so one index serves both.
 */
#include "scenes/match/showcase_board.hpp"

#include "data/arenas.hpp"
#include "data/cards/character_card.hpp"
#include "data/skins.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/character_piece.hpp"
#include "ui/game_services.hpp"

namespace zatra {

namespace {

struct Shown {
    const char* card_id;
    int player;
    Tile tile;
};

constexpr Shown SHOWN[] = {
    {"Cavaleiro", 1, {1, 1}}, {"Mago", 1, {3, 0}},     {"Cavalo", 1, {4, 2}},
    {"Assassino", 2, {2, 7}}, {"Arqueiro", 2, {4, 9}}, {"Curandeira", 2, {1, 8}},
};

}  // namespace

ShowcaseBoard::ShowcaseBoard(GameServices& services, Board3D& board) : services_(services), board_(board) {}

void ShowcaseBoard::after_frame(double dt) {
    if (!filled_) {
        fill();
        return;
    }
    until_hop_ -= dt;
    if (until_hop_ > 0) return;
    // The timer restarts from the full interval, so a very long frame causes one hop and not
    // several.
    until_hop_ = HOP_EVERY;
    hop();
}

void ShowcaseBoard::fill() {
    // Set before anything is loaded: a card that fails to load is left out and not tried again on
    // the next frame.
    filled_ = true;
    board_.apply_arena(Arenas::index_for(services_.player_profile.trophies()));
    board_.fit_camera();
    board_.set_plaque_visible(1, true);
    board_.set_end_turn_active(1, true);
    board_.set_plaque_visible(2, false);
    const std::string own_skin = services_.player_profile.equipped(Skins::TYPE_PIECE);
    std::vector<Board3D::PlayedEntry> played;
    for (const Shown& s : SHOWN) {
        CardPtr def = services_.card_manager.load_card(s.card_id);
        auto card = def ? std::dynamic_pointer_cast<CharacterCard>(def->clone()) : nullptr;
        if (!card) continue;
        // A unit of its own: the display never enters a match's state.
        auto unit = std::make_shared<Unit>(card->shared_character(), s.player, s.tile);
        CharacterPiece* piece = board_.add_piece(unit, s.player == 1 ? own_skin : "classic");
        if (!piece) continue;
        piece->set_labels_visible(false);
        piece->play_appear();
        units_.push_back(unit);
        away_.push_back(false);
        if (s.player == 1) {
            played.push_back({1, card, unit});
            cards_.push_back(card);
        }
    }
    board_.show_played_cards(played);
}

// One piece at a time steps one row toward the middle and, on its next turn, back.
void ShowcaseBoard::hop() {
    if (units_.empty()) return;
    // Round robin: with all six units loaded, hops 0 to 5 send each piece out and hops 6 to 11
    // bring each one home.
    const std::size_t k = static_cast<std::size_t>(hops_) % units_.size();
    ++hops_;
    const UnitPtr& unit = units_[k];
    CharacterPiece* piece = board_.get_piece(*unit);
    if (!piece) return;
    const int forward = unit->owner_id == 1 ? 1 : -1;
    // unit->pos is not changed by a hop, so it remains the home tile: the piece at {1, 1} goes to
    // row 2 and back to 1, the one at {2, 7} to row 6 and back.
    away_[k] = !away_[k];
    const Tile to{unit->pos.x, unit->pos.y + (away_[k] ? forward : 0)};
    piece->move_to(Board3D::tile_to_world(to));
}

}  // namespace zatra
