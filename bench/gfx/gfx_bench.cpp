// CPU cost of the interface layer: a screen of panels, buttons and outlined text turned
// into batches (counted by a recording backend, nothing drawn), a relayout, text wrapping
// with the game font, markup, and a whole GL frame on the offscreen driver when a context
// can be made.
// Counters show draw calls and quads per frame. The card grid (34 cards, each with its own
// picture, a name and a cost) shows what the picture atlas saves: with it the grid is one
// draw call, without it (pictures in texture slots only) one call per TEXTURE_SLOTS cards.
#include "engine/gfx/batch_renderer.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/widgets.hpp"
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace zatra::gfx {
namespace {

FontRef font() {
    static FontRef f = Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    return f;
}

StyleRef style(Color bg, float radius, float border, bool shadow) {
    StyleBox s;
    s.bg = bg;
    s.border = Color::hex(0xE0A93B);
    s.border_width = border;
    s.radius = radius;
    if (shadow) {
        s.shadow = Color(0, 0, 0, 0.35f);
        s.shadow_size = 6;
        s.shadow_offset = {0, 5};
    }
    s.content = Margins::all(24);
    return make_style(s);
}

// About what a busy menu page shows: a header, a grid of twelve cells with a picture, a
// title and a count, six big buttons, a progress bar and a wrapped paragraph.
void build_screen(Widget& root, const TextureRef& picture) {
    auto* bg = root.add<GradientRect>(Color::hex(0x1A3B3E), Color::hex(0x182A38));
    bg->fill_parent();
    auto* page = root.add<MarginContainer>(Margins{40, 110, 40, 40});
    page->fill_parent();
    auto* col = page->add<VBox>(22.f);
    auto* title = col->add<Label>(font(), "Coleção de cartas", 54.f);
    title->set_outline(5, Color(0, 0, 0, 0.6f));
    auto* grid = col->add<GridContainer>(4, 16.f, 16.f);
    for (int i = 0; i < 12; ++i) {
        auto* cell = grid->add<Panel>(style(Color::hex(0x223B4C), 18, 3, false));
        auto* v = cell->add<VBox>(6.f);
        auto* pic = v->add<TextureRect>(picture);
        pic->set_custom_min_size({180, 120});
        auto* name = v->add<Label>(font(), "Carta " + std::to_string(i + 1), 28.f);
        name->set_outline(2, Color(0, 0, 0, 0.6f));
        v->add<Label>(font(), "x" + std::to_string(i % 4), 24.f);
    }
    for (int i = 0; i < 6; ++i) {
        auto* b = col->add<Button>(font(), "Botão " + std::to_string(i + 1), 44.f);
        b->set_custom_min_size({560, 120});
        b->set_style(Button::State::NORMAL, style(Color::hex(0x2E9E5B), 18, 4, true));
        b->set_outline(4, Color(0, 0, 0, 0.5f));
    }
    auto* bar =
        col->add<ProgressBar>(style(Color::hex(0x182A38), 12, 2, false), style(Color::hex(0x4CD97B), 12, 0, false));
    bar->set_custom_min_size({0, 36});
    bar->set_value(62);
    auto* text =
        col->add<Label>(font(),
                        "Os Táticos entram no tabuleiro pelas duas filas de trás; cada turno move um, ataca com "
                        "alguns e joga cartas à vontade.",
                        32.f);
    text->set_autowrap(true);
}

void BM_ScreenToBatches(benchmark::State& state) {
    Scheduler sched;
    UiRoot ui(sched);
    build_screen(ui.root(), std::make_shared<Texture>(Image(64, 64, Color(1, 1, 1))));
    ui.update();
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend& rec = *backend;
    rec.keep_vertices = false;
    BatchRenderer r(std::move(backend));
    for (auto _ : state) {
        rec.draws.clear();
        r.begin_frame(1080, 1920, 1.f);
        ui.render(r);
        r.end_frame();
    }
    state.counters["draw_calls"] = r.stats().draw_calls;
    state.counters["quads"] = r.stats().quads;
}
BENCHMARK(BM_ScreenToBatches)->Unit(benchmark::kMicrosecond);

// The 34 card pictures of the game (480x304 each), or plain ones when art/ is missing.
std::vector<TextureRef> card_pictures() {
    std::vector<TextureRef> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(resource_path("art/cards"), ec))
        if (auto t = load_texture(e.path())) out.push_back(std::move(t));
    for (int i = static_cast<int>(out.size()); i < 34; ++i)
        out.push_back(std::make_shared<Texture>(Image(480, 304, Color(i / 34.f, 0.5f, 0.2f))));
    out.resize(34);
    return out;
}

// A collection page: 34 cards in a grid, each a framed panel with its picture, its name
// (outlined) and its cost.
void build_card_grid(Widget& root, const std::vector<TextureRef>& pictures) {
    auto* bg = root.add<ColorRect>(Color::hex(0x182A38));
    bg->fill_parent();
    auto* page = root.add<MarginContainer>(Margins{20, 60, 20, 20});
    page->fill_parent();
    auto* grid = page->add<GridContainer>(5, 10.f, 10.f);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        auto* cell = grid->add<Panel>(style(Color::hex(0x223B4C), 14, 3, false));
        auto* v = cell->add<VBox>(4.f);
        auto* pic = v->add<TextureRect>(pictures[i]);
        pic->set_custom_min_size({150, 95});
        auto* name = v->add<Label>(font(), "Carta " + std::to_string(i + 1), 24.f);
        name->set_outline(2, Color(0, 0, 0, 0.6f));
        v->add<Label>(font(), std::to_string(i % 7 + 1) + " mana", 20.f);
    }
}

void card_grid_batches(benchmark::State& state, bool atlas) {
    Scheduler sched;
    UiRoot ui(sched);
    build_card_grid(ui.root(), card_pictures());
    ui.update();
    auto backend = std::make_unique<RecordingBackend>();
    RecordingBackend& rec = *backend;
    rec.keep_vertices = false;
    rec.pages = atlas;
    BatchRenderer r(std::move(backend));
    for (auto _ : state) {
        rec.draws.clear();
        r.begin_frame(1080, 1920, 1.f);
        ui.render(r);
        r.end_frame();
    }
    state.counters["draw_calls"] = r.stats().draw_calls;
    state.counters["quads"] = r.stats().quads;
    state.counters["atlas_pages"] = r.picture_pages();
}
void BM_CardGridToBatches(benchmark::State& state) { card_grid_batches(state, true); }
BENCHMARK(BM_CardGridToBatches)->Unit(benchmark::kMicrosecond);
void BM_CardGridToBatchesWithoutAtlas(benchmark::State& state) { card_grid_batches(state, false); }
BENCHMARK(BM_CardGridToBatchesWithoutAtlas)->Unit(benchmark::kMicrosecond);

void BM_Relayout(benchmark::State& state) {
    Scheduler sched;
    UiRoot ui(sched);
    build_screen(ui.root(), std::make_shared<Texture>(Image(64, 64)));
    float h = 1920;
    for (auto _ : state) {
        h = h == 1920 ? 2400 : 1920;  // a rotation or resize: everything moves
        ui.set_canvas_size({1080, h});
        ui.update();
    }
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMicrosecond);

void BM_WrapParagraph(benchmark::State& state) {
    std::u32string text;
    for (int i = 0; i < 20; ++i) text += U"Cada jogador recebe moedas no início do seu turno. ";
    const std::vector<TextRun> runs{TextRun{text, font().get(), 32, Color(), HAlign::CENTER}};
    for (auto _ : state) benchmark::DoNotOptimize(layout_text(runs, 900));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(text.size()));
}
BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMicrosecond);

void BM_ParseMarkup(benchmark::State& state) {
    std::string markup;
    for (int i = 0; i < 20; ++i)
        markup += "Causa [b]" + std::to_string(i * 7) + "[/b] de dano a [color=#ff6b6b]inimigos[/color] ";
    const RichStyle st{font().get(), font()->bold_variant().get(), 30, Color(), HAlign::LEFT};
    for (auto _ : state) benchmark::DoNotOptimize(parse_markup(markup, st));
}
BENCHMARK(BM_ParseMarkup)->Unit(benchmark::kMicrosecond);

// A whole frame through GL on Mesa (software, so the drawing itself is on the CPU too).
void BM_GlFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    std::string err;
    auto window = Window::open(o, err);
    if (!window) {
        state.SkipWithError(("no GL context: " + err).c_str());
        return;
    }
    Scheduler sched;
    UiRoot ui(sched);
    build_screen(ui.root(), std::make_shared<Texture>(Image(64, 64, Color(1, 1, 1))));
    FrameLoop loop(*window, ui, sched);
    loop.set_fixed_step(1.0 / 60);
    loop.record_stats = true;
    for (auto _ : state) loop.frame();
    state.counters["draw_calls"] = window->renderer().stats().draw_calls;
    std::printf("%s\n", loop.stats.summary().c_str());
}
BENCHMARK(BM_GlFrame)->Unit(benchmark::kMillisecond)->Iterations(120);

// The card grid through GL: the first frame places the 34 pictures in the atlas (its time
// is the first_frame_ms counter); the other figures are those of the frames after it.
void BM_GlCardGrid(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowOptions o;
    o.hidden = true;
    o.vsync = false;
    std::string err;
    auto window = Window::open(o, err);
    if (!window) {
        state.SkipWithError(("no GL context: " + err).c_str());
        return;
    }
    Scheduler sched;
    UiRoot ui(sched);
    build_card_grid(ui.root(), card_pictures());
    FrameLoop loop(*window, ui, sched);
    loop.set_fixed_step(1.0 / 60);
    const auto start = std::chrono::steady_clock::now();
    loop.frame();
    const double first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    loop.record_stats = true;
    for (auto _ : state) loop.frame();
    GlRenderer& r = window->renderer();
    state.counters["first_frame_ms"] = first_ms;
    state.counters["draw_calls"] = r.stats().draw_calls;
    state.counters["atlas_pages"] = r.picture_pages();
    state.counters["atlas_pictures"] = r.atlas_pictures();
    std::printf("card grid: %s\n", loop.stats.summary().c_str());
}
BENCHMARK(BM_GlCardGrid)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
}  // namespace zatra::gfx
