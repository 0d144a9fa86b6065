/*
 * Builds and runs an off-screen framebuffer. Drawing goes to fbo_, which wraps the colour texture,
 * or with multisampling to ms_fbo_, whose samples unbind() copies into that texture. create() and
 * resize() both get their storage from allocate(), which puts back the bindings it saved at its
 * start. The texture and read_pixels() show multisampled drawing only after an unbind().
 */
#include "engine/gfx/render_target.hpp"

#include <epoxy/gl.h>

#include <algorithm>

namespace zatra::gfx {

bool software_renderer(std::string_view renderer) {
    // A match anywhere in the string counts, and case matters.
    for (std::string_view name : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

int RenderTarget::scene_samples(int wanted) {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null name, as GL gives without a usable context, falls through to the wanted count. The
    // GL's upper limit is applied later, in create().
    if (name && software_renderer(name)) return 1;
    return std::max(1, wanted);
}

std::unique_ptr<RenderTarget> RenderTarget::create(int width, int height, RenderTargetOptions opts,
                                                   std::string* error) {
    std::unique_ptr<RenderTarget> t(new RenderTarget());
    t->opts_ = opts;
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // With a limit of 4, a request for 8 becomes 4 and one for 0 becomes 1. The inner max keeps
    // the upper bound from dropping below the lower one, which std::clamp does not allow.
    t->samples_ = std::clamp(opts.samples, 1, std::max(1, static_cast<int>(max_samples)));
    // The handle must exist before allocate(), which fills in its texture name and size at the
    // end.
    t->texture_ = Texture::external(0, 0, 0, true);
    // On failure t goes out of scope, and its destructor deletes whatever GL names allocate() had
    // already made.
    if (!t->allocate(width, height, error)) return nullptr;
    return t;
}

RenderTarget::~RenderTarget() {
    // Gives the earlier framebuffer and viewport back before the names go; deleting a bound
    // framebuffer would leave the default one bound.
    if (bound_) unbind();
    free_storage();
}

void RenderTarget::free_storage() {
    auto del_fbo = [](unsigned& f) {
        if (f) glDeleteFramebuffers(1, &f);
        f = 0;
    };
    auto del_rb = [](unsigned& r) {
        if (r) glDeleteRenderbuffers(1, &r);
        r = 0;
    };
    del_fbo(fbo_);
    del_fbo(ms_fbo_);
    del_rb(depth_rb_);
    del_rb(ms_color_rb_);
    del_rb(ms_depth_rb_);
    if (color_tex_) glDeleteTextures(1, &color_tex_);
    color_tex_ = 0;
    // Other holders may keep the handle longer than this object, so it must stop naming the
    // deleted texture.
    if (texture_) texture_->set_external(0, 0, 0);
}

bool RenderTarget::allocate(int w, int h, std::string* error) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Tested before any GL state or storage is touched.
    if (w <= 0 || h <= 0 || w > max_size || h > max_size) {
        if (error)
            *error = "a render target of " + std::to_string(w) + "x" + std::to_string(h) + " is not possible here";
        return false;
    }
    GLint prev_fbo = 0, prev_rb = 0, prev_tex = 0, prev_unit = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &prev_rb);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prev_unit);
    // The 2D texture binding belongs to the active unit, so unit 0 is selected before its binding
    // is read. The end restores in reverse: the texture on unit 0 first, then the unit.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev_tex);

    // The GL names stay across resizes (only the storage is made anew), so code that keeps
    // gl_texture() or the batch's handle sees the new size.
    const bool ms = samples_ > 1;
    if (!color_tex_) glGenTextures(1, &color_tex_);
    glBindTexture(GL_TEXTURE_2D, color_tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // A filter without mipmaps is required: only level 0 exists, and GL's default minifying filter
    // would make the texture incomplete.
    const GLint filter = opts_.smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_tex_, 0);
    // The depth lives with the samples when there are samples; the resolved copy needs none.
    if (opts_.depth && !ms) {
        if (!depth_rb_) glGenRenderbuffers(1, &depth_rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
    }
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && ms) {
        if (!ms_fbo_) glGenFramebuffers(1, &ms_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_);
        if (!ms_color_rb_) glGenRenderbuffers(1, &ms_color_rb_);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_color_rb_);
        // Colour and depth use the same samples_, since a framebuffer with differing sample counts
        // is incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_color_rb_);
        if (opts_.depth) {
            if (!ms_depth_rb_) glGenRenderbuffers(1, &ms_depth_rb_);
            glBindRenderbuffer(GL_RENDERBUFFER, ms_depth_rb_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ms_depth_rb_);
        }
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev_fbo));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(prev_rb));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prev_tex));
    glActiveTexture(static_cast<GLenum>(prev_unit));
    if (!complete) {
        if (error) *error = "the GL cannot draw into a render target of " + std::to_string(w) + "x" + std::to_string(h);
        return false;
    }
    // Size and handle change only once the framebuffers are complete, so a failed attempt leaves
    // the old figures in place.
    w_ = w;
    h_ = h;
    texture_->set_external(color_tex_, w, h);
    return true;
}

bool RenderTarget::resize(int width, int height) {
    if (width == w_ && height == h_) return true;
    const bool was_bound = bound_;
    // Unbinding first resolves with the old size and storage and restores the outer framebuffer.
    // The bind() below then saves that outer state again and sets a viewport of the new size.
    if (was_bound) unbind();
    const int old_w = w_, old_h = h_;
    const bool ok = allocate(width, height, nullptr);
    if (!ok) allocate(old_w, old_h, nullptr);  // the old size came from the GL once, so it fits
    if (was_bound) bind();
    return ok;
}

void RenderTarget::bind() {
    // Only the first bind() saves state. A repeated one would otherwise record this target as its
    // own predecessor, and unbind() would return to it.
    if (!bound_) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev_fbo_);
        glGetIntegerv(GL_VIEWPORT, prev_viewport_);
        bound_ = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gl_framebuffer());
    glViewport(0, 0, w_, h_);
}

void RenderTarget::clear(Color c) {
    GLint prev = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev);
    glBindFramebuffer(GL_FRAMEBUFFER, gl_framebuffer());
    // glClear obeys the scissor box, which would leave the rest of the target uncleared.
    glDisable(GL_SCISSOR_TEST);
    // Straight colour becomes premultiplied: 1, 0.5, 0 at alpha 0.5 is stored as 0.5, 0.25, 0,
    // 0.5.
    glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    GLbitfield bits = GL_COLOR_BUFFER_BIT;
    if (opts_.depth) {
        // With depth writes off, glClear would leave the depth as it was.
        glDepthMask(GL_TRUE);
        glClearDepthf(1.f);
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev));
}

void RenderTarget::unbind() {
    GLint draw_prev = 0, read_prev = 0;
    // Without a bind() there is no saved state, so the draw and read bindings are noted here and
    // put back separately.
    if (!bound_) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_prev);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_prev);
    }
    if (samples_ > 1 && ms_fbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ms_fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glDisable(GL_SCISSOR_TEST);
        // Resolving samples needs source and destination rectangles of equal size. Only colour is
        // copied; depth stays with the samples.
        glBlitFramebuffer(0, 0, w_, h_, 0, 0, w_, h_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (bound_) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prev_fbo_));
        glViewport(prev_viewport_[0], prev_viewport_[1], prev_viewport_[2], prev_viewport_[3]);
        bound_ = false;
    } else {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_prev));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_prev));
    }
}

Image RenderTarget::read_pixels() {
    Image img(w_, h_);
    if (!fbo_) return img;
    GLint prev = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
    // Reads the resolved framebuffer, as glReadPixels cannot read a multisampled one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(w_) * h_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prev));
    // GL's first row is the bottom one, so rows are copied in reverse: at height 4, image row 0
    // comes from GL row 3.
    for (int y = 0; y < h_; ++y) std::copy_n(&rows[static_cast<std::size_t>(h_ - 1 - y) * w_], w_, &img.at(0, y));
    return img;
}

}  // namespace zatra::gfx
