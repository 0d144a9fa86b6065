// Containers place their children from minimum sizes and size flags, with no GL context.
#include "engine/gfx/containers.hpp"
#include "engine/gfx/label.hpp"
#include "gfx_test_util.hpp"

namespace zatra::gfx::test {
namespace {

// Plain widgets with known minimum sizes are put into containers, and the rectangles they end up
// with are compared with numbers worked out by hand. sized() makes such a child: the minimum is
// what the container has to grant, and the flags say what to do with room beyond it. Containers
// place children during ui.update(), so tests that change a size or visibility run it again before
// reading the result. Scrolling needs no such update, as the content moves within the call.
Widget* sized(Widget& parent, Vec2 min, unsigned h = FILL, unsigned v = FILL) {
    auto* w = parent.add<Widget>();
    w->set_custom_min_size(min);
    w->set_h_flags(h);
    w->set_v_flags(v);
    return w;
}

TEST(CanvasTest, WidthIsFixedAndHeightFollowsTheAspectButNeverBelowTheMinimum) {
    struct Case {
        int w, h;
        Vec2 canvas;
    } cases[] = {
        {540, 960, {1080, 1920}},    // 9:16
        {1080, 2400, {1080, 2400}},  // a tall phone
        {1170, 2532, {1080, 2337.2307f}},
        {1920, 1080, {1080, 1920}},  // landscape keeps the minimum
        {0, 0, {1080, 1920}},
    };
    for (const auto& c : cases) {
        // The height is h * 1080 / w, so 1170 x 2532 gives 2337.23. For 1920 x 1080 that would be
        // 607.5, which is raised to 1920. A window of no size must give the minimum as well,
        // instead of a division by zero.
        const Vec2 got = UiRoot::canvas_for_window(c.w, c.h);
        EXPECT_FLOAT_EQ(got.x, c.canvas.x) << c.w << "x" << c.h;
        EXPECT_NEAR(got.y, c.canvas.y, 0.01) << c.w << "x" << c.h;
    }
}

TEST(LayoutTest, VerticalBoxStacksWithSeparationAndSharesExtraRoomByStretchRatio) {
    Tree t;
    auto* box = t.root().add<VBox>(10.f);
    box->set_rect({{0, 0}, {300, 500}});
    Widget* a = sized(*box, {100, 50});
    Widget* b = sized(*box, {0, 40}, FILL, FILL | EXPAND);
    Widget* c = sized(*box, {0, 40}, SHRINK_CENTER, FILL | EXPAND);
    // The ratio only divides the room left after minimums and separations. `b` stays at its
    // default share, so the split is 1 to 3.
    c->stretch_ratio = 3;
    t.ui.update();
    // 500 - (50 + 40 + 40 + 2 * 10) = 350 extra: 1/4 to b, 3/4 to c.
    expect_rect(*a, {{0, 0}, {300, 50}});
    expect_rect(*b, {{0, 60}, {300, 40 + 87.5f}});
    // It starts at 60 + 127.5 + 10 = 197.5. Across the box it shrinks to its minimum width of 0,
    // which centres it at x 150.
    expect_rect(*c, {{150, 197.5f}, {0, 40 + 262.5f}});
    // The minimum ignores the extra room: the widest child, and 50 + 40 + 40 plus two separations.
    EXPECT_EQ(box->min_size(), Vec2(100, 150));
}

TEST(LayoutTest, HorizontalBoxAlignmentAndHiddenChildrenTakeNoRoom) {
    Tree t;
    auto* box = t.root().add<HBox>(20.f);
    box->set_rect({{0, 0}, {400, 100}});
    box->set_alignment(BoxAlign::CENTER);
    Widget* a = sized(*box, {60, 30}, FILL, SHRINK_END);
    Widget* hidden = sized(*box, {500, 30});
    // Must drop out together with its separation; its 500 alone would not fit in the box.
    hidden->set_visible(false);
    Widget* b = sized(*box, {100, 30});
    t.ui.update();
    // 60 + 20 + 100 = 180 of 400: 110 on each side.
    expect_rect(*a, {{110, 70}, {60, 30}});
    // Starts after `a` and one separation, 110 + 60 + 20, and fills the full height, while
    // SHRINK_END put `a` at 100 - 30 = 70.
    expect_rect(*b, {{190, 0}, {100, 100}});
    EXPECT_EQ(box->min_size(), Vec2(180, 30));
}

TEST(LayoutTest, GridColumnsTakeTheirWidestChildAndRowsTheirTallest) {
    Tree t;
    auto* grid = t.root().add<GridContainer>(2, 10.f, 5.f);
    grid->set_position({0, 0});
    Widget* a = sized(*grid, {100, 20});
    Widget* b = sized(*grid, {50, 40});
    Widget* c = sized(*grid, {70, 10});
    t.ui.update();
    // Columns are 100 and 50 wide with 10 between them; rows are 40 and 10 high with 5 between
    // them.
    EXPECT_EQ(grid->min_size(), Vec2(160, 55));
    // No size was ever set, so the grid has grown to its minimum.
    EXPECT_EQ(grid->size(), Vec2(160, 55));
    expect_rect(*a, {{0, 0}, {100, 40}});
    expect_rect(*b, {{110, 0}, {50, 40}});
    expect_rect(*c, {{0, 45}, {100, 10}});
}

TEST(LayoutTest, FlowWrapsIntoRowsAtItsWidth) {
    Tree t;
    auto* flow = t.root().add<FlowContainer>(10.f, 10.f);
    flow->set_rect({{0, 0}, {250, 0}});
    std::vector<Widget*> items;
    for (int i = 0; i < 5; ++i) items.push_back(sized(*flow, {100, 30}));
    t.ui.update();
    EXPECT_EQ(flow->row_count(), 3);  // two per row: 100 + 10 + 100 <= 250 < 320
    expect_rect(*items[1], {{110, 0}, {100, 30}});
    expect_rect(*items[2], {{0, 40}, {100, 30}});
    expect_rect(*items[4], {{0, 80}, {100, 30}});
    // The height was set to 0 and follows from the rows: 3 * 30 + 2 * 10.
    EXPECT_FLOAT_EQ(flow->size().y, 110);
    EXPECT_FLOAT_EQ(flow->min_size(250).y, 110);
    // All five need 5 * 100 + 4 * 10 = 540. The width passed in decides the wrapping, not the
    // current width of 250.
    EXPECT_FLOAT_EQ(flow->min_size(1000).y, 30);  // all in one row when there is room
}

TEST(LayoutTest, MarginCentreAndPanelPlaceTheirChild) {
    Tree t;
    auto* margin = t.root().add<MarginContainer>(Margins{10, 20, 30, 40});
    margin->set_rect({{0, 0}, {200, 200}});
    Widget* in_margin = sized(*margin, {10, 10});

    auto* centre = t.root().add<CenterContainer>();
    centre->set_rect({{0, 0}, {300, 200}});
    Widget* in_centre = sized(*centre, {101, 50});

    StyleBox st;
    st.content = Margins::all(24);
    auto* panel = t.root().add<Panel>(make_style(st));
    panel->set_position({0, 0});
    Widget* in_panel = sized(*panel, {100, 60});
    t.ui.update();

    // The margins are left, top, right and bottom: 200 - 10 - 30 = 160 wide and 200 - 20 - 40 =
    // 140 high.
    expect_rect(*in_margin, {{10, 20}, {160, 140}});
    // (300 - 101) / 2 is 99.5, which the odd width was picked to produce.
    expect_rect(*in_centre, {{99, 75}, {101, 50}});  // floored to whole units
    // The panel takes its size from the child plus 24 of content margin on each side.
    EXPECT_EQ(panel->size(), Vec2(148, 108));
    expect_rect(*in_panel, {{24, 24}, {100, 60}});
}

TEST(LayoutTest, AnchorsFollowTheParentWhenItResizes) {
    Tree t;
    auto* parent = t.root().add<Widget>();
    parent->set_rect({{0, 0}, {400, 400}});
    auto* full = parent->add<Widget>();
    full->set_preset(Preset::FULL_RECT, 10);
    auto* bottom = parent->add<Widget>();
    // The height is given before the preset, which spans the width and holds the widget to the
    // bottom edge: 400 - 50 = 350 now, 800 - 50 = 750 after the resize.
    bottom->set_size({0, 50});
    bottom->set_preset(Preset::BOTTOM_WIDE);
    t.ui.update();
    expect_rect(*full, {{10, 10}, {380, 380}});
    expect_rect(*bottom, {{0, 350}, {400, 50}});
    parent->set_size({600, 800});
    t.ui.update();
    expect_rect(*full, {{10, 10}, {580, 780}});
    expect_rect(*bottom, {{0, 750}, {600, 50}});
}

TEST(LayoutTest, ResizeNotificationAndCentredPivot) {
    Tree t;
    auto* w = t.root().add<Widget>();
    int resized = 0;
    w->resized.connect([&] { ++resized; });
    w->set_pivot_centered(true);
    w->set_size({200, 100});
    // The notice is sent within set_size(), with no update in between, and the centred pivot has
    // followed by then.
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(w->pivot(), Vec2(100, 50));
    w->set_size({200, 100});
    EXPECT_EQ(resized, 1);  // same size: no notice
}

TEST(LayoutTest, WrappedLabelInABoxGetsTheHeightOfItsLines) {
    // Stops here if the font is missing, since the line height below is read through it.
    ASSERT_TRUE(game_font()) << "art/fonts/LeagueSpartan.ttf does not load";
    Tree t;
    auto* box = t.root().add<VBox>();
    box->set_rect({{0, 0}, {300, 0}});
    auto* label = box->add<Label>(game_font(), "one two three four five six seven eight nine ten", 32.f);
    label->set_autowrap(true);
    t.ui.update();
    const float line = game_font()->line_height(32);
    // Means at least three lines without fixing where they break, which depends on the font's
    // widths.
    EXPECT_GT(label->size().y, 2.5f * line);
    EXPECT_FLOAT_EQ(box->size().y, label->size().y);
    // The height goes back to 0 along with the new width, so the box is free to end up at a single
    // line.
    box->set_size({2000, 0});
    t.ui.update();
    EXPECT_NEAR(label->size().y, line, 1.0);
}

TEST(ScrollTest, ScrollIsClampedToTheContent) {
    Tree t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {300, 400}});
    auto* content = area->add<VBox>();
    for (int i = 0; i < 10; ++i) sized(*content, {0, 100});
    t.ui.update();
    EXPECT_EQ(content->size(), Vec2(300, 1000));
    EXPECT_EQ(area->max_scroll(), Vec2(0, 600));
    struct Case {
        float want, got;
    } cases[] = {{-50, 0}, {250, 250}, {600, 600}, {5000, 600}};
    for (auto c : cases) {
        area->set_scroll({0, c.want});
        EXPECT_FLOAT_EQ(area->scroll().y, c.got) << c.want;
        // The content sits at minus the clamped scroll right after the call, not at the next
        // update.
        EXPECT_FLOAT_EQ(content->position().y, -c.got);
    }
    // Content that shrinks pulls the scroll back.
    for (int i = 0; i < 7; ++i) content->child(i)->set_visible(false);
    t.ui.update();
    // Three rows of 100 remain, less than the view of 400, so the scroll left at 600 by the last
    // case has nowhere to go but 0.
    EXPECT_FLOAT_EQ(area->scroll().y, 0);
}

TEST(ScrollTest, ANarrowCentredContentStaysCentredWhileScrolled) {
    Tree t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {300, 400}});
    auto* content = area->add<VBox>();
    content->set_custom_min_size({200, 0});
    content->set_h_flags(SHRINK_CENTER);
    for (int i = 0; i < 10; ++i) sized(*content, {0, 100});
    t.ui.update();
    EXPECT_EQ(content->position(), Vec2(50, 0));
    area->set_scroll({0, 250});
    // The x stays at (300 - 200) / 2 = 50; scrolling must change only y and not reset the
    // centring.
    EXPECT_EQ(content->position(), Vec2(50, -250));
}

TEST(ScrollTest, EnsureVisibleScrollsAsLittleAsNeeded) {
    Tree t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {300, 400}});
    auto* content = area->add<VBox>();
    std::vector<Widget*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(sized(*content, {0, 100}));
    auto* nested = rows[9]->add<Widget>();
    nested->set_rect({{0, 50}, {10, 10}});
    t.ui.update();
    struct Case {
        int row;
        float margin, scroll;
    } cases[] = {
        {5, 0, 200},  // rows 5 ends at 600: the view's bottom moves there
        {4, 0, 200},  // already shown: no move
        {1, 20, 80},  // above: its top (less the margin) becomes the view's top
        {9, 0, 600},  // the last row: as far as the content goes
        {0, 50, 0},   // no room above the first row: stops at the start
    };
    for (const auto& c : cases) {
        // The cases form a chain, each starting where the last one left the scroll. Row 5 needs
        // 600 - 400 = 200; row 4, at 400 to 500, is then inside the view; row 1 goes to 100 - 20 =
        // 80.
        area->ensure_visible(*rows[static_cast<std::size_t>(c.row)], c.margin);
        EXPECT_FLOAT_EQ(area->scroll().y, c.scroll) << "row " << c.row;
    }
    area->ensure_visible(*nested);
    // The nested widget sits at 900 + 50 and is 10 high, so its bottom is at 960. Its place must
    // be worked out through its row, not taken from its own position.
    EXPECT_FLOAT_EQ(area->scroll().y, 960 - 400) << "a widget inside a row";
    Widget outside;
    area->ensure_visible(outside);
    EXPECT_FLOAT_EQ(area->scroll().y, 560) << "a widget elsewhere changes nothing";
}

}  // namespace
}  // namespace zatra::gfx::test
