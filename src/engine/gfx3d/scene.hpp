#pragma once
// A scene: the node tree, its light (ambient plus one directional light) and its
// background, and ray tests against the hit boxes of its nodes. A hit box counts only
// while it is enabled and its node is visible in the tree. Plain maths, no GL.
#include "engine/gfx3d/camera.hpp"
#include "engine/gfx3d/node.hpp"

#include <functional>

namespace zatra::gfx3d {

struct DirectionalLight {
    Vec3 direction{0, -1, 0};  // where the light travels, unit length
    Color color{1, 1, 1, 1};
    float energy = 1;
    bool enabled = true;
    // A light that shines along its own -z, turned by the angles in degrees.
    void set_rotation_deg(float pitch_x, float yaw_y) { direction = euler_deg(pitch_x, yaw_y) * Vec3(0, 0, -1); }
};

struct Environment {
    Color ambient{1, 1, 1, 1};
    float ambient_energy = 0.3f;
    DirectionalLight sun;
    Color background{0, 0, 0, 0};  // transparent by default, to show what lies behind the view
};

struct RayHit {
    Node* node = nullptr;
    float distance = 0;       // along the ray from its origin
    Vec3 point{0};            // world space
    Vec3 box_fraction{0.5f};  // where the hit lies in the box, 0..1 on each of its own axes
    const HitBox& box() const { return *node->hit_box; }
};

class Scene {
public:
    Scene();
    Node& root() { return *root_; }
    const Node& root() const { return *root_; }
    Environment environment;

    // Steps every particle system, drops finished tweens and removes nodes that asked to go.
    void update(double dt);
    // The nearest enabled hit box of a visible node that the ray meets within
    // `max_distance`; empty when none does (an empty scene finds nothing). `accept` may
    // narrow the boxes that count.
    std::optional<RayHit> ray_test(const Ray& ray, float max_distance = 1e30f,
                                   const std::function<bool(const Node&)>& accept = {}) const;
    // The ray through a pixel of the camera's view; empty when the camera cannot make one.
    std::optional<RayHit> pick(const Camera& camera, Vec2 px, float max_distance = 1e30f) const;

    std::size_t node_count() const;

private:
    std::unique_ptr<Node> root_;
};

}  // namespace zatra::gfx3d
