// The board with 12 pieces, 12 played cards and an arena's particles, headless: building it
// (scene, picture atlas, card faces laid out) and one frame of its own CPU work (update and
// the draw list). Prints the draw calls and instances of that frame.
#include "engine/gfx3d/recording_backend3d.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/board_screen.hpp"
#include "ui/game_services.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

using namespace zatra;

std::unique_ptr<GameServices> services() {
    const auto dir = std::filesystem::temp_directory_path() / "zatra_board_bench";
    std::filesystem::create_directories(dir);
    GameServicesOptions o;
    o.data_dir = dir;
    o.open_audio = false;
    return std::make_unique<GameServices>(std::move(o));
}

void BM_BoardBuild(benchmark::State& state) {
    auto gs = services();
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = services();
        state.ResumeTiming();
        Board3D board(*fresh);
        board.set_view_size({540, 680});
        board.apply_arena(1);
        spawn_board_demo(*fresh, board);
        benchmark::DoNotOptimize(board.piece_count());
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoardBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the pictures already read, as in a match after the loading screen: a new
// board for the units of the match.
void BM_BoardBuildWarm(benchmark::State& state) {
    auto gs = services();
    std::vector<Board3D::PlayedEntry> played;
    {
        Board3D first(*gs);
        played = spawn_board_demo(*gs, first);
    }
    for (auto _ : state) {
        Board3D board(*gs);
        board.set_view_size({540, 680});
        board.apply_arena(1);
        for (const UnitPtr& u : gs->game_manager.all_units()) board.add_piece(u, "jade");
        board.show_played_cards(played);
        benchmark::DoNotOptimize(board.piece_count());
    }
}
BENCHMARK(BM_BoardBuildWarm)->Unit(benchmark::kMillisecond);

void BM_BoardFrame(benchmark::State& state) {
    auto gs = services();
    Board3D board(*gs);
    board.set_view_size({540, 680});
    board.apply_arena(1);
    board.set_plaque_visible(2, true);
    spawn_board_demo(*gs, board);
    gfx3d::RecordingBackend3D rec;
    rec.keep_instances = false;
    gfx3d::SceneRenderer renderer(rec, nullptr);
    for (int i = 0; i < 120; ++i) board.update(1.0 / 60);
    std::size_t calls = 0, instances = 0;
    for (auto _ : state) {
        gs->scheduler.advance(1.0 / 60);
        board.update(1.0 / 60);
        const gfx3d::DrawList& list = board.build_draw_list(renderer);
        calls = list.commands.size();
        instances = list.instances.size();
        benchmark::DoNotOptimize(calls);
    }
    state.counters["draw_calls"] = static_cast<double>(calls);
    state.counters["instances"] = static_cast<double>(instances);
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
