#pragma once
// The small pictures the menus show (page and status icons, currency pills, league
// badges), made in one place so the menus take the game's shared widgets through it.
#include "engine/gfx/label.hpp"
#include "engine/gfx/shader_program.hpp"

#include <memory>
#include <string>

namespace zatra {

class GameServices;
class UITheme;

namespace menu {

// "shop", "cards", "battle", "deck", "pass", "gear", "trophy", "gift", "plus", "check", "lock".
std::unique_ptr<gfx::Widget> icon(GameServices& services, const std::string& kind, float size,
                                  gfx::Color color = gfx::Color(1, 1, 1, 1));
struct Pill {
    std::unique_ptr<gfx::Widget> root;
    gfx::Label* label = nullptr;
};
// "gold" or "gems"; the caller writes the amount.
Pill currency_pill(GameServices& services, const std::string& currency, int text_size);
std::unique_ptr<gfx::Widget> rank_badge(GameServices& services, int league, float size);
// The player's piece in its box, shaded as the equipped piece skin (an unknown skin is
// drawn as the default one).
// The interface's piece program (shaders/piece_preview.frag), built on first use with a GL
// renderer and shared by every avatar of a menu; `tried` once a build was attempted.
struct PiecePreviewProgram {
    std::unique_ptr<gfx::ShaderProgram> program;
    bool tried = false;
};
// `piece` is the picture art/pieces/Cavaleiro.png (null: a disc stands in). Without the
// program (no GL, a failed build) the piece is a silhouette in the same colours.
std::unique_ptr<gfx::Widget> avatar(GameServices& services, float size, gfx::TextureRef piece,
                                    std::shared_ptr<PiecePreviewProgram> program);

// A red "!" (or a count) pulsing at the upper right corner of `parent`; hidden at first.
// Returns its label; the label's parent is the badge.
gfx::Label* corner_badge(UITheme& theme, gfx::Widget& parent, gfx::Vec2 size, float radius, float amount);

// Capitals of a name, accented Latin letters included ("Lendário" -> "LENDÁRIO").
std::string caps(const std::string& text);

}  // namespace menu
}  // namespace zatra
