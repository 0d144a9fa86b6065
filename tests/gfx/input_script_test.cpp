// The scripted input that drives screenshot runs: what it accepts, and what its steps do
// to a tree frame by frame.
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/input_script.hpp"
#include "engine/gfx/label.hpp"
#include "gfx_test_util.hpp"

#include <functional>

namespace zatra::gfx::test {
namespace {

// Each test parses script text, steps the script once after every frame against a live widget
// tree, and reads the outcome from the script object and from the tree. ScriptRun joins the test
// tree to that loop and gathers the screenshot paths, so a test only has to parse, run and check.
// A refused parse explains itself through the error string, while a step that goes wrong during
// the run shows in failed() and failure(). The later tests deal with gestures spread over frames
// and with text that must be reachable, not merely present in the tree.
TEST(InputScriptTest, RefusesWhatItDoesNotUnderstandWithTheLine) {
    struct Case {
        const char* text;
        const char* error_part;
    } cases[] = {
        {"tap 1", "line 1: wrong number"},
        {"wait 1\njump 3", "line 2: unknown step"},
        {"tap 10 abc", "'abc' is not a number"},
        {"tap 10 nan", "'nan' is not a number"},
        {"shot", "needs a text"},
        {"shot ../../etc/x", "shot name"},
        {"shot /tmp/x", "shot name"},
        {"drag 1 2 3", "wrong number"},
    };
    for (const auto& c : cases) {
        // A fresh script and error string per case, so a message left by one case cannot satisfy
        // the next.
        InputScript s;
        std::string err;
        EXPECT_FALSE(s.parse(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error_part), std::string::npos) << c.text << " -> " << err;
    }
    InputScript ok;
    std::string err;
    // Covers a comment line, an empty line, a comment after a step and a '#' inside quotes, which
    // has to stay part of the text. Only acceptance is checked; the script is not run.
    EXPECT_TRUE(ok.parse("# a comment\n\nwait 0.5   # trailing\ntap 540 960\nexpect-text \"a # b\"\nquit\n", err))
        << err;
}

struct ScriptRun : Tree {
    // Runs the script to its end at 60 frames per second; the shots it asked for.
    std::vector<std::string> run(InputScript& s, int max_frames = 1000) {
        std::vector<std::string> shots;
        // The cap ends a script that never finishes: 1000 frames are about 16.7 seconds of script
        // time. Reaching it is not reported, so callers check finished(), failed() or the tree.
        for (int i = 0; i < max_frames; ++i) {
            // The frame comes before the step, so the script acts on a tree that has had its turn
            // after the previous step.
            frame();
            // Declared inside the loop so that a path set in one frame is not counted again in the
            // next.
            std::filesystem::path shot;
            const bool more = s.step(ui, 1.0 / 60, "out", shot);
            // Stored before the loop can end, which keeps a shot asked for by the very last step.
            if (!shot.empty()) shots.push_back(shot.string());
            if (!more) break;
        }
        return shots;
    }
};

TEST(InputScriptTest, TapsByTextChecksTextAndTakesShots) {
    ScriptRun t;
    auto* b = t.root().add<Button>(game_font(), "Jogar");
    b->set_rect({{100, 100}, {400, 120}});
    auto* label = t.root().add<Label>(game_font(), "0");
    label->set_position({100, 400});
    int presses = 0;
    b->pressed.connect([&] {
        ++presses;
        label->set_text("Pressed " + std::to_string(presses));
    });
    InputScript s;
    std::string err;
    // The tap by text makes the first press. The point (300, 160) lies inside the button, x 100 to
    // 500 and y 100 to 220, and makes the second, so the label reads "Pressed 2" when it is
    // checked.
    ASSERT_TRUE(s.parse("tap-text Jogar\nwait 0.2\ntap 300 160\nexpect-text \"Pressed 2\"\nshot after\n"
                        "expect-no-text Oops\n",
                        err))
        << err;
    const auto shots = t.run(s);
    EXPECT_FALSE(s.failed()) << s.failure();
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(shots, std::vector<std::string>{(std::filesystem::path("out") / "after.png").string()});

    InputScript fails;
    ASSERT_TRUE(fails.parse("expect-text Vitória\ntap 1 1\n", err));
    t.run(fails);
    EXPECT_TRUE(fails.failed());
    EXPECT_NE(fails.failure().find("line 1"), std::string::npos);
    InputScript missing;
    ASSERT_TRUE(missing.parse("tap-text Sair\n", err));
    t.run(missing);
    EXPECT_NE(missing.failure().find("no text 'Sair' on screen"), std::string::npos);
}

TEST(InputScriptTest, DragsOverFramesAndPinchesWithTwoTouches) {
    ScriptRun t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {1080, 1000}});
    auto* content = area->add<VBox>();
    content->add<Widget>()->set_custom_min_size({0, 5000});
    InputScript s;
    std::string err;
    // The finger travels 600 units upwards in 0.25 seconds, 15 frames at this rate; the wait
    // leaves time for the glide.
    ASSERT_TRUE(s.parse("drag 540 900 540 300 0.25\nwait 1\n", err));
    t.run(s);
    EXPECT_FALSE(s.failed());
    // A lower bound rather than an exact distance. The content is 5000 high in a view of 1000, so
    // its end at 4000 does not cut the movement short.
    EXPECT_GT(area->scroll().y, 550);  // the drag, then some glide
    EXPECT_EQ(t.ui.touches_down(), 0);

    struct Zoom : Widget {
        double zoom = 1;
        bool on_input(InputEvent& e) override {
            // Each MAGNIFY carries only the change since the one before, so the product of the
            // factors is the whole zoom: 400 / 200 = 2.
            if (e.type == EventType::MAGNIFY) zoom *= e.factor;
            return true;
        }
    };
    ScriptRun p;
    auto* z = p.root().add<Zoom>();
    z->set_rect({{0, 0}, {1080, 1920}});
    InputScript pinch;
    ASSERT_TRUE(pinch.parse("pinch 540 960 200 400 0.2\n", err));
    p.run(pinch);
    EXPECT_NEAR(z->zoom, 2.0, 1e-3);
    EXPECT_EQ(p.ui.touches_down(), 0);
}

// A tap by text reaches only what a finger could: each case puts the one "Alvo" button
// somewhere a person cannot tap it, and the script must stop at that line with the reason
// (and the button must not have been pressed); the same script passes once it is reachable.
TEST(InputScriptTest, TapsByTextOnlyWhatAFingerCouldReach) {
    struct Case {
        const char* what;
        std::function<void(Widget& root, Button& target)> place;
        std::function<void(Widget& root, Button& target)> make_reachable;
        const char* reason;
    } cases[] = {
        {"scrolled out of view",
         [](Widget& root, Button& b) {
             auto* area = root.add<ScrollArea>();
             area->name = "list";
             area->set_rect({{0, 0}, {1080, 600}});
             auto* list = area->add<VBox>(10.f);
             // This filler and the separation put the button at y 2010 of the list, far below the
             // 600 high view.
             list->add<Widget>()->set_custom_min_size({0, 2000});
             // The same button object moves to the new parent, so the press counter connected to
             // it earlier still counts.
             list->add_child(b.parent()->remove_child(&b));
         },
         [](Widget& root, Button& b) {
             // Relies on the area being the last child of the root, as place() left it; with
             // anything added after it the cast would be wrong.
             auto* area = static_cast<ScrollArea*>(root.child(root.child_count() - 1));
             area->ensure_visible(b);
         },
         "cut off by 'list'"},
        {"under a modal",
         [](Widget& root, Button&) {
             // Added after the button and as large as the root, so it lies on top of the button.
             auto* modal = root.add<Widget>();
             modal->name = "modal";
             modal->fill_parent();
         },
         [](Widget& root, Button&) { root.child(root.child_count() - 1)->set_visible(false); }, "covered by 'modal'"},
        {"hidden", [](Widget&, Button& b) { b.set_visible(false); }, [](Widget&, Button& b) { b.set_visible(true); },
         "it is hidden"},
        {"partly clipped with its centre outside",
         [](Widget& root, Button& b) {
             auto* clip = root.add<Widget>();
             clip->name = "strip";
             clip->set_rect({{0, 0}, {500, 1920}});
             clip->set_clip_children(true);
             clip->add_child(b.parent()->remove_child(&b));
             b.set_rect({{300, 100}, {600, 120}});  // centre at x 600
         },
         [](Widget&, Button& b) {
             // The centre is now at x 400, inside the strip, although the right edge at 700 is
             // still cut at 500. A visible centre is enough.
             b.set_rect({{100, 100}, {600, 120}});
         },
         "cut off by 'strip'"},
        {"outside the window",
         [](Widget&, Button& b) {
             b.set_rect({{100, 2500}, {400, 120}});
         },
         [](Widget&, Button& b) {
             b.set_rect({{100, 100}, {400, 120}});
         },
         "outside the window"},
    };
    for (const auto& c : cases) {
        ScriptRun t;
        auto* b = t.root().add<Button>(game_font(), "Alvo");
        // The rect alone is not enough: in the scrolled case a VBox places the button and takes
        // its height from the minimum size.
        b->set_custom_min_size({400, 120});
        b->set_rect({{100, 100}, {400, 120}});
        int presses = 0;
        b->pressed.connect([&] { ++presses; });
        c.place(t.root(), *b);
        t.frame();

        for (const char* script : {"frames 1\ntap-text Alvo\n", "frames 1\nexpect-text Alvo\n"}) {
            InputScript s;
            std::string err;
            ASSERT_TRUE(s.parse(script, err)) << err;
            t.run(s);
            EXPECT_TRUE(s.failed()) << c.what << ": " << script;
            EXPECT_NE(s.failure().find("line 2"), std::string::npos) << c.what << ": " << s.failure();
            EXPECT_NE(s.failure().find(c.reason), std::string::npos) << c.what << ": " << s.failure();
        }
        EXPECT_EQ(presses, 0) << c.what;
        InputScript absent;
        std::string err;
        // Text that is in the tree but out of reach counts as absent, so this passes exactly where
        // expect-text failed.
        ASSERT_TRUE(absent.parse("expect-no-text Alvo\n", err));
        t.run(absent);
        EXPECT_FALSE(absent.failed()) << c.what << ": " << absent.failure();

        c.make_reachable(t.root(), *b);
        t.frame();
        InputScript s;
        ASSERT_TRUE(s.parse("frames 1\ntap-text Alvo\nexpect-text Alvo\n", err));
        t.run(s);
        EXPECT_FALSE(s.failed()) << c.what << ": " << s.failure();
        // One press in total, which also shows that the refused taps above left nothing behind.
        EXPECT_EQ(presses, 1) << c.what;
    }
}

// A label that takes no touches of its own counts when nothing covers it; the button whose
// label it is counts through it.
TEST(InputScriptTest, FindsLabelsAndTheButtonsTheyAreIn) {
    ScriptRun t;
    auto* label = t.root().add<Label>(game_font(), "Placar");
    // Hit-testing passes over an IGNORE label, so a search that wanted the hit to be the label
    // itself would miss both labels here.
    label->set_mouse_filter(MouseFilter::IGNORE);
    label->set_position({100, 400});
    auto* b = t.root().add<Button>(game_font());
    b->set_rect({{100, 100}, {400, 120}});
    auto* inner = b->add<Label>(game_font(), "Dentro");
    inner->set_mouse_filter(MouseFilter::IGNORE);
    inner->set_position({20, 20});
    t.frame();
    std::string why;
    EXPECT_EQ(InputScript::find_reachable_text(t.ui, "Placar", why), label) << why;
    EXPECT_EQ(InputScript::find_reachable_text(t.ui, "Dentro", why), inner) << why;
    auto* cover = t.root().add<Widget>();
    // Spans y 380 to 580, over the label at 400 but clear of the button, which ends at 220. It has
    // no name, so the reason describes it by its parent.
    cover->set_rect({{0, 380}, {1080, 200}});
    t.frame();
    EXPECT_EQ(InputScript::find_reachable_text(t.ui, "Placar", why), nullptr);
    EXPECT_NE(why.find("covered by a widget inside 'root'"), std::string::npos) << why;
}

}  // namespace
}  // namespace zatra::gfx::test
