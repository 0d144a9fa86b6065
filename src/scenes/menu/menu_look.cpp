/*
 * Makes small widgets for menu screens and capitalises text. Icons, currency pills and rank badges
 * come from ShopWidgets and are adjusted here; the avatar is assembled here from the player's
 * equipped piece skin. Its colours are fixed when it is built, and its draw callback tries the
 * shared shader program first, falling back to plain texture draws. Those builders hand ownership
 * to the caller, while the corner badge is added straight to the parent it is given.
 */
#include "scenes/menu/menu_look.hpp"

#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/gl_renderer.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/match/piece_shader.hpp"
#include "scenes/menu/profile_view.hpp"
#include "ui/game_services.hpp"
#include "ui/shop_widgets.hpp"

namespace zatra::menu {

using namespace gfx;
using T = UITheme;

namespace {

// The shrink flags keep the widget from being stretched by its container, and ignoring the mouse
// lets a press reach whatever control it decorates.
std::unique_ptr<Widget> sized(std::unique_ptr<Widget> w, float size) {
    w->set_custom_min_size({size, size});
    w->set_h_flags(SHRINK_CENTER);
    w->set_v_flags(SHRINK_CENTER);
    w->set_mouse_filter(MouseFilter::IGNORE);
    return w;
}

}  // namespace

std::unique_ptr<Widget> icon(GameServices&, const std::string& kind, float size, Color color) {
    return sized(ShopWidgets::icon(kind, size, color), size);
}

Pill currency_pill(GameServices& services, const std::string& currency, int text_size) {
    ShopWidgets::Pill made = ShopWidgets::currency_pill(services, currency, text_size);
    Pill pill;
    pill.label = made.label;
    // Moving the root transfers ownership without moving the widget itself, so the label pointer
    // taken above stays good, but only as long as the root's tree lives.
    pill.root = std::move(made.root);
    if (pill.label) {
        pill.label->set_text("");
        pill.label->set_h_flags(FILL | EXPAND);
        pill.label->set_h_align(HAlign::RIGHT);
    }
    return pill;
}

std::unique_ptr<Widget> rank_badge(GameServices&, int league, float size) {
    // Out-of-range leagues are pulled to the nearest end: -1 gives the badge of league 0, and
    // anything above LEGENDARY gives LEGENDARY's.
    return sized(ShopWidgets::rank_badge(std::clamp(league, 0, Ranks::LEGENDARY), size), size);
}

namespace {

// Draws the piece with the preview program; false when it cannot (the caller draws the
// silhouette instead).
bool draw_with_preview(Renderer& r, PiecePreviewProgram& holder, const TextureRef& piece, const Rect& dst, Color tint,
                       Color outline, float shine, Color glow) {
    auto* gl = dynamic_cast<GlRenderer*>(&r);
    // Leaving before `tried` is set means a renderer without GL does not use up the single build
    // attempt.
    if (!gl || !piece) return false;
    if (!holder.tried) {
        // Set before the build so that a failure is reported once and not repeated on every draw.
        holder.tried = true;
        std::string error;
        auto vertex = read_shader_file("quad.vert", &error);
        auto fragment = vertex ? piece_fragment_source(true, &error) : std::nullopt;
        if (fragment)
            holder.program = ShaderProgram::build(gl->gles(), *vertex, *fragment, &error, {}, "piece_preview");
        if (!holder.program) std::fprintf(stderr, "zatra: the avatar is drawn plainly: %s\n", error.c_str());
    }
    if (!holder.program) return false;
    Uniforms u;
    u.texture("u_pic", piece)
        .set("u_cell", Color(0, 0, 1, 1))
        .set("u_outline_texels", 3.f)
        .set("u_tint", tint.with_alpha(1))
        .set("u_outline", outline.with_alpha(shine))
        .set("u_glow", glow)
        .set("u_flash", Color(0, 0, 0, 0))
        .set("u_time", 0.f);
    r.draw_with_program(*holder.program, dst, u);
    return true;
}

}  // namespace

std::unique_ptr<Widget> avatar(GameServices& services, float size, TextureRef piece,
                               std::shared_ptr<PiecePreviewProgram> program) {
    const PlayerProfile& profile = services.player_profile;
    SkinInfo skin = Skins::info(Skins::TYPE_PIECE, profile.equipped(Skins::TYPE_PIECE));
    if (skin.empty()) skin = Skins::info(Skins::TYPE_PIECE, Skins::default_for(Skins::TYPE_PIECE));
    // Still empty here means the default skin was not found either; the piece then takes the
    // player colour, with no glow and no shine.
    const bool own_tint = skin.empty() || skin.owner_tint;
    const Color tint = own_tint ? T::PLAYER1.lightened(0.28f) : color_of(skin.tint);
    const Color outline = own_tint ? T::PLAYER1.darkened(0.35f) : T::PLAYER1;
    const Color glow = skin.empty() ? Color(1, 1, 1, 0) : color_of(skin.glow);

    auto box = std::make_unique<Panel>(T::flat_style(T::PLAYER1.darkened(0.45f), T::GOLD_BRIGHT, 4, 18));
    box->name = "avatar";
    box->set_mouse_filter(MouseFilter::IGNORE);
    box->set_custom_min_size({size, size});
    box->set_v_flags(SHRINK_CENTER);
    // Until the piece shading program draws it, the piece is a silhouette in the skin's
    // colours: an outline pass, the tinted body, and the skin's glow behind.
    const float shine = skin.empty() ? 0.f : skin.shine;
    // The callback holds copies of the colours, so a skin equipped later shows only in a newly
    // built avatar. Its copy of the program pointer keeps the holder alive as long as the widget.
    auto* art = box->add<CustomDraw>([piece, tint, outline, glow, shine, program](Renderer& r, const Widget& self) {
        const Rect area{{10, 8}, self.size() - Vec2(20, 16)};
        if (piece && program) {
            TextureRect fit(piece, Stretch::KEEP_ASPECT_CENTERED);
            fit.set_size(area.size);
            Rect dst, src;
            fit.placement(dst, src);
            // The placement is relative to the fitted rectangle, so it has to be shifted to the
            // area's corner inside the box.
            dst.pos += area.pos;
            if (draw_with_preview(r, *program, piece, dst, tint, outline, shine, glow)) return;
        }
        if (glow.a > 0) r.draw_soft_circle(area.center(), area.size.x * 0.5f, glow.with_alpha(glow.a * 0.5f));
        if (!piece) {
            r.draw_circle(area.center(), area.size.x * 0.3f, tint, 4, outline);
            return;
        }
        TextureRect fit(piece, Stretch::KEEP_ASPECT_CENTERED);
        fit.set_size(area.size);
        Rect dst, src;
        fit.placement(dst, src);
        dst.pos += area.pos;
        // Four copies shifted by 3 units form the outline; the tinted body must come last to cover
        // their middle.
        for (Vec2 o : {Vec2(-3, 0), Vec2(3, 0), Vec2(0, -3), Vec2(0, 3)})
            r.draw_texture(piece, {dst.pos + o, dst.size}, src, outline);
        r.draw_texture(piece, dst, src, tint);
    });
    art->fill_parent();
    return box;
}

// A red "!" (or count) that pulses at a button's upper right corner; hidden at first.
Label* corner_badge(UITheme& theme, Widget& parent, Vec2 size, float radius, float amount) {
    auto* box = parent.add_child(theme.make_panel(T::HP_LOW, Color(1, 1, 1, 1), 3, static_cast<int>(radius)));
    // Works on a copy of the panel's style with the content margins removed, leaving the label the
    // whole box.
    StyleBox s = *box->style();
    s.content = Margins::all(0);
    box->set_style(make_style(s));
    box->name = "badge";
    box->set_mouse_filter(MouseFilter::IGNORE);
    box->set_anchors(1, 0, 1, 0);
    // All anchors sit on the parent's upper right corner, so the box keeps `size` and sticks out 8
    // units above and to the right. A 40 by 40 badge spans -32 to 8 across and -8 to 32 down.
    box->set_offsets(-size.x + 8, -8, 8, size.y - 8);
    box->set_custom_min_size(size);
    auto* label = box->add_child(theme.make_label("!", 30, Color(1, 1, 1, 1)));
    label->set_v_align(VAlign::CENTER);
    theme.attention_pulse(*box, amount, 0.8);
    box->set_visible(false);
    return label;
}

// Works on code points, since accented letters take several bytes in UTF-8. Capitals lie 0x20
// below their small letters in both ranges, as with ã (0xE3) and Ã (0xC3). The division sign 0xF7
// is skipped because it would turn into a multiplication sign; ß, ÿ and letters beyond these
// ranges pass unchanged.
std::string caps(const std::string& text) {
    std::u32string chars = utf8_decode(text);
    for (char32_t& c : chars) {
        if (c >= U'a' && c <= U'z')
            c -= 0x20;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c -= 0x20;
    }
    return utf8_encode(chars);
}

}  // namespace zatra::menu
