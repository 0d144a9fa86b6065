#pragma once
// What the main menu's decorative board shows: six pieces on units made only for the
// display (they stand in no match), the first player's three played cards, the first
// plaque lit and the second hidden; now and then one piece hops to the next tile and, on its
// following turn, back home. It only reads the profile.
//
//   Board3D board(services, true);
//   ShowcaseBoard contents(services, board);
//   every frame: board.update(dt); contents.after_frame(dt);   // fills it after the first
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"

#include <vector>

namespace zatra {

class Board3D;
class GameServices;

class ShowcaseBoard {
public:
    // Seconds between two hops of the idle motion.
    static constexpr double HOP_EVERY = 2.6;

    ShowcaseBoard(GameServices& services, Board3D& board);
    void after_frame(double dt);
    bool filled() const { return filled_; }
    const std::vector<UnitPtr>& units() const { return units_; }
    int hops() const { return hops_; }

private:
    void fill();
    void hop();

    GameServices& services_;
    Board3D& board_;
    bool filled_ = false;
    std::vector<UnitPtr> units_;
    std::vector<CardPtr> cards_;
    std::vector<bool> away_;
    double until_hop_ = HOP_EVERY;
    int hops_ = 0;
};

}  // namespace zatra
