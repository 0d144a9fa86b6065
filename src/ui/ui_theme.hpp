#pragma once
// The one look of every screen: the palette, the game font and its bold form, the factories
// of the recurring widgets (labels, rich text, buttons, panels, modal dialogs, gradient
// textures) and the small animations that make them feel alive. Screens call a factory
// instead of styling a widget by hand, then place what it returns (and own it).
#include "data/cards/card_base.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/ui_root.hpp"
#include "ui/picture_cache.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zatra {

class Services;
class Sfx;

class UITheme {
public:
    using Color = gfx::Color;

    // ---- palette
    static constexpr Color BACKGROUND = Color::hex(0x1A3B3E);
    static constexpr Color SURFACE = Color::hex(0x182A38);
    static constexpr Color SURFACE_LIGHT = Color::hex(0x223B4C);
    static constexpr Color TILE_LIGHT = Color::hex(0xF0ECE2);
    static constexpr Color TILE_DARK = Color::hex(0x2B303A);
    static constexpr Color BOARD_FRAME = Color::hex(0x22252D);
    static constexpr Color GOLD_BORDER = Color::hex(0xE0A93B);
    static constexpr Color GOLD_BRIGHT = Color::hex(0xF7DD8E);
    static constexpr Color PLAYER1 = Color::hex(0x4A90E2);
    static constexpr Color PLAYER2 = Color::hex(0xF45B69);
    static constexpr Color MANA = Color::hex(0xEFC94C);
    static constexpr Color POSITIVE = Color::hex(0x4CD97B);
    static constexpr Color DISABLED = Color::hex(0x565A66);
    static constexpr Color ITEM_CARD_BORDER = Color::hex(0x4B1F6E);
    static constexpr Color TOOL_CARD_BORDER = Color::hex(0x142A5C);
    static constexpr Color FIELDER_CARD_BORDER = Color::hex(0x0D3D1F);
    static constexpr Color SUPPORTER_CARD_BORDER = Color::hex(0x4A400A);
    static constexpr Color TACTICIAN_CARD_BORDER = Color::hex(0x1F4F8A);
    static constexpr Color TEXT_PRIMARY = Color::hex(0xF7EFD9);
    static constexpr Color TEXT_MUTED = Color::hex(0xA7BEC4);
    static constexpr Color DAMAGE_TEXT = Color::hex(0xFF6B6B);
    static constexpr Color HEAL_TEXT = Color::hex(0x63E69A);
    static constexpr Color BUFF_TEXT = Color::hex(0x7EC8FF);
    static constexpr Color HP_HIGH = Color::hex(0x4CD97B);
    static constexpr Color HP_MID = Color::hex(0xF5A623);
    static constexpr Color HP_LOW = Color::hex(0xF45B69);
    static constexpr Color BUTTON_GREEN = Color::hex(0x2E9E5B);
    static constexpr Color BUTTON_GOLD = Color::hex(0xC98F22);
    static constexpr Color BUTTON_BLUE = Color::hex(0x2F6DB5);
    static constexpr Color BUTTON_PURPLE = Color::hex(0x6B3FA0);
    static constexpr Color BUTTON_GREY = Color::hex(0x4A505C);
    static constexpr Color BUTTON_TEAL = Color::hex(0x1F7A7A);

    static constexpr float SAFE_TOP_MIN = 70.f;
    static constexpr const char* FONT_PATH = "art/fonts/LeagueSpartan.ttf";
    static constexpr Color DEFAULT_GLOW{1.0f, 0.85f, 0.3f, 1.0f};
    // The mark that juice_button leaves, and the meta key a button's rest scale may carry.
    static constexpr const char* JUICED = "juiced";
    static constexpr const char* REST_SCALE = "rest_scale";

    // Loads the font from the resource root; reaches the scheduler through `services`.
    UITheme(Services& services, Sfx& sfx);
    UITheme(Scheduler& sched, Sfx* sfx, const std::filesystem::path& font_file);
    ~UITheme();
    UITheme(const UITheme&) = delete;
    UITheme& operator=(const UITheme&) = delete;

    // The game font (null when the file could not be read) and its synthetic bold. The font
    // is also the interface's default, which the factories' labels and buttons use.
    gfx::FontRef font;
    gfx::FontRef font_bold;
    // Resources the loading screen keeps alive for the whole run.
    std::vector<std::shared_ptr<void>> resource_cache;
    // Card art, card backs, tool badges and thumbnails, read once per run.
    PictureCache pictures;

    // ---- colour look-ups
    static Color player_color(int player_id);
    static Color category_color(CardBase::Category category);
    // By the category's name ("tactician", "item", ...); SURFACE for any other text.
    static Color category_color(std::string_view category);
    static Color hp_color(int hp, int max_hp);

    // ---- factories
    static gfx::StyleRef flat_style(Color bg, Color border = Color(0, 0, 0, 0), int border_width = 0, int radius = 14);
    std::unique_ptr<gfx::Label> make_label(const std::string& text, int font_size = 32, Color color = TEXT_PRIMARY,
                                           gfx::HAlign align = gfx::HAlign::CENTER) const;
    std::unique_ptr<gfx::RichText> make_rich(const std::string& markup, int font_size, Color default_color,
                                             bool centered = false) const;
    // Escapes every "[" as "[lb]", then wraps each run of digits in [b]...[/b].
    static std::string bold_numbers(std::string_view text);
    void style_button(gfx::Button& button, Color color, int font_size = 40);
    std::unique_ptr<gfx::Button> make_button(const std::string& text, Color color, gfx::Vec2 min_size = {560, 120},
                                             int font_size = 44);
    std::unique_ptr<gfx::Panel> make_panel(Color fill = SURFACE, Color border = GOLD_BORDER, int border_width = 5,
                                           int radius = 22) const;

    // The caller adds `root` to its screen, fills `content`, and closes the dialog by
    // freeing `root`. The first child of `root` is the dimming layer.
    struct Modal {
        std::unique_ptr<gfx::Widget> root;
        gfx::Panel* panel = nullptr;
        gfx::VBox* content = nullptr;
    };
    Modal make_modal(const std::string& title, float width = 940.f) const;

    static gfx::TextureRef radial_texture(Color inner, Color outer, int size = 128);
    static gfx::TextureRef ring_texture(Color color, int size = 128);

    // ---- animations (owned by the widget they move)
    void juice_button(gfx::Button& button);
    void make_cta(gfx::Button& button, Color glow = DEFAULT_GLOW);
    void attention_pulse(gfx::Widget& widget, float amount = 0.15f, double period = 0.7);
    // `format` takes one whole number ("%d", "%+d", "%05d", "x%d", with "%%" for a percent
    // sign); any other format shows the plain number.
    void count_to(gfx::Label& label, double from, double to, double duration = 0.8, const std::string& format = "%d",
                  const std::string& tick_sound = {});
    void pop(gfx::Widget& widget, float amount = 0.25f);

    // The top inset in canvas units, never below SAFE_TOP_MIN.
    float safe_top() const;
    // Where safe_top reads the window and the safe area (the window sets it).
    void set_display_source(std::function<gfx::DisplayMetrics()> fn) { display_ = std::move(fn); }
    // The window and canvas as the window reports them (all zero sizes without a window).
    gfx::DisplayMetrics display() const { return display_ ? display_() : gfx::DisplayMetrics{0, 0, {}, {0, 0}}; }

    // `format` applied to `n` as count_to does it.
    static std::string format_count(const std::string& format, long long n);

    Scheduler& scheduler() { return sched_; }

private:
    Scheduler& sched_;
    Sfx* sfx_;
    std::function<gfx::DisplayMetrics()> display_;
};

}  // namespace zatra
