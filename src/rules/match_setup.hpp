#pragma once
// Test and tool support: puts a match into a chosen position directly, past the rules. Nothing
// here checks, pays, records statistics or announces anything; screens never use it (they change
// a match only through the rule operations).
#include "core/board_state.hpp"
#include "rules/game_manager.hpp"

namespace zatra {

class MatchSetup {
public:
    explicit MatchSetup(GameManager& game) : game_(game) {}

    // The board itself: walls, mines and bombs placed as they are, units moved or lifted off.
    BoardState& board() { return game_.board_; }
    // Forgets who acted this turn, so the per-turn limits start over.
    void clear_turn_actors() { game_.turn_actors_.clear(); }
    void clear_turn_mover() { game_.turn_mover_.reset(); }

private:
    GameManager& game_;
};

}  // namespace zatra
