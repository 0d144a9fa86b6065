/*
 * Defines the card id lists, finds an id's place in them and draws random decks. The full list
 * fixes the index of every id, and index_of, the hash table and the index decks all speak in those
 * places. random_deck only translates the picks of random_index_deck into ids, so both consume the
 * generator in the same way.
 */
#include "data/cards/card_catalogue.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zatra {

namespace {

std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> lists) {
    std::vector<std::string> out;
    for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
    return out;
}

}  // namespace

const std::vector<std::string> CardCatalogue::CHARACTER_CARD_NAMES = {"Assassino", "Cavaleiro",  "Arqueiro",
                                                                      "Mago",      "Curandeira", "Cavalo"};
const std::vector<std::string> CardCatalogue::ITEM_CARD_NAMES = {"GraxaDeSapato", "PinFixe"};
const std::vector<std::string> CardCatalogue::TOOL_CARD_NAMES = {"LaminaLeve",  "MacaDourada",   "CapaDeCouro",
                                                                 "ElmoDeCouro", "BotasSagradas", "BotasDePena"};
const std::vector<std::string> CardCatalogue::FIELDER_CARD_NAMES = {"Mina", "MuroBaixo", "BombaRelogio"};
const std::vector<std::string> CardCatalogue::SUPPORTER_CARD_NAMES = {
    "PermissaoDoRei",   "PocaoDaFuria", "Grilhoes",  "Espelho",
    "MarteloDaJustica", "Previsao",     "Invocacao", "CongelamentoTemporal",
    "Mealheiro",        "VarnShield",   "Valdrim",   "Moravet",
    "Pendrel",          "Ostrun",       "Brisel",    "XequeMate",
    "AtaqueDuplo"};
// Must stay below the lists it joins: objects in one source file are initialised from top to
// bottom. The joining order also sets the catalogue indices, with Tacticians at 0 to 5.
const std::vector<std::string> CardCatalogue::ALL_CARD_NAMES =
    joined({&CHARACTER_CARD_NAMES, &ITEM_CARD_NAMES, &TOOL_CARD_NAMES, &FIELDER_CARD_NAMES, &SUPPORTER_CARD_NAMES});
// One of each non-Supporter id makes 6 + 2 + 6 + 3 = 17, and the added one brings it to DECK_SIZE.
const std::vector<std::string> CardCatalogue::DEFAULT_DECK_NAMES = [] {
    auto ids = joined({&CHARACTER_CARD_NAMES, &ITEM_CARD_NAMES, &TOOL_CARD_NAMES, &FIELDER_CARD_NAMES});
    ids.push_back("PermissaoDoRei");
    return ids;
}();

bool CardCatalogue::is_catalogue_id(const std::string& id) { return index_of(id) >= 0; }

namespace {

// The ids' places in an open-addressed table keyed by their length and three of their letters.
struct IdTable {
    static constexpr std::size_t kSlots = 128;  // a power of two, well above the 34 ids
    std::array<std::int8_t, kSlots> slot;
    static std::size_t key(std::string_view id) {
        // front() and back() are undefined on an empty view.
        if (id.empty()) return 0;
        std::size_t h = id.size();
        h = h * 131 + static_cast<unsigned char>(id.front());
        h = h * 131 + static_cast<unsigned char>(id.back());
        h = h * 131 + static_cast<unsigned char>(id[id.size() / 2]);
        // The mask equals a remainder only because kSlots is a power of two.
        return h & (kSlots - 1);
    }
    // Linear probing: an id whose slot is taken moves to the next free one, wrapping at the end.
    // Slots hold the catalogue index, and -1 marks a free one.
    IdTable() {
        slot.fill(-1);
        const auto& ids = CardCatalogue::ALL_CARD_NAMES;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::size_t k = key(ids[i]);
            while (slot[k] >= 0) k = (k + 1) & (kSlots - 1);
            slot[k] = static_cast<std::int8_t>(i);
        }
    }
};

}  // namespace

// The table is built on the first call, when the id list must already exist. With 34 of 128 slots
// used, a probe for an unknown id always meets a free slot and stops.
int CardCatalogue::index_of(std::string_view id) {
    static const IdTable table;
    const auto& ids = ALL_CARD_NAMES;
    for (std::size_t k = IdTable::key(id);; k = (k + 1) & (IdTable::kSlots - 1)) {
        const int i = table.slot[k];
        if (i < 0) return -1;
        // Different texts can share a slot, so the id itself must be compared.
        if (ids[static_cast<std::size_t>(i)] == id) return i;
    }
}

std::vector<std::string> CardCatalogue::random_deck(Rng* rng) {
    // Entropy is drawn only when the caller passes no generator; a passed one is advanced by the
    // draws.
    Rng own = rng ? Rng() : Rng::from_entropy();
    const IndexDeck picks = random_index_deck(rng ? *rng : own);
    std::vector<std::string> deck;
    deck.reserve(picks.size());
    for (const std::uint8_t i : picks) deck.push_back(ALL_CARD_NAMES[i]);
    return deck;
}

CardCatalogue::IndexDeck CardCatalogue::random_index_deck(Rng& r) {
    // Picks are counted by catalogue index, which is cheaper than counting ids.
    constexpr std::size_t kTacticians = 6, kAll = 34;
    // Stops the build if the counts change without this line; kAll must match the size of the full
    // list.
    static_assert(kAll - kTacticians == 28);
    std::array<std::uint8_t, kAll> copies{};
    // Picked into a fixed array, then made a list at once.
    std::array<std::uint8_t, DECK_SIZE> deck;
    std::size_t n = 0;
    const auto tacticians = static_cast<std::size_t>(r.randi_range(5, 8));
    // A third copy is refused and drawn again. Six ids at two copies each allow 12 picks, above
    // the 8 ever wanted, so the loop can finish.
    while (n < tacticians) {
        const auto i = r.randi_mod(static_cast<std::uint32_t>(kTacticians));
        if (copies[i] < 2) {
            ++copies[i];
            deck[n++] = static_cast<std::uint8_t>(i);
        }
    }
    // The other ids in list order are the catalogue after the tacticians.
    while (n < deck.size()) {
        const auto i = kTacticians + r.randi_mod(static_cast<std::uint32_t>(kAll - kTacticians));
        if (copies[i] < 2) {
            ++copies[i];
            deck[n++] = static_cast<std::uint8_t>(i);
        }
    }
    // The deck is not shuffled here: the Tacticians come first.
    return IndexDeck(deck.begin(), deck.end());
}

}  // namespace zatra
