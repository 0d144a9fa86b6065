/*
 * Tallies simulated matches by seat, card and Tactician class, and renders the totals as a page of
 * tables and inline SVG charts. Matches go in one at a time through add, which only raises
 * counters, and html reads those counters without changing them, so a report can be taken at any
 * point of a run. Rates and intervals are worked out during rendering, from a count of successes
 * and a count of trials handed to wilson95. The player levels and the round cap are printed but
 * not set by add, so the caller fills them in before rendering.
 */
#include "app/headless/balance_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace zatra::app {

// Unlike the plain p ± z·sqrt(p(1-p)/n), this interval keeps a useful width at 0 or n successes.
// For k = 8 and n = 10, centre is about 0.717 and half about 0.227, which gives 0.490 to 0.943.
// For k = 0 and n = 10 the result is 0 to about 0.278.
std::pair<double, double> wilson95(long long k, long long n) {
    // No trials means no rate: the early return keeps the divisions by n below from producing NaN,
    // and callers print 0.0 for both ends.
    if (n <= 0) return {0.0, 0.0};
    // Two-sided 95 % quantile of the standard normal distribution; the page text names 95 % in
    // several places, so the two have to change together.
    const double z = 1.959963984540054;
    const double p = static_cast<double>(k) / static_cast<double>(n);
    const double nn = static_cast<double>(n);
    const double den = 1 + z * z / nn;
    const double centre = (p + z * z / (2 * nn)) / den;
    const double half = z * std::sqrt(p * (1 - p) / nn + z * z / (4 * nn * nn)) / den;
    // At k = 0 or k = n one end falls exactly on 0 or 1 in theory, and rounding can push it just
    // past; the clamp keeps percentages and chart positions in range.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// Each finished match is counted once per player, so a card in both decks gains two matches, and
// one win if either player won. Example: player 1 wins with card X in the deck and plays it twice;
// X gains 1 of 1 in_deck, 1 of 1 played and 2 plays.
void BalanceReport::add(const Match& m, const std::map<std::string, std::pair<std::string, std::string>>& kinds) {
    matches += 1;
    // A match that did not finish counts as capped and goes no further, so it touches no win,
    // length, card or class figure. Hence matches equals finished plus capped.
    if (!m.finished) {
        capped += 1;
        return;
    }
    finished += 1;
    rounds[m.rounds] += 1;
    // Any other winner value, such as 0, leaves both seats without a win while the match still
    // counts as finished, so the two seat rates need not add up to 100 %.
    if (m.winner == 1 || m.winner == 2) wins[static_cast<std::size_t>(m.winner - 1)] += 1;
    for (int pid = 1; pid <= 2; ++pid) {
        const auto s = static_cast<std::size_t>(pid - 1);
        const bool won = m.winner == pid;
        // Sets drop repeated ids, so several copies or several plays of a card still make one
        // match for that player.
        std::set<std::string> deck(m.deck[s].begin(), m.deck[s].end());
        std::set<std::string> played(m.played[s].begin(), m.played[s].end());
        std::set<std::string> deck_classes, played_classes;
        for (const auto& id : deck) {
            auto& c = cards[id];
            c.in_deck.matches += 1;
            c.in_deck.wins += won;
            // An id missing from kinds keeps its card figures but gets no category or class, and
            // so adds nothing to the class tallies.
            auto k = kinds.find(id);
            if (k != kinds.end()) {
                c.category = k->second.first;
                c.tactician_class = k->second.second;
                if (!c.tactician_class.empty()) deck_classes.insert(c.tactician_class);
            }
        }
        // Runs over the raw list, not the set, because here every repeat counts.
        for (const auto& id : m.played[s]) cards[id].plays += 1;
        for (const auto& id : played) {
            auto& c = cards[id];
            c.played.matches += 1;
            c.played.wins += won;
            // The class comes from the card's record, which only the deck loop above fills in, so
            // that loop has to run first. It also means that a class reaching classes_played
            // already has an entry in classes_in_deck.
            if (!c.tactician_class.empty()) played_classes.insert(c.tactician_class);
        }
        // The class sets make two Tacticians of one class count as a single match for that class.
        for (const auto& cl : deck_classes) {
            classes_in_deck[cl].matches += 1;
            classes_in_deck[cl].wins += won;
        }
        for (const auto& cl : played_classes) {
            classes_played[cl].matches += 1;
            classes_played[cl].wins += won;
        }
    }
}

namespace {

// Works character by character on the input, so the '&' of an entity just written is not escaped
// again. The result fits element text and double-quoted attributes; an apostrophe passes through
// unchanged.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// f must hold exactly one conversion for a double, such as "%.1f". Output beyond 63 characters
// would be cut off by snprintf.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Takes a fraction and leaves the percent sign to the caller: 0.4902 gives "49.0".
std::string pct(double v) { return fmt("%.1f", v * 100.0); }

// "k / n = p % (lo–hi %)" with the numbers marked for readers of the file.
std::string rate_cell(const std::string& key, long long k, long long n) {
    // Yields four cells (wins, matches, rate, interval), so each table using it needs four
    // headings per call. The key "wins-1" marks the counts as "wins-1-k" and "wins-1-n".
    const auto [lo, hi] = wilson95(k, n);
    const double p = n ? static_cast<double>(k) / static_cast<double>(n) : 0.0;
    return "<td data-key=\"" + esc(key) + "-k\">" + std::to_string(k) + "</td><td data-key=\"" + esc(key) + "-n\">" +
           std::to_string(n) + "</td><td>" + pct(p) + " %</td><td>" + pct(lo) + "–" + pct(hi) + " %</td>";
}

// Horizontal bars of rates with their intervals: label, rate, low, high.
struct Bar {
    std::string label;
    // Fractions from 0 to 1; rate_chart scales them to its own width.
    double rate, lo, hi;
};
// Sizes are viewBox units, and the height grows by one row per bar: two bars give 26 + 44 + 24 =
// 94, and an empty list still gives a title and an axis.
std::string rate_chart(const std::vector<Bar>& bars, const std::string& title) {
    const int row = 22, left = 150, width = 300, top = 26;
    const int h = top + row * static_cast<int>(bars.size()) + 24;
    std::string s = "<svg viewBox=\"0 0 " + std::to_string(left + width + 70) + " " + std::to_string(h) +
                    "\" role=\"img\" aria-label=\"" + esc(title) + "\">";
    s += "<text x=\"0\" y=\"16\" class=\"t\">" + esc(title) + "</text>";
    // The dashed 50 % line is drawn before the bars, so it lies beneath them. It stands at x =
    // 300, just where a bar of rate 0.5 ends (150 + 0.5 * 300).
    const int mid = left + width / 2;
    s += "<line x1=\"" + std::to_string(mid) + "\" y1=\"" + std::to_string(top - 4) + "\" x2=\"" + std::to_string(mid) +
         "\" y2=\"" + std::to_string(h - 20) + "\" class=\"half\"/>";
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const int y = top + row * static_cast<int>(i);
        const auto& b = bars[i];
        s += "<text x=\"" + std::to_string(left - 6) + "\" y=\"" + std::to_string(y + 14) + "\" text-anchor=\"end\">" +
             esc(b.label) + "</text>";
        s += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
             fmt("%.1f", b.rate * width) + "\" height=\"14\" class=\"bar\"/>";
        // The interval runs along the middle of the bar: the bar starts at y + 3 and is 14 high,
        // so its centre is y + 10.
        s += "<line x1=\"" + fmt("%.1f", left + b.lo * width) + "\" y1=\"" + std::to_string(y + 10) + "\" x2=\"" +
             fmt("%.1f", left + b.hi * width) + "\" y2=\"" + std::to_string(y + 10) + "\" class=\"ci\"/>";
        s += "<text x=\"" + std::to_string(left + width + 6) + "\" y=\"" + std::to_string(y + 14) + "\">" +
             pct(b.rate) + " %</text>";
    }
    s += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(h - 4) + "\">0 %</text>";
    s += "<text x=\"" + std::to_string(mid) + "\" y=\"" + std::to_string(h - 4) +
         "\" text-anchor=\"middle\">50 %</text>";
    s += "<text x=\"" + std::to_string(left + width) + "\" y=\"" + std::to_string(h - 4) +
         "\" text-anchor=\"end\">100 %</text></svg>";
    return s;
}

}  // namespace

// Appends the sections in page order. A report without matches still renders, as the rates fall
// back to 0.0 when their count is zero. The seed is only printed.
std::string BalanceReport::html(unsigned long long seed) const {
    std::string h;
    // The class names bar, ci, half and t are used by the SVG code here and in rate_chart, so
    // renaming one means changing both sides.
    h += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>Zatra balance report</title><style>"
         "body{font-family:sans-serif;margin:16px;max-width:980px;color:#222;background:#fbf8f2}"
         "h1{font-size:22px}h2{font-size:18px;margin-top:28px}"
         "table{border-collapse:collapse;margin:8px 0;font-size:14px}"
         "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right;white-space:nowrap}th{background:#eee}"
         "td:first-child{text-align:left}svg{width:100%;max-width:560px;height:auto;font-size:12px;display:block}"
         ".bar{fill:#c9822b}.ci{stroke:#222;stroke-width:2}.half{stroke:#999;stroke-dasharray:3 3}.t{font-weight:bold}"
         ".wrap{overflow-x:auto}"
         "</style></head><body>";
    h += "<h1>Zatra balance report</h1>";
    h += "<p>Matches: <span data-key=\"matches\">" + std::to_string(matches) +
         "</span>, finished: <span data-key=\"finished\">" + std::to_string(finished) + "</span>, seed " +
         std::to_string(seed) + ". Player 1: " + esc(levels[0]) + " computer, player 2: " + esc(levels[1]) +
         " computer. Rates are over finished matches; intervals are 95 % Wilson intervals.</p>";

    h += "<h2>First and second player</h2><div class=\"wrap\"><table><tr><th>Seat</th><th>Wins</th><th>Matches</th>"
         "<th>Rate</th><th>95 % CI</th></tr>";
    for (int pid = 1; pid <= 2; ++pid)
        h += "<tr><td>Player " + std::to_string(pid) + " (" + esc(levels[static_cast<std::size_t>(pid - 1)]) +
             ")</td>" + rate_cell("wins-" + std::to_string(pid), wins[static_cast<std::size_t>(pid - 1)], finished) +
             "</tr>";
    h += "</table></div>";
    {
        std::vector<Bar> bars;
        for (int pid = 1; pid <= 2; ++pid) {
            const long long k = wins[static_cast<std::size_t>(pid - 1)];
            const auto [lo, hi] = wilson95(k, finished);
            bars.push_back({"Player " + std::to_string(pid), finished ? double(k) / double(finished) : 0.0, lo, hi});
        }
        h += rate_chart(bars, "Win rate by seat");
    }

    // Match lengths: one bar per round count.
    h += "<h2>Match length</h2>";
    long long sum = 0;
    // Weights each length by its number of matches: two matches of 10 rounds and one of 12 give
    // 32, a mean of 10.67.
    for (const auto& [r, n] : rounds) sum += r * n;
    h += "<p>Mean " + fmt("%.2f", finished ? double(sum) / double(finished) : 0.0) + " rounds over " +
         std::to_string(finished) + " finished matches.</p>";
    // begin() and rbegin() must not be dereferenced on an empty map, and most would stay 0 and be
    // divided by below.
    if (!rounds.empty()) {
        const int first = rounds.begin()->first, last = rounds.rbegin()->first;
        long long most = 0;
        for (const auto& e : rounds) most = std::max(most, e.second);
        // Both ends count, so span is at least 1. Lengths from 8 to 12 give 5 slots of 104 units,
        // and a length no match had leaves its slot empty.
        const int span = last - first + 1;
        const double bw = 520.0 / span;
        std::string s = "<svg viewBox=\"0 0 560 220\" role=\"img\" aria-label=\"Matches by length in rounds\">"
                        "<text x=\"0\" y=\"14\" class=\"t\">Matches by length (rounds)</text>";
        for (const auto& [r, n] : rounds) {
            // The most frequent length gets the full 170 units and the others scale to it; every
            // bar stands on the baseline at y = 195.
            const double bh = 170.0 * static_cast<double>(n) / static_cast<double>(most);
            s += "<rect data-key=\"len-" + std::to_string(r) + "\" data-count=\"" + std::to_string(n) + "\" x=\"" +
                 fmt("%.1f", 30 + (r - first) * bw) + "\" y=\"" + fmt("%.1f", 195 - bh) + "\" width=\"" +
                 fmt("%.1f", std::max(1.0, bw - 1)) + "\" height=\"" + fmt("%.1f", bh) + "\" class=\"bar\"><title>" +
                 std::to_string(r) + " rounds: " + std::to_string(n) + "</title></rect>";
        }
        s += "<text x=\"30\" y=\"212\">" + std::to_string(first) +
             "</text><text x=\"550\" y=\"212\" text-anchor=\"end\">" + std::to_string(last) +
             "</text><text x=\"554\" y=\"30\" text-anchor=\"end\">tallest bar: " + std::to_string(most) +
             " matches</text></svg>";
        h += s;
    }
    // Measured against all matches, since capped ones are not part of finished.
    const auto [clo, chi] = wilson95(capped, matches);
    h += "<p>Stopped at the round cap of " + std::to_string(round_cap) + ": <span data-key=\"capped\">" +
         std::to_string(capped) + "</span> of " + std::to_string(matches) + " (" +
         pct(matches ? double(capped) / double(matches) : 0.0) + " %, 95 % CI " + pct(clo) + "–" + pct(chi) +
         " %).</p>";

    // The rows follow in_deck, and played is only looked up by name, so a name present in played
    // alone would get no row.
    auto tally_table = [&](const std::map<std::string, Tally>& in_deck, const std::map<std::string, Tally>& played,
                           const std::string& prefix, const std::string& what) {
        std::string t = "<div class=\"wrap\"><table><tr><th>" + what +
                        "</th><th>Wins in deck</th><th>In deck</th><th>Rate</th><th>95 % CI</th>"
                        "<th>Wins played</th><th>Played</th><th>Rate</th><th>95 % CI</th></tr>";
        for (const auto& [name, d] : in_deck) {
            const auto it = played.find(name);
            // A card or class that was held but never played shows as 0 of 0 instead of being
            // dropped.
            const Tally p = it == played.end() ? Tally{} : it->second;
            t += "<tr><td>" + esc(name) + "</td>" + rate_cell(prefix + "deck-" + name, d.wins, d.matches) +
                 rate_cell(prefix + "played-" + name, p.wins, p.matches) + "</tr>";
        }
        return t + "</table></div>";
    };

    h += "<h2>Tactician classes</h2><p>Per player and match: a class counts when a Tactician of it was in the deck, "
         "and when one was played.</p>";
    h += tally_table(classes_in_deck, classes_played, "class-", "Class");
    {
        std::vector<Bar> bars;
        for (const auto& [name, t] : classes_played) {
            const auto [lo, hi] = wilson95(t.wins, t.matches);
            bars.push_back({name, t.matches ? double(t.wins) / double(t.matches) : 0.0, lo, hi});
        }
        h += rate_chart(bars, "Win rate when a Tactician of the class was played");
    }

    // Splits the card records into two maps with the same keys, the shape tally_table takes.
    std::map<std::string, Tally> deck, played;
    for (const auto& [id, c] : cards) {
        deck[id] = c.in_deck;
        played[id] = c.played;
    }
    h += "<h2>Cards</h2>";
    h += tally_table(deck, played, "card-", "Card");
    {
        std::vector<Bar> bars;
        for (const auto& [id, c] : cards) {
            // Without a play there is nothing to divide by, and a 0 % bar would look like a card
            // that always lost.
            if (c.played.matches == 0) continue;
            const auto [lo, hi] = wilson95(c.played.wins, c.played.matches);
            bars.push_back({id, double(c.played.wins) / double(c.played.matches), lo, hi});
        }
        h += rate_chart(bars, "Win rate when the card was played");
    }

    // Most and least played: plays per match of a player holding the card.
    std::vector<std::pair<double, std::string>> per;
    // Relates plays to how often the card was held, so cards found in many decks gain no
    // advantage: 6 plays over 4 holdings give 1.5.
    for (const auto& [id, c] : cards)
        if (c.in_deck.matches > 0) per.emplace_back(double(c.plays) / double(c.in_deck.matches), id);
    // Highest figure first, with ties settled by id, so equal figures come out in the same order
    // every time.
    std::sort(per.begin(), per.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    auto play_rows = [&](auto begin, auto end) {
        std::string t = "<div class=\"wrap\"><table><tr><th>Card</th><th>Plays</th><th>Matches holding it</th>"
                        "<th>Plays per match</th></tr>";
        for (auto it = begin; it != end; ++it) {
            // at() finds every id, because per was filled from the keys of cards.
            const auto& c = cards.at(it->second);
            t += "<tr><td>" + esc(it->second) + "</td><td data-key=\"plays-" + esc(it->second) + "\">" +
                 std::to_string(c.plays) + "</td><td>" + std::to_string(c.in_deck.matches) + "</td><td>" +
                 fmt("%.2f", it->first) + "</td></tr>";
        }
        return t + "</table></div>";
    };
    // Keeps the iterators below within per when it has fewer than five entries. With fewer than
    // ten cards the two lists overlap.
    const std::size_t n = std::min<std::size_t>(5, per.size());
    h += "<h3>Played most</h3>" + play_rows(per.begin(), per.begin() + static_cast<std::ptrdiff_t>(n));
    // Takes the tail of the same descending order, so the least played card is in the last row.
    h += "<h3>Played least</h3>" + play_rows(per.end() - static_cast<std::ptrdiff_t>(n), per.end());
    h += "</body></html>\n";
    return h;
}

}  // namespace zatra::app
