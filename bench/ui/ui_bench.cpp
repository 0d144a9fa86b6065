// Card faces: building one, batching a hand of 8 and the grid of all 34 (draw calls counted
// on the recording backend with picture atlas pages, as the GL backend has them), and the
// 34-card gallery page built again after a language change. Run on one pinned core:
//   taskset -c 2 build/bench/ui/ui_bench
#include "data/cards/card_catalogue.hpp"
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "scenes/gallery/card_gallery.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace zatra {
namespace {

using namespace gfx;

struct World {
    std::filesystem::path dir;
    std::unique_ptr<GameServices> services;
    World() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("zatra_ui_bench_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        GameServicesOptions o;
        o.data_dir = dir;
        o.open_audio = false;
        services = std::make_unique<GameServices>(std::move(o));
    }
    ~World() {
        services.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

void BM_BuildCardFace(benchmark::State& state) {
    GameServices& gs = *world().services;
    const std::string id = state.range(0) == 0 ? "Mago" : "CongelamentoTemporal";
    CardView view(gs);
    CardPtr card = gs.card_manager.load_card(id);
    view.setup(card);
    for (auto _ : state) {
        view.setup(card);
        view.layout_now();
        benchmark::DoNotOptimize(view.child_count());
    }
    state.SetLabel(id);
}
BENCHMARK(BM_BuildCardFace)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Lays the faces out in a grid (or a fanned hand) and counts the draw calls of one frame.
void faces_to_batches(benchmark::State& state, int count, bool hand) {
    GameServices& gs = *world().services;
    Widget root;
    root.set_size({1080, 1920 * 3});
    for (int i = 0; i < count; ++i) {
        auto* v = root.add<CardView>(gs);
        v->setup_id(CardCatalogue::ALL_CARD_NAMES[static_cast<std::size_t>(i % 34)]);
        if (hand) {
            v->set_position({40.f + 120.f * static_cast<float>(i), 1400});
            v->set_rotation(0.06f * static_cast<float>(i - count / 2));
        } else {
            v->set_position({static_cast<float>(i % 3) * 330.f + 30.f, static_cast<float>(i / 3) * 450.f});
        }
    }
    root.layout_now();
    auto backend = std::make_unique<RecordingBackend>();
    backend->pages = true;
    backend->keep_vertices = false;
    RecordingBackend& rec = *backend;
    BatchRenderer r(std::move(backend));
    std::size_t calls = 0;
    for (auto _ : state) {
        rec.draws.clear();
        rec.program_draws.clear();
        r.begin_frame(1080, 1920 * 3, 1);
        root.render(r);
        r.end_frame();
        calls = rec.draws.size() + rec.program_draws.size();
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    state.counters["quads"] = r.last_frame().quads;
}

void BM_HandOf8ToBatches(benchmark::State& state) { faces_to_batches(state, 8, true); }
BENCHMARK(BM_HandOf8ToBatches)->Unit(benchmark::kMicrosecond);
void BM_GridOf34ToBatches(benchmark::State& state) { faces_to_batches(state, 34, false); }
BENCHMARK(BM_GridOf34ToBatches)->Unit(benchmark::kMicrosecond);

void BM_CardsPageAfterLanguageChange(benchmark::State& state) {
    GameServices& gs = *world().services;
    UiRoot ui(gs.scheduler);
    ui.set_canvas_size({1080, 1920});
    ScreenNavigator nav(ui);
    gfx::Screen* gallery = nav.show(std::make_unique<CardGallery>(gs, CardGallery::Page::CARDS));
    gs.scheduler.advance(1.0 / 60);
    ui.update();
    // Each switch would also save the profile; that is the file system's time, not the page's.
    gs.loc.set_persist({});
    const int builds = gallery->builds();
    for (auto _ : state) {
        gs.loc.toggle();
        gs.scheduler.advance(1.0 / 60);  // the rebuild runs on the next frame
        ui.update();
    }
    // One build per switch, or the figure measures nothing.
    state.counters["builds_per_switch"] =
        static_cast<double>(gallery->builds() - builds) / static_cast<double>(state.iterations());
    gs.loc.set_language("pt");
}
BENCHMARK(BM_CardsPageAfterLanguageChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zatra
