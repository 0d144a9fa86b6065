/*
 * Turns the palette into finished widgets and sets them in motion. A button passes from
 * make_button through style_button, which builds its state styles with flat_style, to
 * juice_button, which connects the press feedback; a modal dialog is put together from make_panel
 * and make_label. Labels and buttons are created with a null font and rely on the default font
 * that the constructor installs. Animations are tweens created on the widget they move and run by
 * the theme's scheduler, and custom callbacks reach widgets through a WidgetRef that they test
 * first. Gradient textures are shared through one static cache.
 */
#include "ui/ui_theme.hpp"

#include "engine/gfx/widgets.hpp"
#include "engine/storage.hpp"
#include "rules/services.hpp"
#include "ui/sfx.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>

namespace zatra {

using namespace gfx;

// Delegates to the other constructor, so font loading is written once. Sound is always present on
// this path.
UITheme::UITheme(Services& services, Sfx& sfx) : UITheme(services.scheduler, &sfx, resource_path(FONT_PATH)) {}

// `sfx` may be null, in which case clicks and ticks are silent. An unreadable font is reported but
// does not stop construction.
UITheme::UITheme(Scheduler& sched, Sfx* sfx, const std::filesystem::path& font_file) : sched_(sched), sfx_(sfx) {
    font = Font::load(font_file);
    if (font) {
        font_bold = font->bold_variant();
        // The interface's default font: labels and buttons of the factories set none.
        set_default_font(font);
    } else {
        std::fprintf(stderr, "zatra: the game font %s cannot be read; texts will not show\n", font_file.c_str());
    }
}

UITheme::~UITheme() {
    // The default font is global, so it is cleared only while it is still this theme's; a font
    // that another theme has installed since then stays.
    if (font && default_font() == font) set_default_font(nullptr);
}

// ---- colour look-ups

Color UITheme::player_color(int player_id) { return player_id == 1 ? PLAYER1 : PLAYER2; }

Color UITheme::category_color(CardBase::Category category) {
    switch (category) {
        case CardBase::Category::TACTICIAN: return TACTICIAN_CARD_BORDER;
        case CardBase::Category::ITEM: return ITEM_CARD_BORDER;
        case CardBase::Category::TOOL: return TOOL_CARD_BORDER;
        case CardBase::Category::FIELDER: return FIELDER_CARD_BORDER;
        case CardBase::Category::SUPPORTER: return SUPPORTER_CARD_BORDER;
    }
    // Reached only by a value outside the enumeration, since the switch returns for each listed
    // category.
    return SURFACE;
}

// The match is exact and case-sensitive: "item" is found, "Item" gives SURFACE. The colour itself
// comes from the enum overload, so it is kept in one place.
Color UITheme::category_color(std::string_view category) {
    static constexpr std::pair<std::string_view, CardBase::Category> NAMES[] = {
        {"tactician", CardBase::Category::TACTICIAN}, {"item", CardBase::Category::ITEM},
        {"tool", CardBase::Category::TOOL},           {"fielder", CardBase::Category::FIELDER},
        {"supporter", CardBase::Category::SUPPORTER},
    };
    for (const auto& [name, cat] : NAMES)
        if (name == category) return category_color(cat);
    return SURFACE;
}

Color UITheme::hp_color(int hp, int max_hp) {
    // A maximum of zero or less counts as 1, which avoids dividing by zero. The limits are strict:
    // 66 of 100 is already HP_MID, while 2 of 3 (0.667) is HP_HIGH and 1 of 3 (0.333) is HP_MID.
    const double r = static_cast<double>(hp) / std::max(1, max_hp);
    if (r > 0.66) return HP_HIGH;
    if (r > 0.33) return HP_MID;
    return HP_LOW;
}

// ---- factories

StyleRef UITheme::flat_style(Color bg, Color border, int border_width, int radius) {
    StyleBox s;
    s.bg = bg;
    s.border = border;
    s.border_width = static_cast<float>(border_width);
    s.radius = static_cast<float>(radius);
    s.anti_aliased = true;
    // Content keeps clear of the border.
    s.content = Margins::all(static_cast<float>(std::max(0, border_width)));
    return make_style(s);
}

std::unique_ptr<Label> UITheme::make_label(const std::string& text, int font_size, Color color, HAlign align) const {
    // A null font means the interface's default, so this works for a theme whose font failed to
    // load.
    auto l = std::make_unique<Label>(nullptr, text, static_cast<float>(font_size));
    l->set_color(color);
    l->set_h_align(align);
    l->set_v_align(VAlign::CENTER);
    // The outline is a tenth of the font size in whole units, at least 2: size 32 gives 3, size 54
    // gives 5, size 12 gives 2.
    l->set_outline(static_cast<float>(std::max(2, font_size / 10)), Color(0, 0, 0, 0.6f));
    l->set_mouse_filter(MouseFilter::IGNORE);
    return l;
}

std::unique_ptr<RichText> UITheme::make_rich(const std::string& markup, int font_size, Color default_color,
                                             bool centered) const {
    auto r = std::make_unique<RichText>(font, font_bold, std::string{}, static_cast<float>(font_size));
    r->set_default_color(default_color);
    r->set_autowrap(true);
    // The text is read as markup, so literal brackets must be escaped beforehand, as bold_numbers
    // does.
    r->set_markup(centered ? "[center]" + markup + "[/center]" : markup);
    r->set_mouse_filter(MouseFilter::IGNORE);
    return r;
}

// Works in two passes because the tags it inserts contain "[" themselves: escaping afterwards
// would destroy them. "Deal 30 [x]" becomes "Deal [b]30[/b] [lb]x]".
std::string UITheme::bold_numbers(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '[')
            escaped += "[lb]";
        else
            escaped += c;
    }
    std::string out;
    out.reserve(escaped.size() + 16);
    bool in_run = false;
    for (char c : escaped) {
        const bool digit = c >= '0' && c <= '9';
        // Tags are written before the current character, so they open ahead of the first digit and
        // close ahead of the first non-digit. "1.5" therefore gives two bold runs with a plain dot
        // between them.
        if (digit && !in_run) out += "[b]";
        if (!digit && in_run) out += "[/b]";
        in_run = digit;
        out += c;
    }
    // Closes a run that reaches the end of the text, where no later character would do it.
    if (in_run) out += "[/b]";
    return out;
}

void UITheme::style_button(Button& b, Color color, int font_size) {
    // Works on a copy, as a shadow is wanted in the normal state alone; the other states use
    // flat_style's result directly.
    StyleBox normal = *flat_style(color, GOLD_BORDER, 4, 18);
    normal.shadow = Color(0, 0, 0, 0.35f);
    normal.shadow_size = 6;
    normal.shadow_offset = {0, 5};
    b.set_style(Button::State::NORMAL, make_style(normal));
    b.set_style(Button::State::HOVER, flat_style(color.lightened(0.12f), GOLD_BRIGHT, 4, 18));
    b.set_style(Button::State::PRESSED, flat_style(color.darkened(0.2f), GOLD_BRIGHT, 4, 18));
    b.set_style(Button::State::DISABLED, flat_style(DISABLED, DISABLED.darkened(0.3f), 4, 18));
    b.set_font_size(static_cast<float>(font_size));
    b.set_text_color(Button::State::NORMAL, TEXT_PRIMARY);
    b.set_text_color(Button::State::HOVER, Color(1, 1, 1, 1));
    b.set_text_color(Button::State::PRESSED, GOLD_BRIGHT);
    b.set_text_color(Button::State::DISABLED, TEXT_MUTED);
    b.set_outline(4, Color(0, 0, 0, 0.5f));
    // Restyling a button is fine: the mark left by the first call keeps the press handlers from
    // being connected twice.
    juice_button(b);
}

std::unique_ptr<Button> UITheme::make_button(const std::string& text, Color color, Vec2 min_size, int font_size) {
    auto b = std::make_unique<Button>(nullptr, text, static_cast<float>(font_size));
    b->set_custom_min_size(min_size);
    style_button(*b, color, font_size);
    return b;
}

std::unique_ptr<Panel> UITheme::make_panel(Color fill, Color border, int border_width, int radius) const {
    StyleBox s = *flat_style(fill, border, border_width, radius);
    // Replaces the margin that flat_style derived from the border width, so content sits 24 units
    // in whatever the border.
    s.content = Margins::all(24);
    return std::make_unique<Panel>(make_style(s));
}

// `panel` and `content` point into the tree owned by `root` and die with it.
UITheme::Modal UITheme::make_modal(const std::string& title, float width) const {
    Modal m;
    auto root = std::make_unique<StackLayer>();
    root->name = "modal";
    root->fill_parent();
    // Everything beneath the dialog is out of reach while it is open.
    root->set_mouse_filter(MouseFilter::STOP);
    root->add<ColorRect>(Color(0, 0, 0, 0.72f))->name = "dim";
    auto* center = root->add<CenterContainer>();
    m.panel = center->add_child(make_panel(SURFACE, GOLD_BORDER, 6, 26));
    // Only the width is fixed; a minimum height of zero lets the content decide how tall the panel
    // becomes.
    m.panel->set_custom_min_size({width, 0});
    m.content = m.panel->add<VBox>(22.f);
    if (!title.empty()) m.content->add_child(make_label(title, 54, GOLD_BRIGHT));
    m.root = std::move(root);
    return m;
}

namespace {

// Glows and rings are asked for by every effect that shows one (each hit, pulse, showcase):
// one texture per colours and size serves them all, instead of a new picture taking a new
// place in the picture atlas each time. Few distinct ones are used; the cache starts over
// if ever it holds many.
TextureRef shared_gradient(char kind, Color a, Color b, int size, TextureRef (*make)(Color, Color, int)) {
    // `kind` keeps the two shapes apart: a ring passes its colour twice and would otherwise share
    // a key with a radial texture of two equal colours. `make` is a plain function pointer, so the
    // lambdas given for it cannot capture anything.
    static std::map<std::tuple<char, std::uint32_t, std::uint32_t, int>, TextureRef> made;
    const auto key = std::make_tuple(kind, a.packed(), b.packed(), size);
    if (auto it = made.find(key); it != made.end()) return it->second;
    // Checked only after a miss, before the new entry goes in, so the map never holds more than
    // 64.
    if (made.size() >= 64) made.clear();
    return made.emplace(key, make(a, b, size)).first->second;
}

}  // namespace

TextureRef UITheme::radial_texture(Color inner, Color outer, int size) {
    return shared_gradient('r', inner, outer, std::max(1, size),
                           [](Color a, Color b, int n) { return radial_gradient(a, b, n); });
}

TextureRef UITheme::ring_texture(Color color, int size) {
    return shared_gradient('o', color, color, std::max(1, size), [](Color c, Color, int n) {
        // Clear is the ring's own colour at zero alpha, so the fade changes opacity without
        // drifting towards black. The ring is empty up to 62% of the way out, strongest at 80% and
        // gone at 98%.
        const Color clear = c.with_alpha(0);
        return radial_gradient_stops({{0.f, clear}, {0.62f, clear}, {0.8f, c}, {0.98f, clear}}, n);
    });
}

// ---- animations

namespace {

// Each new press animation of a button supersedes the one before: the older tween keeps
// running to its end but no longer touches the scale.
struct PressGeneration {
    int value = 0;
};

}  // namespace

// Connects the feedback at most once per button. The handlers copy the scheduler and sound
// pointers instead of holding the theme, so the scheduler must outlive the button's use.
void UITheme::juice_button(Button& b) {
    if (b.has_meta(JUICED)) return;
    b.set_meta(JUICED);
    b.set_pivot_centered(true);
    auto gen = std::make_shared<PressGeneration>();
    Scheduler* sched = &sched_;
    // Adds one scale step that remembers the generation current at its creation. A press makes the
    // generation 1 and its tween writes while that holds; the release makes it 2, and the press
    // tween's remaining steps are ignored. Without this the two tweens would fight over the scale.
    auto scale_to = [gen](Button* btn, Tween& t, Vec2 to, double seconds) {
        const int mine = gen->value;
        const WidgetRef me = btn->ref();
        return t.property<Vec2>([me] { return me ? me.get()->scale() : Vec2(1); },
                                [me, gen, mine](Vec2 v) {
                                    if (me && gen->value == mine) me.get()->set_scale(v);
                                },
                                to, seconds);
    };
    Button* self = &b;
    b.button_down.connect([self, sched, gen, scale_to] {
        // The release handler has no such test, so a button disabled while held down still returns
        // to its resting scale.
        if (self->disabled()) return;
        ++gen->value;
        Tween& t = self->create_tween(*sched);
        scale_to(self, t, Vec2(0.93f), 0.06).trans(Trans::QUAD);
    });
    b.button_up.connect([self, sched, gen, scale_to] {
        ++gen->value;
        // Read at each release, so a rest scale set later is honoured: 1.1 gives a swing to 1.166
        // and back to 1.1. Both steps belong to one generation, so the second follows the first
        // undisturbed.
        const float base = static_cast<float>(self->meta(REST_SCALE, 1.0));
        Tween& t = self->create_tween(*sched);
        scale_to(self, t, Vec2(1.06f * base), 0.08).trans(Trans::QUAD);
        scale_to(self, t, Vec2(base), 0.18).trans(Trans::BACK).ease(Ease::OUT);
    });
    Sfx* sfx = sfx_;
    b.pressed.connect([sfx] {
        if (sfx) sfx->play("ui_click", -4.0);
    });
}

// Call it once, after style_button: styling the button again would replace the glowing normal
// style, and a second call would add another shine.
void UITheme::make_cta(Button& b, Color glow) {
    // The shine starts left of the button and ends at 900, so it must be cut at the button's
    // edges.
    b.set_clip_children(true);
    const Color w0(1, 1, 1, 0), w55(1, 1, 1, 0.55f);
    auto* shine = b.add<TextureRect>(linear_gradient({{0.f, w0}, {0.5f, w55}, {1.f, w0}}, 64, 8), Stretch::SCALE);
    shine->name = "shine";
    shine->set_mouse_filter(MouseFilter::IGNORE);
    shine->set_position({-300, -100});
    shine->set_size({120, 400});
    shine->set_rotation(20.f * 3.14159265f / 180.f);
    {
        Tween& t = shine->create_tween(sched_);
        t.set_loops(0);
        t.interval(1.4);
        const WidgetRef sref = shine->ref();
        // Puts the shine back on the left before each sweep; otherwise later rounds would start
        // where they end. With 1.4 seconds of waiting and 0.75 of sweeping, a glint begins about
        // every 2.15 seconds.
        t.callback([sref] {
            if (Widget* s = sref.get()) s->set_position({-220, s->position().y});
        });
        shine->tween_position(t, {900, -100}, 0.75).trans(Trans::SINE).ease(Ease::IN_OUT);
    }
    const StyleRef base = b.style(Button::State::NORMAL);
    // The glow animates a copy, so the style the button had before stays unchanged wherever else
    // it is used. A button without a normal style gets a plain gold one.
    StyleBox copy = base ? *base : *flat_style(GOLD_BORDER);
    copy.shadow = glow.with_alpha(0.55f);
    copy.shadow_size = 14;
    copy.shadow_offset = {0, 0};
    copy.border = glow.lightened(0.4f);
    StyleRef glowing = make_style(copy);
    b.set_style(Button::State::NORMAL, glowing);
    Tween& t = b.create_tween(sched_);
    t.set_loops(0);
    // Writes into the same style object the button was given, so no new style is needed per step.
    // The shadow grows from 10 to 26 and shrinks back in 1.6 seconds, in whole units.
    auto set_size = [glowing](double v) { glowing->shadow_size = static_cast<float>(std::lround(v)); };
    t.method<double>(set_size, 10.0, 26.0, 0.8).trans(Trans::SINE);
    t.method<double>(set_size, 26.0, 10.0, 0.8).trans(Trans::SINE);
}

// One round swells and returns within `period`: by default to 1.15 in 0.35 seconds and back to 1
// in another 0.35. The widget's resting scale is taken to be 1.
void UITheme::attention_pulse(Widget& w, float amount, double period) {
    w.set_pivot_centered(true);
    Tween& t = w.create_tween(sched_);
    t.set_loops(0);
    w.tween_scale(t, Vec2(1 + amount), period / 2).trans(Trans::SINE);
    w.tween_scale(t, Vec2(1), period / 2).trans(Trans::SINE);
}

void UITheme::count_to(Label& label, double from, double to, double duration, const std::string& format,
                       const std::string& tick_sound) {
    // Shared because the step function may be copied, and all copies must agree on the last number
    // that ticked.
    auto last = std::make_shared<long long>(std::llround(from));
    label.set_text(format_count(format, *last));
    const WidgetRef me = label.ref();
    Sfx* sfx = sfx_;
    auto step = [me, last, from, to, format, tick_sound, sfx](double v) {
        // The cast holds because the reference was taken from a Label; it is null once the label
        // is gone.
        auto* l = static_cast<Label*>(me.get());
        if (!l) return;
        const long long n = std::llround(v);
        l->set_text(format_count(format, n));
        // Many steps round to the same whole number, so a tick sounds only when the shown number
        // changes.
        if (!tick_sound.empty() && n != *last) {
            *last = n;
            // Pitch climbs with progress: from 0 to 100, the number 50 gives 0.5 and pitch 1.25,
            // and the end gives 1.5. Counting down clamps to 0, so the pitch stays at 1. The last
            // argument of play turns off random variation, which would blur the climb.
            const double k = std::clamp((static_cast<double>(n) - from) / std::max(1.0, to - from), 0.0, 1.0);
            if (sfx) sfx->play(tick_sound, -12.0, 1.0 + 0.5 * k, 0.0);
        }
    };
    Tween& t = label.create_tween(sched_);
    t.method<double>(step, from, to, duration).trans(Trans::CUBIC).ease(Ease::OUT);
}

void UITheme::pop(Widget& w, float amount) {
    w.set_pivot_centered(true);
    Tween& t = w.create_tween(sched_);
    w.tween_scale(t, Vec2(1 + amount), 0.08);
    // The BACK curve dips slightly below full size before it settles at 1.
    w.tween_scale(t, Vec2(1), 0.25).trans(Trans::BACK).ease(Ease::OUT);
}

float UITheme::safe_top() const {
    const DisplayMetrics m = display_ ? display_() : DisplayMetrics{};
    // Without a window or canvas there is nothing to convert, and the division below would have a
    // zero divisor.
    if (m.window_h_px <= 0 || m.canvas.y <= 0) return SAFE_TOP_MIN;
    // The window's top is row 0 of its own drawable; no safe area reported means no inset.
    const float top_px = m.safe_area_px.empty() ? 0.f : m.safe_area_px.top();
    // Converts window pixels to canvas units and adds 12 of air. With a canvas 1920 high in a
    // window of 2400, an inset of 100 pixels gives 80 + 12 = 92; an inset of 60 gives 60 and is
    // raised to the minimum of 70.
    return std::max(SAFE_TOP_MIN, top_px * m.canvas.y / static_cast<float>(m.window_h_px) + 12.f);
}

// Splits the format into prefix, one rebuilt conversion and suffix, so snprintf never sees the
// caller's text. "%05d%%" with 42 gives the conversion "%05lld" and the suffix "%", hence
// "00042%".
std::string UITheme::format_count(const std::string& format, long long n) {
    // Only one whole-number conversion is allowed, so no format can read what is not there.
    std::string prefix, suffix, conversion;
    bool seen = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        std::string& out = seen ? suffix : prefix;
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A second conversion would need a second argument, so "%d/%d" falls back to the bare
        // number.
        if (seen) return std::to_string(n);
        std::size_t j = i + 1;
        std::string flags;
        while (j < format.size() && std::string_view("-+ 0").find(format[j]) != std::string_view::npos)
            flags += format[j++];
        // At most two digits are taken, so a field is at most 99 wide and fits the buffer below. A
        // third digit fails the letter test: "%100d" shows the bare number.
        std::string width;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && width.size() < 2)
            width += format[j++];
        while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'i')) return std::to_string(n);
        // Length letters from the format were skipped; "lld" is set here because `n` is a long
        // long.
        conversion = "%" + flags + width + "lld";
        seen = true;
        // Leaves the index on the conversion letter, and the loop's own increment steps past it.
        i = j;
    }
    if (!seen) return prefix;
    char buf[128];
    std::snprintf(buf, sizeof buf, conversion.c_str(), n);
    return prefix + buf + suffix;
}

}  // namespace zatra
