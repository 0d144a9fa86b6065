// The CPU side of a gallery frame without a GL context: the scheduler (tweens, backdrop
// drift), layout, the walk that emits every quad and the batching of the quads into draws
// (a recording backend stands in for GL). The same frames in a real window under Xvfb:
// scripts/screenshots --stats bench/scenes/gallery_frames.script
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/ui_root.hpp"
#include "scenes/gallery/gallery.hpp"
#include "ui/game_services.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace zatra;

struct Bench {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zatra_gallery_bench";
    std::unique_ptr<GameServices> gs;
    std::unique_ptr<gfx::UiRoot> ui;
    Gallery* gallery = nullptr;

    Bench() {
        std::filesystem::remove_all(dir);
        GameServicesOptions o;
        o.data_dir = dir;
        o.open_audio = false;
        gs = std::make_unique<GameServices>(std::move(o));
        ui = std::make_unique<gfx::UiRoot>(gs->scheduler);
        ui->set_canvas_size({1080, 1920});
        gallery = ui->root().add<Gallery>(*gs);
        ui->update();
    }
    ~Bench() {
        ui.reset();
        gs.reset();
        std::filesystem::remove_all(dir);
    }
    gfx::BatchRenderer renderer{make_backend()};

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
        renderer.begin_frame(540, 960, 0.5f);
        ui->render(renderer);
        renderer.end_frame();
        return renderer.stats();
    }
};

void BM_GalleryFrame(benchmark::State& state) {
    Bench b;
    gfx::RenderStats st;
    for (auto _ : state) st = b.frame();
    state.counters["quads"] = st.quads;
    state.counters["draw_calls"] = st.draw_calls;
}
BENCHMARK(BM_GalleryFrame)->Unit(benchmark::kMicrosecond);

// A frame in which the page is rebuilt (what a language switch does).
void BM_GalleryRebuild(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        b.gallery->request_rebuild();
        b.frame();
    }
}
BENCHMARK(BM_GalleryRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
