/*
 * Keeps the 6 by 10 board as one slot per tile, with bit masks that mirror the slots so that
 * searches can test tiles without touching units. Placing, clearing and wall changes each update
 * slot, count and masks together, since inline queries such as blocked_mask read the masks alone.
 * The hazard tick runs walls, then bombs, then mines, and only fills a report: units keep their
 * slots and health until the caller acts on it.
 */
#include "core/board_state.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace zatra {

namespace {
// get_unit returns a reference, so off-board tiles need an empty pointer that outlives the call.
const UnitPtr kNoUnit;
}

const UnitPtr& BoardState::no_unit() { return kNoUnit; }

// Leaves the slot the unit held before untouched, so move_unit calls clear_unit first. An
// off-board tile is still written to pos, but no slot, count or mask changes.
void BoardState::place_unit(const UnitPtr& u, Tile p) {
    if (!u) return;
    u->pos = p;
    if (!is_inside(p)) return;
    auto& slot = occupants_[index(p)];
    if (!slot)
        ++unit_count_;
    else
        set_owner_bit(*slot, index(p), false);
    slot = u;
    blocked_ |= std::uint64_t{1} << index(p);
    set_owner_bit(*u, index(p), true);
}

void BoardState::clear_unit(const UnitPtr& u) {
    Unit* unit = u.get();
    if (!unit || !is_inside(unit->pos)) return;
    const int i = index(unit->pos);
    auto& slot = occupants_[static_cast<std::size_t>(i)];
    // A unit whose slot was since taken by another still has its old pos; comparing pointers keeps
    // the newcomer on the board.
    if (slot.get() == unit) {
        // Must precede the reset, which may release the last reference to the unit.
        set_owner_bit(*unit, i, false);
        slot.reset();
        --unit_count_;
        // Recomputed rather than cleared, because a wall on the same tile still blocks it.
        update_blocked(i);
    }
}

void BoardState::place_wall(Tile p, int turns) {
    if (!is_inside(p)) return;
    if (!wall_present_[index(p)]) ++wall_count_;
    wall_present_[index(p)] = true;
    wall_bits_ |= std::uint64_t{1} << index(p);
    wall_hp_[index(p)] = turns;
    update_blocked(index(p));
}

bool BoardState::damage_wall(Tile p, int amount) {
    if (!has_wall(p)) return false;
    int& hp = wall_hp_[index(p)];
    hp -= amount;
    // With 3 left, a hit of 2 leaves 1 and returns false; another 2 gives -1, so the wall goes.
    if (hp > 0) return false;
    wall_present_[index(p)] = false;
    wall_bits_ &= ~(std::uint64_t{1} << index(p));
    --wall_count_;
    hp = 0;
    update_blocked(index(p));
    return true;
}

void BoardState::clear_units() {
    occupants_.fill(nullptr);
    unit_count_ = 0;
    owner_bits_ = {};
    blocked_ = wall_bits_;
}

void BoardState::assign_without_units(const BoardState& other) {
    if (&other == this) {
        clear_units();
        return;
    }
    for (auto& slot : occupants_) slot.reset();
    unit_count_ = 0;
    owner_bits_ = {};
    wall_hp_ = other.wall_hp_;
    wall_present_ = other.wall_present_;
    wall_count_ = other.wall_count_;
    wall_bits_ = other.wall_bits_;
    blocked_ = wall_bits_;
    mines = other.mines;
    bombs = other.bombs;
}

std::vector<Mine> BoardState::mines_visible_to(int player_id) const {
    std::vector<Mine> out;
    for (const auto& m : mines)
        if (m.owner == player_id) out.push_back(m);
    return out;
}

HazardReport BoardState::tick_hazards() {
    HazardReport report;
    tick_hazards(report);
    return report;
}

void BoardState::tick_hazards(HazardReport& report) {
    report.triggers.clear();
    report.explosions.clear();
    report.mines.clear();
    // Only the Boulders' tiles, by their bits (each ages on its own, so the order is free).
    for (std::uint64_t left = wall_bits_; left != 0; left &= left - 1) {
        // The loop walks a copy of the mask, so clearing wall_bits_ here does not disturb it.
        const int i = std::countr_zero(left);
        if (--wall_hp_[static_cast<std::size_t>(i)] <= 0) {
            wall_present_[static_cast<std::size_t>(i)] = false;
            wall_hp_[static_cast<std::size_t>(i)] = 0;
            wall_bits_ &= ~(std::uint64_t{1} << i);
            --wall_count_;
            update_blocked(i);
        }
    }
    // Backwards, so an erase shifts only bombs already handled.
    for (int i = static_cast<int>(bombs.size()) - 1; i >= 0; --i) {
        Bomb& b = bombs[static_cast<std::size_t>(i)];
        if (--b.turns > 0) continue;
        // The 3 by 3 blast spares nobody, the owner's units included, and a unit inside two blasts
        // gets two triggers.
        report.explosions.push_back(b.pos);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (const auto& u = get_unit({b.pos.x + dx, b.pos.y + dy}))
                    report.triggers.push_back({u, b.damage, b.owner});
        bombs.erase(bombs.begin() + i);
    }
    for (int i = static_cast<int>(mines.size()) - 1; i >= 0; --i) {
        const Mine m = mines[static_cast<std::size_t>(i)];
        const auto& u = get_unit(m.pos);
        // A mine under its owner's unit stays armed.
        if (!u || u->owner_id == m.owner) continue;
        report.triggers.push_back({u, m.damage, m.owner});
        report.mines.push_back(m.pos);
        mines.erase(mines.begin() + i);
    }
}

std::vector<UnitPtr> BoardState::units() const {
    std::vector<UnitPtr> out;
    out.reserve(unit_count_);
    for (const auto& u : occupants_)
        if (u) out.push_back(u);
    return out;
}

std::vector<std::pair<Tile, int>> BoardState::walls() const {
    std::vector<std::pair<Tile, int>> out;
    for (int i = 0; i < TILES; ++i)
        if (wall_present_[i]) out.emplace_back(tile_at(i), wall_hp_[i]);
    return out;
}

std::string BoardState::to_ascii() const {
    std::string out;
    char num[8];
    for (int y = HEIGHT - 1; y >= 0; --y) {
        std::snprintf(num, sizeof num, "%2d ", y);
        out += num;
        for (int x = 0; x < WIDTH; ++x) {
            const Tile p{x, y};
            if (const auto& u = get_unit(p)) {
                std::string id = u->data->id;
                // Pads or cuts the id to two characters, keeping each cell four wide: "a" of
                // player 1 prints as "a 1 ".
                id.resize(2, ' ');
                out += id;
                out += static_cast<char>('0' + (u->owner_id % 10));
                out += ' ';
            } else if (has_wall(p)) {
                out += "### ";
            } else {
                out += " .  ";
            }
        }
        out += '\n';
    }
    out += "    A   B   C   D   E   F";
    return out;
}

}  // namespace zatra
