/*
 * Draws three piece pictures in a row in the colours of one skin, for a cell of the shop.
 * piece_skin_preview resolves the skin to a Look once, when the widget is built, and hands it to a
 * draw callback together with the pictures and the shared PieceShading. On each draw the callback
 * places the pictures and tries shade first; when that returns false it layers plain tinted copies
 * instead. The callback keeps a bare pointer to the services' scheduler for its animation time, so
 * the services must outlive the widget.
 */
#include "scenes/shop/piece_skin_preview.hpp"

#include "data/skins.hpp"
#include "engine/gfx/gl_renderer.hpp"
#include "engine/gfx/widgets.hpp"
#include "scenes/match/piece_shader.hpp"
#include "ui/game_services.hpp"
#include "ui/ui_colors.hpp"

#include <cstdio>

namespace zatra {

using namespace gfx;
using T = UITheme;

namespace {

struct Look {
    Color tint, outline, glow;
    float shine = 0;
};

// Falls back twice: an unknown id takes the default skin, and if that is missing too the owner's
// colours are used with no glow and no shine. With an owner tint the body is a lighter owner
// colour and the outline a darker one; otherwise the skin colours the body and the plain owner
// colour goes to the outline.
Look look_of(const std::string& skin_id, Color owner) {
    SkinInfo skin = Skins::info(Skins::TYPE_PIECE, skin_id);
    if (skin.empty()) skin = Skins::info(Skins::TYPE_PIECE, Skins::default_for(Skins::TYPE_PIECE));
    const bool own_tint = skin.empty() || skin.owner_tint;
    Look l;
    l.tint = own_tint ? owner.lightened(0.28f) : to_color(skin.tint);
    l.outline = own_tint ? owner.darkened(0.35f) : owner;
    l.glow = skin.empty() ? Color(1, 1, 1, 0) : to_color(skin.glow);
    l.shine = skin.empty() ? 0.f : skin.shine;
    return l;
}

bool shade(Renderer& r, PieceShading& shading, const TextureRef& picture, const Rect& dst, const Look& l, float time) {
    auto* gl = dynamic_cast<GlRenderer*>(&r);
    if (!gl || !picture) return false;
    // Set before the attempt, so a failed build is neither repeated nor reported again on later
    // frames.
    if (!shading.tried) {
        shading.tried = true;
        std::string error;
        auto vertex = read_shader_file("quad.vert", &error);
        auto fragment = vertex ? piece_fragment_source(true, &error) : std::nullopt;
        if (fragment)
            shading.program = ShaderProgram::build(gl->gles(), *vertex, *fragment, &error, {}, "piece_preview");
        if (!shading.program) std::fprintf(stderr, "zatra: piece skins are previewed plainly: %s\n", error.c_str());
    }
    if (!shading.program) return false;
    // The outline's alpha carries the shine strength, and the tint is forced opaque.
    Uniforms u;
    u.texture("u_pic", picture)
        .set("u_cell", Color(0, 0, 1, 1))
        .set("u_outline_texels", 3.f)
        .set("u_tint", l.tint.with_alpha(1))
        .set("u_outline", l.outline.with_alpha(l.shine))
        .set("u_glow", l.glow)
        .set("u_flash", Color(0, 0, 0, 0))
        .set("u_time", time);
    r.draw_with_program(*shading.program, dst, u);
    return true;
}

}  // namespace

std::unique_ptr<Widget> piece_skin_preview(GameServices& services, const std::string& skin_id, Vec2 size,
                                           std::shared_ptr<PieceShading> shading, Color owner) {
    auto panel = std::make_unique<Panel>(T::flat_style(T::BOARD_FRAME, Color(0, 0, 0, 0), 0, 12));
    panel->name = "skin_preview";
    panel->set_mouse_filter(MouseFilter::IGNORE);
    panel->set_clip_children(true);
    panel->set_custom_min_size(size);
    std::vector<TextureRef> pictures;
    for (const char* piece : {"Cavaleiro", "Mago", "Cavalo"})
        pictures.push_back(services.ui_theme.pictures.get(std::string("art/pieces/") + piece + ".png"));
    const Look look = look_of(skin_id, owner);
    Scheduler* clock = &services.scheduler;
    auto* art = panel->add<CustomDraw>([pictures, look, shading, clock](Renderer& r, const Widget& self) {
        // Three cells across the middle, each (width / 3.4) wide and 0.86 of the height.
        const Vec2 cell{self.size().x / 3.4f, self.size().y * 0.86f};
        // Centres the three cells. At 430 x 260 a cell is about 126.5 x 223.6, which leaves left
        // at about 25.3 and top at 18.2.
        const float left = (self.size().x - cell.x * 3) * 0.5f, top = (self.size().y - cell.y) * 0.5f;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const TextureRef& pic = pictures[i];
            // A picture that did not load leaves its cell empty; the others keep their places.
            if (!pic) continue;
            TextureRect fit(pic, Stretch::KEEP_ASPECT_CENTERED);
            fit.set_size(cell);
            Rect dst, src;
            fit.placement(dst, src);
            dst.pos += Vec2(left + cell.x * static_cast<float>(i), top);
            if (shading && shade(r, *shading, pic, dst, look, static_cast<float>(clock->now()))) continue;
            // Painted back to front: the glow, four copies shifted by 3 to form the outline, then
            // the tinted picture over them.
            if (look.glow.a > 0)
                r.draw_soft_circle(dst.center(), dst.size.y * 0.45f, look.glow.with_alpha(look.glow.a * 0.4f));
            for (Vec2 o : {Vec2(-3, 0), Vec2(3, 0), Vec2(0, -3), Vec2(0, 3)})
                r.draw_texture(pic, {dst.pos + o, dst.size}, src, look.outline);
            r.draw_texture(pic, dst, src, look.tint);
        }
    });
    art->name = "piece_pictures";
    art->set_mouse_filter(MouseFilter::IGNORE);
    art->fill_parent();
    return panel;
}

}  // namespace zatra
