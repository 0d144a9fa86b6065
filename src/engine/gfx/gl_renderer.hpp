#pragma once
// The OpenGL backend of the batching renderer (GL 3.3 core or GLES 3.0): one drawing
// program for every quad mode (shaders/quad.vert and quad.frag), one vertex stream, the
// glyph atlas on texture unit 0 and the batch's pictures on units 1 to TEXTURE_SLOTS.
// Every draw sets the GL state it needs (blend, depth, viewport), so GL code outside the
// batch may leave any state behind.
#include "engine/gfx/batch_renderer.hpp"

namespace zatra::gfx {

class GlRenderer final : public BatchRenderer {
public:
    // Needs a current GL context; `gles` selects the GLSL ES dialect.
    explicit GlRenderer(bool gles);
    // False when the drawing program does not build on this GL (or shaders/ is missing).
    bool ok() const;
    // The GLSL dialect, for building programs of one's own (ShaderProgram).
    bool gles() const;
};

}  // namespace zatra::gfx
