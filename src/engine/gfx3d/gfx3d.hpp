#pragma once
// Everything of the 3D layer in one include, and how its parts fit:
//
//   types.hpp          GLM aliases, rays, ray/plane and ray/box tests, euler_deg()
//   Camera             perspective camera: orbit/look_at, project, unproject, screen_ray,
//   (camera.hpp)       sees(); fit_distance() (bisection keeping points inside margins);
//                      Shake (capped, decaying random offset)
//   Node (node.hpp)    transform hierarchy, visibility, modulate and glow; carries a mesh
//                      (box/quad/plane, billboard, uv_rect for atlases, custom values), a
//                      text (glyph atlas, camera-facing or flat, over everything), particles
//                      and a tagged hit box; owns its tweens; queue_free()
//   Material           albedo, metallic/roughness, emission, unlit, translucent, additive,
//   (material.hpp)     no depth test, render priority, picture, custom program + uniforms
//   ParticleSystem     CPU particles with colour and scale ramps, seeded, manual dt
//   Scene (scene.hpp)  the tree, ambient + one directional light, background, update(dt),
//                      ray_test() / pick() -> nearest RayHit with its box fraction
//   tween3d.hpp        tweens of position, rotation, scale, modulate, glow, any vec3/colour
//   SceneRenderer      scene + camera -> few instanced draws for a Backend3D; render() into
//   (renderer3d.hpp)   the bound framebuffer, render_to() into a RenderTarget
//   GlBackend3D        GL 3.3 core / GLES 3.0 drawing, programs from shaders/
//   RecordingBackend3D keeps the draws, for tests and benchmarks
//
// A board screen in a few lines:
//   Scene scene;  Camera camera;  camera.set_viewport({w, h});
//   auto target = gfx::RenderTarget::create(w, h, {.depth = true, .samples = 2});
//   GlBackend3D backend(window.gles());  SceneRenderer renderer(backend, &window.renderer());
//   Node& tile = scene.root().add_child("tile");
//   tile.set_mesh(MeshKind::BOX, {0.98f, 0.12f, 0.98f}, make_material(TILE_LIGHT, 0, 0.8f));
//   tile.set_hit_box({0.98f, 0.12f, 0.98f}, "tile").tags["x"] = 3;
//   camera.orbit(target_point, 0, 64, fit_distance(camera, target_point, fit_points, {.margin_px = 6}));
//   viewport->before_draw = [&](gfx::Renderer&) { renderer.render_to(*target, scene, camera); };
//   viewport->on_pointer = [&](const gfx::InputEvent& e, Vec2 px) { auto hit = scene.pick(camera, px); ... };
//   every frame: scene.update(dt) (tweens run on the scheduler)
//
// World units are the game's (the board uses tiles); y is up; screen points are the view's
// pixels from the top-left. Scene, camera and picking need no GL context.
#include "engine/gfx3d/camera.hpp"
#include "engine/gfx3d/gl_backend3d.hpp"
#include "engine/gfx3d/material.hpp"
#include "engine/gfx3d/mesh.hpp"
#include "engine/gfx3d/node.hpp"
#include "engine/gfx3d/particles.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "engine/gfx3d/renderer3d.hpp"
#include "engine/gfx3d/scene.hpp"
#include "engine/gfx3d/tween3d.hpp"
#include "engine/gfx3d/types.hpp"
