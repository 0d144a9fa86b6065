#pragma once
// Table colours (data layer) as drawing colours.
#include "data/table_color.hpp"
#include "engine/gfx/geometry.hpp"

namespace zatra {

inline gfx::Color to_color(TableColor c) { return gfx::Color::hex(c.rgb, c.alpha); }

}  // namespace zatra
