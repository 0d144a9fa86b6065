#pragma once
// A board coordinate: x is the column (0..5, A to F), y the row (0..9).
#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace zatra {

struct Tile {
    int x = 0;
    int y = 0;
    constexpr auto operator<=>(const Tile&) const = default;
    constexpr Tile operator+(const Tile& o) const { return {x + o.x, y + o.y}; }
    constexpr Tile operator-(const Tile& o) const { return {x - o.x, y - o.y}; }
    // "C4" style name for logs and texts.
    std::string name() const { return std::string(1, static_cast<char>('A' + x)) + std::to_string(y + 1); }
};

struct TileHash {
    std::size_t operator()(const Tile& t) const noexcept { return std::hash<int>()(t.x * 131 + t.y); }
};

}  // namespace zatra

template <>
struct std::hash<zatra::Tile> {
    std::size_t operator()(const zatra::Tile& t) const noexcept { return zatra::TileHash()(t); }
};
