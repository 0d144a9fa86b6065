#pragma once
// The tiles a unit can move to, each with the steps it takes, in the order they were found.
// Fixed-size storage: working out a reach map allocates nothing.
#include "core/board_state.hpp"
#include "core/tile.hpp"

#include <array>
#include <cstdint>

namespace zatra {

class ReachMap {
public:
    struct Entry {
        Tile tile;
        int steps = 0;
    };

    ReachMap() { clear(); }

    void clear() {
        size_ = 0;
        index_.fill(-1);
    }
    // Keeps the first steps value found for a tile; tiles off the board are ignored.
    void add(Tile t, int steps) {
        if (!BoardState::is_inside(t)) return;
        auto& slot = index_[static_cast<std::size_t>(BoardState::index(t))];
        if (slot >= 0) return;
        slot = static_cast<std::int8_t>(size_);
        entries_[static_cast<std::size_t>(size_++)] = {t, steps};
    }
    // For a tile known to be on the board and not in the map yet (the rays and jumps of one
    // movement pattern never meet): skips the checks of add().
    void add_new(Tile t, int steps) {
        index_[static_cast<std::size_t>(BoardState::index(t))] = static_cast<std::int8_t>(size_);
        entries_[static_cast<std::size_t>(size_++)] = {t, steps};
    }
    // The same by tile index, which the caller has already worked out.
    void add_new_at(int i, Tile t, int steps) {
        index_[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(size_);
        entries_[static_cast<std::size_t>(size_++)] = {t, steps};
    }
    bool contains(Tile t) const {
        return BoardState::is_inside(t) && index_[static_cast<std::size_t>(BoardState::index(t))] >= 0;
    }
    // The steps to that tile, or 0 when it cannot be reached.
    int steps(Tile t) const {
        if (!contains(t)) return 0;
        return entries_[static_cast<std::size_t>(index_[static_cast<std::size_t>(BoardState::index(t))])].steps;
    }
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Entry* begin() const { return entries_.data(); }
    const Entry* end() const { return entries_.data() + size_; }
    const Entry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }

private:
    std::array<Entry, BoardState::TILES> entries_{};
    std::array<std::int8_t, BoardState::TILES> index_{};
    int size_ = 0;
};

}  // namespace zatra
