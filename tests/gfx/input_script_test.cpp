// The scripted input that drives screenshot runs: what it accepts, and what its steps do
// to a tree frame by frame.
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/input_script.hpp"
#include "gfx_test_util.hpp"

namespace zatra::gfx::test {
namespace {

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
        InputScript s;
        std::string err;
        EXPECT_FALSE(s.parse(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error_part), std::string::npos) << c.text << " -> " << err;
    }
    InputScript ok;
    std::string err;
    EXPECT_TRUE(ok.parse("# a comment\n\nwait 0.5   # trailing\ntap 540 960\nexpect-text \"a # b\"\nquit\n", err))
        << err;
}

struct ScriptRun : Tree {
    // Runs the script to its end at 60 frames per second; the shots it asked for.
    std::vector<std::string> run(InputScript& s, int max_frames = 1000) {
        std::vector<std::string> shots;
        for (int i = 0; i < max_frames; ++i) {
            frame();
            std::filesystem::path shot;
            const bool more = s.step(ui, 1.0 / 60, "out", shot);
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
    EXPECT_NE(missing.failure().find("no visible text 'Sair'"), std::string::npos);
}

TEST(InputScriptTest, DragsOverFramesAndPinchesWithTwoTouches) {
    ScriptRun t;
    auto* area = t.root().add<ScrollArea>();
    area->set_rect({{0, 0}, {1080, 1000}});
    auto* content = area->add<VBox>();
    content->add<Widget>()->set_custom_min_size({0, 5000});
    InputScript s;
    std::string err;
    ASSERT_TRUE(s.parse("drag 540 900 540 300 0.25\nwait 1\n", err));
    t.run(s);
    EXPECT_FALSE(s.failed());
    EXPECT_GT(area->scroll().y, 550);  // the drag, then some glide
    EXPECT_EQ(t.ui.touches_down(), 0);

    struct Zoom : Widget {
        double zoom = 1;
        bool on_input(InputEvent& e) override {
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

}  // namespace
}  // namespace zatra::gfx::test
