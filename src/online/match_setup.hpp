#pragma once
// What both the local host and the matchmaking server need to set up a match: the
// catalogue checks on the other player's deck and skins, building the match configuration,
// the ranked tables, version comparison and text hygiene for anything a peer sent.
#include "engine/json_util.hpp"
#include "engine/random.hpp"
#include "rules/action_record.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zatra {

// The card and skin catalogues, as far as validation needs them.
struct Catalogue {
    std::function<bool(const std::string& card_id)> is_card;
    std::vector<std::string> default_deck;
    std::size_t deck_size = 18;
    std::function<bool(const std::string& type, const std::string& id)> skin_exists;
    std::function<std::string(const std::string& type)> default_skin;
};

// The league rules the server applies to ranked pairs.
struct RankRules {
    std::function<int(int points)> rank_for;
    std::function<int(int points)> deck_size;
    std::function<int(int points, bool won)> points_after;
    std::function<std::vector<std::string>(const std::vector<std::string>& deck, int size, Rng& rng)> reduced_deck;
};

inline const std::array<const char*, 3> SKIN_TYPES = {"background", "piece", "card"};
constexpr int NAME_MAX_CHARS = 16;
constexpr int MAX_ARENA = 5;

// The valid UTF-8 of `text` (invalid bytes and control characters dropped), at most
// max_chars code points.
std::string clean_text(const std::string& text, std::size_t max_chars);

// The deck a player brings: its entries that are catalogue ids; the default deck unless
// exactly the required number remain.
std::vector<std::string> validated_deck(const Json& deck, const Catalogue& cat);
// Per skin type, the given id when the catalogue has it, else the type's default.
Json validated_skins(const Json& skins, const Catalogue& cat);

// The match configuration for player 1 (info1) against player 2 (info2), with the seed.
Json build_match_config(const Json& info1, const Json& info2, std::int64_t seed, const Catalogue& cat);

// A fresh match seed in 0..2147483647 from the secure source.
std::int64_t new_match_seed();

// Dotted versions compared part by part as whole numbers, missing parts 0.
bool version_less(const std::string& a, const std::string& b);

// Reading a configuration on arrival: keys "1"/"2" of decks, skins and names.
Json config_side(const Json& config, const char* key, int pid);

}  // namespace zatra
