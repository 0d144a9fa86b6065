#pragma once
// The nine ranked leagues. Rank points pick the league; the league fixes the ranked deck size
// and pays one-time rewards. Static members only.
#include "data/reward.hpp"
#include "data/table_color.hpp"

#include <string>
#include <vector>

namespace zatra {

class Loc;
class Rng;

struct RankInfo {
    std::string name_pt;
    std::string name_en;
    TableColor color;  // badges, labels, progress bars
    int deck = 18;     // cards taken into a ranked match
    std::vector<Reward> rewards;
};

class Ranks {
public:
    static constexpr int DIVISIONS = 3;
    static constexpr int POINTS_PER_DIVISION = 100;
    static constexpr int WIN_POINTS = 30;
    static constexpr int LOSS_POINTS = 20;
    static constexpr int LEGENDARY = 8;  // the last league: no divisions, no ceiling

    static const std::vector<RankInfo>& LIST();

    static int rank_start(int rank) { return rank * DIVISIONS * POINTS_PER_DIVISION; }
    // Negative points count as 0.
    static int rank_for(long long points);
    // 3, 2, 1 from the bottom of a league (shown III, II, I); 0 in the last league.
    static int division_for(long long points);
    static long long progress_in_division(long long points);
    static std::string display_name(int rank, const Loc& loc);
    static std::string full_name(long long points, const Loc& loc);
    static int deck_size(long long points);
    // A win adds 30 without ceiling; a loss takes 20 but never leaves a league once reached
    // (and never moves Wood).
    static long long points_after(long long points, bool won);

    // Cuts a deck to `size` cards keeping at least the deck's share of tacticians (and at
    // least four when it has them). Without a generator a freshly seeded one is used.
    static std::vector<std::string> reduced_deck(const std::vector<std::string>& deck, int size, Rng* rng = nullptr);
};

}  // namespace zatra
