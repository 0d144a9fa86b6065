#pragma once
// The perspective camera: where it stands, where it looks, and the mapping between world
// points and the pixels of its view (project, unproject, screen rays). Plain maths, no GL,
// so camera fits and picking are tested headless.
//
// A camera is usable (`valid()`) once its view is at least 1 x 1 pixel with a sane field
// of view and clip range; until then every mapping gives its documented empty result.
// Also here: `fit_distance` (the bisection that finds the closest camera keeping a set of
// points inside the view's margins) and `Shake` (a decaying random offset).
#include "engine/gfx3d/types.hpp"
#include "engine/random.hpp"

#include <span>

namespace zatra::gfx3d {

class Camera {
public:
    Vec3 position{0, 0, 5};
    Quat orientation{1, 0, 0, 0};  // looks along its local -z, local +y is up
    float fov_y_deg = 36;          // vertical field of view
    float near_plane = 0.05f, far_plane = 500;

    void set_viewport(Vec2 size_px) { viewport_ = size_px; }
    Vec2 viewport() const { return viewport_; }
    float aspect() const { return viewport_.y > 0 ? viewport_.x / viewport_.y : 1.f; }
    bool valid() const;

    Vec3 right() const { return orientation * Vec3(1, 0, 0); }
    Vec3 up() const { return orientation * Vec3(0, 1, 0); }
    Vec3 forward() const { return orientation * Vec3(0, 0, -1); }
    Vec3 back() const { return -forward(); }

    // Turns to look at `target`; nothing changes when it is the camera's own position.
    void look_at(Vec3 target, Vec3 up_hint = {0, 1, 0});
    // Looks down at `target` by `pitch_down_deg`, turned `yaw_deg` about the vertical
    // (0 looks towards -z), from `distance` along the backward axis.
    void orbit(Vec3 target, float yaw_deg, float pitch_down_deg, float distance);

    Mat4 view() const;
    Mat4 projection() const;
    Mat4 view_projection() const { return projection() * view(); }

    struct Projected {
        Vec2 px;        // pixels from the top-left (meaningful only in front)
        float depth;    // distance in front of the camera along its forward axis
        bool in_front;  // between the near and far planes
    };
    // Empty for an invalid camera.
    std::optional<Projected> project(Vec3 world) const;
    // The world point at `depth` along the forward axis under the pixel; empty for an
    // invalid camera.
    std::optional<Vec3> unproject(Vec2 px, float depth) const;
    // The ray from the camera through the pixel; empty for an invalid camera or a point
    // outside the view.
    std::optional<Ray> screen_ray(Vec2 px) const;
    // In front and at least `margin_px` inside every edge, the bottom one raised by
    // `bottom_inset_px`. False for an invalid camera.
    bool sees(Vec3 world, float margin_px = 0, float bottom_inset_px = 0) const;

private:
    Vec2 viewport_{0, 0};
};

struct FitOptions {
    float margin_px = 0, bottom_inset_px = 0;
    float min_distance = 3, max_distance = 80;
    int rounds = 32;
};
// Bisects the camera's distance from `target` along its backward axis (its orientation is
// kept): the result is the upper bound after `rounds` halvings, where every point is seen
// within the margins. `max_distance` when the camera is invalid or nothing in the range fits.
float fit_distance(const Camera& oriented, Vec3 target, std::span<const Vec3> points, const FitOptions& options = {});

// A decaying shake: its strength grows to the largest amount asked (at most `max`), falls
// by `decay_per_second`, and offsets by a random amount along two axes scaled by strength
// squared times `amplitude`. Zero offset once it falls to `threshold` or below.
class Shake {
public:
    float max = 1.2f, decay_per_second = 2.8f, amplitude = 0.35f, threshold = 0.001f;

    void add(float amount);
    float strength() const { return strength_; }
    // Advances by dt and returns the offset for this frame.
    Vec3 update(double dt, Rng& rng, Vec3 axis_x = {1, 0, 0}, Vec3 axis_y = {0, 1, 0});

private:
    float strength_ = 0;
};

}  // namespace zatra::gfx3d
