/*
 * Composes rotations from angles and measures how far along a ray a horizontal plane or a box
 * lies.
 */
#include "engine/gfx3d/types.hpp"

#include <cmath>
#include <limits>

namespace zatra::gfx3d {

Quat euler_deg(float pitch_x, float yaw_y, float roll_z) {
    const Quat yaw = glm::angleAxis(glm::radians(yaw_y), Vec3(0, 1, 0));
    const Quat pitch = glm::angleAxis(glm::radians(pitch_x), Vec3(1, 0, 0));
    const Quat roll = glm::angleAxis(glm::radians(roll_z), Vec3(0, 0, 1));
    return yaw * pitch * roll;
}

std::optional<float> ray_plane_y(const Ray& ray, float height) {
    if (std::abs(ray.direction.y) < 1e-7f) return std::nullopt;
    // From height 10 with a direction y of -0.5, the plane at 0 is 20 away.
    const float t = (height - ray.origin.y) / ray.direction.y;
    if (!(t >= 0) || !std::isfinite(t)) return std::nullopt;
    return t;
}

std::optional<float> ray_box(const Ray& ray, Vec3 center, Vec3 half) {
    // The range of distances inside all axes checked so far. Starting at 0 makes an origin inside
    // the box return 0 and a box behind it miss.
    float t0 = 0, t1 = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        const float lo = center[k] - half[k], hi = center[k] + half[k];
        const float o = ray.origin[k], d = ray.direction[k];
        if (std::abs(d) < 1e-12f) {
            if (o < lo || o > hi) return std::nullopt;
            continue;
        }
        float a = (lo - o) / d, b = (hi - o) / d;
        // A ray running down the axis meets the high face first: from 5 along -1, a box from -1 to
        // 1 gives 6 and 4, swapped to 4 and 6.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return std::nullopt;
    }
    return t0;
}

}  // namespace zatra::gfx3d
