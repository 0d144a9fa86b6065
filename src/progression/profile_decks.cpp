/*
 * Keeps the player's decks and card copies. save_deck stores a list only after validate_deck
 * accepts it against the collection, while set_deck stores whatever it is given and does not save.
 * The card-adding methods also change memory only, so their callers must save. Other methods here
 * rely on at least one deck existing, which delete_deck preserves.
 */
#include "progression/player_profile.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "engine/utf8.hpp"
#include "progression/profile_fields.hpp"
#include "progression/secret_store.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>

namespace zatra {

using namespace profile_fields;

const std::vector<std::string>& PlayerProfile::deck() const {
    // Static, because the method returns a reference and needs something that outlives the call
    // when the active index is out of range.
    static const std::vector<std::string> none;
    if (data_.active_deck < 0 || data_.active_deck >= static_cast<int>(data_.decks.size())) return none;
    return data_.decks[static_cast<std::size_t>(data_.active_deck)].cards;
}

void PlayerProfile::set_deck(const std::vector<std::string>& cards) {
    if (data_.active_deck < 0 || data_.active_deck >= static_cast<int>(data_.decks.size())) return;
    data_.decks[static_cast<std::size_t>(data_.active_deck)].cards = cards;
}

int PlayerProfile::owned_count(const std::string& id) const {
    // A lookup with find, since operator[] would insert an entry and is not available on a const
    // map.
    auto it = data_.collection.find(id);
    return it == data_.collection.end() ? 0 : it->second;
}

int PlayerProfile::count_in(const std::vector<std::string>& names, const std::string& id) {
    return static_cast<int>(std::count(names.begin(), names.end(), id));
}

std::string PlayerProfile::validate_deck(const std::vector<std::string>& names) const {
    if (names.size() != static_cast<std::size_t>(REQUIRED_DECK_SIZE)) {
        // The size is capped before the cast so that a huge list still fits the int that %d
        // expects.
        return loc_.tf("O baralho tem de ter exatamente %d cartas (tem %d).",
                       "The deck must have exactly %d cards (it has %d).", REQUIRED_DECK_SIZE,
                       static_cast<int>(std::min<std::size_t>(names.size(), 1'000'000'000)));
    }
    bool has_tactician = false;
    for (const auto& id : names) {
        if (is_tactician(id)) has_tactician = true;
        // Repeats are counted over the whole list: three copies of a card in the deck with two
        // owned are refused at the first of them.
        if (count_in(names, id) > owned_count(id)) {
            return loc_.tf("Não tens cópias suficientes de %s.", "You don't own enough copies of %s.", id.c_str());
        }
    }
    if (!has_tactician)
        return loc_.t("O baralho precisa de pelo menos 1 Tactician.", "The deck needs at least 1 Tactician.");
    return "";
}

std::string PlayerProfile::save_deck(const std::vector<std::string>& names, int index) {
    // A negative index means the active deck; the next check also catches an active index that is
    // itself out of range.
    if (index < 0) index = data_.active_deck;
    if (index < 0 || index >= static_cast<int>(data_.decks.size())) return "?";
    std::string msg = validate_deck(names);
    if (!msg.empty()) return msg;
    data_.decks[static_cast<std::size_t>(index)].cards = names;
    save_profile();
    return "";
}

// Returns the index of the new deck, or -1 when the limit is reached. The deck starts with the
// default cards and does not become active.
int PlayerProfile::add_deck(const std::string& name) {
    if (data_.decks.size() >= static_cast<std::size_t>(MAX_DECKS)) return -1;
    std::string clean = clean_name(name, DECK_NAME_MAX);
    if (clean.empty()) clean = "Baralho";
    data_.decks.push_back({clean, CardCatalogue::DEFAULT_DECK_NAMES});
    save_profile();
    return static_cast<int>(data_.decks.size()) - 1;
}

void PlayerProfile::rename_deck(int index, const std::string& name) {
    if (index < 0 || index >= static_cast<int>(data_.decks.size())) return;
    std::string clean = clean_name(name, DECK_NAME_MAX);
    if (clean.empty()) return;
    data_.decks[static_cast<std::size_t>(index)].name = clean;
    save_profile();
}

void PlayerProfile::delete_deck(int index) {
    // The last deck cannot be deleted, because the active index needs something to point at.
    if (data_.decks.size() <= 1 || index < 0 || index >= static_cast<int>(data_.decks.size())) return;
    data_.decks.erase(data_.decks.begin() + index);
    // With deck 2 active, deleting deck 0 makes it 1, still the same deck. Deleting deck 2 itself
    // selects deck 1, and deleting an active deck 0 leaves 0, now the deck that followed it.
    if (data_.active_deck >= index && data_.active_deck > 0) --data_.active_deck;
    save_profile();
}

void PlayerProfile::set_active_deck(int index) {
    // The clamp needs an upper bound of at least 0, hence a non-empty deck list.
    data_.active_deck = std::clamp(index, 0, static_cast<int>(data_.decks.size()) - 1);
    save_profile();
}

void PlayerProfile::add_copies(const std::string& id, int n) { data_.collection[id] = add_clamped(owned_count(id), n); }

std::vector<std::string> PlayerProfile::add_random_cards(int count) {
    std::vector<std::string> pulled;
    const auto& c = catalogue();
    for (int i = 0; i < count; ++i) {
        // Cards are drawn with replacement, so one pull may contain the same card several times.
        const auto& id = c[static_cast<std::size_t>(rng_.randi_range(0, static_cast<std::int64_t>(c.size()) - 1))];
        add_copies(id, 1);
        pulled.push_back(id);
    }
    return pulled;
}

}  // namespace zatra
