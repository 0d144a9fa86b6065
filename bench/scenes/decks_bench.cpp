// The CPU side of deck-builder and collection frames without a GL context while a finger
// drags the deck strip sideways or the card grid up and down (34 cards on the page): the
// scheduler (tweens, inertia), layout, the walk that emits every quad and their batching
// into draws (a recording backend stands in for GL). Each frame is timed on its own, so the
// counters carry the 95th percentile besides the mean.
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/ui_root.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/decks/collection_screen.hpp"
#include "scenes/decks/deck_builder.hpp"
#include "scenes/menu/main_menu.hpp"
#include "ui/game_services.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using namespace zatra;

enum class Target { STRIP, GRID, COLLECTION };

struct Bench {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zatra_decks_bench";
    std::unique_ptr<GameServices> gs;
    std::unique_ptr<gfx::UiRoot> ui;
    std::unique_ptr<gfx::ScreenNavigator> nav;
    gfx::BatchRenderer renderer{make_backend()};
    gfx::ScrollArea* list = nullptr;

    explicit Bench(Target target) {
        std::filesystem::remove_all(dir);
        GameServicesOptions o;
        o.data_dir = dir;
        o.open_audio = false;
        gs = std::make_unique<GameServices>(std::move(o));
        gs->account.set_api_base("http://127.0.0.1:9");
        ui = std::make_unique<gfx::UiRoot>(gs->scheduler);
        ui->set_canvas_size({1080, 2340});
        nav = std::make_unique<gfx::ScreenNavigator>(*ui);
        auto* menu = static_cast<MainMenu*>(nav->show(std::make_unique<MainMenu>(*gs)));
        DeckBuilderPanel::view_mode() = "grid";
        CollectionPanel::view_mode() = "compact";
        if (target == Target::COLLECTION) {
            auto* panel = static_cast<CollectionPanel*>(menu->open_panel(std::make_unique<CollectionPanel>(*gs)));
            for (int i = 0; i < 60; ++i) frame();
            list = panel->scroll();
        } else {
            auto* panel = static_cast<DeckBuilderPanel*>(menu->open_panel(std::make_unique<DeckBuilderPanel>(*gs)));
            for (int i = 0; i < 60; ++i) frame();
            list = target == Target::STRIP ? panel->deck_strip() : panel->collection_scroll();
        }
    }
    ~Bench() {
        nav.reset();
        ui.reset();
        gs.reset();
        std::filesystem::remove_all(dir);
    }
    static std::unique_ptr<gfx::DrawBackend> make_backend() {
        auto b = std::make_unique<gfx::RecordingBackend>();
        b->keep_vertices = false;
        return b;
    }
    gfx::RenderStats frame() {
        gs->scheduler.update(1.0 / 60);
        ui->update();
        auto& rec = static_cast<gfx::RecordingBackend&>(renderer.backend());
        rec.draws.clear();
        renderer.begin_frame(540, 1170, 0.5f);
        ui->render(renderer);
        renderer.end_frame();
        return renderer.stats();
    }
};

// A finger that drags 600 units in 30 frames along the list's own direction, lets go, and
// comes back the same way.
void drag_step(Bench& b, int i, bool sideways) {
    const gfx::Vec2 c = b.list->canvas_rect().center();
    const int phase = i % 80;
    const float dir = (i / 80) % 2 ? 1.f : -1.f;
    const gfx::Vec2 axis = sideways ? gfx::Vec2(1, 0) : gfx::Vec2(0, 1);
    const gfx::Vec2 start = c - axis * (dir * 300);
    if (phase == 0) b.ui->touch_down(0, start);
    if (phase > 0 && phase <= 30) b.ui->touch_move(0, start + axis * (dir * 20.f * static_cast<float>(phase)));
    if (phase == 31) b.ui->touch_up(0, start + axis * (dir * 600));
}

void run_scroll(benchmark::State& state, Target target) {
    Bench b(target);
    if (!b.list) {
        state.SkipWithError("no list on the page");
        return;
    }
    std::vector<double> us;
    gfx::RenderStats st;
    int i = 0, most_draws = 0;
    float furthest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        drag_step(b, i++, target == Target::STRIP);
        st = b.frame();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        most_draws = std::max(most_draws, st.draw_calls);
        furthest = std::max(furthest, std::max(b.list->scroll().x, b.list->scroll().y));
    }
    std::sort(us.begin(), us.end());
    state.counters["p95_us"] = us[us.size() * 95 / 100];
    state.counters["max_draw_calls"] = most_draws;
    state.counters["quads"] = st.quads;
    state.counters["scrolled_to"] = furthest;
}

void BM_DeckStripScroll(benchmark::State& state) { run_scroll(state, Target::STRIP); }
BENCHMARK(BM_DeckStripScroll)->Unit(benchmark::kMicrosecond)->Iterations(1600);
void BM_DeckGridScroll(benchmark::State& state) { run_scroll(state, Target::GRID); }
BENCHMARK(BM_DeckGridScroll)->Unit(benchmark::kMicrosecond)->Iterations(1600);
void BM_CollectionScroll(benchmark::State& state) { run_scroll(state, Target::COLLECTION); }
BENCHMARK(BM_CollectionScroll)->Unit(benchmark::kMicrosecond)->Iterations(1600);

}  // namespace
