#pragma once
// A colour as the constant tables write it: opaque RGB plus an alpha. The rules layer knows
// nothing of drawing, so the screens turn it into their own colour type.
#include <cstdint>

namespace zatra {

struct TableColor {
    std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB
    float alpha = 1.0f;

    bool operator==(const TableColor&) const = default;
};

}  // namespace zatra
