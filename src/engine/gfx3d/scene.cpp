/*
 * Advances the node tree by a time step and finds the nearest hit box along a ray. Both jobs walk
 * recursively from the root, a parent before its children. The ray walk multiplies each local
 * matrix onto the parent's world matrix and passes one best hit by reference through the whole
 * tree. A pick turns a pixel into a ray and then goes through the same test.
 */
#include "engine/gfx3d/scene.hpp"

#include "engine/gfx3d/particles.hpp"

#include <cmath>

namespace zatra::gfx3d {

Scene::Scene() : root_(std::make_unique<Node>("root")) {}

namespace {

void update_tree(Node& n, double dt) {
    n.prune_finished_tweens();
    if (n.particles) n.particles->update(dt);
    // Collect first: freeing changes the list being walked.
    std::vector<Node*> dead;
    for (auto& c : n.children())
        if (c->free_queued()) dead.push_back(c.get());
    // Removal comes before the descent, so a child already queued is not stepped again. One that
    // queues itself during its own step stays until the next update.
    for (Node* d : dead) n.remove_child(*d);
    for (auto& c : n.children()) update_tree(*c, dt);
}

void collect_hits(const Node& n, const Mat4& parent, const Ray& ray, float max_distance,
                  const std::function<bool(const Node&)>& accept, std::optional<RayHit>& best) {
    // A hidden node hides its whole subtree, while a disabled or refused box only drops itself and
    // its children are still tested.
    if (!n.visible) return;
    const Mat4 world = parent * n.local_matrix();
    if (n.hit_box && n.hit_box->enabled && (!accept || accept(n))) {
        const HitBox& b = *n.hit_box;
        const Mat4 inv = glm::inverse(world);
        // Tested in the box's own space, so turned and stretched boxes are exact.
        Ray local{Vec3(inv * Vec4(ray.origin, 1)), Vec3(inv * Vec4(ray.direction, 0))};
        const float len = glm::length(local.direction);
        // A node scaled to zero has no inverse, so the length comes out infinite or NaN and the
        // box counts as missed.
        if (len > 1e-12f && std::isfinite(len)) {
            local.direction /= len;
            const Vec3 half = glm::abs(b.size) * 0.5f;
            if (auto t = ray_box(local, b.offset, half)) {
                const Vec3 lp = local.at(*t);
                const Vec3 wp = Vec3(world * Vec4(lp, 1));
                // The local distance is in the box's own units, so it is measured again in world
                // space: at scale 2, a unit box seen from 10 away is hit at 4.5 locally but at 9
                // here.
                const float d = glm::length(wp - ray.origin);
                if (d <= max_distance && (!best || d < best->distance)) {
                    // An axis without thickness keeps 0.5, which avoids dividing by zero. With
                    // half 2, offset 1 and a hit at 2 the fraction is (2 - 1 + 2) / 4 = 0.75.
                    Vec3 frac(0.5f);
                    for (int k = 0; k < 3; ++k)
                        if (half[k] > 0)
                            frac[k] = std::clamp((lp[k] - b.offset[k] + half[k]) / (2 * half[k]), 0.f, 1.f);
                    best = RayHit{const_cast<Node*>(&n), d, wp, frac};
                }
            }
        }
    }
    for (const auto& c : n.children()) collect_hits(*c, world, ray, max_distance, accept, best);
}

std::size_t count(const Node& n) {
    std::size_t k = 1;
    for (const auto& c : n.children()) k += count(*c);
    return k;
}

}  // namespace

void Scene::update(double dt) { update_tree(*root_, dt); }

std::optional<RayHit> Scene::ray_test(const Ray& ray, float max_distance,
                                      const std::function<bool(const Node&)>& accept) const {
    std::optional<RayHit> best;
    if (glm::length(ray.direction) < 1e-12f) return best;
    Ray r = ray;
    r.direction = glm::normalize(r.direction);
    collect_hits(*root_, Mat4(1), r, max_distance, accept, best);
    return best;
}

std::optional<RayHit> Scene::pick(const Camera& camera, Vec2 px, float max_distance) const {
    const auto ray = camera.screen_ray(px);
    if (!ray) return std::nullopt;
    return ray_test(*ray, max_distance);
}

std::size_t Scene::node_count() const { return count(*root_); }

}  // namespace zatra::gfx3d
