/*
 * Turns a points total into a league, a division and a progress figure, all derived afresh so that
 * only the points need keeping. Leagues are equal spans of 300 points, and the table row at the
 * league's index gives its name, colour, deck size and rewards. The deck cutter is separate from
 * the points and takes the size it is given.
 */
#include "data/ranks.hpp"

#include "core/loc.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/random.hpp"

#include <algorithm>
#include <cmath>

namespace zatra {

namespace {
constexpr TableColor rgb(std::uint32_t v) { return {v, 1.0f}; }

bool is_tactician(const std::string& id) {
    const auto& names = CardCatalogue::CHARACTER_CARD_NAMES;
    return std::find(names.begin(), names.end(), id) != names.end();
}

// Backward swap shuffle: for i from the last index down to 1, swap i with a uniform j in [0, i].
void shuffle(std::vector<std::string>& v, Rng& rng) {
    // The test reads i before the decrement, so three cards give i = 2, then 1, and an empty or
    // one-card list skips the loop.
    for (std::size_t i = v.size(); i-- > 1;) {
        const auto j = static_cast<std::size_t>(rng.randi_range(0, static_cast<std::int64_t>(i)));
        std::swap(v[i], v[j]);
    }
}
}  // namespace

// Built once, on the first call. The row position is the league number, so the rows must stay in
// order and end at index LEGENDARY.
const std::vector<RankInfo>& Ranks::LIST() {
    static const std::vector<RankInfo> t = {
        {"Madeira", "Wood", rgb(0x6E4B2A), 12, {}},
        {"Bronze", "Bronze", rgb(0xC7793A), 14, {Reward::gold(200)}},
        {"Prata", "Silver", rgb(0xB9C3CC), 16, {Reward::gold(400), Reward::pack(3)}},
        {"Ouro", "Gold", rgb(0xF2C230), 18, {Reward::gems(30)}},
        {"Platina", "Platinum", rgb(0x5FD0C5), 18, {Reward::gold(800), Reward::pack(5)}},
        {"Diamante", "Diamond", rgb(0x6FB6FF), 18, {Reward::gems(60)}},
        {"Mestre", "Master", rgb(0xB46BFF), 18, {Reward::gems(100), Reward::pack(8)}},
        {"Grão-Mestre", "Grand Master", rgb(0xFF5A6E), 18, {Reward::gems(150)}},
        {"Zatra Legendary League", "Zatra Legendary League", rgb(0xFFE27A), 18, {Reward::gems(300), Reward::pack(10)}},
    };
    return t;
}

int Ranks::rank_for(long long points) {
    if (points < 0) points = 0;
    // The minimum is taken in long long before narrowing, so a huge total cannot overflow the int.
    // 750 / 300 gives league 2, and 2400 or more gives 8.
    return static_cast<int>(std::min<long long>(LEGENDARY, points / rank_start(1)));
}

int Ranks::division_for(long long points) {
    if (points < 0) points = 0;
    const int rank = rank_for(points);
    if (rank == LEGENDARY) return 0;
    // With 750 points, 150 into league 2, 150 / 100 is 1 and the division is 3 - 1 = 2.
    return DIVISIONS - static_cast<int>((points - rank_start(rank)) / POINTS_PER_DIVISION);
}

long long Ranks::progress_in_division(long long points) {
    if (points < 0) points = 0;
    const int rank = rank_for(points);
    // The last league has no divisions to wrap at, so this keeps growing.
    if (rank == LEGENDARY) return points - rank_start(LEGENDARY);
    return (points - rank_start(rank)) % POINTS_PER_DIVISION;
}

std::string Ranks::display_name(int rank, const Loc& loc) {
    const RankInfo& r = LIST()[static_cast<std::size_t>(std::clamp(rank, 0, LEGENDARY))];
    return loc.t(r.name_pt, r.name_en);
}

std::string Ranks::full_name(long long points, const Loc& loc) {
    const int rank = rank_for(points);
    const std::string name = display_name(rank, loc);
    if (rank == LEGENDARY) return name;
    // Index 0 is only padding, since division 0 belongs to the last league, which has returned
    // above.
    static const char* const roman[] = {"", "I", "II", "III"};
    return name + " " + roman[division_for(points)];
}

int Ranks::deck_size(long long points) { return LIST()[static_cast<std::size_t>(rank_for(points))].deck; }

long long Ranks::points_after(long long points, bool won) {
    if (points < 0) points = 0;
    if (won) return points + WIN_POINTS;
    const int rank = rank_for(points);
    if (rank == 0) return points;
    // The league's start is the floor: 310 points drop to 300, not 290.
    return std::max<long long>(rank_start(rank), points - LOSS_POINTS);
}

// Draws tacticians and other cards at random from separate piles, then joins them. For example, 20
// cards with 15 tacticians cut to 14 give a share of 10.5, rounded to 11, plus 3 others.
std::vector<std::string> Ranks::reduced_deck(const std::vector<std::string>& deck, int size, Rng* rng) {
    if (size < 0) size = 0;
    // This also catches an empty deck, so the division by N below never sees zero. No random
    // numbers are drawn here.
    if (deck.size() <= static_cast<std::size_t>(size)) return deck;
    // Declared at this level because r may refer to it until the function ends.
    Rng fresh = rng ? Rng() : Rng::from_entropy();
    Rng& r = rng ? *rng : fresh;

    std::vector<std::string> tacticians;
    std::vector<std::string> others;
    for (const auto& id : deck) (is_tactician(id) ? tacticians : others).push_back(id);
    // The order of the two shuffles matters for repeatability: swapping them changes which cards a
    // given generator state picks.
    shuffle(tacticians, r);
    shuffle(others, r);

    const auto T = static_cast<long long>(tacticians.size());
    const auto N = static_cast<double>(deck.size());
    // Rounded to nearest, halves away from zero (std::llround).
    const long long share = std::llround(static_cast<double>(size) * static_cast<double>(T) / N);
    // Never more tacticians than the reduced deck holds (only matters for tiny sizes).
    const auto n_t = static_cast<std::size_t>(std::min({T, std::max(4LL, share), static_cast<long long>(size)}));

    std::vector<std::string> out(tacticians.begin(), tacticians.begin() + static_cast<std::ptrdiff_t>(n_t));
    const std::size_t want_others = static_cast<std::size_t>(size) - n_t;
    for (std::size_t i = 0; i < others.size() && i < want_others; ++i) out.push_back(others[i]);
    for (std::size_t i = n_t; out.size() < static_cast<std::size_t>(size) && i < tacticians.size(); ++i) {
        out.push_back(tacticians[i]);
    }
    return out;
}

}  // namespace zatra
