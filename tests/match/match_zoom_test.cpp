// Zooming the board: the steps two fingers, a magnify gesture and the wheel ask for, and where
// each step leads the chosen view.
#include "scenes/match/match_zoom.hpp"

#include <gtest/gtest.h>

namespace zatra {
namespace {

TEST(MatchZoom, StepsGoBetweenOverviewAndCardsAndStopAtTheEnds) {
    struct Case {
        CamMode from;
        ZoomStep step;
        bool over_zone, pending;
        std::optional<CamMode> to;
    };
    const Case cases[] = {
        {CamMode::NORMAL, ZoomStep::IN, true, false, CamMode::CARDS},
        {CamMode::BOARD, ZoomStep::IN, true, false, CamMode::CARDS},
        {CamMode::CARDS, ZoomStep::IN, true, false, std::nullopt},    // closest already
        {CamMode::NORMAL, ZoomStep::IN, false, false, std::nullopt},  // in only over the played cards
        {CamMode::CARDS, ZoomStep::OUT, false, false, CamMode::NORMAL},
        {CamMode::BOARD, ZoomStep::OUT, true, false, CamMode::NORMAL},
        {CamMode::NORMAL, ZoomStep::OUT, true, false, std::nullopt},  // farthest already
        {CamMode::NORMAL, ZoomStep::IN, true, true, std::nullopt},    // an attack awaits its confirmation
        {CamMode::CARDS, ZoomStep::OUT, true, true, std::nullopt},
        {CamMode::BOARD, ZoomStep::NONE, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoom_target(c.from, c.step, c.over_zone, c.pending), c.to)
            << static_cast<int>(c.from) << " step " << static_cast<int>(c.step) << " zone " << c.over_zone
            << " pending " << c.pending;
    }
}

TEST(MatchZoom, MagnifyAndWheelHaveADeadZone) {
    struct Case {
        float value;
        ZoomStep magnify, wheel;
    };
    const Case cases[] = {
        {1.f, ZoomStep::NONE, ZoomStep::IN},   {1.02f, ZoomStep::NONE, ZoomStep::IN},
        {1.03f, ZoomStep::IN, ZoomStep::IN},   {0.97f, ZoomStep::OUT, ZoomStep::IN},
        {0.99f, ZoomStep::NONE, ZoomStep::IN}, {0.f, ZoomStep::OUT, ZoomStep::NONE},
        {-2.f, ZoomStep::OUT, ZoomStep::OUT},  {std::nanf(""), ZoomStep::NONE, ZoomStep::NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinchTracker::from_magnify(c.value), c.magnify) << c.value;
        EXPECT_EQ(PinchTracker::from_wheel(c.value), c.wheel) << c.value;
    }
}

TEST(MatchZoom, PinchAsksOnceBeyondItsThresholdsAndMarksTheTouchSequence) {
    PinchTracker p;
    EXPECT_FALSE(p.down(0, {400, 800}));
    EXPECT_FALSE(p.pinch_used());
    EXPECT_EQ(p.move(0, {100, 800}), ZoomStep::NONE) << "one finger never zooms";
    EXPECT_TRUE(p.down(1, {300, 800})) << "the second finger makes a pinch";
    EXPECT_TRUE(p.pinch_used());
    EXPECT_EQ(p.midpoint(), gfx::Vec2(200, 800));
    // Start spread 200: 1.25 and 0.8 of it are the thresholds, not yet crossed.
    EXPECT_EQ(p.move(1, {350, 800}), ZoomStep::NONE);
    EXPECT_EQ(p.move(1, {260, 800}), ZoomStep::NONE);
    EXPECT_EQ(p.move(1, {255, 800}), ZoomStep::OUT);
    // The step did nothing (say, at the end of the range): the pinch may still ask another.
    EXPECT_EQ(p.move(1, {400, 800}), ZoomStep::IN);
    p.zoom_done();
    EXPECT_EQ(p.move(1, {600, 800}), ZoomStep::NONE) << "once per pinch";
    EXPECT_EQ(p.move(1, {110, 800}), ZoomStep::NONE);
    // Lifting one finger ends the pinch but not the sequence; a new first finger does.
    p.up(1);
    EXPECT_EQ(p.touches(), 1);
    EXPECT_TRUE(p.pinch_used());
    EXPECT_EQ(p.move(0, {900, 800}), ZoomStep::NONE);
    p.up(0);
    EXPECT_TRUE(p.pinch_used()) << "still known when the last finger lifts (no tap then)";
    EXPECT_FALSE(p.down(0, {400, 800}));
    EXPECT_FALSE(p.pinch_used());
    // A third finger makes no new pinch; moves of a finger never down are ignored.
    EXPECT_TRUE(p.down(1, {400, 800.5f}));
    EXPECT_FALSE(p.down(2, {10, 10}));
    EXPECT_EQ(p.move(0, {1000, 800}), ZoomStep::NONE) << "three fingers: no pinch";
    EXPECT_EQ(p.move(7, {0, 0}), ZoomStep::NONE);
}

TEST(MatchZoom, FingersOnOnePointStartFromSpreadOne) {
    PinchTracker p;
    p.down(0, {500, 500});
    p.down(1, {500, 500});
    // Distance 0 counts as 1: any spread past 1.25 zooms in, nothing divides by zero.
    EXPECT_EQ(p.move(1, {502, 500}), ZoomStep::IN);
}

}  // namespace
}  // namespace zatra
