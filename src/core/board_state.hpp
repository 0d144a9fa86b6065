#pragma once
// Which tile holds which Tactician, and where the Boulders, mines and bombs lie. Ages the
// hazards once per round and reports what they hit; deals no damage itself.
#include "core/tile.hpp"
#include "core/unit.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zatra {

struct Mine {
    Tile pos;
    int damage = 0;
    int owner = 0;
};

struct Bomb {
    Tile pos;
    int damage = 0;
    int turns = 0;
    int owner = 0;
};

struct HazardTrigger {
    UnitPtr unit;
    int damage = 0;
    int owner = 0;
};

struct HazardReport {
    std::vector<HazardTrigger> triggers;
    std::vector<Tile> explosions;
    std::vector<Tile> mines;
};

class BoardState {
public:
    static constexpr int WIDTH = 6;
    static constexpr int HEIGHT = 10;
    static constexpr int TILES = WIDTH * HEIGHT;

    static constexpr int chebyshev(Tile a, Tile b) {
        const int dx = a.x > b.x ? a.x - b.x : b.x - a.x;
        const int dy = a.y > b.y ? a.y - b.y : b.y - a.y;
        return dx > dy ? dx : dy;
    }
    static constexpr bool is_inside(Tile p) { return p.x >= 0 && p.x < WIDTH && p.y >= 0 && p.y < HEIGHT; }
    static bool is_deploy_row(int player_id, int row) {
        if (player_id == 1) return row == 0 || row == 1;
        return row == HEIGHT - 2 || row == HEIGHT - 1;
    }
    static constexpr int index(Tile p) { return p.y * WIDTH + p.x; }
    static constexpr Tile tile_at(int i) { return {i % WIDTH, i / WIDTH}; }

    // Inline: the move and target searches ask these thousands of times a turn.
    const UnitPtr& get_unit(Tile p) const { return is_inside(p) ? occupants_[index(p)] : no_unit(); }
    bool has_wall(Tile p) const { return is_inside(p) && wall_present_[index(p)]; }
    bool is_blocked(Tile p) const { return is_inside(p) && is_blocked_at(index(p)); }
    // By tile index, for callers that walk precomputed index lists.
    bool is_blocked_at(int i) const { return (blocked_ >> i) & 1U; }
    // One bit per tile index: set where a unit or a Boulder stands.
    std::uint64_t blocked_mask() const { return blocked_; }
    // The same for the units of player 1 or 2 (none for anyone else).
    std::uint64_t units_mask(int owner) const {
        return owner == 1 || owner == 2 ? owner_bits_[static_cast<std::size_t>(owner - 1)] : 0;
    }

    void place_unit(const UnitPtr& u, Tile p);
    void clear_unit(const UnitPtr& u);
    // Inline: every move of a match comes here.
    void move_unit(const UnitPtr& u, Tile to) {
        Unit* unit = u.get();
        if (unit && is_inside(unit->pos) && is_inside(to) && unit->pos != to) {
            const int from = index(unit->pos);
            const int dest = index(to);
            auto& from_slot = occupants_[static_cast<std::size_t>(from)];
            auto& to_slot = occupants_[static_cast<std::size_t>(dest)];
            if (from_slot.get() == unit && !to_slot) {
                // A swap with the empty slot moves the pointer without touching its count (`u`
                // may be the slot itself).
                to_slot.swap(from_slot);
                unit->pos = to;
                const std::uint64_t from_bit = std::uint64_t{1} << from;
                const std::uint64_t to_bit = std::uint64_t{1} << dest;
                blocked_ = (blocked_ & ~from_bit) | (wall_bits_ & from_bit) | to_bit;
                if (unit->owner_id == 1 || unit->owner_id == 2) {
                    auto& bits = owner_bits_[static_cast<std::size_t>(unit->owner_id - 1)];
                    bits = (bits & ~from_bit) | to_bit;
                }
                return;
            }
        }
        clear_unit(u);
        place_unit(u, to);
    }

    // Takes every unit off the board, hazards and Boulders stay (a copied match puts its own back).
    void clear_units();
    // This board's units go; the other board's Boulders, mines and bombs are copied (a copied
    // match then places its own units). Cheaper than a copy followed by clear_units.
    void assign_without_units(const BoardState& other);

    void place_wall(Tile p, int turns);
    // Lowers the Boulder's counter; true when that destroyed it.
    bool damage_wall(Tile p, int amount);
    // The Boulder's counter, or 0 when there is none.
    int wall_hp(Tile p) const { return has_wall(p) ? wall_hp_[index(p)] : 0; }

    void place_mine(Tile p, int damage, int owner_id) { mines.push_back({p, damage, owner_id}); }
    void place_bomb(Tile p, int damage, int turns, int owner_id = 0) { bombs.push_back({p, damage, turns, owner_id}); }
    std::vector<Mine> mines_visible_to(int player_id) const;

    // Ages Boulders, counts bombs down and sets off mines under enemies.
    HazardReport tick_hazards();
    // The same into a report whose lists are cleared first and keep their storage.
    void tick_hazards(HazardReport& report);

    // Units and Boulders in tile order (row by row from y = 0, x = 0 first).
    std::vector<UnitPtr> units() const;
    std::vector<std::pair<Tile, int>> walls() const;
    std::size_t unit_count() const { return unit_count_; }

    std::string to_ascii() const;

    std::vector<Mine> mines;
    std::vector<Bomb> bombs;

private:
    static const UnitPtr& no_unit();
    std::array<UnitPtr, TILES> occupants_{};
    std::array<int, TILES> wall_hp_{};
    std::array<bool, TILES> wall_present_{};
    int wall_count_ = 0;                         // tiles with a Boulder
    std::uint64_t blocked_ = 0;                  // kept with occupants_ and wall_present_
    std::uint64_t wall_bits_ = 0;                // the same as wall_present_, as bits
    std::array<std::uint64_t, 2> owner_bits_{};  // kept with occupants_
    void set_owner_bit(const Unit& u, int i, bool on) {
        if (u.owner_id != 1 && u.owner_id != 2) return;
        auto& bits = owner_bits_[static_cast<std::size_t>(u.owner_id - 1)];
        const std::uint64_t bit = std::uint64_t{1} << i;
        bits = on ? bits | bit : bits & ~bit;
    }
    void update_blocked(int i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (wall_present_[static_cast<std::size_t>(i)] || occupants_[static_cast<std::size_t>(i)])
            blocked_ |= bit;
        else
            blocked_ &= ~bit;
    }
    std::size_t unit_count_ = 0;
};

}  // namespace zatra
