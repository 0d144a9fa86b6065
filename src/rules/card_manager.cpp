/*
 * Turns lists of card ids into two shuffled decks with opening hands, then carries out the cards
 * that players play and keeps the turn's Supporter limits. Ids lead to definitions through a
 * cache, and definitions feed pools of clones; a clone is dealt again once its pool alone holds
 * it. Both decks share one seeded generator, so a seed repeats a deal. A play enters through
 * try_play_card, which checks turn and hand, passes it to the method for the card's kind, and
 * announces it only if that method returns an empty string. Cards in play are matched by pointer,
 * not by id.
 */
#include "rules/card_manager.hpp"

#include "core/board_state.hpp"
#include "data/cards/card_store.hpp"
#include "data/cards/character_card.hpp"
#include "data/cards/fielder_card.hpp"
#include "data/cards/item_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "data/cards/tool_card.hpp"
#include "engine/storage.hpp"
#include "rules/services.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <typeinfo>

namespace zatra {

namespace {

// Ids reach load_card from decks that other devices and save files send: only plain names
// may become a file name, so no id can point outside the card store.
bool is_safe_id(const std::string& id) {
    // Dots, slashes and spaces fail the character test below, so "../x" is refused just like an
    // empty id or one of 65 characters.
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

// Unknown ids stay remembered as "none", up to this many, so a stream of strange ids from
// outside cannot grow the cache without bound.
constexpr std::size_t kMaxCachedMisses = 256;

// Null counts as no Tactician, so a search over a pile can use this directly.
bool is_tactician(const CardPtr& c) { return c && c->get_category() == CardBase::Category::TACTICIAN; }

// Lives as long as the program, because lookups for an unknown player return a reference to it.
const std::vector<CardPtr> kNoCards;

// A seed is always known, so that the deal can be told and repeated.
long long seed_or_random(long long seed_value) {
    // Zero is a real seed; a negative one asks for a random seed. The replacement is a 32-bit
    // value widened to long long, so it can't turn out negative and be mistaken for another
    // request.
    if (seed_value >= 0) return seed_value;
    return static_cast<long long>(Rng::from_entropy().next_u32());
}

}  // namespace

// Pool numbers start at 0, so a zeroed table would point every catalogue place at the first pool.
// kNoPool marks a place that hasn't been looked up yet.
CardManager::CardManager(Services& services) : services_(services) { catalogue_pools_.fill(kNoPool); }

// ---------------------------------------------------------------- catalogue

CardPtr CardManager::load_card(const std::string& id) {
    // A hit may be null, which is a remembered miss. The cache is asked before the name check, so
    // a definition put there by set_card_definition is found whatever its id looks like.
    if (auto it = cache_.find(id); it != cache_.end()) return it->second;
    // Refused names aren't stored, so they use up none of the places kept for misses.
    if (!is_safe_id(id)) return nullptr;
    std::string why;
    CardPtr card = load_card_file(resource_path("data/cards_db/" + id + ".json"), &why);
    // The file has to name the id it was asked for, since decks, hands and records refer to a card
    // by card->id. A mismatch is then treated as a miss. An unusable file is only reported for
    // catalogue ids, so that unknown ids from outside don't fill the error output.
    if (card && card->id != id) {
        std::fprintf(stderr, "card definition %s.json names the id \"%s\"; ignored\n", id.c_str(), card->id.c_str());
        card = nullptr;
    } else if (!card && is_catalogue_id(id)) {
        std::fprintf(stderr, "card definition %s.json unusable: %s\n", id.c_str(), why.c_str());
    }
    if (card) {
        cache_[id] = card;
    } else if (cached_misses_ < kMaxCachedMisses) {
        // Once the limit is reached, further unknown ids still return null, but each request tries
        // the file again.
        cache_[id] = nullptr;
        ++cached_misses_;
    }
    return card;
}

// Ids without a definition are left out, so the result can be shorter than the list. Each entry is
// its own clone, even for a repeated id, because hands and played cards are compared by pointer.
std::vector<CardPtr> CardManager::build_deck_cards(const std::vector<std::string>& ids) {
    std::vector<CardPtr> out;
    out.reserve(ids.size());
    for (const auto& id : ids)
        if (const CardPtr def = load_card(id)) out.push_back(def->clone());
    return out;
}

// Pools are referred to by their position in pools_, so everything that stores such a position has
// to be emptied together with it. A leftover number would point to a different card's pool after
// the next deal.
void CardManager::forget_pools() {
    // The last deal's record is read from its pools: written out before they go.
    if (deal_ids_pending_) write_deal_ids();
    for (auto& pools : last_pools_) pools.clear();
    // Without this, find_pools would take the default deck's list as still filled and deal from an
    // empty one.
    last_was_default_ = {false, false};
    pools_.clear();
    pool_by_id_.clear();
    catalogue_pools_.fill(kNoPool);
}

// Puts a definition in place of the stored one; a null card drops the entry, so that the next
// load_card reads the file again. The pools go first because their copies were cloned from the old
// definition.
void CardManager::set_card_definition(const std::string& id, CardPtr card) {
    forget_pools();
    auto it = cache_.find(id);
    // A remembered miss is about to be replaced or erased, so it gives back its place under
    // kMaxCachedMisses.
    if (it != cache_.end() && !it->second && cached_misses_ > 0) --cached_misses_;
    if (card)
        cache_[id] = std::move(card);
    else if (it != cache_.end())
        cache_.erase(it);
}

// ---------------------------------------------------------------- dealing and turn flags

void CardManager::reset(const std::vector<std::string>& player1_deck_names,
                        const std::vector<std::string>& player2_deck_names, long long seed_value) {
    // This has to stay a reference: find_pools recognises the default deck by the address of
    // DEFAULT_DECK_NAMES, and a copy would lose its shortcut.
    const auto& ids1 = player1_deck_names.empty() ? DEFAULT_DECK_NAMES : player1_deck_names;
    const auto& ids2 = player2_deck_names.empty() ? DEFAULT_DECK_NAMES : player2_deck_names;
    // The last match's cards go first, so that those nobody else holds can be dealt again.
    for (auto& d : decks_) d.reset();
    // Played cards and tool links hold card pointers too. Left until after the deal, they would
    // keep those copies from counting as free.
    for (auto& p : played_) p.clear();
    tool_targets_.clear();
    // Both lists are built before either deck shuffles: loading draws nothing from the
    // generator, so the order of dealing is unchanged.
    auto dealt = deal_copies(ids1, ids2);
    reset_with_cards(std::move(dealt[0]), std::move(dealt[1]), seed_value);
}

// Finds the pool by the definition object, not by id. The number returned stays valid while pools_
// grows; forget_pools is what ends it.
std::size_t CardManager::pool_of(const CardPtr& def) {
    for (std::size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i].def == def) return i;
    pools_.push_back(CopyPool{def, {}});
    return pools_.size() - 1;
}

// A use count of 1 means that the pool is the only holder. The reference points into the pool's
// own list, which a later new_copy may move or shorten, so callers copy the pointer before asking
// for the next card.
const CardPtr& CardManager::free_copy(CopyPool& pool) {
    for (const auto& c : pool.copies)
        if (c.use_count() == 1) return c;
    return new_copy(pool);
}

// Copies dropped here live on with whoever holds them; the pool just stops tracking them. When
// free_copy calls this, no copy is free, so a full pool is emptied completely before the new clone
// goes in.
const CardPtr& CardManager::new_copy(CopyPool& pool) {
    // Every copy is held. Once the pool is full, the ones held elsewhere are let go, so that
    // copies somebody keeps never pile up here.
    if (pool.copies.size() >= kMaxPoolCopies)
        std::erase_if(pool.copies, [](const CardPtr& c) { return c.use_count() > 1; });
    pool.copies.push_back(pool.def->clone());
    return pool.copies.back();
}

// Catalogue cards are found by their place in a table, and only other ids go through the map. Both
// ways end in pool_of, so one definition object has one pool however it was reached.
std::size_t CardManager::pool_for_id(const std::string& id) {
    const int c = CardCatalogue::index_of(id);
    if (c >= 0 && static_cast<std::size_t>(c) < catalogue_pools_.size())
        return pool_for_place(static_cast<std::size_t>(c));
    if (auto it = pool_by_id_.find(id); it != pool_by_id_.end()) return it->second;
    const CardPtr def = load_card(id);
    if (!def) return kNoPool;  // load_card remembers the miss
    const std::size_t pool = pool_of(def);
    pool_by_id_.emplace(id, pool);
    return pool;
}

std::size_t CardManager::pool_for_place(std::size_t place) {
    if (place >= ALL_CARD_NAMES.size()) return kNoPool;
    // A reference into the table, so the assignment below stores the answer for the next deal. A
    // failed load leaves kNoPool there, and the next request asks load_card again.
    std::size_t& known = catalogue_pools_[place];
    if (known != kNoPool) return known;
    const CardPtr def = load_card(ALL_CARD_NAMES[place]);
    if (!def) return kNoPool;  // load_card remembers the miss
    known = pool_of(def);
    return known;
}

// An empty entry tells find_pools to read that player's id list instead. The pair is static
// because it is handed out by reference.
const std::array<CardCatalogue::IndexDeck, 2>& CardManager::no_places() {
    static const std::array<IndexDeck, 2> none;
    return none;
}

// Fills last_pools_ with one pool number per card, in deck order, for both players. Places win
// over ids when they are given, and cards without a definition are left out. The dealing methods
// and write_deal_ids read the result.
void CardManager::find_pools(const std::vector<std::string>& ids1, const std::vector<std::string>& ids2,
                             const std::array<IndexDeck, 2>& places) {
    for (std::size_t k = 0; k < 2; ++k) {
        if (!places[k].empty()) {
            // The list is overwritten with another deck, so a later default deck must be looked up
            // again and not skipped.
            last_was_default_[k] = false;
            auto& pools = last_pools_[k];
            // Sized for the full list first and cut to the n entries found afterwards: 20 places
            // with one unknown give 19 pools, with no gap in the middle.
            pools.resize(places[k].size());
            std::size_t n = 0;
            for (const std::uint8_t place : places[k]) {
                // The pools of the catalogue are known after the first deals.
                std::size_t pool = place < catalogue_pools_.size() ? catalogue_pools_[place] : kNoPool;
                // Also covers a place beyond the table, for which pool_for_place returns kNoPool.
                if (pool == kNoPool) pool = pool_for_place(place);
                if (pool != kNoPool) pools[n++] = pool;
            }
            pools.resize(n);
            continue;
        }
        const auto& ids = k == 0 ? ids1 : ids2;
        // The default deck never changes, so the same pools again.
        const bool is_default = &ids == &DEFAULT_DECK_NAMES;
        // The stored numbers are still good here, since forget_pools clears this flag whenever it
        // empties the pools.
        if (is_default && last_was_default_[k]) continue;
        last_was_default_[k] = is_default;
        last_pools_[k].clear();
        for (const auto& id : ids)
            if (const std::size_t pool = pool_for_id(id); pool != kNoPool) last_pools_[k].push_back(pool);
    }
}

std::array<std::vector<CardPtr>, 2> CardManager::deal_copies(const std::vector<std::string>& ids1,
                                                             const std::vector<std::string>& ids2) {
    find_pools(ids1, ids2);
    std::array<std::vector<CardPtr>, 2> out;
    for (std::size_t k = 0; k < 2; ++k) {
        out[k].reserve(last_pools_[k].size());
        // Each copy is held by `out` before the next is asked for. That raises its use count to 2,
        // so a second card of the same id, in this deck or the other, gets a different object.
        for (const std::size_t p : last_pools_[k]) out[k].push_back(free_copy(pools_[p]));
    }
    return out;
}

// Deals like reset, but keeps the Deck objects, their storage and, where possible, the generator.
// A given hand is picked from the pile by id instead of being drawn, and `deck_places` can replace
// the names with catalogue places.
void CardManager::deal(const std::array<std::vector<std::string>, 2>& deck_names,
                       const std::array<std::optional<std::vector<std::string>>, 2>& hands, long long seed_value,
                       bool shuffle, const std::array<IndexDeck, 2>& deck_places) {
    const auto& ids1 = deck_names[0].empty() ? DEFAULT_DECK_NAMES : deck_names[0];
    const auto& ids2 = deck_names[1].empty() ? DEFAULT_DECK_NAMES : deck_names[1];
    // The last match's cards go first, so that those nobody else holds can be dealt again;
    // the decks themselves are dealt anew below, keeping their storage.
    for (auto& d : decks_)
        if (d) d->clear();
    for (auto& p : played_) p.clear();
    tool_targets_.clear();
    find_pools(ids1, ids2, deck_places);
    const long long seed = seed_or_random(seed_value);
    // The generator is seeded again in place when only this and its decks hold it.
    long holders = 1;
    // Counts rng_ itself and each deck that uses the same generator, so two decks make 3. A use
    // count of 4 would mean that somebody else holds it too; seeding it in place would change
    // their sequence, so they keep the old one and a new one is made.
    for (const auto& d : decks_)
        if (d && &d->rng() == rng_.get()) ++holders;
    if (rng_ && rng_.use_count() == holders)
        rng_->seed(static_cast<std::uint64_t>(seed));
    else
        rng_ = std::make_shared<Rng>(static_cast<std::uint64_t>(seed));
    last_deal_.seed = seed;
    last_deal_.hands = hands;
    last_deal_.shuffle = shuffle;
    // The ids themselves aren't copied here. They can be read from last_pools_ later, which spares
    // a string copy per card in deals whose record nobody asks for.
    deal_ids_pending_ = true;
    // Both decks take their copies before either shuffles: copying draws nothing from the
    // generator, so the order of dealing is unchanged.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!decks_[i]) decks_[i] = std::make_unique<Deck>(std::vector<CardPtr>{}, rng_);
        CardPile& pile = decks_[i]->draw_pile;
        const auto& pools = last_pools_[i];
        // The slots are made first and filled one by one. A filled slot holds its copy, so
        // free_copy doesn't hand out the same object for the next slot.
        pile.empty_slots(pools.size());
        for (std::size_t n = 0; n < pools.size(); ++n) pile[n] = free_copy(pools_[pools[n]]);
    }
    // Both decks draw on one generator, so the first player's deck has to be restarted before the
    // second's. Swapping them would change what a given seed deals.
    for (std::size_t i = 0; i < 2; ++i) {
        Deck& deck = *decks_[i];
        // Without a shuffle the pile keeps the list's order (the deck still draws its shuffle,
        // so the generator is where it would be).
        std::vector<CardPtr> in_order;
        if (!shuffle) in_order = deck.draw_pile.to_vector();
        deck.restart(rng_);
        if (!shuffle) deck.draw_pile = std::move(in_order);
        if (!hands[i]) {
            deck.draw_initial_hand(INITIAL_HAND_SIZE);
            continue;
        }
        // Each id takes the first matching card out of the pile, so naming an id twice takes two
        // copies. If the pile has only one, the second is skipped and the hand is shorter. A given
        // but empty list leaves the hand empty.
        for (const std::string& id : *hands[i]) {
            auto it = std::find_if(deck.draw_pile.begin(), deck.draw_pile.end(),
                                   [&](const CardPtr& c) { return c && c->id == id; });
            if (it == deck.draw_pile.end()) continue;
            // Copied into the hand before the erase, which makes `it` invalid.
            deck.hand.push_back(*it);
            deck.draw_pile.erase(it);
        }
    }
    // Used Supporters, freezes and extra attackers of the last match don't carry over.
    flags_ = {};
}

// Completes the record that deal left open. It must run while last_pools_ and pools_ still
// describe that deal, which is why forget_pools calls it first. The record lists the cards dealt,
// without the requested ids that had no definition.
void CardManager::write_deal_ids() const {
    deal_ids_pending_ = false;
    for (std::size_t i = 0; i < 2; ++i) {
        auto& ids = last_deal_.decks[i];
        ids.resize(last_pools_[i].size());
        for (std::size_t n = 0; n < ids.size(); ++n) ids[n] = pools_[last_pools_[i][n]].def->id;
    }
}

void CardManager::note_deal(const std::array<std::vector<CardPtr>, 2>& cards, long long seed) {
    // This record is written in full right away. Left pending, a later write_deal_ids would
    // overwrite it with the pools of an earlier deal.
    deal_ids_pending_ = false;
    for (std::size_t i = 0; i < 2; ++i) {
        // Written over the last deal's strings, whose storage usually fits.
        auto& ids = last_deal_.decks[i];
        std::size_t n = 0;
        for (const auto& c : cards[i]) {
            // Null entries don't count, so `n` can end below the number of cards passed in.
            if (!c) continue;
            if (n < ids.size())
                ids[n] = c->id;
            else
                ids.push_back(c->id);
            ++n;
        }
        // Cuts off what is left of a longer earlier deal: 18 cards written over 20 strings drop
        // the last 2.
        ids.resize(n);
        last_deal_.hands[i].reset();
    }
    last_deal_.seed = seed;
    last_deal_.shuffle = true;
}

// Starts a match from cards that are already built, bypassing the pools. The generator is a new
// one each time, so an outside holder of the last one isn't affected.
void CardManager::reset_with_cards(std::vector<CardPtr> player1_cards, std::vector<CardPtr> player2_cards,
                                   long long seed_value) {
    const long long seed = seed_or_random(seed_value);
    rng_ = std::make_shared<Rng>(static_cast<std::uint64_t>(seed));
    // Has to come before the lists are moved into the decks, which leaves them without their
    // cards.
    note_deal({player1_cards, player2_cards}, seed);
    decks_[0] = std::make_unique<Deck>(std::move(player1_cards), rng_);
    decks_[1] = std::make_unique<Deck>(std::move(player2_cards), rng_);
    decks_[0]->draw_initial_hand(INITIAL_HAND_SIZE);
    decks_[1]->draw_initial_hand(INITIAL_HAND_SIZE);
    for (auto& p : played_) p.clear();
    tool_targets_.clear();
    flags_ = {};
}

const std::vector<CardPtr>& CardManager::no_cards() { return kNoCards; }

// Null means either that the player has no deck or that the draw gave no card.
CardPtr CardManager::draw_for_player(int player_id) {
    Deck* d = get_deck(player_id);
    return d ? d->draw_one() : nullptr;
}

// Moves a freeze on by one step: one set during the opponent's turn waits as pending, becomes
// active here, and ends at this player's next call. Pending is a plain flag, so two freezes played
// before this call still cost one turn.
void CardManager::reset_turn_flags(int player_id) {
    if (!valid_player(player_id)) return;
    auto& f = flags_[static_cast<std::size_t>(slot(player_id))];
    f.supporters_used = 0;
    f.supporter_limit = 1;
    f.freeze_active = f.freeze_pending;
    f.freeze_pending = false;
    f.extra_attackers = 0;
}

bool CardManager::is_frozen(int player_id) const {
    return valid_player(player_id) && flags_[static_cast<std::size_t>(slot(player_id))].freeze_active;
}

bool CardManager::is_freeze_pending(int player_id) const {
    return valid_player(player_id) && flags_[static_cast<std::size_t>(slot(player_id))].freeze_pending;
}

// Doesn't look at a freeze, which is_frozen reports separately. With the usual limit of 1, one
// Supporter played leaves 0; if that one was ALLOW_EXTRA_SUPPORTER, the limit is 2 and 1 is left.
int CardManager::supporters_remaining(int player_id) const {
    if (!valid_player(player_id)) return 0;
    const auto& f = flags_[static_cast<std::size_t>(slot(player_id))];
    return f.supporter_limit - f.supporters_used;
}

// ---------------------------------------------------------------- cards in play

const std::vector<CardPtr>& CardManager::get_played_cards(int player_id) const {
    return valid_player(player_id) ? played_[static_cast<std::size_t>(slot(player_id))] : kNoCards;
}

// Null for any card that isn't linked as a tool, including a unit's own card.
CardPtr CardManager::tool_target_card(const CardPtr& tool_card) const {
    for (const auto& [tool, target] : tool_targets_)
        if (tool == tool_card) return target;
    return nullptr;
}

// Looks for a unit that carries the card itself, then takes the card for a tool and looks for the
// unit of the card it is linked to. Null once that unit is no longer in either player's list.
UnitPtr CardManager::get_unit_for_played_card(const CardPtr& card) const {
    if (!card) return nullptr;
    const auto& gm = services_.game_manager;
    for (int pid = 1; pid <= 2; ++pid)
        for (const auto& u : gm.get_units(pid))
            if (u->card == card) return u;
    if (const CardPtr target = tool_target_card(card))
        for (int pid = 1; pid <= 2; ++pid)
            for (const auto& u : gm.get_units(pid))
                if (u->card == target) return u;
    return nullptr;
}

// Takes the unit's card out of the played list together with each tool linked to it. The link is
// the unit's card, so the unit must still have its card and owner when this is called.
void CardManager::remove_dead_unit_from_played(const UnitPtr& unit) {
    if (!unit || !unit->card || !valid_player(unit->owner_id)) return;
    auto& played = played_[static_cast<std::size_t>(slot(unit->owner_id))];
    auto drop = [&](const CardPtr& c) {
        if (auto it = std::find(played.begin(), played.end(), c); it != played.end()) played.erase(it);
    };
    drop(unit->card);
    for (auto it = tool_targets_.begin(); it != tool_targets_.end();) {
        if (it->second == unit->card) {
            // Must come before the erase, which destroys the pair that holds the tool's pointer.
            drop(it->first);
            it = tool_targets_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- targets

UnitPtr CardManager::unit_of(const PlayTarget& t) const {
    // A unit target is returned as it came, even if it has left the board; the play methods check
    // it with is_living_unit_of. A tile is checked against the board before the lookup.
    if (const UnitPtr* u = t.unit()) return *u;
    if (const Tile* p = t.tile())
        return BoardState::is_inside(*p) ? services_.game_manager.board_.get_unit(*p) : nullptr;
    return nullptr;
}

// A tile target isn't checked against the board here. play_character and play_fielder do that
// before they use it.
std::optional<Tile> CardManager::tile_of(const PlayTarget& t) const {
    if (const Tile* p = t.tile()) return *p;
    if (const UnitPtr* u = t.unit()) return (*u)->pos;
    return std::nullopt;
}

// Lists what the card could be aimed at, and nothing more. Turn, hand, freeze and Supporter limit
// aren't considered, so try_play_card can still refuse a card that has targets here.
CardTargets CardManager::get_valid_targets(int player_id, const CardPtr& card) const {
    CardTargets out;
    if (!card) return out;
    const auto& gm = services_.game_manager;
    switch (card->get_target_kind()) {
        case CardBase::TargetKind::NONE: out.none = true; break;
        case CardBase::TargetKind::DEPLOY_TILE:
        case CardBase::TargetKind::FREE_TILE: {
            const bool deploy = card->get_target_kind() == CardBase::TargetKind::DEPLOY_TILE;
            for (int y = 0; y < BoardState::HEIGHT; ++y) {
                // Deploying is limited to the player's own rows, the same test as in
                // play_character; a FREE_TILE card gets every unblocked tile.
                if (deploy && !BoardState::is_deploy_row(player_id, y)) continue;
                for (int x = 0; x < BoardState::WIDTH; ++x)
                    if (!gm.board_.is_blocked({x, y})) out.tiles.push_back({x, y});
            }
            break;
        }
        case CardBase::TargetKind::OWN_UNIT: {
            if (!valid_player(player_id)) break;
            const bool tool = card->get_category() == CardBase::Category::TOOL;
            for (const auto& u : gm.get_units(player_id))
                if (!tool || !u->has_tool()) out.units.push_back(u);
            break;
        }
        case CardBase::TargetKind::ENEMY_UNIT:
            // Players are numbered 1 and 2, so 3 - player_id is the other one: 3 - 1 = 2 and 3 - 2
            // = 1.
            if (valid_player(player_id)) out.units = gm.get_units(3 - player_id);
            break;
    }
    return out;
}

// ---------------------------------------------------------------- playing

void CardManager::move_to_discard(int player_id, const CardPtr& card) {
    if (Deck* d = get_deck(player_id)) d->discard(card);
}

namespace {

// The unit stands on the board for that player now (not a stale or foreign object).
bool is_living_unit_of(const GameManager& gm, int player_id, const UnitPtr& u) {
    if (!u || u->owner_id != player_id) return false;
    const auto& list = gm.get_units(player_id);
    return std::find(list.begin(), list.end(), u) != list.end();
}

}  // namespace

// Returns an empty string on success, otherwise the reason in the player's language. The play
// methods make their checks before they change anything, so a refused card stays in the hand and
// the match is as it was.
std::string CardManager::try_play_card(int player_id, const CardPtr& card, const PlayTarget& target) {
    const Loc& loc = services_.loc;
    if (!valid_player(player_id) || !services_.game_manager.is_turn_of(player_id))
        return loc.t("Não é a tua vez.", "It's not your turn.");
    const Deck* deck = get_deck(player_id);
    if (!deck || !deck->has_in_hand(card))
        return loc.t("Essa carta não está na tua mão.", "That card isn't in your hand.");
    // The action record names the card by its place in the hand and the target by its tile,
    // both as they stand before the card is played.
    // Made only when somebody listens: most plays (the computer's, simulated) have no record.
    std::optional<Json> record;
    if (services_.game_manager.announces_actions()) {
        const auto at = std::find(deck->hand.begin(), deck->hand.end(), card) - deck->hand.begin();
        // Stays a JSON null when the card was played without a target.
        Json where;
        if (const UnitPtr* u = target.unit())
            where = Json::array({(*u)->pos.x, (*u)->pos.y});
        else if (const Tile* t = target.tile())
            where = Json::array({t->x, t->y});
        record = Json{{"t", "play"}, {"pid", player_id}, {"hand", at}, {"card", card->id}, {"target", where}};
    }

    // The exact kinds first by their type (cheap: the same type_info object, then an equal
    // one), then anything derived from them. Returned straight into `err`, without a copy.
    const std::type_info& type = typeid(*card);
    std::string err = [&]() -> std::string {
        // A static_cast is enough once the exact type is known. Shared libraries can each have
        // their own type_info object for one type, so a differing address proves nothing and the
        // second round compares with ==. Derived types need the dynamic_cast round.
        if (&type == &typeid(CharacterCard))
            return play_character(player_id, card, static_cast<const CharacterCard&>(*card), target);
        else if (&type == &typeid(SupporterCard))
            return play_supporter(player_id, card, static_cast<const SupporterCard&>(*card), target);
        else if (&type == &typeid(ToolCard))
            return play_tool(player_id, card, static_cast<const ToolCard&>(*card), target);
        else if (&type == &typeid(FielderCard))
            return play_fielder(player_id, card, static_cast<const FielderCard&>(*card), target);
        else if (&type == &typeid(ItemCard))
            return play_item(player_id, card, static_cast<const ItemCard&>(*card), target);
        else if (type == typeid(CharacterCard))
            return play_character(player_id, card, static_cast<const CharacterCard&>(*card), target);
        else if (type == typeid(ItemCard))
            return play_item(player_id, card, static_cast<const ItemCard&>(*card), target);
        else if (type == typeid(ToolCard))
            return play_tool(player_id, card, static_cast<const ToolCard&>(*card), target);
        else if (type == typeid(FielderCard))
            return play_fielder(player_id, card, static_cast<const FielderCard&>(*card), target);
        else if (type == typeid(SupporterCard))
            return play_supporter(player_id, card, static_cast<const SupporterCard&>(*card), target);
        else if (const auto* c = dynamic_cast<const CharacterCard*>(card.get()))
            return play_character(player_id, card, *c, target);
        else if (const auto* i = dynamic_cast<const ItemCard*>(card.get()))
            return play_item(player_id, card, *i, target);
        else if (const auto* t = dynamic_cast<const ToolCard*>(card.get()))
            return play_tool(player_id, card, *t, target);
        else if (const auto* f = dynamic_cast<const FielderCard*>(card.get()))
            return play_fielder(player_id, card, *f, target);
        else if (const auto* s = dynamic_cast<const SupporterCard*>(card.get()))
            return play_supporter(player_id, card, *s, target);
        else
            return "?";
    }();
    // The "?" of an unknown kind of card ends here too, so nothing is announced for it.
    if (!err.empty()) return err;

    // Listeners run after the effect and find the card already out of the hand. That is why the
    // record, which names its place in the hand, was made earlier and is only sent now.
    services_.game_manager.card_played.emit(player_id, card);
    services_.game_manager.notify_changed();
    if (record) services_.game_manager.action_taken.emit(*record);
    return {};
}

std::string CardManager::play_character(int player_id, const CardPtr& card, const CharacterCard& c,
                                        const PlayTarget& t) {
    const Loc& loc = services_.loc;
    auto& gm = services_.game_manager;
    const auto tile = tile_of(t);
    if (!tile) return loc.t("Escolhe uma casa para desdobrar.", "Choose a tile to deploy on.");
    // The order matters: is_blocked is only asked about tiles that lie on the board.
    if (!BoardState::is_inside(*tile) || gm.board_.is_blocked(*tile))
        return loc.t("Essa casa está ocupada.", "That tile is occupied.");
    if (!BoardState::is_deploy_row(player_id, tile->y))
        return loc.t("Só podes desdobrar nas tuas 2 linhas de fundo.", "You can only deploy on your 2 back rows.");
    move_to_discard(player_id, card);
    // The same card object now lies in the discard pile and in played_, where it stays until
    // remove_dead_unit_from_played drops it. The spawn gets this pointer as well, because later
    // lookups compare it with unit->card.
    played_[static_cast<std::size_t>(slot(player_id))].push_back(card);
    gm.spawn_unit(player_id, c.shared_character(), *tile, card);
    return {};
}

std::string CardManager::play_item(int player_id, const CardPtr& card, const ItemCard& c, const PlayTarget& t) {
    const Loc& loc = services_.loc;
    auto& gm = services_.game_manager;
    const UnitPtr unit = unit_of(t);
    if (!is_living_unit_of(gm, player_id, unit))
        return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
    switch (c.effect) {
        case ItemEffect::CHEAPER_NEXT_MOVEMENT:
            // Discounts add up: two cards with a value of 1 give 2.
            unit->movement_cost_discount += c.value;
            if (!gm.float_text.empty())
                gm.float_text.emit(unit, loc.tf("-%d custo mov.", "-%d move cost", c.value), TextColor::BUFF_TEXT);
            break;
        case ItemEffect::HEAL_AND_BONUS_IF_TOOL: {
            const bool had_tool = unit->has_tool();
            // The signal carries what heal returned, while the bonus uses the card's full value:
            // with 20 on the card, a unit with a tool gets 20 bonus damage however much was
            // healed.
            const int healed = unit->heal(c.value);
            gm.unit_healed.emit(unit, healed);
            if (had_tool) {
                unit->add_bonus_damage(c.value);
                if (!gm.float_text.empty())
                    gm.float_text.emit(unit, loc.tf("+%d Dano", "+%d Damage", c.value), TextColor::DAMAGE_TEXT);
            }
            break;
        }
    }
    move_to_discard(player_id, card);
    return {};
}

std::string CardManager::play_tool(int player_id, const CardPtr& card, const ToolCard& c, const PlayTarget& t) {
    const Loc& loc = services_.loc;
    auto& gm = services_.game_manager;
    const UnitPtr unit = unit_of(t);
    if (!is_living_unit_of(gm, player_id, unit))
        return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
    if (unit->has_tool())
        return loc.t("Esse Tactician já tem uma Tool equipada.", "That Tactician already has a Tool equipped.");
    // Most effects can simply overwrite their field, because the check above allows one tool per
    // unit.
    switch (c.effect) {
        case ToolEffect::CHEAPER_ATTACKS: unit->attack_cost_reduction = c.value; break;
        case ToolEffect::REACTIVE_HEAL_ON_SURVIVE: unit->reactive_heal_on_survive = c.value; break;
        case ToolEffect::BONUS_MAX_HP:
            unit->add_max_hp(c.value);
            if (!gm.float_text.empty())
                gm.float_text.emit(unit, loc.tf("+%d HP Máx.", "+%d Max HP", c.value), TextColor::BUFF_TEXT);
            break;
        case ToolEffect::DAMAGE_REDUCTION_LIMITED_USES:
            unit->limited_reduction_amount = c.value;
            // For this effect, `duration` is the number of charges, not a number of turns.
            unit->limited_reduction_charges = c.duration;
            break;
        case ToolEffect::DOUBLE_MOVEMENT:
            unit->movement_range_multiplier = 2.0;
            unit->movement_cost_multiplier = 2.0;
            break;
        case ToolEffect::EXTRA_MOVEMENT_ALWAYS:
            unit->permanent_extra_movement += c.value;
            if (!gm.float_text.empty())
                gm.float_text.emit(unit, loc.tf("+%d Mov.", "+%d Move", c.value), TextColor::HEAL_TEXT);
            break;
    }
    unit->tool_id = card->id;
    move_to_discard(player_id, card);
    played_[static_cast<std::size_t>(slot(player_id))].push_back(card);
    // Linked to the unit's card and not to the unit itself, since tool_target_card and
    // remove_dead_unit_from_played both compare cards.
    if (unit->card) tool_targets_.emplace_back(card, unit->card);
    return {};
}

std::string CardManager::play_fielder(int player_id, const CardPtr& card, const FielderCard& c, const PlayTarget& t) {
    const Loc& loc = services_.loc;
    auto& gm = services_.game_manager;
    const auto tile = tile_of(t);
    if (!tile) return loc.t("Escolhe uma casa livre.", "Choose a free tile.");
    if (!BoardState::is_inside(*tile) || gm.board_.is_blocked(*tile))
        return loc.t("Essa casa não está livre.", "That tile isn't free.");
    // What the card's numbers mean depends on the effect: a wall uses only the duration, a mine
    // only the value, a bomb both. Mines and bombs are also told who placed them.
    switch (c.effect) {
        case FielderEffect::PLACE_OBSTACLE: gm.board_.place_wall(*tile, c.duration); break;
        case FielderEffect::PLACE_MINE: gm.board_.place_mine(*tile, c.value, player_id); break;
        case FielderEffect::PLACE_TIMED_BOMB: gm.board_.place_bomb(*tile, c.value, c.duration, player_id); break;
    }
    // Not added to played_, as no unit stands for this card; what remains of it is on the board.
    move_to_discard(player_id, card);
    if (!gm.hazards_changed.empty()) gm.hazards_changed.emit();
    return {};
}

// The card stays in the hand while its effect runs, and the effects that count hands allow for
// that. Effects that need a unit refuse before they change anything, so a refusal costs neither
// the card nor the turn's Supporter.
std::string CardManager::play_supporter(int player_id, const CardPtr& card, const SupporterCard& c,
                                        const PlayTarget& t) {
    const Loc& loc = services_.loc;
    auto& gm = services_.game_manager;
    auto& flags = flags_[static_cast<std::size_t>(slot(player_id))];
    const int opponent = 3 - player_id;
    Deck& deck = *get_deck(player_id);
    if (flags.freeze_active)
        return loc.t("Congelamento Temporal: não podes jogar Supporters neste turno.",
                     "Temporal Freeze: you can't play Supporters this turn.");
    if (flags.supporters_used >= flags.supporter_limit)
        return loc.t("Só podes jogar 1 Supporter por turno.", "You can only play 1 Supporter per turn.");

    switch (c.effect) {
        case SupporterEffect::DRAW_CARDS:
            // The work is done in the condition: it draws up to c.value cards and stops at the
            // first draw that gives nothing.
            for (int i = 0; i < c.value && deck.draw_one(); ++i) {}
            break;
        case SupporterEffect::BLOCK_MOVEMENT: {
            const UnitPtr unit = unit_of(t);
            if (!is_living_unit_of(gm, opponent, unit))
                return loc.t("Escolhe um Tactician inimigo.", "Choose an enemy Tactician.");
            unit->block_movement(c.duration);
            if (!gm.float_text.empty()) gm.float_text.emit(unit, loc.t("Grilhões!", "Shackled!"), TextColor::BUFF_TEXT);
            break;
        }
        case SupporterEffect::MIRROR_HAND_SIZE: {
            // Collected first, because returning cards changes the hand that the loop would be
            // walking through. The played card is left out, or it would be shuffled back into the
            // pile.
            std::vector<CardPtr> others;
            for (const auto& h : deck.hand)
                if (h != card) others.push_back(h);
            for (const auto& o : others) deck.return_to_draw_pile(o);
            deck.shuffle();
            // With 5 cards in hand including this one and 3 in the opponent's, 4 go back and 3 are
            // drawn. This card is discarded afterwards, which leaves 3 on each side.
            const std::size_t want = get_hand(opponent).size();
            for (std::size_t i = 0; i < want && deck.draw_one(); ++i) {}
            break;
        }
        case SupporterEffect::DISCARD_TO_MATCH: {
            // Can't wrap below zero, since try_play_card has found this card in the hand. With 4
            // cards held, n is 3, and an opponent with 5 discards 2 from the back of the hand; one
            // with 3 or fewer loses none.
            const std::size_t n = deck.hand.size() - 1;  // this card is in the hand
            if (Deck* other = get_deck(opponent))
                while (other->hand.size() > n) other->discard(other->hand.back());
            break;
        }
        case SupporterEffect::DRAW_CHARACTER_CARD: {
            // Takes the Tactician nearest the front of the pile and leaves the order of the rest
            // alone. If there is none, the card is spent without effect.
            auto it = std::find_if(deck.draw_pile.begin(), deck.draw_pile.end(), is_tactician);
            if (it != deck.draw_pile.end()) {
                CardPtr found = *it;
                deck.draw_pile.erase(it);
                deck.hand.push_back(std::move(found));
            }
            break;
        }
        case SupporterEffect::PREVIEW_TOP_CARDS: {
            // A value of 0 or less means 3 cards, and the pile's size is the upper limit: a value
            // of 5 with 2 cards left shows 2. The cards are only shown and stay where they are.
            const std::size_t k = std::min(static_cast<std::size_t>(c.value <= 0 ? 3 : c.value), deck.draw_pile.size());
            if (!gm.cards_revealed.empty())
                gm.cards_revealed.emit(player_id,
                                       std::vector<CardPtr>(deck.draw_pile.begin(),
                                                            deck.draw_pile.begin() + static_cast<std::ptrdiff_t>(k)));
            break;
        }
        case SupporterEffect::FREEZE_SUPPORTERS:
            // Set as pending, not active, so it takes hold when reset_turn_flags next runs for the
            // opponent.
            flags_[static_cast<std::size_t>(slot(opponent))].freeze_pending = true;
            break;
        case SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET: {
            const UnitPtr unit = unit_of(t);
            if (!is_living_unit_of(gm, player_id, unit))
                return loc.t("Escolhe um Tactician teu.", "Choose one of your Tacticians.");
            unit->add_bonus_damage(c.value);
            if (!gm.float_text.empty())
                gm.float_text.emit(unit, loc.tf("+%d Dano", "+%d Damage", c.value), TextColor::DAMAGE_TEXT);
            break;
        }
        case SupporterEffect::ADD_MANA_NOW: services_.mana_system.add_now(player_id, c.value); break;
        case SupporterEffect::BONUS_MAX_HP_TO_CLASS: {
            UnitPtr unit;
            // Only the first unit of that class in the list gets the bonus, even if there are
            // several.
            for (const auto& u : gm.get_units(player_id))
                if (u->data->tactician_class == c.target_class) {
                    unit = u;
                    break;
                }
            if (!unit) {
                const std::string cls = CharacterData::class_display_name(c.target_class, loc);
                return loc.tf("Não tens nenhum %s em campo.", "You have no %s on the board.", cls.c_str());
            }
            unit->add_max_hp(c.value);
            if (!gm.float_text.empty())
                gm.float_text.emit(unit, loc.tf("+%d HP Máx.", "+%d Max HP", c.value), TextColor::BUFF_TEXT);
            break;
        }
        // This card itself counts as used below, so the limit goes from 1 to 2 with 1 used,
        // leaving one more Supporter.
        case SupporterEffect::ALLOW_EXTRA_SUPPORTER: flags.supporter_limit += 1; break;
        case SupporterEffect::EXTRA_ATTACKER: flags.extra_attackers += 1; break;
    }
    // Reached only by effects that went through, so the discard and the count come last.
    move_to_discard(player_id, card);
    flags.supporters_used += 1;
    return {};
}

}  // namespace zatra
