#pragma once
// The piece program's sources: shaders/piece.glsl (the look, shared) before
// shaders/piece.frag (the board's instanced quads) or shaders/piece_preview.frag (a flat
// quad of the interface), so the board and the skin previews draw a piece the same way.
#include <optional>
#include <string>

namespace zatra {

// The fragment stage; none (with `error`) when a file cannot be read.
std::optional<std::string> piece_fragment_source(bool preview, std::string* error = nullptr);

}  // namespace zatra
