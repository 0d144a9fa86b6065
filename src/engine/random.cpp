#include "engine/random.hpp"

#include <sodium.h>

namespace zatra {

Rng Rng::from_entropy() {
    if (sodium_init() < 0) {
        // libsodium cannot start only without an entropy source; nothing secure is possible.
        return Rng(0x5eedULL);
    }
    std::uint64_t s = 0;
    randombytes_buf(&s, sizeof s);
    return Rng(s);
}

void Rng::seed(std::uint64_t s) {
    state_ = 0;
    next_u32();
    state_ += s;
    next_u32();
}

std::int64_t Rng::randi_range(std::int64_t a, std::int64_t b) {
    if (a > b) {
        const auto t = a;
        a = b;
        b = t;
    }
    const std::uint64_t span = static_cast<std::uint64_t>(b - a) + 1;  // 0 means the full 2^64
    if (span == 1) return a;
    if (span <= 0x100000000ULL) {
        // Rejection sampling on 32 bits: accept x below the largest multiple of span.
        const std::uint64_t limit = 0x100000000ULL - (0x100000000ULL % span);
        std::uint64_t x;
        do {
            x = next_u32();
        } while (x >= limit);
        return a + static_cast<std::int64_t>(x % span);
    }
    // Wider spans: 64 raw bits, rejecting the top remainder (2^64 mod span values).
    const std::uint64_t rem = span == 0 ? 0 : (0 - span) % span;
    std::uint64_t x;
    do {
        x = (static_cast<std::uint64_t>(next_u32()) << 32) | next_u32();
    } while (rem != 0 && x > ~0ULL - rem);
    return a + static_cast<std::int64_t>(span == 0 ? x : x % span);
}

}  // namespace zatra
