#pragma once
// The card service. Catalogue side: the fixed card ids, the default deck and the computer's
// random deck, and the stored definitions loaded by id. Match side: the two decks of a match,
// the cards in play, the per-turn card rules (supporter limit, freezes, extra attackers), the
// legal targets of a card and playing a card with its effect. Playing a card costs no coins.
#include "core/deck.hpp"
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"
#include "data/cards/card_catalogue.hpp"
#include "engine/random.hpp"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zatra {

class Services;
class ItemCard;
class ToolCard;
class FielderCard;
class SupporterCard;
class CharacterCard;

// A card's legal targets: tiles, units, or none needed.
struct CardTargets {
    std::vector<Tile> tiles;
    std::vector<UnitPtr> units;
    bool none = false;
};

// What a card is played on: nothing, a unit or a tile. A unit stands for its tile where a
// tile is wanted, and a tile for the unit on it where a unit is wanted.
class PlayTarget {
public:
    PlayTarget() = default;
    PlayTarget(std::nullptr_t) {}                         // NOLINT: implicit on purpose
    PlayTarget(UnitPtr unit) : value_(std::move(unit)) {  // NOLINT
        if (!std::get<UnitPtr>(value_)) value_ = std::monostate{};
    }
    PlayTarget(Tile tile) : value_(tile) {}  // NOLINT

    bool is_none() const { return std::holds_alternative<std::monostate>(value_); }
    const UnitPtr* unit() const { return std::get_if<UnitPtr>(&value_); }
    const Tile* tile() const { return std::get_if<Tile>(&value_); }

private:
    std::variant<std::monostate, UnitPtr, Tile> value_;
};

// The catalogue's lists are the card manager's too (CardManager::ALL_CARD_NAMES).
class CardManager : public CardCatalogue {
public:
    explicit CardManager(Services& services);
    CardManager(const CardManager&) = delete;
    CardManager& operator=(const CardManager&) = delete;

    // ---- catalogue
    // The stored definition of that id (data/cards_db/<id>.json), loaded once per run and
    // cached; none for an id without a usable definition (cached too). Never hand the cached
    // object to a deck: build_deck_cards copies it.
    CardPtr load_card(const std::string& id);
    // A fresh copy of each id's definition, in order; ids without one are skipped.
    std::vector<CardPtr> build_deck_cards(const std::vector<std::string>& ids);
    // Tests and tools put definitions in the cache without files (an empty pointer removes).
    void set_card_definition(const std::string& id, CardPtr card);

    // ---- match
    // Deals a match: empty lists stand for the default deck; seed_value >= 0 seeds the one
    // generator of both decks, otherwise it is seeded at random.
    void reset(const std::vector<std::string>& player1_deck_names,
               const std::vector<std::string>& player2_deck_names = {}, long long seed_value = -1);
    // The same from ready card objects (tests and tools).
    void reset_with_cards(std::vector<CardPtr> player1_cards, std::vector<CardPtr> player2_cards,
                          long long seed_value = -1);

    // Deals a match from id lists (empty: the default deck) with given opening hands (none:
    // the usual opening draw; ids the deck lacks are skipped). Without `shuffle` each draw
    // pile keeps the list's order, first id on top. A player's list of catalogue places in
    // `deck_places`, when not empty, stands instead of the ids.
    void deal(const std::array<std::vector<std::string>, 2>& deck_names,
              const std::array<std::optional<std::vector<std::string>>, 2>& hands, long long seed_value, bool shuffle,
              const std::array<IndexDeck, 2>& deck_places = no_places());

    // How the last match was dealt: the ids each deck was built from (in order), the seed
    // (drawn at random when none was given), the opening hands if they were given. Dealing
    // this again gives the same decks; replays keep it.
    struct DealRecord {
        std::array<std::vector<std::string>, 2> decks;
        long long seed = 0;
        std::array<std::optional<std::vector<std::string>>, 2> hands;
        bool shuffle = true;
    };
    const DealRecord& last_deal() const {
        if (deal_ids_pending_) write_deal_ids();
        return last_deal_;
    }

    // Inline, like the turn flags below: the computer reads them for every choice.
    Deck* get_deck(int player_id) {
        return valid_player(player_id) ? decks_[static_cast<std::size_t>(slot(player_id))].get() : nullptr;
    }
    const Deck* get_deck(int player_id) const {
        return valid_player(player_id) ? decks_[static_cast<std::size_t>(slot(player_id))].get() : nullptr;
    }
    const std::vector<CardPtr>& get_hand(int player_id) const {
        const Deck* d = get_deck(player_id);
        return d ? d->hand : no_cards();
    }
    CardPtr draw_for_player(int player_id);
    // The same without handing the card back: the turn's own draw.
    void draw_into_hand(int player_id) {
        if (Deck* d = get_deck(player_id)) d->draw_into_hand();
    }

    void reset_turn_flags(int player_id);
    int extra_attackers(int player_id) const {
        return valid_player(player_id) ? flags_[static_cast<std::size_t>(slot(player_id))].extra_attackers : 0;
    }
    bool is_frozen(int player_id) const;
    bool is_freeze_pending(int player_id) const;
    int supporters_remaining(int player_id) const;

    const std::vector<CardPtr>& get_played_cards(int player_id) const;
    UnitPtr get_unit_for_played_card(const CardPtr& card) const;
    void remove_dead_unit_from_played(const UnitPtr& unit);
    // The tactician card a played tool card was equipped on, or none.
    CardPtr tool_target_card(const CardPtr& tool_card) const;

    CardTargets get_valid_targets(int player_id, const CardPtr& card) const;
    std::string try_play_card(int player_id, const CardPtr& card, const PlayTarget& target = {});

private:
    friend class MatchCopy;
    struct PlayerFlags {
        int supporters_used = 0;
        int supporter_limit = 1;
        bool freeze_active = false;
        bool freeze_pending = false;
        int extra_attackers = 0;
    };
    static int slot(int player_id) { return player_id == 2 ? 1 : 0; }
    static bool valid_player(int player_id) { return player_id == 1 || player_id == 2; }
    static const std::vector<CardPtr>& no_cards();

    UnitPtr unit_of(const PlayTarget& t) const;
    std::optional<Tile> tile_of(const PlayTarget& t) const;
    void move_to_discard(int player_id, const CardPtr& card);
    // The pools of a new deal's ids (in last_pools_); copies that nobody holds any more are
    // dealt again.
    void find_pools(const std::vector<std::string>& ids1, const std::vector<std::string>& ids2,
                    const std::array<IndexDeck, 2>& places = no_places());
    static const std::array<IndexDeck, 2>& no_places();
    std::array<std::vector<CardPtr>, 2> deal_copies(const std::vector<std::string>& ids1,
                                                    const std::vector<std::string>& ids2);
    // The pool of an id's definition, or kNoPool when it has none.
    std::size_t pool_for_id(const std::string& id);
    // The same for a place in the catalogue.
    std::size_t pool_for_place(std::size_t place);
    static constexpr std::size_t kNoPool = ~std::size_t{0};
    std::string play_character(int player_id, const CardPtr& card, const CharacterCard& c, const PlayTarget& t);
    std::string play_item(int player_id, const CardPtr& card, const ItemCard& c, const PlayTarget& t);
    std::string play_tool(int player_id, const CardPtr& card, const ToolCard& c, const PlayTarget& t);
    std::string play_fielder(int player_id, const CardPtr& card, const FielderCard& c, const PlayTarget& t);
    std::string play_supporter(int player_id, const CardPtr& card, const SupporterCard& c, const PlayTarget& t);

    Services& services_;
    std::unordered_map<std::string, CardPtr> cache_;
    std::size_t cached_misses_ = 0;
    std::shared_ptr<Rng> rng_;
    std::array<std::unique_ptr<Deck>, 2> decks_;
    std::array<std::vector<CardPtr>, 2> played_;
    // Tool card -> tactician card of the unit it went on, in the order equipped.
    std::vector<std::pair<CardPtr, CardPtr>> tool_targets_;
    std::array<PlayerFlags, 2> flags_{};
    // The deal's id lists are written when somebody asks for them (a recorder, a replay), from
    // the pools it was dealt from: most matches never ask.
    mutable DealRecord last_deal_;
    mutable bool deal_ids_pending_ = false;
    void write_deal_ids() const;
    void note_deal(const std::array<std::vector<CardPtr>, 2>& cards, long long seed);
    // Copies of every definition dealt so far. A copy that nobody else holds is dealt again
    // as it is (nothing changes a card once it is dealt, so it is still a copy of its
    // definition): dealing then hardly allocates, which whole-match simulations notice.
    struct CopyPool {
        CardPtr def;
        std::vector<CardPtr> copies;
    };
    static constexpr std::size_t kMaxPoolCopies = 8;
    std::size_t pool_of(const CardPtr& def);
    // A copy nobody else holds: an old one, else a new one. The pool keeps it; the caller copies it.
    const CardPtr& free_copy(CopyPool& pool);
    const CardPtr& new_copy(CopyPool& pool);
    std::vector<CopyPool> pools_;
    std::unordered_map<std::string, std::size_t> pool_by_id_;  // other ids with a definition -> their pool
    // The pool of each catalogue id by catalogue index (kNoPool: not looked up yet).
    std::array<std::size_t, 64> catalogue_pools_;
    // The pools of the last deal's decks, in order; the default deck again skips the look-ups.
    std::array<std::vector<std::size_t>, 2> last_pools_;
    std::array<bool, 2> last_was_default_{false, false};
    void forget_pools();
};

}  // namespace zatra
