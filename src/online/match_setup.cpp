/*
 * Builds the one configuration that both sides of a match load, out of two players' own JSON
 * descriptions. build_match_config passes decks, skins and names through the validators, and what
 * the catalogue does not confirm falls back to its defaults instead of failing the match.
 * config_side reads the result back by the same "1" and "2" keys.
 */
#include "online/match_setup.hpp"

#include "engine/crypto.hpp"
#include "engine/utf8.hpp"
#include "online/account.hpp"

#include <algorithm>
#include <cmath>

namespace zatra {

std::string clean_text(const std::string& s, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size() && chars < max_chars;) {
        const std::size_t len = utf8_sequence_length(s.data() + i, s.size() - i);
        // A byte that starts no valid sequence is skipped alone, so reading picks up again at the
        // very next byte: 41 FF 42 comes out as AB.
        if (!len) {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (len > 1 || (c >= 0x20 && c != 0x7F)) {
            out.append(s, i, len);
            ++chars;
        }
        i += len;
    }
    return out;
}

std::vector<std::string> validated_deck(const Json& deck, const Catalogue& cat) {
    std::vector<std::string> out;
    if (deck.is_array()) {
        for (const auto& e : deck) {
            // With a deck_size of 18, the 19th valid entry ends the loop, which bounds the work on
            // a huge array; the size test below then refuses the deck. Repeated ids each count.
            if (out.size() > cat.deck_size) break;  // too many already: the default follows
            if (e.is_string() && cat.is_card && cat.is_card(e.get<std::string>())) out.push_back(e.get<std::string>());
        }
    }
    if (out.size() != cat.deck_size) return cat.default_deck;
    return out;
}

Json validated_skins(const Json& skins, const Catalogue& cat) {
    Json out = Json::object();
    for (const char* type : SKIN_TYPES) {
        const std::string given = json_string(skins, type);
        const bool ok = !given.empty() && cat.skin_exists && cat.skin_exists(type, given);
        out[type] = ok ? given : (cat.default_skin ? cat.default_skin(type) : std::string());
    }
    return out;
}

namespace {
std::string side_name(const Json& info) {
    std::string name = json_has(info, "name") && info["name"].is_string() ? info["name"].get<std::string>() : "?";
    name = clean_text(name, NAME_MAX_CHARS);
    return name.empty() ? "?" : name;
}
}  // namespace

Json build_match_config(const Json& info1, const Json& info2, std::int64_t seed, const Catalogue& cat) {
    Json c = Json::object();
    c["seed"] = seed;
    c["decks"] = {{"1", validated_deck(json_array(info1, "deck"), cat)},
                  {"2", validated_deck(json_array(info2, "deck"), cat)}};
    c["skins"] = {{"1", validated_skins(json_object(info1, "skins"), cat)},
                  {"2", validated_skins(json_object(info2, "skins"), cat)}};
    c["names"] = {{"1", side_name(info1)}, {"2", side_name(info2)}};
    // The arena is player 1's choice alone; 9 would become 5, and a missing value becomes 0.
    c["arena"] = std::clamp<std::int64_t>(json_int(info1, "arena", 0), 0, MAX_ARENA);
    return c;
}

std::int64_t new_match_seed() { return static_cast<std::int64_t>(secure_uniform(2147483648u)); }

// The account service's comparison, so that the server and the device's version check agree.
bool version_less(const std::string& a, const std::string& b) { return Account::version_less(a, b); }

// A missing side gives a null Json, so callers test the type before reading.
Json config_side(const Json& config, const char* key, int pid) {
    const Json part = json_object(config, key);
    const std::string k = std::to_string(pid);
    return part.contains(k) ? part[k] : Json();
}

}  // namespace zatra
