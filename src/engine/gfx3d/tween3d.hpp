#pragma once
// Tweens on 3D properties, on the 2D layer's tween machinery (same transitions, easings,
// steps, parallel tracks, loops and delays). Each starts from the value the property has
// when its track starts. Make the tween with node.create_tween(sched) so it stops when the
// node goes; the returned Tweener sets trans, ease and delay as in 2D.
//   auto& t = piece.create_tween(sched);
//   tween_position(t, piece, goal, 0.3).trans(Trans::SINE);
//   t.parallel();
//   tween_scale(t, piece, Vec3(1), 0.3);
#include "engine/gfx/tween.hpp"
#include "engine/gfx3d/node.hpp"

namespace zatra::gfx3d {

gfx::Tweener tween_position(gfx::Tween& t, Node& node, Vec3 to, double duration);
// Spherical interpolation, the short way round.
gfx::Tweener tween_rotation(gfx::Tween& t, Node& node, Quat to, double duration);
gfx::Tweener tween_scale(gfx::Tween& t, Node& node, Vec3 to, double duration);
gfx::Tweener tween_modulate(gfx::Tween& t, Node& node, Color to, double duration);
gfx::Tweener tween_glow(gfx::Tween& t, Node& node, float to, double duration);
// Any 3D value through a getter and a setter (a material's colour, a camera's position).
gfx::Tweener tween_vec3(gfx::Tween& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                        double duration);
gfx::Tweener tween_color(gfx::Tween& t, std::function<Color()> get, std::function<void(Color)> set, Color to,
                         double duration);

}  // namespace zatra::gfx3d
