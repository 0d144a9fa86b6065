#pragma once
// The 34 card ids of the game in catalogue order (Tacticians first), the default deck, and
// the computer's random deck. Plain lists: the profile, the tables and the rules share them.
#include "engine/random.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zatra {

struct CardCatalogue {
    static const std::vector<std::string> CHARACTER_CARD_NAMES;
    static const std::vector<std::string> ITEM_CARD_NAMES;
    static const std::vector<std::string> TOOL_CARD_NAMES;
    static const std::vector<std::string> FIELDER_CARD_NAMES;
    static const std::vector<std::string> SUPPORTER_CARD_NAMES;
    static const std::vector<std::string> ALL_CARD_NAMES;
    static const std::vector<std::string> DEFAULT_DECK_NAMES;
    static constexpr int DECK_SIZE = 18;  // the profile's required deck size
    static constexpr int INITIAL_HAND_SIZE = 5;

    static bool is_catalogue_id(const std::string& id);
    // Where the id stands in ALL_CARD_NAMES, or -1 for any other text. A table look-up, not a
    // search: decks are read by id at every deal.
    static int index_of(std::string_view id);
    // A deck as places in ALL_CARD_NAMES.
    using IndexDeck = std::vector<std::uint8_t>;
    // The computer's deck: 5 to 8 Tacticians, then other cards, no id more than twice.
    static std::vector<std::string> random_deck(Rng* rng = nullptr);
    // The same deck (the same draws) as catalogue places: a simulated match deals it without
    // making or reading an id.
    static IndexDeck random_index_deck(Rng& rng);
};

}  // namespace zatra
