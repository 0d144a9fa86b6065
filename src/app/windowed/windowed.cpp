#include "app/windowed/windowed.hpp"

#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/input_script.hpp"
#include "scenes/gallery/gallery.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

#include <epoxy/gl.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zatra::app {

namespace {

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
};

bool parse_int(const std::string& s, long& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// "WxH" with both sides between 100 and 8192 points.
bool parse_size(const std::string& s, int& w, int& h) {
    const auto x = s.find('x');
    if (x == std::string::npos) return false;
    long a = 0, b = 0;
    if (!parse_int(s.substr(0, x), a) || !parse_int(s.substr(x + 1), b)) return false;
    if (a < 100 || b < 100 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// Returns the exit code of a usage error, or nothing when the options are good.
std::optional<int> parse(const Args& args, WindowedOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takes_value = a == "--data-dir" || a == "--lang" || a == "--accounts-url" || a == "--window" ||
                                 a == "--script" || a == "--shots" || a == "--frames";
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
            if (!parse_size(v, o.width, o.height))
                return usage_error("zatra", "--window takes WxH between 100x100 and 8192x8192, not '" + v + "'");
        } else if (a == "--script") {
            o.script = v;
        } else if (a == "--shots") {
            if (v.empty()) return usage_error("zatra", "--shots needs a folder");
            o.shots = v;
        } else if (a == "--frames") {
            if (!parse_int(v, o.frames) || o.frames < 1)
                return usage_error("zatra", "--frames takes a positive number");
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--no-vsync") {
            o.vsync = false;
        } else if (a != "--gallery") {
            return usage_error("zatra", "unknown option '" + a + "'");
        }
    }
    return std::nullopt;
}

}  // namespace

int run_windowed(const Args& args) {
    WindowedOptions o;
    if (auto bad = parse(args, o)) return *bad;

    gfx::InputScript script;
    const bool scripted = !o.script.empty();
    if (scripted) {
        std::string error;
        if (!script.load(o.script, error)) {
            std::fprintf(stderr, "zatra: %s\n", error.c_str());
            return 2;
        }
    }

    GameServicesOptions so;
    so.data_dir = o.data_dir;
    GameServices services(std::move(so));
    // A language asked for on the command line is used for this run only.
    if (!o.lang.empty()) services.loc.load_language(o.lang);
    if (!o.accounts_url.empty()) services.account.set_api_base(o.accounts_url);

    std::string error;
    gfx::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.vsync = o.vsync && !scripted;
    auto window = gfx::Window::open(wo, error);
    if (!window) {
        std::fprintf(stderr, "zatra: cannot open the game window: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "zatra: %s\n", window->gl_description().c_str());
    services.ui_theme.set_display_source([w = window.get()] { return w->metrics(); });

    gfx::UiRoot ui(services.scheduler, window.get());
    ui.set_canvas_size(window->metrics().canvas);
    // No main menu yet: the window shows the theme's gallery over the menu backdrop.
    ui.root().add<Gallery>(services);
    services.sfx.play_music("music_menu");

    gfx::FrameLoop loop(*window, ui, services.scheduler);
    loop.set_clear_color(MenuBackground::BOTTOM);
    loop.record_stats = o.stats;
    // Scripted runs advance by a fixed step so that their pictures repeat exactly.
    constexpr double STEP = 1.0 / 60.0;
    if (scripted) loop.set_fixed_step(STEP);

    int code = 0;
    long frames = 0;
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
        if (!loop.frame()) break;
        // With software GL the driver draws while the next frame is being built; waiting
        // here keeps that work out of the next frame's CPU figure.
        if (o.stats) glFinish();
        if (!loop.last_screenshot_error().empty()) {
            std::fprintf(stderr, "zatra: %s\n", loop.last_screenshot_error().c_str());
            code = 1;
            break;
        }
        if (o.frames > 0 && ++frames >= o.frames) break;
    }
    if (o.stats) {
        std::fprintf(stderr, "zatra: %s\n", loop.stats.summary().c_str());
        int slow = 0;
        for (double ms : loop.stats.cpu_ms) slow += ms > 4.0;
        std::fprintf(stderr, "zatra: frames over 4 ms of cpu: %d\n", slow);
        for (std::size_t i = 0; i < loop.stats.cpu_ms.size() && std::getenv("ZATRA_FRAME_LOG"); ++i)
            std::fprintf(stderr, "frame %zu cpu %.3f swap %.3f calls %d\n", i, loop.stats.cpu_ms[i],
                         loop.stats.swap_ms[i], loop.stats.draw_calls[i]);
    }
    return code;
}

}  // namespace zatra::app
