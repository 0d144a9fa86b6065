/*
 * Maps world points to view pixels and back for a perspective camera, finds how close it can
 * stand, and computes a fading shake offset. The mappings check valid() first and give an empty
 * result when it fails. project() feeds sees(), which fit_distance() uses as its test, while
 * unproject() feeds screen_ray().
 */
#include "engine/gfx3d/camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace zatra::gfx3d {

namespace {
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Comparisons are phrased so that a NaN fails them. The orientation need not be unit length, only
// far enough from zero to be normalized, which view() and unproject() do.
bool Camera::valid() const {
    const float q = glm::dot(orientation, orientation);
    return viewport_.x >= 1 && viewport_.y >= 1 && std::isfinite(viewport_.x) && std::isfinite(viewport_.y) &&
           fov_y_deg > 0.01f && fov_y_deg < 179.f && near_plane > 0 && far_plane > near_plane &&
           std::isfinite(far_plane) && finite(position) && std::isfinite(q) && q > 1e-8f;
}

void Camera::look_at(Vec3 target, Vec3 up_hint) {
    const Vec3 dir = target - position;
    if (glm::dot(dir, dir) < 1e-12f || !finite(dir)) return;
    const Vec3 f = glm::normalize(dir);
    Vec3 up = up_hint;
    // An up hint parallel to the view direction, or zero, fixes no roll, so another axis replaces
    // it: looking straight down takes -z as up.
    if (glm::length(glm::cross(f, up)) < 1e-5f) up = std::abs(f.z) < 0.9f ? Vec3(0, 0, -1) : Vec3(1, 0, 0);
    orientation = glm::quatLookAtRH(f, glm::normalize(up));
}

void Camera::orbit(Vec3 target, float yaw_deg, float pitch_down_deg, float distance) {
    // The orientation comes first because back() on the next line is derived from it.
    orientation = euler_deg(-pitch_down_deg, yaw_deg);
    position = target + back() * distance;
}

Mat4 Camera::view() const {
    const Quat q = glm::normalize(orientation);
    // For a unit quaternion the conjugate is the inverse rotation; the world is moved by -position
    // before it is turned.
    return glm::mat4_cast(glm::conjugate(q)) * glm::translate(Mat4(1), -position);
}

Mat4 Camera::projection() const {
    return glm::perspectiveRH_NO(glm::radians(fov_y_deg), aspect(), near_plane, far_plane);
}

std::optional<Camera::Projected> Camera::project(Vec3 world) const {
    if (!valid()) return std::nullopt;
    const Vec4 eye = view() * Vec4(world, 1);
    const float depth = -eye.z;
    Projected p{{0, 0}, depth, depth >= near_plane && depth <= far_plane};
    // Dividing by clip.w is meaningless at or behind the eye, so px stays (0, 0) there.
    if (depth > 1e-6f) {
        const Vec4 clip = projection() * eye;
        const Vec2 ndc = Vec2(clip) / clip.w;
        p.px = {(ndc.x * 0.5f + 0.5f) * viewport_.x, (0.5f - ndc.y * 0.5f) * viewport_.y};
    }
    return p;
}

std::optional<Vec3> Camera::unproject(Vec2 px, float depth) const {
    if (!valid()) return std::nullopt;
    const float ty = std::tan(glm::radians(fov_y_deg) * 0.5f);
    // Inverts the mapping in project(): across 1080 pixels, x = 0 gives -1, 540 gives 0 and 1080
    // gives 1; y is flipped.
    const float nx = px.x / viewport_.x * 2 - 1, ny = 1 - px.y / viewport_.y * 2;
    const Vec3 local(nx * ty * aspect() * depth, ny * ty * depth, -depth);
    return position + glm::normalize(orientation) * local;
}

std::optional<Ray> Camera::screen_ray(Vec2 px) const {
    if (!valid() || !(px.x >= 0 && px.y >= 0 && px.x <= viewport_.x && px.y <= viewport_.y)) return std::nullopt;
    const auto p = unproject(px, 1);
    return Ray{position, glm::normalize(*p - position)};
}

bool Camera::sees(Vec3 world, float margin_px, float bottom_inset_px) const {
    const auto p = project(world);
    if (!p || !p->in_front) return false;
    return p->px.x >= margin_px && p->px.x <= viewport_.x - margin_px && p->px.y >= margin_px &&
           p->px.y <= viewport_.y - margin_px - bottom_inset_px;
}

float fit_distance(const Camera& oriented, Vec3 target, std::span<const Vec3> points, const FitOptions& o) {
    if (!oriented.valid()) return o.max_distance;
    Camera c = oriented;
    const Vec3 back = c.back();
    float lo = o.min_distance, hi = o.max_distance;
    // Assumes that points which fit still fit from farther away. With 3 to 80 the first try is
    // 41.5; if it fits, the next is 22.25. Returning hi gives a distance that passed, or
    // max_distance if none did.
    for (int i = 0; i < o.rounds; ++i) {
        const float mid = 0.5f * (lo + hi);
        c.position = target + back * mid;
        bool all = true;
        for (const Vec3& p : points)
            if (!c.sees(p, o.margin_px, o.bottom_inset_px)) {
                all = false;
                break;
            }
        (all ? hi : lo) = mid;
    }
    return hi;
}

void Shake::add(float amount) {
    if (!(amount > 0)) return;
    // Takes the larger value, not the sum: 0.5 followed by 0.3 stays 0.5.
    strength_ = std::min(max, std::max(strength_, amount));
}

Vec3 Shake::update(double dt, Rng& rng, Vec3 axis_x, Vec3 axis_y) {
    if (strength_ <= threshold) {
        strength_ = 0;
        return {0, 0, 0};
    }
    // Decays before computing the offset: strength 1 with dt 0.1 drops to 0.72, and the scale is
    // 0.72 * 0.72 * 0.35, about 0.18. A negative dt counts as zero.
    strength_ = std::max(0.f, strength_ - decay_per_second * static_cast<float>(std::max(0.0, dt)));
    if (strength_ <= threshold) {
        strength_ = 0;
        return {0, 0, 0};
    }
    const float k = strength_ * strength_ * amplitude;
    const auto rx = static_cast<float>(rng.randf_range(-1, 1)), ry = static_cast<float>(rng.randf_range(-1, 1));
    return (axis_x * rx + axis_y * ry) * k;
}

}  // namespace zatra::gfx3d
