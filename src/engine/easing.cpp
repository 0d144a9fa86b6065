/*
 * Computes animation curves from one "in" formula per transition. ease() clamps the progress, then
 * mirrors or halves that formula to get the other easings, and interpolate() scales the result
 * onto a range.
 */
#include "engine/easing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zatra {
namespace {

constexpr double kPi = std::numbers::pi;

// Four parabolas that meet at height 1. As n is d squared, the first reaches 1 at t = 1/d, and the
// second starts there with 0.25 + 0.75 = 1.
double bounce_out(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// The "in" form of each curve; out, in-out and out-in are derived from it.
double ease_in(Trans trans, double t) {
    switch (trans) {
        case Trans::LINEAR: return t;
        case Trans::SINE: return 1 - std::cos(t * kPi / 2);
        case Trans::QUAD: return t * t;
        case Trans::CUBIC: return t * t * t;
        case Trans::QUART: return t * t * t * t;
        case Trans::QUINT: return t * t * t * t * t;
        // The power alone would give about 0.001 at t = 0, so the start is pinned to 0.
        case Trans::EXPO: return t <= 0 ? 0.0 : std::pow(2.0, 10 * t - 10);
        case Trans::CIRC: return 1 - std::sqrt(std::max(0.0, 1 - t * t));
        case Trans::BACK: {
            constexpr double c1 = 1.70158, c3 = c1 + 1;
            return c3 * t * t * t - c1 * t * t;
        }
        case Trans::ELASTIC: {
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            constexpr double c4 = 2 * kPi / 3;
            return -std::pow(2.0, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
        }
        case Trans::BOUNCE: return 1 - bounce_out(1 - t);
    }
    return t;
}

double ease_out(Trans trans, double t) { return 1 - ease_in(trans, 1 - t); }

}  // namespace

double ease(Trans trans, Ease e, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (e) {
        case Ease::IN: return ease_in(trans, t);
        case Ease::OUT: return ease_out(trans, t);
        // Each half runs a full curve at half height. QUAD at t = 0.25 gives 0.5 squared / 2 =
        // 0.125, and at 0.75 it gives 0.5 + 0.75 / 2 = 0.875.
        case Ease::IN_OUT: return t < 0.5 ? ease_in(trans, 2 * t) / 2 : 0.5 + ease_out(trans, 2 * t - 1) / 2;
        case Ease::OUT_IN: return t < 0.5 ? ease_out(trans, 2 * t) / 2 : 0.5 + ease_in(trans, 2 * t - 1) / 2;
    }
    return t;
}

double interpolate(double from, double to, Trans trans, Ease e, double t) {
    // Overshooting curves can carry the result outside from..to.
    return from + (to - from) * ease(trans, e, t);
}

}  // namespace zatra
