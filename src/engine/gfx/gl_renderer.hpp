#pragma once
// The OpenGL backend of the batching renderer (GL 3.3 core or GLES 3.0): one drawing
// program for every quad mode, one vertex stream, the glyph atlas on texture unit 1 and
// the current picture on unit 0.
#include "engine/gfx/batch_renderer.hpp"

namespace zatra::gfx {

class GlRenderer final : public BatchRenderer {
public:
    // Needs a current GL context; `gles` selects the GLSL ES dialect.
    explicit GlRenderer(bool gles);
    // False when the drawing program does not build on this GL.
    bool ok() const;
};

}  // namespace zatra::gfx
