// Tweens on the manual clock: end values of every transition, chains, parallel steps,
// loops, delays, callbacks, and owners that go away mid-animation.
#include "engine/gfx/tween.hpp"
#include "engine/gfx/widget.hpp"
#include "gfx_test_util.hpp"

namespace zatra::gfx::test {
namespace {

TEST(TweenTest, EveryTransitionEndsExactlyOnItsTarget) {
    const Trans all[] = {Trans::LINEAR,  Trans::SINE,  Trans::QUINT, Trans::QUART,  Trans::QUAD, Trans::EXPO,
                         Trans::ELASTIC, Trans::CUBIC, Trans::CIRC,  Trans::BOUNCE, Trans::BACK};
    for (Trans tr : all)
        for (Ease e : {Ease::IN, Ease::OUT, Ease::IN_OUT, Ease::OUT_IN}) {
            Scheduler s;
            double v = 0;
            Tween t(s);
            t.method<double>([&](double x) { v = x; }, 10.0, 30.0, 0.5).trans(tr).ease(e);
            // Halfway in time. Just the linear curve is sure to be halfway in value too, for any
            // easing, so it alone is checked here.
            s.advance(0.25);
            if (tr == Trans::LINEAR) {
                EXPECT_DOUBLE_EQ(v, 20.0);
            }
            // The total of 0.55 runs past the 0.5 of the tween; the value must stop at the target
            // and not overshoot.
            s.advance(0.3);
            EXPECT_DOUBLE_EQ(v, 30.0) << static_cast<int>(tr) << "/" << static_cast<int>(e);
            EXPECT_FALSE(t.running());
        }
}

TEST(TweenTest, ChainedStepsRunInTurnAndParallelOnesTogether) {
    Scheduler s;
    Widget w;
    Tween t(s);
    std::vector<std::string> log;
    w.tween_scale(t, {2, 2}, 0.2);
    // parallel() puts the rotation in the same step as the scale. The step lasts as long as its
    // longest part, 0.4, and the callback waits for that.
    w.tween_rotation(t.parallel(), 1.f, 0.4);
    t.callback([&] { log.push_back("mid"); });
    // The delay belongs to this step: it waits from 0.4 to 0.5 and moves from 0.5 to 0.6.
    w.tween_position(t, {100, 0}, 0.1).delay(0.1);
    int finished = 0;
    t.finished.connect([&] { ++finished; });
    s.advance(0.2);
    EXPECT_EQ(w.scale(), Vec2(2, 2));
    EXPECT_FLOAT_EQ(w.rotation(), 0.5f);
    EXPECT_TRUE(log.empty());
    s.advance(0.2);
    EXPECT_FLOAT_EQ(w.rotation(), 1.f);
    EXPECT_EQ(log.size(), 1u);
    s.advance(0.05);
    EXPECT_EQ(w.position(), Vec2(0, 0)) << "still in its delay";
    s.advance(0.15);
    EXPECT_EQ(w.position(), Vec2(100, 0));
    EXPECT_EQ(finished, 1);
}

TEST(TweenTest, PropertyTweensStartFromTheValueWhenTheirStepBegins) {
    Scheduler s;
    Widget w;
    Tween t(s);
    w.tween_position(t, {100, 0}, 0.1);
    w.tween_position(t, {100, 100}, 0.1);
    w.set_position({50, 0});  // moved after the tween was made: the first step starts here
    s.advance(0.05);
    EXPECT_FLOAT_EQ(w.position().x, 75);
    // The time left over carries on: 0.05 finishes the first step and 0.05 takes the second
    // halfway, from y 0 to 50.
    s.advance(0.1);  // the second step starts where the first ended
    EXPECT_FLOAT_EQ(w.position().x, 100);
    EXPECT_FLOAT_EQ(w.position().y, 50);
}

TEST(TweenTest, LoopsRepeatAndZeroLoopsRunUntilKilled) {
    Scheduler s;
    int ticks = 0, loops = 0;
    Tween t(s);
    t.interval(0.1);
    t.callback([&] { ++ticks; });
    // The number is the total of runs, not of repeats after the first. The 2.5 seconds below would
    // have room for far more than three.
    t.set_loops(3);
    t.loop_finished.connect([&] { ++loops; });
    for (int i = 0; i < 50; ++i) s.advance(0.05);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loops, 3);
    EXPECT_FALSE(t.running());

    Tween endless(s);
    endless.interval(0.1);
    endless.callback([&] { ++ticks; });
    endless.set_loops(0);
    // Five seconds at 0.1 a loop make 50 ticks, on top of the 3 already counted.
    for (int i = 0; i < 100; ++i) s.advance(0.05);
    EXPECT_EQ(ticks, 3 + 50);
    endless.kill();
    s.advance(1);
    EXPECT_EQ(ticks, 53);
}

TEST(TweenTest, AnEndlessLoopWithNoDurationRunsOncePerFrame) {
    Scheduler s;
    int calls = 0;
    Tween t(s);
    t.callback([&] { ++calls; });
    t.set_loops(0);
    // With no duration a loop uses up no time, so advance() has to stop after one or it would
    // never return.
    s.advance(0.016);
    s.advance(0.016);
    EXPECT_EQ(calls, 2);
}

TEST(TweenTest, WidgetTweensDieWithTheirWidget) {
    Tree t;
    auto* w = t.root().add<Widget>();
    // The tween belongs to the widget, so this reference dies with it and must not be used after
    // the free.
    Tween& tw = w->create_tween(t.sched);
    w->tween_scale(tw, {3, 3}, 1.0);
    tw.set_loops(0);
    EXPECT_EQ(w->running_tweens(), 1u);
    t.frame(0.1);
    w->queue_free();
    t.frame(0.1);  // freed here
    EXPECT_EQ(t.root().child_count(), 0);
    t.frame(0.5);  // the tween must not touch the freed widget (ASan watches)
}

TEST(TweenTest, ACallbackThatFreesTheOwnerStopsTheTweenSafely) {
    Tree t;
    auto* w = t.root().add<Widget>();
    Tween& tw = w->create_tween(t.sched);
    int after = 0;
    // The tween is destroyed while it is running this callback, so it must not go on to the next
    // step or read its own state afterwards.
    tw.callback([&] { t.root().remove_child(w); });  // destroys the widget and its tweens now
    tw.callback([&] { ++after; });
    t.frame(0.1);
    t.frame(0.1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(t.root().child_count(), 0);
}

TEST(TweenTest, WholeNumbersStepThroughWholeValues) {
    Scheduler s;
    std::vector<int> seen;
    Tween t(s);
    t.method<int>([&](int v) { seen.push_back(v); }, 10, 26, 0.8).trans(Trans::SINE);
    for (int i = 0; i < 10; ++i) s.advance(0.1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 26);
    // Repeated values are allowed; going back is not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen[3], 10);
}

TEST(TweenTest, ColourAndAlphaTweens) {
    Scheduler s;
    Widget w;
    Tween t(s);
    w.tween_modulate(t, Color(0, 0, 0, 1), 1.0);
    // Both tweens write the alpha, one towards 1 and the other towards 0. The final alpha of 0
    // requires the one added later to write last.
    w.tween_alpha(t.parallel(), 0.f, 1.0);
    s.advance(0.5);
    EXPECT_FLOAT_EQ(w.modulate().r, 0.5f);
    s.advance(0.5);
    EXPECT_EQ(w.modulate(), Color(0, 0, 0, 0));
}

}  // namespace
}  // namespace zatra::gfx::test
