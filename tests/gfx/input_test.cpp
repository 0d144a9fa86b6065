// Pointer routing through the tree: hit-testing, mouse filters, capture, scroll take-over,
// long presses, several touches and the pinch, with events injected as the window would.
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/gfx/widgets.hpp"
#include "gfx_test_util.hpp"

#include <SDL_keycode.h>

namespace zatra::gfx::test {
namespace {

// Records what reaches it; handles events when `handles` is set.
class Probe : public Widget {
public:
    // With `handles` left false, the event stays unhandled and the mouse filter alone decides
    // whether the parent gets it.
    explicit Probe(MouseFilter f, bool handles = false) : handles_(handles) { set_mouse_filter(f); }
    bool on_input(InputEvent& e) override {
        log.push_back(e.type);
        // Factors are multiplied up, so `zoom` holds the total of a pinch however many moves it
        // was split into.
        if (e.type == EventType::MAGNIFY) zoom *= e.factor;
        // A copy, so that tests can read the event after its dispatch is over.
        last = e;
        return handles_;
    }
    std::vector<EventType> log;
    InputEvent last;
    double zoom = 1;

private:
    bool handles_;
};

// Adds a Probe at a rect in the parent's coordinates. The order of calls matters: among siblings
// of equal z-index the later one is on top.
Probe* probe(Widget& parent, Rect r, MouseFilter f, bool handles = false) {
    auto* p = parent.add<Probe>(f, handles);
    p->set_rect(r);
    return p;
}

TEST(HitTest, TopmostChildWinsAndIgnoreIsTransparent) {
    Tree t;
    Probe* back = probe(t.root(), {{0, 0}, {500, 500}}, MouseFilter::STOP);
    Probe* front = probe(t.root(), {{100, 100}, {100, 100}}, MouseFilter::STOP);
    Probe* glass = probe(t.root(), {{0, 0}, {1080, 1920}}, MouseFilter::IGNORE);
    // Lays the tree out before the first hit test. The z-index change further down is seen without
    // another update.
    t.ui.update();
    // This point is inside all three probes: `glass` is on top but ignored, and `front` was added
    // after `back`. At (900, 900) only `glass` and the root remain, and neither counts as a hit.
    EXPECT_EQ(t.ui.hit_test({150, 150}), front);
    EXPECT_EQ(t.ui.hit_test({50, 50}), back);
    EXPECT_EQ(t.ui.hit_test({900, 900}), nullptr);
    // z-order changes what is on top.
    back->set_z_index(1);
    EXPECT_EQ(t.ui.hit_test({150, 150}), back);
    (void)glass;
}

TEST(HitTest, FollowsScaleAndRotationAboutThePivotAndHonoursClipping) {
    Tree t;
    Probe* w = probe(t.root(), {{100, 100}, {100, 100}}, MouseFilter::STOP);
    t.ui.update();
    w->set_pivot_centered(true);
    w->set_scale({2, 2});  // now covers 50..250
    // The pivot is at (150, 150), so at scale 2 this point maps back to 150 - 90 / 2 = 105, inside
    // 100..200. The point at 40 maps back to 95 and misses.
    EXPECT_EQ(t.ui.hit_test({60, 60}), w);
    EXPECT_EQ(t.ui.hit_test({40, 40}), nullptr);
    w->set_scale({1, 1});
    w->set_rotation(0.785398f);  // 45 degrees: the corner region is empty, the diamond tip is not
    // The turned square reaches 70.7 units from its centre along each axis. (105, 105) is 45 + 45
    // = 90 away measured along the axes, so it is outside; (150, 82) is 68 straight up, inside the
    // tip.
    EXPECT_EQ(t.ui.hit_test({105, 105}), nullptr);
    EXPECT_EQ(t.ui.hit_test({150, 82}), w);

    auto* clip = t.root().add<Widget>();
    clip->set_rect({{500, 500}, {100, 100}});
    clip->set_clip_children(true);
    // The clipping widget takes no hits itself, so the answers below speak only for its child.
    clip->set_mouse_filter(MouseFilter::IGNORE);
    Probe* inside = probe(*clip, {{50, 50}, {200, 200}}, MouseFilter::STOP);
    t.ui.update();
    EXPECT_EQ(t.ui.hit_test({580, 580}), inside);
    // The child covers 550 to 750, so this point is within its rect, but the clip ends at 600.
    // Without clipping it would be a hit.
    EXPECT_EQ(t.ui.hit_test({650, 650}), nullptr);  // outside the clip
}

TEST(Routing, StopKeepsTheEventPassHandsItToTheParent) {
    struct Case {
        MouseFilter child;
        bool child_handles;
        bool parent_sees;
    } cases[] = {
        {MouseFilter::STOP, false, false},
        {MouseFilter::PASS, false, true},
        {MouseFilter::PASS, true, false},  // handled: goes no further
        {MouseFilter::IGNORE, false, true},
    };
    for (const auto& c : cases) {
        Tree t;
        Probe* parent = probe(t.root(), {{0, 0}, {400, 400}}, MouseFilter::STOP);
        Probe* child = probe(*parent, {{0, 0}, {100, 100}}, c.child, c.child_handles);
        t.ui.update();
        t.ui.touch_down(0, {50, 50});
        EXPECT_EQ(!parent->log.empty(), c.parent_sees) << static_cast<int>(c.child);
        // Only an IGNORE child sees nothing; with STOP or PASS the child gets the event first,
        // whatever the parent sees afterwards.
        EXPECT_EQ(child->log.empty(), c.child == MouseFilter::IGNORE);
        if (c.parent_sees) {
            // The position reaches the parent in its own coordinates. Parent and child start at
            // the same corner, so the numbers match the touch.
            EXPECT_EQ(parent->last.local, Vec2(50, 50));
        }
    }
}

TEST(Routing, TheWidgetThatTookThePressGetsItsMotionAndRelease) {
    Tree t;
    Probe* a = probe(t.root(), {{0, 0}, {100, 100}}, MouseFilter::STOP, true);
    Probe* b = probe(t.root(), {{200, 0}, {100, 100}}, MouseFilter::STOP, true);
    t.ui.update();
    t.ui.touch_down(0, {50, 50});
    // The finger is now over `b`, yet `a` took the press and keeps the touch until release.
    t.ui.touch_move(0, {250, 50});
    t.ui.touch_up(0, {250, 50});
    EXPECT_EQ(a->log, (std::vector{EventType::PRESS, EventType::MOTION, EventType::RELEASE}));
    EXPECT_TRUE(b->log.empty());
    // Local positions are not clamped to the widget: 250 lies beyond its width of 100. Measured
    // from `b` it would have been 50.
    EXPECT_EQ(a->last.local, Vec2(250, 50));
    EXPECT_EQ(t.ui.touches_down(), 0);
}

TEST(Routing, ButtonPressCompletesOnlyWhenReleasedOverIt) {
    Tree t;
    auto* b = t.root().add<Button>(nullptr, "");
    b->set_rect({{0, 0}, {200, 100}});
    int presses = 0, downs = 0, ups = 0;
    b->pressed.connect([&] { ++presses; });
    b->button_down.connect([&] { ++downs; });
    b->button_up.connect([&] { ++ups; });
    t.ui.update();
    // A tap is a press and a release at one point, so it also accounts for the first button_down
    // and button_up.
    t.ui.tap({100, 50});
    EXPECT_EQ(presses, 1);
    t.ui.touch_down(0, {100, 50});
    EXPECT_EQ(b->state(), Button::State::PRESSED);
    t.ui.touch_move(0, {500, 50});
    // Leaving the button undoes the pressed look but does not end the capture; the release outside
    // still reaches the button.
    EXPECT_EQ(b->state(), Button::State::NORMAL);
    t.ui.touch_up(0, {500, 50});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(downs, 2);
    // Every button_down is matched by a button_up, even when the release does not count as a
    // press. Code that pairs the two signals can rely on this.
    EXPECT_EQ(ups, 2);
    b->set_disabled(true);
    t.ui.tap({100, 50});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(b->state(), Button::State::DISABLED);
}

TEST(Routing, AModalLayerBlocksEverythingBeneathIt) {
    Tree t;
    auto* under = t.root().add<Button>(nullptr, "");
    under->set_rect({{0, 0}, {1080, 1920}});
    int presses = 0;
    under->pressed.connect([&] { ++presses; });
    auto* modal = t.root().add<StackLayer>();
    modal->fill_parent();
    // The layer itself does the blocking. The dimming widget ignores touches, so a tap on it falls
    // to the layer instead of to the button beneath.
    modal->set_mouse_filter(MouseFilter::STOP);
    auto* dim = modal->add<Widget>();
    dim->set_mouse_filter(MouseFilter::IGNORE);
    auto* centre = modal->add<CenterContainer>();
    auto* ok = centre->add<Button>(nullptr, "");
    ok->set_custom_min_size({200, 100});
    int ok_presses = 0;
    ok->pressed.connect([&] { ++ok_presses; });
    t.ui.update();
    t.ui.tap({50, 50});
    // The centred button covers x 440 to 640 and y 910 to 1010, so this tap lands on it, while the
    // one at (50, 50) meets only the layer.
    t.ui.tap({540, 960});
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(ok_presses, 1);
    // Still blocking while it fades: transparency does not let touches through.
    modal->set_modulate(Color(1, 1, 1, 0));
    t.ui.tap({50, 50});
    EXPECT_EQ(presses, 0);
    // The update gives the queued removal its turn; only after it does the tap reach the button
    // beneath.
    modal->queue_free();
    t.ui.update();
    t.ui.tap({50, 50});
    EXPECT_EQ(presses, 1);
}

TEST(Routing, AnInputAreaSeesRawEventsAndCanTakeATouchFromAChild) {
    Tree t;
    std::vector<EventType> area_events;
    float travel = 0;
    // The first callback handles events that reach the area. The second looks at events on their
    // way to a child and takes the touch over by returning true.
    auto* area = t.root().add<InputArea>(
        [&](InputEvent& e) {
            area_events.push_back(e.type);
            return true;
        },
        [&](InputEvent& e) {
            // A page swipe: a mostly sideways move of more than 100 units takes the touch.
            if (e.type == EventType::PRESS) travel = 0;
            // Deltas are summed with their sign, so moving back and forth cancels out and only the
            // net sideways distance counts.
            if (e.type == EventType::MOTION) travel += e.delta.x;
            return e.type == EventType::MOTION && std::abs(travel) > 100;
        });
    area->fill_parent();
    auto* b = area->add<Button>(nullptr, "");
    b->set_rect({{0, 0}, {500, 500}});
    int presses = 0;
    b->pressed.connect([&] { ++presses; });
    t.ui.update();
    t.ui.tap({100, 100});
    EXPECT_EQ(presses, 1);
    // The second callback did see this tap, but it declined, and the button handled the events
    // before they could reach the first.
    EXPECT_TRUE(area_events.empty()) << "the button used the tap";
    t.ui.touch_down(0, {100, 100});
    // Travel is 60, under the limit, so the button keeps the touch. The next move brings it to 60
    // + 80 = 140, and the area takes over.
    t.ui.touch_move(0, {160, 100});
    EXPECT_TRUE(b->held());
    t.ui.touch_move(0, {240, 100});
    EXPECT_FALSE(b->held()) << "the swipe took the touch";
    t.ui.touch_move(0, {300, 100});
    t.ui.touch_up(0, {300, 100});
    EXPECT_EQ(presses, 1);
    // The area gets no PRESS, and the move that triggered the take-over is not handed to it
    // either: only the later move to 300 and the release arrive.
    EXPECT_EQ(area_events, (std::vector{EventType::MOTION, EventType::RELEASE}));
    t.ui.tap({800, 800});  // outside the button: the area itself
    // The two events from the swipe plus PRESS and RELEASE of this tap.
    EXPECT_EQ(area_events.size(), 4u);
}

TEST(Routing, ScrollAreaTakesADragFromAButtonAndCancelsIt) {
    Tree t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {400, 400}});
    auto* list = area->add<VBox>();
    std::vector<Button*> buttons;
    int presses = 0;
    // Ten rows of 100 in a view of 400 leave 600 to scroll, enough for the drag and some glide.
    for (int i = 0; i < 10; ++i) {
        auto* b = list->add<Button>(nullptr, "");
        b->set_custom_min_size({0, 100});
        b->pressed.connect([&] { ++presses; });
        buttons.push_back(b);
    }
    t.ui.update();
    // A tap without movement presses the button under it.
    t.ui.tap({200, 150});
    EXPECT_EQ(presses, 1);
    // A drag scrolls instead and never presses.
    t.ui.touch_down(0, {200, 350});
    // With nothing scrolled yet, y 350 falls in the row from 300 to 400, which is index 3.
    EXPECT_TRUE(buttons[3]->held());
    for (int y = 340; y >= 150; y -= 10) {
        // Time has to pass between the moves for the drag to have a speed: 10 units a frame, or
        // 600 a second. The glide after release depends on it.
        t.sched.advance(1.0 / 60);
        t.ui.touch_move(0, {200, static_cast<float>(y)});
    }
    EXPECT_FALSE(buttons[3]->held());
    EXPECT_TRUE(area->dragging());
    t.ui.touch_up(0, {200, 150});
    EXPECT_EQ(presses, 1);
    // The finger moved 200 units; the lower bound leaves room for the part spent before the area
    // took the touch.
    EXPECT_GT(area->scroll().y, 150.f);
    // It keeps gliding after the finger lets go, then stops within the content.
    const float at_release = area->scroll().y;
    t.frame();
    EXPECT_GT(area->scroll().y, at_release);
    for (int i = 0; i < 600; ++i) t.frame();
    // The speed must become exactly zero, so the glide comes to an end instead of fading for ever.
    EXPECT_EQ(area->velocity(), Vec2(0, 0));
    EXPECT_LE(area->scroll().y, area->max_scroll().y);
}

TEST(Routing, LongPressFiresOnTheSchedulerOnlyWhenTheTouchStaysStill) {
    Tree t;
    Probe* p = probe(t.root(), {{0, 0}, {400, 400}}, MouseFilter::STOP, true);
    t.ui.update();
    t.ui.touch_down(0, {100, 100});
    t.sched.advance(UiRoot::LONG_PRESS_TIME - 0.01);
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::LONG_PRESS), 0);
    // The two advances together pass the limit by 0.01 seconds, so the event is pinned to the
    // limit from both sides.
    t.sched.advance(0.02);
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::LONG_PRESS), 1);
    t.ui.touch_up(0, {100, 100});

    // Forgets the first long press, so the count below belongs to the second touch alone.
    p->log.clear();
    t.ui.touch_down(0, {100, 100});
    t.ui.touch_move(0, {200, 100});  // beyond the slop
    t.sched.advance(1.0);
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::LONG_PRESS), 0);
    t.ui.touch_up(0, {200, 100});
}

TEST(Routing, SeveralTouchesAreIndependentAndTwoMakeAPinch) {
    Tree t;
    Probe* left = probe(t.root(), {{0, 0}, {540, 1920}}, MouseFilter::STOP, true);
    Probe* right = probe(t.root(), {{540, 0}, {540, 1920}}, MouseFilter::STOP, true);
    t.ui.update();
    t.ui.touch_down(0, {400, 900});
    // The middle of the two fingers is x 550, just past the border at 540, so the zoom belongs to
    // `right` although `left` holds a finger too.
    t.ui.touch_down(1, {700, 900});
    EXPECT_EQ(t.ui.touches_down(), 2);
    EXPECT_EQ(right->last.touch, 1);
    // Spreading the fingers from 300 apart to 600 apart zooms by 2 in total, told to the
    // widget under their middle.
    for (int i = 1; i <= 10; ++i) t.ui.touch_move(1, {700.f + 30.f * i, 900});
    EXPECT_NEAR(right->zoom, 2.0, 1e-4);
    EXPECT_EQ(left->zoom, 1.0);
    t.ui.touch_up(0, {400, 900});
    t.ui.touch_up(1, {1000, 900});
    EXPECT_EQ(t.ui.touches_down(), 0);
}

TEST(Routing, TouchesTakenByTheSystemEndInCancelWithNoReleaseNorLongPress) {
    Tree t;
    Probe* p = probe(t.root(), {{0, 0}, {1080, 1920}}, MouseFilter::STOP, true);
    t.ui.update();
    t.ui.touch_down(0, {100, 100});
    t.ui.touch_down(1, {300, 100});
    t.ui.touch_move(0, {150, 100});
    // Drops the presses and the move, leaving only what the cancel and the events after it cause.
    p->log.clear();
    t.ui.cancel_touches();
    EXPECT_EQ(t.ui.touches_down(), 0);
    // One CANCEL per finger, since the same probe had taken both touches.
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::CANCEL), 2);
    // The fingers lifting afterwards, and the long-press time passing, reach nobody.
    t.ui.touch_up(0, {150, 100});
    t.ui.touch_up(1, {300, 100});
    t.sched.advance(1.0);
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::RELEASE), 0);
    EXPECT_EQ(std::count(p->log.begin(), p->log.end(), EventType::LONG_PRESS), 0);
    // Nothing held: nothing to cancel.
    p->log.clear();
    // The touches were forgotten by the first call, so a second one sends no events.
    t.ui.cancel_touches();
    EXPECT_TRUE(p->log.empty());
}

TEST(Routing, WheelBubblesToTheScrollArea) {
    Tree t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {400, 400}});
    auto* content = area->add<VBox>();
    auto* button = content->add<Button>(nullptr, "");  // a button does not take the wheel
    button->set_custom_min_size({0, 2000});
    t.ui.update();
    // A negative y scrolls towards the end of the content, hence the positive result below.
    // Content of 2000 in a view of 400 leaves 1600 to move through.
    t.ui.wheel({100, 100}, {0, -2});
    EXPECT_FLOAT_EQ(area->scroll().y, 2 * ScrollArea::WHEEL_STEP);
}

TEST(Routing, HoverEntersAndLeavesAndAFocusedFieldThatGoesStopsTheKeyboard) {
    Tree t;
    MemoryTextInput host;
    // A second root on the same scheduler, because this test needs one with a text input host.
    // Declared after `host`, it is destroyed first and never outlives the pointer it was given.
    UiRoot ui(t.sched, &host);
    auto* b = ui.root().add<Button>(nullptr, "");
    b->set_rect({{0, 0}, {200, 100}});
    auto* f = ui.root().add<TextField>(nullptr);
    f->set_rect({{0, 500}, {400, 100}});
    ui.update();
    ui.hover({50, 50});
    EXPECT_TRUE(b->hovered());
    EXPECT_EQ(b->state(), Button::State::HOVER);
    // This point is in the gap between the button, which ends at y 100, and the field, which
    // starts at 500.
    ui.hover({50, 300});
    EXPECT_FALSE(b->hovered());
    ui.tap({100, 550});
    ASSERT_TRUE(f->has_focus());
    ASSERT_TRUE(host.active);
    // The result of remove_child() is dropped, so `f` is not used after this line; the checks look
    // only at the root and the host.
    ui.root().remove_child(f);
    EXPECT_EQ(ui.focused(), nullptr);
    EXPECT_FALSE(host.active);
}

TEST(TextFieldTest, TypingSelectionPasteAndSecretMode) {
    Tree t;
    MemoryTextInput host;
    UiRoot ui(t.sched, &host);
    auto* f = ui.root().add<TextField>(game_font(), 36.f);
    f->set_rect({{0, 0}, {600, 100}});
    // The limit counts characters, not bytes: "olá mund" is 8 characters but 9 bytes in UTF-8.
    f->set_max_length(8);
    std::vector<std::string> changes;
    f->text_changed.connect([&](const std::string& s) { changes.push_back(s); });
    ui.update();
    ui.tap({300, 50});
    EXPECT_TRUE(f->has_focus());
    EXPECT_TRUE(host.active) << "focus asks for the on-screen keyboard";
    ui.text("olá\x01 mundo!");  // control characters dropped, cut at the limit
    EXPECT_EQ(f->text(), "olá mund");
    ui.key(SDLK_a, KMOD_CTRL);
    ui.key(SDLK_c, KMOD_CTRL);
    EXPECT_EQ(host.clip, "olá mund");
    // Ends the selection of the whole text and puts the caret at the start, so the two shifted
    // steps select just "ol".
    ui.key(SDLK_HOME, 0);
    ui.key(SDLK_RIGHT, KMOD_SHIFT);
    ui.key(SDLK_RIGHT, KMOD_SHIFT);
    EXPECT_EQ(f->selected_text(), "ol");
    host.clip = "XY";
    // The paste replaces the selection, two characters for two, so the full field stays at its
    // limit of 8 and nothing is cut.
    ui.key(SDLK_v, KMOD_CTRL);
    EXPECT_EQ(f->text(), "XYá mund");
    ui.key(SDLK_END, 0);
    ui.key(SDLK_BACKSPACE, 0);
    EXPECT_EQ(f->text(), "XYá mun");

    f->set_secret(true);
    ui.key(SDLK_a, KMOD_CTRL);
    // A marker value: if the copy went through, it would be overwritten.
    host.clip = "kept";
    ui.key(SDLK_c, KMOD_CTRL);
    EXPECT_EQ(host.clip, "kept") << "a password is never copied";
    ASSERT_FALSE(changes.empty());
    // The last change reported is still the one from the backspace; turning secret mode on and
    // trying to copy report no new text.
    EXPECT_EQ(changes.back(), "XYá mun");

    // Outside the field, which is 600 by 100. A touch elsewhere is enough to take the focus away,
    // and the keyboard goes with it.
    ui.tap({900, 900});  // elsewhere: focus and keyboard go
    EXPECT_FALSE(f->has_focus());
    EXPECT_FALSE(host.active);
}

}  // namespace
}  // namespace zatra::gfx::test
