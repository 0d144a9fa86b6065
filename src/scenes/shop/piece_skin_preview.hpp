#pragma once
// The preview of a piece skin: the three piece pictures side by side, each drawn with the
// piece shading of the interface (tint, outline, sheen and glow of the skin). Without a GL
// renderer (headless runs) or when the program cannot be built, the pictures are drawn
// tinted with their outline, in the same colours.
#include "engine/gfx/containers.hpp"
#include "engine/gfx/shader_program.hpp"

#include <memory>
#include <string>

namespace zatra {

class GameServices;

// The shading program, built on first use and shared by every preview of one screen.
struct PieceShading {
    std::unique_ptr<gfx::ShaderProgram> program;
    bool tried = false;
};

// `skin_id` of the piece type; an unknown id is drawn as the default skin.
std::unique_ptr<gfx::Widget> piece_skin_preview(GameServices& services, const std::string& skin_id, gfx::Vec2 size,
                                                std::shared_ptr<PieceShading> shading,
                                                gfx::Color owner = gfx::Color::hex(0x4A90E2));

}  // namespace zatra
