#pragma once
// CPU particles: a fixed number of camera-facing quads, each living `lifetime` seconds and
// born again when it dies, spread evenly over one lifetime. They start in an emission box,
// fly within `spread_deg` of `direction` at a speed between the two bounds, are pulled by
// `gravity`, and take their colour and scale from ramps over their life (fractions 0..1).
// Positions are in the owning node's space. Seeded, so a run is repeatable; stepped by the
// scene's update (tests pass a manual dt). Drawn as one instanced draw per system.
#include "engine/gfx/texture.hpp"
#include "engine/gfx3d/material.hpp"
#include "engine/random.hpp"

#include <vector>

namespace zatra::gfx3d {

struct ScaleStop {
    float offset;
    float scale;
};

struct ParticleParams {
    int amount = 16;
    double lifetime = 1;
    double preprocess = 0;  // seconds already run when the system starts
    bool one_shot = false;  // each particle lives once
    // 0 spreads the births over one lifetime; 1 releases every particle at once.
    float explosiveness = 0;
    float damping = 0;  // velocity lost per second, as a fraction (drag)
    Vec3 emission_half_extents{0, 0, 0};
    Vec3 direction{0, 1, 0};
    float spread_deg = 0;
    float speed_min = 0, speed_max = 0;
    Vec3 gravity{0, 0, 0};
    float quad_size = 0.1f;  // world size at scale 1
    float scale_min = 1, scale_max = 1;
    Color color{1, 1, 1, 1};                    // times the colour ramp
    std::vector<gfx::GradientStop> color_ramp;  // empty: white
    std::vector<ScaleStop> scale_ramp;          // empty: 1
    std::uint64_t seed = 1;
};

class ParticleSystem {
public:
    struct Particle {
        Vec3 position{0}, velocity{0};
        float age = 0, scale = 1;
        bool alive = false;
    };

    explicit ParticleSystem(ParticleParams params);

    // Drawn with it; by default unlit, translucent, a soft round spot.
    MaterialRef material;
    bool emitting = true;

    const ParticleParams& params() const { return params_; }
    // New parameters start the system again.
    void set_params(ParticleParams params);
    void restart();
    void update(double dt);

    const std::vector<Particle>& particles() const { return particles_; }
    int alive_count() const;
    // The colour and world size of a particle now.
    Color color_of(const Particle& p) const;
    float size_of(const Particle& p) const;
    // Sampling the ramps at a life fraction.
    Color ramp_color(float t) const;
    float ramp_scale(float t) const;

private:
    void spawn(Particle& p, float age);
    void step(float dt);

    ParticleParams params_;
    std::vector<Particle> particles_;
    std::vector<double> next_birth_;
    double clock_ = 0;
    Rng rng_;
};

// A white soft round spot, shared by every default particle material.
const gfx::TextureRef& soft_spot_texture();

}  // namespace zatra::gfx3d
