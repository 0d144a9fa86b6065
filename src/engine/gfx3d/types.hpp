#pragma once
// Value types of the 3D layer: GLM vectors, quaternions and matrices, rays, and the plane
// and box tests picking is made of. Axes: y points up, a camera looks along its own -z.
// Screen points are pixels of the view from its top-left corner, y downwards (as the 2D
// layer and a viewport widget hand them over).
#include "engine/gfx/geometry.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>

namespace zatra::gfx3d {

using gfx::Color;
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, -1};  // unit length
    Vec3 at(float distance) const { return origin + direction * distance; }
};

// A rotation from angles in degrees: roll about z first, then pitch about x, then yaw
// about y (so a pitched camera turned by a yaw stays level).
Quat euler_deg(float pitch_x, float yaw_y, float roll_z = 0);

// Distance along the ray to the plane y = height; empty when the ray runs parallel to it
// or the plane lies behind the origin.
std::optional<float> ray_plane_y(const Ray& ray, float height);

// Distance along the ray to an axis-aligned box (centre, half extents) given in the ray's
// own space; 0 when the origin is inside; empty when it misses or the box is behind.
std::optional<float> ray_box(const Ray& ray, Vec3 center, Vec3 half);

inline Vec4 to_vec4(Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace zatra::gfx3d
