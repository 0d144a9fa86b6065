/*
 * Simulates a fixed pool of particle slots, each with its own next birth time on a shared clock.
 * restart() lays out the birth times, reseeds the generator and runs the preprocess; update() cuts
 * time into small steps, and step() ages, moves, retires and respawns each slot. The colour and
 * size queries derive from a particle's age and change no state.
 */
#include "engine/gfx3d/particles.hpp"

#include <algorithm>
#include <cmath>

namespace zatra::gfx3d {

const gfx::TextureRef& soft_spot_texture() {
    static const gfx::TextureRef tex =
        gfx::radial_gradient_stops({{0, Color(1, 1, 1, 1)}, {0.4f, Color(1, 1, 1, 0.6f)}, {1, Color(1, 1, 1, 0)}}, 64);
    return tex;
}

ParticleSystem::ParticleSystem(ParticleParams params) : params_(std::move(params)) {
    material = make_picture_material(soft_spot_texture());
    restart();
}

void ParticleSystem::set_params(ParticleParams params) {
    params_ = std::move(params);
    restart();
}

void ParticleSystem::restart() {
    const int n = std::clamp(params_.amount, 0, 100000);
    particles_.assign(static_cast<std::size_t>(n), Particle{});
    next_birth_.resize(particles_.size());
    const double life = std::max(1e-3, params_.lifetime);
    const double spread = life * (1.0 - std::clamp(static_cast<double>(params_.explosiveness), 0.0, 1.0));
    // With 4 particles and a lifetime of 2, births fall at 0, 0.5, 1 and 1.5; explosiveness 0.5
    // halves the spread to 0, 0.25, 0.5 and 0.75. With n zero the loop never divides.
    for (std::size_t i = 0; i < next_birth_.size(); ++i) next_birth_[i] = spread * static_cast<double>(i) / n;
    clock_ = 0;
    // Seed before the preprocess, which already spawns from this generator.
    rng_.seed(params_.seed);
    update(std::max(0.0, params_.preprocess));
}

void ParticleSystem::update(double dt) {
    // Written as a negation so that NaN returns too.
    if (!(dt > 0)) return;
    // Long steps (the preprocess) in small ones, so the pull integrates the same way.
    constexpr double STEP = 1.0 / 30;
    // The small threshold stops a rounding remainder from costing one more step.
    while (dt > 1e-9) {
        const double d = std::min(dt, STEP);
        step(static_cast<float>(d));
        dt -= d;
    }
}

void ParticleSystem::step(float dt) {
    clock_ += dt;
    const float life = static_cast<float>(std::max(1e-3, params_.lifetime));
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        if (p.alive) {
            p.age += dt;
            p.velocity += params_.gravity * dt;
            // The floor at zero keeps strong drag from reversing the motion: damping 60 over 1/30
            // s would give a factor of -1.
            if (params_.damping > 0) p.velocity *= std::max(0.f, 1.f - params_.damping * dt);
            p.position += p.velocity * dt;
            if (p.age >= life) p.alive = false;
        }
        // Tested after the death above, so a slot can die and be reborn in the same step.
        if (!p.alive && emitting && next_birth_[i] <= clock_) {
            const auto late = static_cast<float>(clock_ - next_birth_[i]);
            // Moves the birth on by whole lifetimes until it lies past the clock: with life 1,
            // being 0.2 late adds 1 and being 2.5 late adds 3. A one-shot slot gets a time the
            // clock will not reach.
            next_birth_[i] = params_.one_shot ? 1e300 : next_birth_[i] + life * std::ceil((late + 1e-6f) / life);
            // A slot late by a whole lifetime or more, as after a long pause in emitting, would be
            // dead already and waits for its next turn.
            if (late < life) spawn(p, late);
        }
    }
}

void ParticleSystem::spawn(Particle& p, float age) {
    auto rnd = [&](float a, float b) { return static_cast<float>(rng_.randf_range(a, b)); };
    const Vec3 h = params_.emission_half_extents;
    Vec3 pos(rnd(-h.x, h.x), rnd(-h.y, h.y), rnd(-h.z, h.z));
    // A direction within the cone: uniform angle about the axis, tilt up to the spread.
    Vec3 axis = glm::length(params_.direction) > 1e-6f ? glm::normalize(params_.direction) : Vec3(0, 1, 0);
    // An axis close to vertical is nearly parallel to y and would make the cross product vanish,
    // so x takes over.
    const Vec3 helper = std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 u = glm::normalize(glm::cross(axis, helper)), w = glm::cross(axis, u);
    const float cos_max = std::cos(glm::radians(std::clamp(params_.spread_deg, 0.f, 180.f)));
    // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's solid
    // angle. A spread of 0 makes cos_max 1, leaving just the axis.
    const float cos_t = rnd(cos_max, 1), sin_t = std::sqrt(std::max(0.f, 1 - cos_t * cos_t));
    const float phi = rnd(0, 2 * glm::pi<float>());
    const Vec3 dir = axis * cos_t + (u * std::cos(phi) + w * std::sin(phi)) * sin_t;
    Vec3 vel = dir * rnd(params_.speed_min, params_.speed_max);
    p.scale = rnd(params_.scale_min, params_.scale_max);
    // Born `age` seconds ago: move it along as if it had flown since.
    pos += vel * age + 0.5f * params_.gravity * age * age;
    vel += params_.gravity * age;
    p.position = pos;
    p.velocity = vel;
    p.age = age;
    p.alive = true;
}

int ParticleSystem::alive_count() const {
    return static_cast<int>(std::count_if(particles_.begin(), particles_.end(), [](auto& p) { return p.alive; }));
}

Color ParticleSystem::ramp_color(float t) const {
    if (params_.color_ramp.empty()) return params_.color;
    return gfx::sample_stops(params_.color_ramp, std::clamp(t, 0.f, 1.f)) * params_.color;
}

float ParticleSystem::ramp_scale(float t) const {
    const auto& r = params_.scale_ramp;
    if (r.empty()) return 1;
    t = std::clamp(t, 0.f, 1.f);
    if (t <= r.front().offset) return r.front().scale;
    // Finds the segment ending at the first offset that reaches t, so stops must ascend. Stops (0,
    // 1) and (0.5, 2) give 1.5 at t = 0.25.
    for (std::size_t i = 1; i < r.size(); ++i)
        if (t <= r[i].offset) {
            const float span = r[i].offset - r[i - 1].offset;
            const float k = span > 0 ? (t - r[i - 1].offset) / span : 1;
            return r[i - 1].scale + (r[i].scale - r[i - 1].scale) * k;
        }
    return r.back().scale;
}

Color ParticleSystem::color_of(const Particle& p) const {
    return ramp_color(p.age / static_cast<float>(std::max(1e-3, params_.lifetime)));
}

float ParticleSystem::size_of(const Particle& p) const {
    return params_.quad_size * p.scale * ramp_scale(p.age / static_cast<float>(std::max(1e-3, params_.lifetime)));
}

}  // namespace zatra::gfx3d
