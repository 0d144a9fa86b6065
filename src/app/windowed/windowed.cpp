#include "app/windowed/windowed.hpp"

#include "app/windowed/game_screens.hpp"
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/input_script.hpp"
#include "engine/gfx/monkey.hpp"
#include "engine/gfx/platform.hpp"
#include "engine/gfx/screen_navigator.hpp"
#include "scenes/loading/loading_screen.hpp"
#include "scenes/match/match_screen.hpp"
#include "scenes/menu/main_menu.hpp"
#include "scenes/replay/replay_screen.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

#include <epoxy/gl.h>

#include <malloc.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace zatra::app {

namespace {

// Plain `zatra` opens on the loading screen, which goes on to the main menu.
constexpr const char* FIRST_SCREEN = "loading";
constexpr const char* LOOPBACK = "127.0.0.1";
// A random run draws one frame in ten: every frame's input, timers and layout still run.
constexpr int MONKEY_DRAW_INTERVAL = 10;

struct WindowedOptions {
    std::filesystem::path data_dir;
    std::string lang;
    std::string accounts_url;  // empty: the account service's default address
    int width = 540, height = 960;
    std::filesystem::path script;
    std::filesystem::path shots = "screenshots";
    long frames = 0;  // 0: until the window closes
    bool stats = false;
    bool vsync = true;
    std::string screen = FIRST_SCREEN;
    gfx::ScreenRegistry::Options screen_options;  // handed to the screen's own factory
    std::optional<std::uint64_t> monkey_seed;
};

template <class T>
bool parse_number(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}

bool loopback_address(const std::string& url) {
    for (const char* prefix : {"http://127.0.0.1", "http://localhost", "https://127.0.0.1", "https://localhost"}) {
        const std::string p = prefix;
        if (url.compare(0, p.size(), p) == 0 &&
            (url.size() == p.size() || url[p.size()] == ':' || url[p.size()] == '/'))
            return true;
    }
    return false;
}

// Returns the exit code of a usage error, or nothing when the options are good.
std::optional<int> parse(const Args& args, WindowedOptions& o) {
    bool screen_named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takes_value = a == "--data-dir" || a == "--lang" || a == "--accounts-url" || a == "--window" ||
                                 a == "--script" || a == "--shots" || a == "--frames" || a == "--screen" ||
                                 a == "--monkey";
        if (takes_value && i + 1 >= args.size()) return usage_error("zatra", a + " needs a value");
        const std::string v = takes_value ? args[++i] : std::string();
        if (a == "--data-dir") {
            if (v.empty()) return usage_error("zatra", "--data-dir needs a folder");
            o.data_dir = v;
        } else if (a == "--lang") {
            if (v != "pt" && v != "en") return usage_error("zatra", "--lang takes pt or en, not '" + v + "'");
            o.lang = v;
        } else if (a == "--accounts-url") {
            if (!Account::valid_api_base(v))
                return usage_error("zatra", "--accounts-url takes an http:// or https:// address, not '" + v + "'");
            o.accounts_url = v;
        } else if (a == "--window") {
            std::string error;
            if (!gfx::parse_window_size(v, o.width, o.height, error)) return usage_error("zatra", error);
        } else if (a == "--script") {
            o.script = v;
        } else if (a == "--shots") {
            if (v.empty()) return usage_error("zatra", "--shots needs a folder");
            o.shots = v;
        } else if (a == "--frames") {
            if (!parse_number(v, o.frames) || o.frames < 1)
                return usage_error("zatra", "--frames takes a positive number");
        } else if (a == "--monkey") {
            std::uint64_t seed = 0;
            if (!parse_number(v, seed)) return usage_error("zatra", "--monkey takes a seed (a whole number)");
            o.monkey_seed = seed;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--no-vsync") {
            o.vsync = false;
        } else if (a == "--screen" || a == "--gallery") {
            if (screen_named) return usage_error("zatra", "only one --screen (or --gallery) at a time");
            screen_named = true;
            o.screen = a == "--gallery" ? "gallery" : v;
        } else if (screen_named) {
            o.screen_options.push_back(a);  // the screen's factory says whether it knows it
        } else {
            return usage_error("zatra", "unknown option '" + a + "'");
        }
    }
    if (o.monkey_seed) {
        if (o.frames == 0) return usage_error("zatra", "--monkey needs --frames N");
        if (!o.script.empty()) return usage_error("zatra", "--monkey and --script do not go together");
        // Random taps must not reach anything outside this machine.
        if (!o.accounts_url.empty() && !loopback_address(o.accounts_url))
            return usage_error("zatra", "--monkey talks only to loopback: --accounts-url must be a 127.0.0.1 address");
    }
    return std::nullopt;
}

// While random input runs nothing leaves the machine: no browser opens, no room is
// announced, and every server it may contact or open is on loopback.
void keep_on_this_machine(GameServicesOptions& so) {
    so.net.announce = false;
    so.net.broadcast_address = LOOPBACK;
    so.net.host_bind_address = LOOPBACK;
    so.net.discovery_bind_address = LOOPBACK;
    so.net.server_bind_address = LOOPBACK;
}

// Start-up is counted from here: static initialisation, before main() and any library set-up.
const std::chrono::steady_clock::time_point PROCESS_START = std::chrono::steady_clock::now();

double ms_since_start() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - PROCESS_START).count();
}

// "resident N MB, heap N MB (N MB mapped), pictures in memory N MB, textures N MB" for --stats.
std::string memory_line(const gfx::BatchRenderer& renderer) {
    long pages_total = 0, pages_resident = 0;
    std::ifstream("/proc/self/statm") >> pages_total >> pages_resident;
    const double mb = 1024.0 * 1024.0;
    const double resident = static_cast<double>(pages_resident) * 4096.0 / mb;
    const struct mallinfo2 heap = mallinfo2();
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "memory: resident %.1f MB, heap %.1f MB (%.1f MB of it in large blocks), pictures in memory "
                  "%.1f MB, textures %.1f MB (%d atlas pages)",
                  resident, static_cast<double>(heap.uordblks + heap.hblkhd) / mb,
                  static_cast<double>(heap.hblkhd) / mb, static_cast<double>(gfx::Texture::held_bytes()) / mb,
                  static_cast<double>(renderer.gpu_bytes()) / mb, renderer.picture_pages());
    return buf;
}

// A failed check of a random-input run, or empty.
std::string monkey_check(const gfx::ScreenNavigator& nav, const gfx::UiRoot& ui, long frame) {
    const gfx::Screen* top = nav.top();
    if (!top) return "no screen is open";
    if (std::string bad = top->self_check(); !bad.empty()) return "screen '" + top->screen_name() + "': " + bad;
    if (frame % 60 == 0)
        if (std::string bad = gfx::Monkey::check_tree(const_cast<gfx::UiRoot&>(ui).root()); !bad.empty()) return bad;
    return {};
}

}  // namespace

std::string windowed_help() {
    return "Screens for --screen NAME (options after the name go to that screen):\n" + game_screens_usage();
}

int run_windowed(const Args& args) {
    WindowedOptions o;
    if (auto bad = parse(args, o)) return *bad;
    // Large blocks (decoded pictures, the GL driver's buffers) go back to the system when
    // freed: left to itself, glibc raises this threshold after the first such block is freed
    // and keeps the later ones in the heap (10 MB more resident on the menu).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    std::unique_ptr<GameServices> services;  // made once the command line is known good
    gfx::ScreenRegistry screens;
    register_game_screens(screens, [&services]() -> GameServices& { return *services; });
    std::string error;
    const gfx::ScreenRegistry::Opener open_screen = screens.prepare(o.screen, o.screen_options, error);
    if (!open_screen) return usage_error("zatra", error);

    gfx::InputScript script;
    for (const ScreenStepForm& f : match_script_steps()) script.allow_screen_step(f.op, f.min_nums, f.max_nums);
    const bool scripted = !o.script.empty();
    if (scripted && !script.load(o.script, error)) {
        std::fprintf(stderr, "zatra: %s\n", error.c_str());
        return 2;
    }
    const bool monkey_run = o.monkey_seed.has_value();
    if (monkey_run) gfx::set_open_url_blocked(true);

    // The window first: the loading screen opens on black and fades in, and that black frame
    // goes out as soon as there is a window, before the game's services are read and the
    // drawing programs built.
    gfx::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.vsync = o.vsync && !scripted && !monkey_run;
    wo.first_frame_black = o.screen == "loading";
    auto window = gfx::Window::open(wo, error);
    if (!window) {
        std::fprintf(stderr, "zatra: cannot open the game window: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "zatra: %s\n", window->gl_description().c_str());

    GameServicesOptions so;
    so.data_dir = o.data_dir;
    if (monkey_run) keep_on_this_machine(so);
    services = std::make_unique<GameServices>(std::move(so));
    // A language asked for on the command line is used for this run only.
    if (!o.lang.empty()) services->loc.load_language(o.lang);
    // One program at a time on a profile: a second one would save over the first one's progress.
    if (!services->player_profile.owns_save_file()) {
        std::fprintf(stderr, "zatra: %s\n", services->player_profile.in_use_message().c_str());
        return 1;
    }
    // Every match of the game is kept as a replay (the newest 50, in the data folder).
    services->match_recorder.set_enabled(true);
    if (!o.accounts_url.empty()) services->account.set_api_base(o.accounts_url);
    if (monkey_run)
        services->account.open_url = [](const std::string&) {
            std::fputs("zatra: monkey: a browser would open here; not in this run\n", stderr);
        };

    services->ui_theme.set_display_source([w = window.get()] { return w->metrics(); });

    gfx::UiRoot ui(services->scheduler, window.get());
    ui.set_canvas_size(window->metrics().canvas);
    gfx::ScreenNavigator navigator(ui, &screens);
    open_screen(navigator);
    script.screen_step = [&navigator](const std::string& op, const std::vector<float>& nums, std::string& err) {
        gfx::Screen* screen = navigator.screen();
        if (!screen) {
            err = "no screen for '" + op + "'";
            return gfx::ScriptStep::FAILED;
        }
        // The lobby opens the match once the other device is there: wait-turn holds until then.
        if (op == "wait-turn" && screen->screen_name() != "match") return gfx::ScriptStep::WAIT;
        return screen->script_step(op, nums, err);
    };
    services->sfx.play_music("music_menu");
    // The menu looks for a new version whenever the game comes back from the background.
    window->returned_to_foreground.connect([&navigator] {
        if (auto* menu = dynamic_cast<MainMenu*>(navigator.screen())) menu->check_update();
    });

    gfx::FrameLoop loop(*window, ui, services->scheduler);
    loop.set_clear_color(MenuBackground::BOTTOM);
    loop.record_stats = o.stats;
    // Scripted and random runs advance by a fixed step so that they repeat exactly.
    constexpr double STEP = 1.0 / 60.0;
    if (scripted || monkey_run) loop.set_fixed_step(STEP);
    if (monkey_run) loop.set_draw_interval(MONKEY_DRAW_INTERVAL);
    std::optional<gfx::Monkey> monkey;
    if (monkey_run) monkey.emplace(*o.monkey_seed);

    int code = 0;
    long frames = 0;
    double first_frame_ms = -1, ready_ms = -1, first_drawn_ms = -1;
    if (const auto shown = window->first_presented())
        first_frame_ms = std::chrono::duration<double, std::milli>(*shown - PROCESS_START).count();
    double loading_work_ms = 0;
    int loading_pictures = 0;
    const std::filesystem::path shots = o.shots;
    while (true) {
        if (scripted) {
            std::filesystem::path shot;
            const bool more = script.step(ui, STEP, shots, shot);
            if (script.failed()) {
                std::fprintf(stderr, "zatra: %s\n", script.failure().c_str());
                code = 1;
                break;
            }
            if (!shot.empty()) {
                // A shot is a plain file name inside the shots folder, nothing else.
                if (shot.parent_path() != shots || shot.filename().string().find("..") != std::string::npos) {
                    std::fprintf(stderr, "zatra: a shot name must be a plain file name: %s\n", shot.c_str());
                    code = 1;
                    break;
                }
                loop.request_screenshot(shot);
            }
            if (!more && shot.empty()) break;
        }
        if (monkey) monkey->step(ui);
        // A random run ignores being asked to quit: it ends after its frames.
        if (!loop.frame() && !monkey) break;
        // With software GL the driver draws while the next frame is being built; waiting
        // here keeps that work out of the next frame's CPU figure.
        if (o.stats) glFinish();
        if (first_drawn_ms < 0) first_drawn_ms = ms_since_start();
        if (first_frame_ms < 0) first_frame_ms = first_drawn_ms;
        if (auto* loading = dynamic_cast<LoadingScreen*>(navigator.screen())) {
            loading_work_ms = loading->work_ms();
            loading_pictures = loading->loaded();
        }
        // Ready: the first screen that takes input is up (the loading screen takes none).
        if (ready_ms < 0 && navigator.screen() && navigator.screen()->screen_name() != "loading")
            ready_ms = ms_since_start();
        if (!loop.last_screenshot_error().empty()) {
            std::fprintf(stderr, "zatra: %s\n", loop.last_screenshot_error().c_str());
            code = 1;
            break;
        }
        ++frames;
        if (monkey) {
            if (std::string bad = monkey_check(navigator, ui, frames); !bad.empty()) {
                std::fprintf(stderr, "zatra: monkey: check failed at frame %ld: %s; the events before it:\n%s", frames,
                             bad.c_str(), monkey->recent_events().c_str());
                code = 1;
                break;
            }
        }
        if (o.frames > 0 && frames >= o.frames) break;
    }
    if (monkey) {
        monkey->finish(ui);
        loop.frame();
        std::fprintf(stderr, "zatra: monkey: seed %llu, %ld frames, %ld events:",
                     static_cast<unsigned long long>(*o.monkey_seed), frames, monkey->events());
        for (int k = 0; k < gfx::Monkey::KINDS; ++k) {
            const auto kind = static_cast<gfx::Monkey::Kind>(k);
            std::fprintf(stderr, " %s %ld", gfx::Monkey::kind_name(kind), monkey->count(kind));
        }
        std::fprintf(stderr, "; %s\n", code == 0 ? "every check held" : "a check failed");
    }
    if (o.stats) {
        std::fprintf(stderr, "zatra: startup: first frame %.0f ms, ready %.0f ms\n", first_frame_ms, ready_ms);
        std::fprintf(stderr, "zatra: startup: first drawn frame %.0f ms; loading: %d resources in %.0f ms of work\n",
                     first_drawn_ms, loading_pictures, loading_work_ms);
        std::fprintf(stderr, "zatra: %s\n", memory_line(window->renderer()).c_str());
        std::fprintf(stderr, "zatra: %s\n", loop.stats.summary().c_str());
        int slow = 0;
        for (double ms : loop.stats.cpu_ms) slow += ms > 4.0;
        std::fprintf(stderr, "zatra: frames over 4 ms of cpu: %d\n", slow);
        for (std::size_t i = 0; i < loop.stats.cpu_ms.size() && std::getenv("ZATRA_FRAME_LOG"); ++i)
            std::fprintf(stderr, "frame %zu cpu %.3f swap %.3f calls %d\n", i, loop.stats.cpu_ms[i],
                         loop.stats.swap_ms[i], loop.stats.draw_calls[i]);
    }
    // A replay file refused on screen ends the run as `zatra replay` ends for such a file.
    if (auto* replay = dynamic_cast<ReplayScreen*>(navigator.screen()); code == 0 && replay && replay->refused())
        code = 2;
    return code;
}

}  // namespace zatra::app
