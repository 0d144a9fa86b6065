// The CPU side of a gallery frame without a GL context: the scheduler (tweens, backdrop
// drift), layout and the walk that emits every quad, into the counting renderer. The same
// frames in a real window under Xvfb: scripts/screenshots --stats bench/scenes/gallery_frames.script
#include "engine/gfx/ui_root.hpp"
#include "scenes/gallery/gallery.hpp"
#include "scenes/game_services.hpp"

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
    int frame() {
        gs->scheduler.update(1.0 / 60);
        ui->update();
        gfx::NullRenderer r;
        r.begin_frame(1080, 1920, 1);
        ui->render(r);
        return r.stats().quads;
    }
};

void BM_GalleryFrame(benchmark::State& state) {
    Bench b;
    int quads = 0;
    for (auto _ : state) quads = b.frame();
    state.counters["quads"] = quads;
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
