// Memory over many watched matches in one run: each match (both players the computer, at the
// highest speed) is played on the match screen in a widget tree without a window, stepped at
// 60 frames a second on a manual clock, then the next match takes the screen. Prints resident
// memory and the heap in use after each match, and the growth over the run and over its
// second half (the first matches fill the picture caches with the cards they meet).
// --same-seed plays one match over and over, where anything kept after the first is growth.
//
//   match_memory [--matches N] [--seed S] [--same-seed]
#include "engine/gfx/screen_navigator.hpp"
#include "engine/gfx/ui_root.hpp"
#include "rules/game_manager.hpp"
#include "scenes/match/board3d.hpp"
#include "scenes/match/match_screen.hpp"
#include "ui/game_services.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zatra;

// What takes the screen between two matches.
class BlankScreen : public gfx::Screen {
public:
    BlankScreen() : gfx::Screen("blank") {}
    void build() override {}
};

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heap_mb() {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 20;
    long long seed = 1;
    bool same_seed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--same-seed") {
            same_seed = true;
        } else if ((a == "--matches" || a == "--seed") && i + 1 < argc) {
            char* end = nullptr;
            const long long v = std::strtoll(argv[++i], &end, 10);
            if (!end || *end || v < (a == "--matches" ? 1 : 0) || v > 100000) {
                std::fprintf(stderr, "match_memory: %s takes a whole number\n", a.c_str());
                return 2;
            }
            if (a == "--matches")
                matches = static_cast<int>(v);
            else
                seed = v;
        } else {
            std::fprintf(stderr, "match_memory: unknown option '%s' (--matches N, --seed S, --same-seed)\n", a.c_str());
            return 2;
        }
    }
    const auto dir = std::filesystem::temp_directory_path() / ("zatra_match_memory_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    {
        GameServicesOptions o;
        o.data_dir = dir;
        o.open_audio = false;
        GameServices gs(std::move(o));
        gfx::UiRoot ui(gs.scheduler);
        ui.set_canvas_size({1080, 1920});
        gfx::ScreenNavigator nav(ui);
        double first_rss = 0, first_heap = 0, half_rss = 0, half_heap = 0, rss = 0, heap = 0;
        for (int m = 0; m < matches; ++m) {
            MatchScreenOptions opts;
            opts.watch = true;
            opts.seed = same_seed ? seed : seed + m;
            opts.speed = 8;
            auto* screen = static_cast<MatchScreen*>(nav.show(std::make_unique<MatchScreen>(gs, opts)));
            const GameManager& gm = gs.game_manager;
            int frames = 0;
            // An hour of play at most; a watched match ends long before.
            const int limit = 60 * 3600;
            while (frames < limit && !(screen->started() && gm.state() == GameManager::State::GAME_OVER)) {
                gs.scheduler.advance(1.0 / 60);
                ui.update();
                ++frames;
            }
            // The last effects play out before the next match takes the screen.
            for (int i = 0; i < 180; ++i) {
                gs.scheduler.advance(1.0 / 60);
                ui.update();
            }
            const bool over = gm.state() == GameManager::State::GAME_OVER;
            if (!over) status = 1;
            const int rounds = gm.round_number();
            const std::size_t pieces = screen->board().piece_count();
            // A fresh screen in its place frees this one.
            nav.show(std::make_unique<BlankScreen>());
            for (int i = 0; i < 3; ++i) {
                gs.scheduler.advance(1.0 / 60);
                ui.update();
            }
            rss = resident_mb();
            heap = heap_mb();
            if (m == 0) {
                first_rss = rss;
                first_heap = heap;
            }
            if (m == (matches - 1) / 2) {
                half_rss = rss;
                half_heap = heap;
            }
            std::printf("match %2d: seed %lld, %s after %d rounds, %.0f s of play, %zu pieces at the end; resident "
                        "%.1f MB, heap %.2f MB\n",
                        m + 1, opts.seed, over ? "over" : "NOT OVER", rounds, frames / 60.0, pieces, rss, heap);
            std::fflush(stdout);
        }
        std::printf("growth from match 1 to match %d: resident %+.1f MB, heap %+.2f MB\n", matches, rss - first_rss,
                    heap - first_heap);
        std::printf("growth from match %d to match %d: resident %+.1f MB, heap %+.2f MB\n", (matches - 1) / 2 + 1,
                    matches, rss - half_rss, heap - half_heap);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
