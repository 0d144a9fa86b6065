// Camera, picking and hierarchy maths, without GL.
#include "engine/gfx3d/camera.hpp"
#include "engine/gfx3d/mesh.hpp"
#include "engine/gfx3d/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zatra::gfx3d {
namespace {

// The tolerance applies to each component, not to the length of the difference.
void expect_vec(Vec3 got, Vec3 want, float tol, const std::string& what = {}) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Looks straight down -z from (0, 0, 10) with a 90 degree view of 100 x 100 pixels, so at
// depth 10 the view spans -10..10 on both axes.
Camera square_camera() {
    Camera c;
    c.position = {0, 0, 10};
    // Since tan 45 is 1, a point lies 50 * x / depth pixels from the centre, which lets the tests
    // below work out pixels by hand.
    c.fov_y_deg = 90;
    c.set_viewport({100, 100});
    return c;
}

// The last case shows the rule: (2, -2, 5) is at depth 5, so it is 50 * 2 / 5 = 20 pixels off
// centre, at (70, 70). Pixel y grows downwards, so a negative world y lands below the middle.
TEST(Camera, ProjectsKnownPointsToKnownPixels) {
    const Camera c = square_camera();
    struct Case {
        Vec3 world;
        Vec2 px;
        float depth;
    } cases[] = {
        {{0, 0, 0}, {50, 50}, 10},
        {{5, 5, 0}, {75, 25}, 10},
        {{-10, -10, 0}, {0, 100}, 10},
        {{2, -2, 5}, {70, 70}, 5},
    };
    for (const auto& k : cases) {
        const auto p = c.project(k.world);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->in_front);
        EXPECT_NEAR(p->px.x, k.px.x, 1e-3);
        EXPECT_NEAR(p->px.y, k.px.y, 1e-3);
        EXPECT_NEAR(p->depth, k.depth, 1e-4);
    }
    // A point behind the camera still gives a result, only with in_front unset. An empty result is
    // kept for cameras that are not valid.
    EXPECT_FALSE(c.project({0, 0, 20})->in_front) << "behind the camera";
}

TEST(Camera, WorldToScreenAndBackRoundTrips) {
    Camera c;
    // A tall view, unlike the square one above, also shows up a mix-up of width and height.
    c.set_viewport({540, 960});
    c.orbit({-2.65f, 0, 0}, 30, 52, 30);
    const Vec3 points[] = {{0, 0, 0}, {-5.15f, 0, 4.5f}, {-0.15f, 0, -4.5f}, {3, 1.3f, 2}, {-4, 0.5f, -3}};
    for (const Vec3& w : points) {
        const auto p = c.project(w);
        ASSERT_TRUE(p && p->in_front);
        ASSERT_TRUE(c.sees(w)) << "inside the view";
        // unproject() takes the depth that project() returned, which is measured along the view
        // axis. The ray below needs the straight distance from the camera instead, and the two
        // differ away from the centre.
        const auto back = c.unproject(p->px, p->depth);
        ASSERT_TRUE(back);
        expect_vec(*back, w, 2e-3f, "unproject");
        const auto ray = c.screen_ray(p->px);
        ASSERT_TRUE(ray);
        // This holds only if the ray starts at the camera's position and its direction has length
        // 1.
        expect_vec(ray->at(glm::length(w - c.position)), w, 2e-3f, "the pixel's ray passes through the point");
    }
}

TEST(Camera, OrbitLooksAtTheTargetFromItsYawAndPitch) {
    Camera c;
    c.set_viewport({100, 100});
    // The arguments are target, yaw, pitch and distance. Yaw 0 puts the camera on the +z side, 10
    // sin 60 = 8.66 above the target and 10 cos 60 = 5 in front of it.
    c.orbit({1, 0, 2}, 0, 60, 10);
    expect_vec(c.forward(), {0, -std::sin(glm::radians(60.f)), -std::cos(glm::radians(60.f))}, 1e-5f);
    const auto p = c.project({1, 0, 2});
    EXPECT_NEAR(p->px.x, 50, 1e-3);
    EXPECT_NEAR(p->px.y, 50, 1e-3);
    // With half a turn the same 5 units lie on the other side, so z becomes -5.
    c.orbit({0, 0, 0}, 180, 60, 10);
    EXPECT_LT(c.position.z, 0) << "yaw 180 looks from the other end";
    Camera l;
    l.position = {3, 4, 5};
    l.look_at({0, 0, 0});
    expect_vec(l.forward(), glm::normalize(Vec3(-3, -4, -5)), 1e-5f);
    const Quat before = l.orientation;
    // The direction to its own position has length zero and cannot be normalised, so look_at()
    // must leave the orientation as it was, without NaN creeping in.
    l.look_at(l.position);
    EXPECT_EQ(l.orientation, before) << "looking at itself changes nothing";
}

TEST(Camera, DegenerateCamerasGiveEmptyResults) {
    // Each camera is the good square one with a single change, so each case shows that one bad
    // value is enough to make it invalid.
    auto with = [](auto change) {
        Camera c = square_camera();
        change(c);
        return c;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Camera cameras[] = {
        with([](Camera& c) { c.set_viewport({0, 0}); }), with([](Camera& c) { c.set_viewport({100, 0}); }),
        with([](Camera& c) { c.fov_y_deg = 0; }),        with([](Camera& c) { c.fov_y_deg = 180; }),
        with([](Camera& c) { c.near_plane = 0; }),       with([](Camera& c) { c.far_plane = 0.01f; }),
        with([nan](Camera& c) { c.position.x = nan; }),  with([](Camera& c) { c.orientation = Quat(0, 0, 0, 0); }),
    };
    for (const Camera& c : cameras) {
        EXPECT_FALSE(c.valid());
        // The functions return an empty optional or false instead of pixels or rays computed from
        // NaN or a division by zero.
        EXPECT_FALSE(c.project({0, 0, 0}));
        EXPECT_FALSE(c.unproject({50, 50}, 1));
        EXPECT_FALSE(c.screen_ray({50, 50}));
        EXPECT_FALSE(c.sees({0, 0, 0}));
        const Vec3 pts[] = {{0, 0, 0}};
        // fit_distance() has no empty result, so for a camera it cannot use it falls back to the
        // largest distance the options allow.
        EXPECT_EQ(fit_distance(c, {0, 0, 0}, pts), FitOptions{}.max_distance);
    }
}

TEST(Camera, NoRayOutsideTheView) {
    // The view's edges count as inside: 0 and 100 give a ray, while -0.5 and 101 do not. A NaN
    // coordinate must be refused too, although it compares false with both limits.
    const Camera c = square_camera();
    for (Vec2 px : {Vec2(-1, 50), Vec2(101, 50), Vec2(50, -0.5f), Vec2(50, 200), Vec2(NAN, 10)})
        EXPECT_FALSE(c.screen_ray(px)) << px.x << "," << px.y;
    for (Vec2 px : {Vec2(0, 0), Vec2(100, 100), Vec2(50, 50)}) EXPECT_TRUE(c.screen_ray(px));
}

TEST(Camera, FitFindsTheClosestDistanceThatKeepsEveryPointInsideTheMargins) {
    Camera c;
    c.set_viewport({540, 960});
    // Only the direction of this orbit matters for the fit. The distance of 10 is a starting
    // value.
    c.orbit({0, 0, 0}, 0, 64, 10);
    const Vec3 pts[] = {{-5.95f, 0, 5.35f}, {5.95f, 0, 5.35f}, {-5.95f, 0, -5.35f}, {5.95f, 0, -5.35f}, {0, 1.3f, 4}};
    FitOptions o;
    o.margin_px = 6;
    const float d = fit_distance(c, {0, 0, 0}, pts, o);
    // A result strictly between the limits shows that the points decided it and that it was not
    // clamped.
    ASSERT_GT(d, o.min_distance);
    ASSERT_LT(d, o.max_distance);
    // Checks a distance independently of the fit: a copy of the camera is moved back along its
    // view axis, and each point must then be seen with the 6 pixel margin. Placing it at back() *
    // dist works because the target is the origin.
    auto all_seen = [&](float dist, float inset) {
        Camera k = c;
        k.position = k.back() * dist;
        for (const Vec3& p : pts)
            if (!k.sees(p, 6, inset)) return false;
        return true;
    };
    EXPECT_TRUE(all_seen(d, 0));
    // Together with the check above this brackets the answer: d is enough, and one percent less is
    // too near.
    EXPECT_FALSE(all_seen(d * 0.99f, 0)) << "any closer loses a point";
    // Keeping 300 pixels free at the bottom leaves 660 of the 960 rows, so the camera has to move
    // further back.
    o.bottom_inset_px = 300;
    const float d_inset = fit_distance(c, {0, 0, 0}, pts, o);
    EXPECT_GT(d_inset, d);
    EXPECT_TRUE(all_seen(d_inset, 300));
    EXPECT_FALSE(all_seen(d_inset * 0.99f, 300));
}

TEST(Camera, ShakeIsCappedAndDiesOutInTime) {
    Shake s;
    // A fixed seed gives the same offsets on every run.
    Rng rng(7);
    s.add(2.0f);
    // Adding 2.0 is cut to the cap of 1.2.
    EXPECT_FLOAT_EQ(s.strength(), 1.2f);
    s.add(0.5f);
    EXPECT_FLOAT_EQ(s.strength(), 1.2f) << "a smaller shake does not weaken it";
    double t = 0;
    // The limit on t ends the loop even if the strength never reaches zero. The check after it
    // then fails instead of the test hanging.
    while (s.strength() > 0 && t < 1) {
        // Read before update(), which lowers the strength, because the offset's limit is tied to
        // the value at the start of the frame.
        const float before = s.strength();
        const Vec3 off = s.update(1.0 / 60, rng);
        // The limit grows with the square of the strength, so a shake fades quickly. At 1.2 it is
        // 1.44 * 0.35 * 1.414 = 0.71, where the root of 2 allows for two axes at their limit
        // together.
        EXPECT_LE(glm::length(off), before * before * 0.35f * std::sqrt(2.f) + 1e-6f);
        t += 1.0 / 60;
    }
    // Losing 2.8 per second, a strength of 1.2 lasts 0.429 s. At 60 frames a second that ends on
    // frame 26, at 0.433 s, so one extra frame is allowed.
    EXPECT_LE(t, 1.2 / 2.8 + 1.0 / 60) << "gone on the first frame after 1.2 / 2.8 s";
    EXPECT_EQ(s.update(1.0 / 60, rng), Vec3(0)) << "no offset once it has died out";
}

TEST(Picking, RayPlaneAndBoxTests) {
    // From y = 5 straight down to y = 0.5 is 4.5. With no hit the optional is empty, as in the
    // parallel and behind cases.
    EXPECT_NEAR(*ray_plane_y({{0, 5, 0}, {0, -1, 0}}, 0.5f), 4.5f, 1e-6);
    EXPECT_FALSE(ray_plane_y({{0, 5, 0}, {1, 0, 0}}, 0)) << "parallel";
    EXPECT_FALSE(ray_plane_y({{0, 5, 0}, {0, 1, 0}}, 0)) << "behind";
    // The near face is at z = 1, so a ray from z = 5 meets it after 4.
    EXPECT_NEAR(*ray_box({{0, 0, 5}, {0, 0, -1}}, {0, 0, 0}, {1, 1, 1}), 4, 1e-6);
    // A ray that starts inside reports distance 0, not the way out to the far face.
    EXPECT_EQ(*ray_box({{0, 0, 0}, {0, 0, -1}}, {0, 0, 0}, {1, 1, 1}), 0) << "from inside";
    EXPECT_FALSE(ray_box({{0, 0, 5}, {0, 0, 1}}, {0, 0, 0}, {1, 1, 1})) << "behind";
    EXPECT_FALSE(ray_box({{3, 0, 5}, {0, 0, -1}}, {0, 0, 0}, {1, 1, 1})) << "beside";
}

// The kind serves as the node's name and as the hit box's kind. The size is the full extent: 2
// reaches one unit to each side of the position.
Node& tagged_box(Node& parent, Vec3 pos, Vec3 size, const std::string& kind) {
    Node& n = parent.add_child(kind);
    n.position = pos;
    n.set_hit_box(size, kind);
    return n;
}

// A box centred at (-5, 5, 0) projects to 50 - 50 * 5 / 10 = 25 on both axes, which is the pixel
// tested for "a". The others follow the same way.
TEST(Picking, RaysThroughKnownPixelsHitTheExpectedBox) {
    Scene scene;
    tagged_box(scene.root(), {-5, 5, 0}, {2, 2, 2}, "a").hit_box->tags["id"] = 1;
    tagged_box(scene.root(), {5, 5, 0}, {2, 2, 2}, "b").hit_box->tags["id"] = 2;
    tagged_box(scene.root(), {0, -5, 0}, {2, 2, 2}, "c").hit_box->tags["id"] = 3;
    const Camera cam = square_camera();
    struct Case {
        Vec2 px;
        // A null kind marks a pixel where nothing may be hit: the middle between the boxes and the
        // empty lower left.
        const char* kind;
    } cases[] = {{{25, 25}, "a"}, {{75, 25}, "b"}, {{50, 75}, "c"}, {{50, 50}, nullptr}, {{10, 90}, nullptr}};
    for (const auto& k : cases) {
        const auto hit = scene.pick(cam, k.px);
        if (!k.kind) {
            EXPECT_FALSE(hit) << k.px.x << "," << k.px.y;
            continue;
        }
        ASSERT_TRUE(hit) << k.kind;
        EXPECT_EQ(hit->box().kind, k.kind);
        EXPECT_NEAR(hit->point.z, 1, 1e-4) << "on the box's near face";
        // The distance is measured from the camera, so hits from one pick can be ordered by it.
        EXPECT_NEAR(hit->distance, glm::length(hit->point - cam.position), 1e-4);
    }
    // Tags hold std::any, so the cast must name the exact type that was stored, here int. The id
    // shows that the tags come from the box that was hit.
    EXPECT_EQ(std::any_cast<int>(scene.pick(cam, {75, 25})->box().tags.at("id")), 2);
    EXPECT_FALSE(scene.pick(cam, {150, 25})) << "outside the view";
    Camera none = cam;
    none.set_viewport({0, 0});
    EXPECT_FALSE(scene.pick(none, {25, 25})) << "zero-size view";
    EXPECT_FALSE(Scene().pick(cam, {50, 50})) << "empty scene";
}

TEST(Picking, TheNearestOfOverlappingBoxesWinsAndHiddenOrDisabledOnesDoNot) {
    Scene scene;
    // The far box is added first, so it would win if the order in the tree decided instead of the
    // distance.
    Node& far = tagged_box(scene.root(), {0, 0, -3}, {4, 4, 1}, "far");
    Node& group = scene.root().add_child("group");
    Node& near = tagged_box(group, {0, 0, 2}, {1, 1, 1}, "near");
    (void)far;
    const Ray down{{0, 0, 10}, {0, 0, -1}};
    EXPECT_EQ(scene.ray_test(down)->node, &near);
    // The near box is 1 deep around z = 2, so its front is at 2.5, and 10 - 2.5 = 7.5. The far one
    // begins at 12.5.
    EXPECT_NEAR(scene.ray_test(down)->distance, 7.5f, 1e-4);
    EXPECT_FALSE(scene.ray_test(down, 5)) << "beyond the range";
    // Each change below is undone before the next, so each check depends on one cause only.
    near.hit_box->enabled = false;
    EXPECT_EQ(scene.ray_test(down)->box().kind, "far");
    near.hit_box->enabled = true;
    group.visible = false;
    EXPECT_EQ(scene.ray_test(down)->box().kind, "far") << "a hidden parent hides its boxes";
    group.visible = true;
    // The filter drops a node before the nearest is chosen, so the ray goes on to the box behind
    // it.
    EXPECT_EQ(scene.ray_test(down, 100, [](const Node& n) { return n.hit_box->kind != "near"; })->box().kind, "far");
}

TEST(Picking, TurnedAndScaledBoxesAreExactAndTellWhereTheyWereHit) {
    Scene scene;
    Node& piece = scene.root().add_child("piece");
    piece.position = {0, 0, 0};
    piece.set_rotation_deg(0, 45);
    HitBox& b = piece.set_hit_box({2, 1.5f, 0.2f}, "unit");
    // The box is 1.5 high, so lifting its centre by 0.75 makes it span y = 0 to 1.5 above the
    // node's origin.
    b.offset = {0, 0.75f, 0};  // stands on its foot point
    // Along x at height 1.2: inside the turned box only.
    auto hit = scene.ray_test({{-5, 1.2f, 0}, {1, 0, 0}});
    ASSERT_TRUE(hit);
    // The fraction is measured within the box, not the world: 1.2 of 1.5 is 0.8. It stays 0.8
    // below, where the hit is at 2.4 on a box scaled to a height of 3.
    EXPECT_NEAR(hit->box_fraction.y, 1.2f / 1.5f, 1e-4) << "height fraction of the hit";
    EXPECT_NEAR(hit->point.y, 1.2f, 1e-4);
    EXPECT_FALSE(scene.ray_test({{-5, 1.6f, 0}, {1, 0, 0}})) << "above it";
    // Turned by 45 degrees the box reaches (1 + 0.1) * cos 45 = 0.778 along z, so a ray at 0.8
    // only just misses it.
    EXPECT_FALSE(scene.ray_test({{-5, 1.2f, 0.8f}, {1, 0, 0}})) << "beside the thin turned box";
    // The scale acts on the offset as well as on the size, so the foot stays at y = 0 and the top
    // rises from 1.5 to 3.
    piece.scale = {1, 2, 1};
    hit = scene.ray_test({{-5, 2.4f, 0}, {1, 0, 0}});
    ASSERT_TRUE(hit) << "scaled up, it reaches twice as high";
    EXPECT_NEAR(hit->box_fraction.y, 0.8f, 1e-4);
    // A zero scale has no inverse to carry the ray into the box's own space, so this must count as
    // a miss, not a hit made of NaN.
    piece.scale = {0, 0, 0};
    EXPECT_FALSE(scene.ray_test({{-5, 0, 0}, {1, 0, 0}})) << "a box scaled to nothing is never hit";
}

TEST(Hierarchy, ChildrenFollowTheirParentsTransform) {
    Node root;
    Node& parent = root.add_child("parent");
    parent.position = {1, 0, 0};
    parent.set_rotation_deg(0, 90);
    parent.scale = Vec3(2);
    Node& child = parent.add_child("child");
    child.position = {1, 0, 0};
    // Yaw 90 turns +x to -z; the parent's scale doubles the offset.
    expect_vec(child.world_position(), {1, 0, -2}, 1e-5f);
    Node& grandchild = child.add_child("grandchild");
    grandchild.position = {0, 1, 0};
    // The grandchild sits one unit above the child, and the scale of 2 two levels up makes that 2
    // in the world.
    expect_vec(grandchild.world_position(), {1, 2, -2}, 1e-5f);
    // The search goes down through all levels, since this node is two below the root's own child,
    // and gives null when no name matches.
    EXPECT_EQ(root.find("grandchild"), &grandchild);
    EXPECT_EQ(root.find("nobody"), nullptr);

    parent.modulate = Color(1, 0.5f, 1, 0.5f);
    child.modulate = Color(0.5f, 1, 1, 1);
    // Colours multiply channel by channel down the tree: red 1 * 0.5, green 0.5 * 1, alpha 0.5 *
    // 1. The grandchild's own colour leaves the product unchanged.
    EXPECT_EQ(grandchild.modulate_in_tree(), Color(0.5f, 0.5f, 1, 0.5f));
    parent.visible = false;
    // The grandchild's own flag is still set. One hidden ancestor is enough.
    EXPECT_FALSE(grandchild.visible_in_tree());
    parent.visible = true;

    // Moved under another parent, a node keeps its local transform.
    Node& other = root.add_child("other");
    other.position = {0, 0, 5};
    // take_child() hands the node over and add_child() takes it in. It is the same object
    // throughout, so references such as child and grandchild stay usable.
    Node& moved = other.add_child(parent.take_child(child));
    EXPECT_EQ(&moved, &child);
    EXPECT_EQ(child.parent(), &other);
    // The new parent is neither turned nor scaled, so the unchanged local (1, 0, 0) simply adds to
    // (0, 0, 5).
    expect_vec(child.world_position(), {1, 0, 5}, 1e-5f);
    EXPECT_TRUE(parent.children().empty());
    // Taking a node from a parent that does not hold it gives null and leaves it where it is.
    EXPECT_EQ(parent.take_child(child), nullptr) << "not its child any more";
}

TEST(Meshes, FrontFacesWindCounterClockwiseAroundTheirNormals) {
    for (MeshKind kind : {MeshKind::BOX, MeshKind::QUAD, MeshKind::PLANE}) {
        const MeshData m = make_mesh(kind);
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // Every face is two triangles of three indices: six faces make 36 for the box, one makes 6
        // for the quad and the plane.
        EXPECT_EQ(m.indices.size(), kind == MeshKind::BOX ? 36u : 6u);
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            const MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                             &c = m.vertices[m.indices[i + 2]];
            // For corners in counter-clockwise order this cross product points towards the viewer,
            // so it must equal the stored normal. A reversed triangle would give the opposite
            // sign.
            const Vec3 n = glm::normalize(glm::cross(b.position - a.position, c.position - a.position));
            expect_vec(n, a.normal, 1e-5f);
        }
    }
    // Texture coordinates start at the top-left as seen from the front.
    const MeshData quad = make_mesh(MeshKind::QUAD);
    // The quad runs from -0.5 to 0.5, so its top left corner (-0.5, 0.5) gets (0, 0). v is flipped
    // because y points up while texture rows run down.
    for (const auto& v : quad.vertices) EXPECT_EQ(v.uv, Vec2(v.position.x + 0.5f, 0.5f - v.position.y));
    const MeshData plane = make_mesh(MeshKind::PLANE);
    // The plane lies flat, so z takes the place of y. It needs no flip: the edge at z = -0.5 gets
    // v = 0.
    for (const auto& v : plane.vertices) EXPECT_EQ(v.uv, Vec2(v.position.x + 0.5f, v.position.z + 0.5f));
}

}  // namespace
}  // namespace zatra::gfx3d
