// Particles over time, tweens on 3D properties and the scene's own upkeep, on a manual clock.
#include "engine/gfx3d/particles.hpp"
#include "engine/gfx3d/scene.hpp"
#include "engine/gfx3d/tween3d.hpp"

#include <gtest/gtest.h>

namespace zatra::gfx3d {
namespace {

void expect_color(Color got, Color want, float tol, const std::string& what = {}) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}

// With a lifetime of 1 s a particle's age equals its place on the ramps. The ramp colour is
// multiplied by the base colour, so red comes out as 0.5 * 1 and green as 1 * 0.
ParticleParams fading(int amount) {
    ParticleParams p;
    p.amount = amount;
    p.lifetime = 1;
    p.color = Color(0.5f, 1, 1, 1);
    p.color_ramp = {{0, Color(1, 0, 0, 0)}, {0.5f, Color(1, 0, 0, 1)}, {1, Color(1, 0, 0, 0)}};
    p.scale_ramp = {{0, 0.5f}, {1, 2}};
    p.quad_size = 0.2f;
    return p;
}

TEST(Particles, ColourAndScaleFollowTheRampsOverEachLife) {
    ParticleSystem ps(fading(4));
    struct Case {
        float t;
        Color color;
        // Values between two ramp points are interpolated linearly. At 0.25 the alpha is halfway
        // from 0 to 1, and the scale is 0.5 + 1.5 * 0.25 = 0.875.
        float scale;
    } ramp[] = {{0, {0.5f, 0, 0, 0}, 0.5f},
                {0.25f, {0.5f, 0, 0, 0.5f}, 0.875f},
                {0.5f, {0.5f, 0, 0, 1}, 1.25f},
                {1, {0.5f, 0, 0, 0}, 2}};
    for (const auto& k : ramp) {
        expect_color(ps.ramp_color(k.t), k.color, 1e-5f, "colour at " + std::to_string(k.t));
        EXPECT_NEAR(ps.ramp_scale(k.t), k.scale, 1e-5f);
    }

    // Four particles a quarter of a life apart: after 0.3 s the first is 0.3 s old, the
    // second 0.05 s; none is born late.
    ps.update(0.3);
    // This refers to the system's own particles, so the checks after later updates see the new
    // ages without fetching the list again.
    const auto& p = ps.particles();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(ps.alive_count(), 2);
    EXPECT_NEAR(p[0].age, 0.3f, 1e-4);
    EXPECT_NEAR(p[1].age, 0.05f, 1e-4);
    // At 0.3 the alpha is 0.3 / 0.5 = 0.6 of the way up to the ramp's peak.
    expect_color(ps.color_of(p[0]), Color(0.5f, 0, 0, 0.6f), 1e-3f);
    EXPECT_NEAR(ps.size_of(p[0]), 0.2f * (0.5f + 1.5f * 0.3f), 1e-4);
    // This brings the clock to 1.0 s. The last of the four was born at 0.75 s, so from here on all
    // slots are filled.
    ps.update(0.7);
    EXPECT_EQ(ps.alive_count(), 4);
    // A particle's life ends and it is born again in the same moment.
    ps.update(0.1);
    EXPECT_NEAR(p[0].age, 0.1f, 1e-3);
    EXPECT_EQ(ps.alive_count(), 4);
}

TEST(Particles, MoveByTheirSpeedAndPullAndStayInTheirCone) {
    ParticleParams params;
    params.amount = 50;
    params.lifetime = 2;
    // Births are spread over one lifetime of 2 s, so 2.5 s in advance covers the first birth of
    // all 50.
    params.preprocess = 2.5;
    params.direction = {0, 1, 0};
    params.spread_deg = 40;
    params.speed_min = 0.15f;
    params.speed_max = 0.45f;
    params.gravity = {0, 0.08f, 0};
    params.emission_half_extents = {6.65f, 0.2f, 6};
    ParticleSystem ps(params);
    EXPECT_EQ(ps.alive_count(), 50) << "already running when it starts";
    for (const auto& p : ps.particles()) {
        // Taking away the speed gained since birth gives the launch velocity, the one that the
        // speed limits and the cone apply to.
        const Vec3 v0 = p.velocity - params.gravity * p.age;
        const float speed = glm::length(v0);
        EXPECT_GE(speed, 0.15f - 1e-3f);
        EXPECT_LE(speed, 0.45f + 1e-3f);
        // The upward part divided by the speed is the cosine of the angle to straight up. A
        // smaller angle has a larger cosine, so the limit of 40 degrees becomes a lower bound of
        // about 0.766.
        EXPECT_GE(v0.y / speed, std::cos(glm::radians(40.f)) - 1e-3f) << "within 40 degrees of up";
        // Solves the motion under constant pull backwards to find the birthplace, which must lie
        // in the emission box. The 0.02 leaves room for error from moving in steps.
        const Vec3 start = p.position - v0 * p.age - 0.5f * params.gravity * p.age * p.age;
        EXPECT_LE(std::abs(start.x), 6.65f + 0.02f);
        EXPECT_LE(std::abs(start.y), 0.2f + 0.02f);
        EXPECT_LE(std::abs(start.z), 6 + 0.02f);
    }
    ParticleSystem same(params);
    EXPECT_EQ(same.particles()[7].position, ps.particles()[7].position) << "one seed, one run";
}

TEST(Particles, OneShotAndEmptySystemsEnd) {
    ParticleParams params = fading(3);
    params.one_shot = true;
    ParticleSystem ps(params);
    // The three are born at 0, 0.33 and 0.67 s, so all are alive at 0.9 s. The last one ends at
    // 1.67 s, before the next check at 2.1 s.
    ps.update(0.9);
    EXPECT_EQ(ps.alive_count(), 3);
    ps.update(1.2);
    EXPECT_EQ(ps.alive_count(), 0);
    ps.update(5);
    EXPECT_EQ(ps.alive_count(), 0) << "never born again";

    params.amount = 0;
    ParticleSystem none(params);
    none.update(1);
    EXPECT_EQ(none.alive_count(), 0);
    // Starting again from fresh parameters also drops one_shot, so nothing but the emitting flag
    // can keep this system empty.
    params = fading(5);
    ParticleSystem stopped(params);
    stopped.emitting = false;
    stopped.update(3);
    EXPECT_EQ(stopped.alive_count(), 0);
}

TEST(Tweens3D, EveryPropertyEndsExactlyAtItsGoal) {
    Scheduler sched;
    Node node;
    node.position = {1, 0, 0};
    auto& t = node.create_tween(sched);
    // Without this the steps would run one after another, as in the chained test below.
    t.set_parallel();
    tween_position(t, node, {1, 2, 3}, 0.3).trans(Trans::SINE);
    tween_rotation(t, node, euler_deg(0, 90), 0.3).trans(Trans::BACK).ease(Ease::OUT);
    tween_scale(t, node, Vec3(0.5f, 2, 1), 0.2);
    tween_modulate(t, node, Color(1, 0, 0, 0.5f), 0.3);
    // The delay moves the end of this step to 0.4 s, later than the others, which finish by 0.3 s.
    tween_glow(t, node, 1.2f, 0.3).delay(0.1);
    sched.advance(0.15);
    EXPECT_GT(node.position.y, 0.1f);
    EXPECT_LT(node.position.y, 1.9f);
    EXPECT_FLOAT_EQ(node.position.x, 1) << "starts from where it was";
    // At 0.15 s the glow has run for 0.05 of its 0.3 s, which makes 1.2 / 6 = 0.2.
    EXPECT_NEAR(node.glow, 1.2f * 0.05f / 0.3f, 1e-4) << "linear, delayed by 0.1 s";
    sched.advance(0.2);
    EXPECT_EQ(node.running_tweens(), 1u) << "the delayed glow still runs";
    sched.advance(0.1);
    // Exact comparison is meant: a finished step must leave the goal itself and not a rounded
    // interpolation.
    EXPECT_EQ(node.position, Vec3(1, 2, 3));
    EXPECT_EQ(node.scale, Vec3(0.5f, 2, 1));
    EXPECT_EQ(node.modulate, Color(1, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(node.glow, 1.2f);
    // A turn of 90 degrees about y takes the x axis to negative z. Checking a turned vector avoids
    // the two quaternions that stand for the same rotation.
    const Vec3 x = node.rotation * Vec3(1, 0, 0);
    EXPECT_NEAR(x.z, -1, 1e-5);
    EXPECT_EQ(node.running_tweens(), 0u);
}

TEST(Tweens3D, ChainedStepsStartFromTheValueTheyFind) {
    Scheduler sched;
    Node node;
    auto& t = node.create_tween(sched);
    tween_position(t, node, {0, 1, 0}, 0.1);
    // This step must take its start when it begins. A start taken now would be the origin, and y
    // would drop back to 0 at the change of steps.
    tween_position(t, node, {0, 1, 4}, 0.1);
    sched.advance(0.1);
    EXPECT_EQ(node.position, Vec3(0, 1, 0));
    sched.advance(0.05);
    // Halfway through a linear step from 0 to 4.
    EXPECT_NEAR(node.position.z, 2, 1e-4);
    EXPECT_FLOAT_EQ(node.position.y, 1);
}

TEST(Tweens3D, ANodeThatGoesStopsItsTweensAndMayFreeItselfFromOne) {
    Scheduler sched;
    Scene scene;
    {
        // The node owns its tween, and both go at the end of this block while the scheduler lives
        // on. Advancing it afterwards must not reach the dead node.
        auto gone = std::make_unique<Node>("gone");
        auto& t = gone->create_tween(sched);
        tween_position(t, *gone, {5, 5, 5}, 1);
    }
    sched.advance(0.5);  // the tween went with its node: nothing touches freed memory

    Node& piece = scene.root().add_child("piece");
    auto& t = piece.create_tween(sched);
    tween_scale(t, piece, Vec3(0.01f), 0.3);
    // The callback runs after the scaling step, from inside the node's own tween. Freeing the node
    // on the spot would destroy the tween while it runs, so queue_free only marks it.
    t.callback([&piece] { piece.queue_free(); });
    sched.advance(0.4);
    EXPECT_TRUE(piece.free_queued());
    EXPECT_EQ(scene.root().find("piece"), &piece) << "still there until the scene's update";
    scene.update(1.0 / 60);
    EXPECT_EQ(scene.root().find("piece"), nullptr);
    // The count includes the root, so 1 means that no other node is left.
    EXPECT_EQ(scene.node_count(), 1u);
}

TEST(SceneUpdate, StepsParticlesOfVisibleAndHiddenNodes) {
    Scene scene;
    Node& a = scene.root().add_child("a");
    a.set_particles(std::make_unique<ParticleSystem>(fading(2)));
    Node& b = scene.root().add_child("b");
    b.visible = false;
    b.set_particles(std::make_unique<ParticleSystem>(fading(2)));
    // With two particles the births fall at 0 and 0.5 s, so both are alive at 0.6 s.
    scene.update(0.6);
    EXPECT_EQ(a.particles->alive_count(), 2);
    EXPECT_EQ(b.particles->alive_count(), 2) << "hidden systems keep time, so they show up running";
}

}  // namespace
}  // namespace zatra::gfx3d
