/*
 * Turns an arena's table row into board colours and particles: of() reads the row, apply() pours
 * the colours into materials the board's nodes already share, and make_arena_particles() builds
 * the drift from the look's particle colour.
 */
#include "scenes/match/arena_look.hpp"

#include "data/arenas.hpp"
#include "ui/ui_theme.hpp"

namespace zatra {

gfx::Color ArenaLook::color(TableColor c) { return gfx::Color::hex(c.rgb, c.alpha); }

ArenaLook ArenaLook::of(int index) {
    const ArenaInfo& a = Arenas::get_arena(index);
    ArenaLook l;
    l.light = color(a.light);
    l.dark = color(a.dark);
    l.frame = color(a.frame);
    l.rim = color(a.rim);
    // The table has no edge colour; deriving it here keeps it matched to each arena's rim.
    l.edge = l.rim.darkened(0.35f);
    l.zone = color(a.zone);
    l.particles = color(a.particles);
    return l;
}

// These colours last until the first apply(). The two numbers after each colour stay for every
// arena, since apply() changes only the albedo.
ArenaMaterials::ArenaMaterials()
    : light(gfx3d::make_material(UITheme::TILE_LIGHT, 0, 0.8f)),
      dark(gfx3d::make_material(UITheme::TILE_DARK, 0, 0.8f)),
      frame(gfx3d::make_material(UITheme::BOARD_FRAME, 0.1f, 0.7f)),
      rim(gfx3d::make_material(UITheme::GOLD_BORDER, 0.55f, 0.35f)),
      edge(gfx3d::make_material(UITheme::GOLD_BORDER.darkened(0.35f), 0.4f, 0.5f)),
      zone(gfx3d::make_material(gfx::Color::hex(0xF4F2EC), 0, 0.95f)) {}

void ArenaMaterials::apply(const ArenaLook& look) {
    light->albedo = look.light;
    dark->albedo = look.dark;
    frame->albedo = look.frame;
    rim->albedo = look.rim;
    edge->albedo = look.edge;
    zone->albedo = look.zone;
}

std::unique_ptr<gfx3d::ParticleSystem> make_arena_particles(gfx::Color color) {
    // Written as a negated test so that a NaN alpha also means no particles.
    if (!(color.a > 0)) return nullptr;
    gfx3d::ParticleParams p;
    p.amount = 40;
    p.lifetime = 5;
    p.preprocess = 5;
    p.emission_half_extents = {6.65f, 0.2f, 6.0f};
    p.direction = {0, 1, 0};
    p.spread_deg = 40;
    p.speed_min = 0.15f;
    p.speed_max = 0.45f;
    p.gravity = {0, 0.08f, 0};
    p.quad_size = 0.09f;
    p.scale_min = 0.5f;
    p.scale_max = 1.3f;
    p.color = gfx::Color(1, 1, 1, 1);
    // The table's alpha only decides whether there are particles. The ramp sets the visible
    // strength: clear at birth, 0.9 at 30 % of the life, 0.7 at 70 %, clear at the end.
    const gfx::Color c = color.with_alpha(1);
    p.color_ramp = {
        {0.0f, c.with_alpha(0)}, {0.3f, c.with_alpha(0.9f)}, {0.7f, c.with_alpha(0.7f)}, {1.0f, c.with_alpha(0)}};
    p.seed = 11;
    auto system = std::make_unique<gfx3d::ParticleSystem>(p);
    // Above the board's layers, which never overlap it.
    system->material->render_priority = 40;
    return system;
}

}  // namespace zatra
