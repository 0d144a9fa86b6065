#include "rules/match_copy.hpp"

#include "rules/services.hpp"

#include <algorithm>
#include <unordered_map>

namespace zatra {

void MatchCopy::copy(const Services& from, Services& to) {
    const GameManager& g = from.game_manager;
    GameManager& h = to.game_manager;

    // Units first: everything else refers to them.
    std::vector<std::pair<const Unit*, UnitPtr>> map;
    map.reserve(g.units_[0].size() + g.units_[1].size());
    h.board_.assign_without_units(g.board_);
    for (std::size_t s = 0; s < 2; ++s) {
        auto& list = h.units_[s];
        list.clear();
        for (const auto& u : g.units_[s]) {
            UnitPtr c = Unit::copy_of(*u);
            map.emplace_back(u.get(), c);
            list.push_back(c);
            // A unit already taken off the board (dead, waiting to be removed) stays off it.
            if (g.board_.get_unit(u->pos) == u) h.board_.place_unit(c, c->pos);
        }
    }
    auto copy_of = [&map](const UnitPtr& u) -> UnitPtr {
        if (!u) return nullptr;
        for (const auto& [orig, c] : map)
            if (orig == u.get()) return c;
        return nullptr;
    };

    h.vs_ai = false;
    h.online = false;
    h.anim_speed = 0.0;
    h.timer_enabled = false;
    h.sim_extra_actors = g.sim_extra_actors;
    h.state_ = g.state_;
    h.current_player_ = g.current_player_;
    h.round_number_ = g.round_number_;
    h.winner_id_ = g.winner_id_;
    h.has_deployed_ = g.has_deployed_;
    h.has_drawn_before_ = g.has_drawn_before_;
    h.arena_index_ = g.arena_index_;
    h.player_skins_ = g.player_skins_;
    h.turn_time_left_ = g.turn_time_left_;
    h.overtime_ = g.overtime_;
    h.turn_actors_.clear();
    for (const auto& u : g.turn_actors_) h.turn_actors_.push_back(copy_of(u));
    h.turn_mover_ = copy_of(g.turn_mover_);
    // A match of its own: anything still waiting from an earlier copy knows it is stale.
    h.match_id_ += 1;
    h.reset_stats();
    h.undo_stack_.clear();
    h.ending_ = g.ending_;
    h.timed_out_ = g.timed_out_;

    const CardManager& c = from.card_manager;
    CardManager& d = to.card_manager;
    // The copy's generator and decks are reused when it has them: a search copies thousands
    // of times. Only the copy's own decks hold its generator.
    if (d.rng_ && d.rng_ != c.rng_)
        *d.rng_ = c.rng_ ? *c.rng_ : Rng();
    else
        d.rng_ = std::make_shared<Rng>(c.rng_ ? *c.rng_ : Rng());
    for (std::size_t s = 0; s < 2; ++s) {
        if (!c.decks_[s])
            d.decks_[s] = nullptr;
        else if (d.decks_[s])
            d.decks_[s]->assign(*c.decks_[s], d.rng_);
        else
            d.decks_[s] = std::make_unique<Deck>(*c.decks_[s], d.rng_);
        d.played_[s] = c.played_[s];
    }
    d.tool_targets_ = c.tool_targets_;
    d.flags_ = c.flags_;

    to.mana_system.coins_ = from.mana_system.coins_;
    to.mana_system.pending_ = from.mana_system.pending_;
    to.mana_system.starting_mana = from.mana_system.starting_mana;

    auto& q = to.combat_manager.queued_;
    q.clear();
    for (const auto& r : from.combat_manager.queued_) q.push_back({copy_of(r.attacker), copy_of(r.target), r.wall});
}

void MatchCopy::reseed_cards(Services& s, std::uint64_t seed) {
    CardManager& c = s.card_manager;
    if (!c.rng_) c.rng_ = std::make_shared<Rng>();
    // In place: both decks hold the same generator.
    c.rng_->seed(seed);
}

}  // namespace zatra
