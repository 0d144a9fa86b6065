// Seeded random input: the same events for the same seed, every kind of event, touches
// always lifted, and the back key reaching the navigator.
#include "engine/gfx/monkey.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "gfx_test_util.hpp"

#include <SDL_keycode.h>

namespace zatra::gfx::test {
namespace {

// Takes every pointer event over the whole window and writes it down.
struct Recorder : Widget {
    std::vector<std::string> events;
    int long_presses = 0, magnifies = 0, wheels = 0;
    bool on_input(InputEvent& e) override {
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %.2f %.2f %.3f", static_cast<int>(e.type), e.touch, e.pos.x, e.pos.y,
                      e.factor);
        events.push_back(line);
        long_presses += e.type == EventType::LONG_PRESS;
        magnifies += e.type == EventType::MAGNIFY;
        wheels += e.type == EventType::WHEEL;
        return true;
    }
};

struct MonkeyRun : Tree {
    Recorder* rec;
    std::vector<int> keys;
    explicit MonkeyRun(std::uint64_t seed, long frames) {
        rec = root().add<Recorder>();
        rec->fill_parent();
        ui.unhandled_key.connect([this](int k, std::uint16_t) { keys.push_back(k); });
        Monkey m(seed);
        for (long i = 0; i < frames; ++i) {
            frame();
            m.step(ui);
            if (i == 0) first = m.last_event();
        }
        m.finish(ui);
        monkey_events = m.events();
        recent = m.recent_events();
        last = m.last_event();
        for (int k = 0; k < Monkey::KINDS; ++k) kinds.push_back(m.count(static_cast<Monkey::Kind>(k)));
    }
    std::string first, recent, last;
    long monkey_events = 0;
    std::vector<long> kinds;
};

TEST(MonkeyTest, TheSameSeedGivesTheSameEvents) {
    MonkeyRun a(7, 3000), b(7, 3000), c(8, 3000);
    EXPECT_EQ(a.rec->events, b.rec->events);
    EXPECT_EQ(a.keys, b.keys);
    EXPECT_NE(a.rec->events, c.rec->events);
    // What a failed run prints: the last events, oldest first, the newest being the last one.
    EXPECT_EQ(std::count(a.recent.begin(), a.recent.end(), '\n'), 8);
    EXPECT_EQ(a.recent.rfind(a.last), a.recent.size() - a.last.size() - 1);
    // Pinned, so that a change of the generator or of the order of its draws shows here.
    EXPECT_EQ(MonkeyRun(1, 1).first, "frame 1: drag 31 880 -> 272 1153 over 7 frames");
}

TEST(MonkeyTest, SpreadsEveryKindOfEventAndLiftsEveryTouch) {
    MonkeyRun r(3, 20000);
    // About one event every ten frames; long presses hold the next one back a little.
    EXPECT_GT(r.monkey_events, 20000 / 12);
    EXPECT_LT(r.monkey_events, 20000 / 9);
    for (int k = 0; k < Monkey::KINDS; ++k)
        EXPECT_GT(r.kinds[static_cast<std::size_t>(k)], 0) << Monkey::kind_name(static_cast<Monkey::Kind>(k));
    EXPECT_GT(r.rec->long_presses, 0);
    EXPECT_GT(r.rec->magnifies, 0);
    EXPECT_GT(r.rec->wheels, 0);
    EXPECT_EQ(r.ui.touches_down(), 0);
    // Both spellings of the back key.
    EXPECT_NE(std::find(r.keys.begin(), r.keys.end(), SDLK_ESCAPE), r.keys.end());
    EXPECT_NE(std::find(r.keys.begin(), r.keys.end(), SDLK_AC_BACK), r.keys.end());
    // Every point lies in the window.
    for (const auto& e : r.rec->events) {
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(e.c_str(), "%*d %*d %f %f", &x, &y), 2);
        if (e.rfind("5 ", 0) == 0 || e.rfind("6 ", 0) == 0) continue;  // wheel and pinch centres
        EXPECT_TRUE(x >= -400 && x <= 1480 && y >= -400 && y <= 2320) << e;
    }
}

TEST(MonkeyTest, TheBackKeyClosesWhatTheNavigatorHasOpen) {
    struct Modal : Screen {
        Modal() : Screen("modal", Layer::MODAL) {}
        void build() override {}
    };
    struct Menu : Screen {
        Menu() : Screen("menu") {}
        void build() override {}
    };
    Tree t;
    ScreenNavigator nav(t.ui);
    nav.show(std::make_unique<Menu>());
    for (int i = 0; i < 5; ++i) nav.push_new<Modal>();
    Monkey m(5);
    for (int i = 0; i < 3000 && nav.depth() > 1; ++i) {
        t.frame();
        m.step(t.ui);
    }
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(nav.screen()->screen_name(), "menu");
    EXPECT_EQ(Monkey::check_tree(t.root()), "");
}

}  // namespace
}  // namespace zatra::gfx::test
