/*
 * Pins ease and interpolate to values worked out by hand. The first test sweeps each listed curve
 * through the four modes and looks only at the ends, while the second probes points inside chosen
 * curves, where a wrong formula would show.
 */
#include "engine/easing.hpp"

#include <gtest/gtest.h>

using namespace zatra;

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
    const Trans all[] = {Trans::LINEAR,  Trans::SINE,  Trans::QUINT, Trans::QUART,  Trans::QUAD, Trans::EXPO,
                         Trans::ELASTIC, Trans::CUBIC, Trans::CIRC,  Trans::BOUNCE, Trans::BACK};
    const Ease eases[] = {Ease::IN, Ease::OUT, Ease::IN_OUT, Ease::OUT_IN};
    for (auto t : all)
        for (auto e : eases) {
            EXPECT_NEAR(ease(t, e, 0.0), 0.0, 1e-3) << int(t) << "/" << int(e);
            EXPECT_NEAR(ease(t, e, 1.0), 1.0, 1e-3) << int(t) << "/" << int(e);
            EXPECT_NEAR(ease(t, e, 5.0), 1.0, 1e-3);  // clamped
        }
}

TEST(Easing, ShapesOfTheCurves) {
    EXPECT_DOUBLE_EQ(ease(Trans::LINEAR, Ease::IN, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(ease(Trans::QUAD, Ease::IN, 0.5), 0.25);
    // OUT is IN mirrored in both axes: 1 - (1 - 0.5)^2 = 0.75.
    EXPECT_DOUBLE_EQ(ease(Trans::QUAD, Ease::OUT, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(ease(Trans::CUBIC, Ease::IN_OUT, 0.5), 0.5);
    EXPECT_LT(ease(Trans::BACK, Ease::IN, 0.2), 0.0);   // pulls back first
    EXPECT_GT(ease(Trans::BACK, Ease::OUT, 0.8), 1.0);  // overshoots
    EXPECT_GT(ease(Trans::ELASTIC, Ease::OUT, 0.1), 1.0);
    // The first half of OUT_IN is the OUT curve at half size, so time 0.25 maps to OUT at 0.5 and
    // the result is halved.
    EXPECT_NEAR(ease(Trans::SINE, Ease::OUT_IN, 0.25), ease(Trans::SINE, Ease::OUT, 0.5) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(interpolate(10, 20, Trans::LINEAR, Ease::IN, 0.5), 15);
}
