#pragma once
// An off-screen picture to draw into: a colour texture (RGBA8, premultiplied alpha), an
// optional depth buffer and optional multisampling resolved into the texture. The 2D batch
// draws it like any picture (texture()), GL code outside the batch samples gl_texture().
// Needs a current GL context (GL 3.3 core or GLES 3.0); everything is freed with the object.
//
//   auto t = RenderTarget::create(512, 512, {.depth = true, .samples = 2}, &err);
//   t->bind();            // draw here: the framebuffer and viewport are the target's
//   t->clear();           // transparent (and the depth cleared)
//   ...GL drawing...
//   t->unbind();          // resolves the samples, gives back the framebuffer and viewport
//   renderer.draw_texture(t->texture(), rect, {}, Color());
//
// The 2D batch draws into a target with BatchRenderer::begin_target() / end_target(),
// which call bind() and unbind() around its own frame.
#include "engine/gfx/texture.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zatra::gfx {

struct RenderTargetOptions {
    bool depth = false;  // a 24-bit depth buffer (with 8 bits of stencil)
    int samples = 1;     // 1: none; 2 (or more, up to what the GL allows): multisampled, resolved by unbind()
    bool smooth = true;  // linear filtering when the texture is drawn scaled
};

// True for GL renderer names of drivers that rasterise on the CPU (Mesa's llvmpipe and
// softpipe, SwiftShader), judged from the GL_RENDERER string.
bool software_renderer(std::string_view renderer);

class RenderTarget {
public:
    // Samples for a 3D scene's target: `wanted` on a GPU, 1 when the current GL rasterises
    // in software, where every sample costs memory (a colour and a depth buffer each) and
    // frame time, and the driver compiles each program again for multisampled targets.
    static int scene_samples(int wanted = 2);
    // nullptr with `error` set when the GL cannot make it (size 0 or beyond GL_MAX_TEXTURE_SIZE,
    // an incomplete framebuffer).
    static std::unique_ptr<RenderTarget> create(int width, int height, RenderTargetOptions opts = {},
                                                std::string* error = nullptr);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int width() const { return w_; }
    int height() const { return h_; }
    int samples() const { return samples_; }
    bool has_depth() const { return opts_.depth; }
    // New storage of another size (the contents are lost); false, keeping the old size,
    // when the GL refuses it. The texture() handle stays the same object and the GL names
    // (gl_texture(), gl_framebuffer()) stay the same.
    bool resize(int width, int height);

    // Makes the target the drawing framebuffer with a viewport of its size, remembering
    // what was bound (binds do not nest on one target).
    void bind();
    // Clears colour (transparent by default; straight colour, stored premultiplied) and depth.
    void clear(Color c = Color(0, 0, 0, 0));
    // Resolves the samples into the texture (when multisampled) and rebinds what bind()
    // found. Without a bind() it only resolves.
    void unbind();
    bool bound() const { return bound_; }

    // For the 2D batch: a picture whose rows run from the bottom, as GL keeps them; the batch
    // flips it, so it appears as drawn.
    const TextureRef& texture() const { return texture_; }
    // For GL code: the colour texture (v = 0 is the bottom row of what was drawn) and the
    // framebuffer that is drawn into (the multisampled one when there is one).
    unsigned gl_texture() const { return color_tex_; }
    unsigned gl_framebuffer() const { return samples_ > 1 ? ms_fbo_ : fbo_; }

    // The resolved colour as premultiplied RGBA rows from the top (alpha kept).
    Image read_pixels();

private:
    RenderTarget() = default;
    bool allocate(int w, int h, std::string* error);
    void free_storage();

    RenderTargetOptions opts_;
    int w_ = 0, h_ = 0, samples_ = 1;
    unsigned fbo_ = 0, color_tex_ = 0, depth_rb_ = 0;
    unsigned ms_fbo_ = 0, ms_color_rb_ = 0, ms_depth_rb_ = 0;
    bool bound_ = false;
    int prev_fbo_ = 0, prev_viewport_[4] = {0, 0, 0, 0};
    TextureRef texture_;
};

}  // namespace zatra::gfx
