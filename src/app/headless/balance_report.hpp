#pragma once
// The balance report of a simulation run: one self-contained HTML page (inline SVG, no script,
// nothing fetched) with the win rates of the two seats, the match lengths, every card's and
// every Tactician class's win rate when in the deck and when played, the cards played most and
// least, and the matches stopped at the round cap; each figure with its count and a 95 %
// confidence interval (Wilson). Numbers a test reads carry a data-key attribute.
#include <array>
#include <map>
#include <string>
#include <vector>

namespace zatra::app {

struct BalanceReport {
    struct Tally {
        long long matches = 0;  // finished matches counted
        long long wins = 0;
    };
    struct CardFigures {
        std::string category;         // "tactician", "item", ...
        std::string tactician_class;  // for Tacticians
        Tally in_deck;                // per player and match holding it
        Tally played;                 // per player and match that played it at least once
        long long plays = 0;          // every play
    };

    long long matches = 0;
    long long finished = 0;
    long long capped = 0;  // stopped at the round cap
    int round_cap = 0;
    std::array<long long, 2> wins{0, 0};
    std::array<std::string, 2> levels{"normal", "normal"};
    std::map<int, long long> rounds;  // finished matches by length
    std::map<std::string, CardFigures> cards;
    std::map<std::string, Tally> classes_in_deck;
    std::map<std::string, Tally> classes_played;

    // One finished or stopped match: per player the distinct ids of its deck and every id it played.
    struct Match {
        int winner = 0;
        int rounds = 0;
        bool finished = false;
        std::array<std::vector<std::string>, 2> deck;
        std::array<std::vector<std::string>, 2> played;
    };
    // `kind(id)` gives a card's category and class ("" when not a Tactician).
    void add(const Match& m, const std::map<std::string, std::pair<std::string, std::string>>& kinds);

    std::string html(unsigned long long seed) const;
};

// The 95 % Wilson interval of k successes in n, as fractions.
std::pair<double, double> wilson95(long long k, long long n);

}  // namespace zatra::app
