#pragma once
// How an arena dresses the board: the colours of its six named materials and its drifting
// particles. The board keeps the materials and changes their colours in place, so every
// node that shows one follows.
#include "data/table_color.hpp"
#include "engine/gfx3d/material.hpp"
#include "engine/gfx3d/particles.hpp"

#include <memory>

namespace zatra {

struct ArenaLook {
    gfx::Color light, dark, frame, rim, edge, zone;
    gfx::Color particles{0, 0, 0, 0};  // alpha 0: none

    // The arena's row (the index clamped into the table); `edge` is the rim darkened 35 %.
    static ArenaLook of(int index);
    static gfx::Color color(TableColor c);
};

// The board's named materials, made once and recoloured by apply().
struct ArenaMaterials {
    gfx3d::MaterialRef light, dark, frame, rim, edge, zone;
    ArenaMaterials();
    void apply(const ArenaLook& look);
};

// 40 soft particles drifting up over the board, already running when they appear; none
// when the colour's alpha is 0.
std::unique_ptr<gfx3d::ParticleSystem> make_arena_particles(gfx::Color color);

}  // namespace zatra
