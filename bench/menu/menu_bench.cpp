// The main menu's own CPU per frame, headless: the battle page with its showcase board (the
// scheduler's frame, tweens, layout, the 2D tree walked by a counting renderer, and the
// board's update and draw list, i.e. everything but the GL driver), and building the shell.
// Prints the p95 of the frame as a counter.
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/menu/battle_page.hpp"
#include "scenes/menu/main_menu.hpp"
#include "ui/game_services.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using namespace zatra;

std::unique_ptr<GameServices> services() {
    const auto dir = std::filesystem::temp_directory_path() / "zatra_menu_bench";
    std::filesystem::create_directories(dir);
    GameServicesOptions o;
    o.data_dir = dir;
    o.open_audio = false;
    auto gs = std::make_unique<GameServices>(std::move(o));
    gs->account.set_api_base("http://127.0.0.1:9");  // nothing listens: the check ends at once
    return gs;
}

struct Menu {
    std::unique_ptr<GameServices> gs = services();
    gfx::UiRoot ui{gs->scheduler};
    gfx::ScreenNavigator nav{ui};
    MainMenu* menu = nullptr;
    Menu() {
        ui.set_canvas_size({1080, 1920});
        MainMenu::start_page() = "battle";
        menu = static_cast<MainMenu*>(nav.show(std::make_unique<MainMenu>(*gs)));
        ui.update();
    }
};

void BM_MenuFrame(benchmark::State& state) {
    Menu m;
    gfx3d::RecordingBackend3D rec;
    rec.keep_instances = false;
    gfx3d::SceneRenderer scene(rec, nullptr);
    gfx::NullRenderer r;
    auto one = [&] {
        m.gs->scheduler.advance(1.0 / 60);
        m.ui.update();
        r.begin_frame(1080, 1920, 0.5f);
        m.ui.render(r);
        r.end_frame();
        if (BattlePage* page = m.menu->battle_page())
            if (Board3D* board = page->board()) benchmark::DoNotOptimize(board->build_draw_list(scene).commands.size());
    };
    for (int i = 0; i < 120; ++i) one();  // the page's slide-in and first tweens are over
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        one();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["p95_us"] = us.empty() ? 0 : us[us.size() * 95 / 100];
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuBuild(benchmark::State& state) {
    auto gs = services();
    gfx::UiRoot ui{gs->scheduler};
    ui.set_canvas_size({1080, 1920});
    gfx::ScreenNavigator nav{ui};
    for (auto _ : state) {
        MainMenu::start_page() = "battle";
        nav.show(std::make_unique<MainMenu>(*gs));
        ui.update();
        gs->scheduler.advance(1.0 / 60);
    }
}
BENCHMARK(BM_MenuBuild)->Unit(benchmark::kMillisecond);

}  // namespace
