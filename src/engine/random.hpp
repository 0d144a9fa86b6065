#pragma once
// The match random generator: PCG32 (XSH-RR, 64-bit state) with our own integer and real
// mappings, so a seed gives the same numbers on every device and compiler. Never use the
// standard distributions for anything two devices must agree on.
#include <cstdint>

namespace zatra {

class Rng {
public:
    Rng() { seed(0); }
    explicit Rng(std::uint64_t s) { seed(s); }

    // A generator seeded from the operating system's secure source.
    static Rng from_entropy();

    void seed(std::uint64_t s);
    std::uint64_t state() const { return state_; }

    // The next 32 raw bits. Inline: the rules draw from it in their hottest loops.
    std::uint32_t next_u32() {
        const std::uint64_t old = state_;
        state_ = old * kMul + kInc;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    // "A random integer mod n": next_u32() % n (n > 0), as the rules write it.
    std::uint32_t randi_mod(std::uint32_t n) { return n ? next_u32() % n : 0; }
    // A uniform integer in [a, b] without modulo bias (a and b may come in either order).
    std::int64_t randi_range(std::int64_t a, std::int64_t b);
    // A uniform real in [0, 1) with 32 bits of resolution.
    double randf() { return static_cast<double>(next_u32()) * (1.0 / 4294967296.0); }
    double randf_range(double a, double b) { return a + (b - a) * randf(); }

private:
    static constexpr std::uint64_t kMul = 6364136223846793005ULL;
    static constexpr std::uint64_t kInc = 1442695040888963407ULL;
    std::uint64_t state_ = 0;
};

}  // namespace zatra
