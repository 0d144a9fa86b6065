/*
 * Joins the shared piece code with the main of the board or of the preview.
 */
#include "scenes/match/piece_shader.hpp"

#include "engine/gfx/shader_program.hpp"

namespace zatra {

std::optional<std::string> piece_fragment_source(bool preview, std::string* error) {
    auto core = gfx::read_shader_file("piece.glsl", error);
    auto main = gfx::read_shader_file(preview ? "piece_preview.frag" : "piece.frag", error);
    if (!core || !main) return std::nullopt;
    // Shared code comes first: GLSL needs declarations before use.
    return *core + "\n" + *main;
}

}  // namespace zatra
