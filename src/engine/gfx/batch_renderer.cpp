#include "engine/gfx/batch_renderer.hpp"

#include "engine/cpu_clock.hpp"
#include "engine/gfx/render_target.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zatra::gfx {

// Textures that die hand their ids here; they are deleted at the end of a frame, when no
// queued quad can still use them.
struct BatchRenderer::Releaser : GpuReleaser {
    std::vector<unsigned> dead;
    void release_texture(unsigned id) override { dead.push_back(id); }
};

BatchRenderer::BatchRenderer(std::unique_ptr<DrawBackend> backend, int atlas_size)
    : backend_(std::move(backend)), releaser_(std::make_shared<Releaser>()), atlas_max_(std::max(64, atlas_size)),
      atlas_size_(std::min(atlas_max_, GLYPH_ATLAS_START)) {
    // Room for a typical batch; a larger one grows the buffer (up to MAX_QUADS), so a
    // screen with few quads does not hold a full-size stream.
    verts_.reserve(1024 * 4);
    reset_atlas();
    atlas_resets_ = 0;
}

BatchRenderer::~BatchRenderer() {
    release_dead();
    for (const Page& p : pages_)
        if (p.id) backend_->delete_texture(p.id);
}

void BatchRenderer::release_dead() {
    for (unsigned id : releaser_->dead) {
        if (id & ATLAS_ID) {
            free_placed(id & ~ATLAS_ID);
        } else {
            backend_->delete_texture(id);
            texture_bytes_.erase(id);
        }
    }
    releaser_->dead.clear();
    for (Page& p : pages_) {
        if (!p.id || p.live > 0) {
            p.idle_frames = 0;
            continue;
        }
        if (++p.idle_frames >= PAGE_IDLE_FRAMES) {
            backend_->delete_texture(p.id);
            p.id = 0;
            p.dirty = false;
        }
    }
}

int BatchRenderer::picture_pages() const {
    int n = 0;
    for (const Page& p : pages_) n += p.id != 0;
    return n;
}

void BatchRenderer::free_placed(unsigned index) {
    if (index >= placed_.size() || placed_[index].page < 0) return;
    Page& page = pages_[static_cast<std::size_t>(placed_[index].page)];
    placed_[index].page = -1;
    placed_[index].texture = nullptr;
    free_entries_.push_back(index);
    places_freed_ = true;
    // Shelves cannot give back single places; an empty page is packed afresh.
    if (--page.live == 0) {
        page.shelves.clear();
        page.next_y = 0;
    }
}

int BatchRenderer::atlas_pictures() const {
    int n = 0;
    for (const Page& p : pages_) n += p.live;
    return n;
}

namespace {
// The picture with its edge texels repeated `pad` times around it.
Image padded(const Image& img, int pad) {
    Image out(img.width + 2 * pad, img.height + 2 * pad);
    for (int y = 0; y < out.height; ++y) {
        const int sy = std::clamp(y - pad, 0, img.height - 1);
        for (int x = 0; x < out.width; ++x)
            out.at(x, y) = img.pixels[static_cast<std::size_t>(sy) * img.width + std::clamp(x - pad, 0, img.width - 1)];
    }
    return out;
}
}  // namespace

bool BatchRenderer::fit_in(Page& p, int w, int h, int& x, int& y) {
    // First fit on a shelf not much taller than the picture, else a new shelf.
    for (Shelf& sh : p.shelves)
        if (sh.h >= h && sh.h <= h + h / 4 && sh.x + w <= PAGE_SIZE) {
            x = sh.x;
            y = sh.y;
            sh.x += w;
            return true;
        }
    if (p.next_y + h > PAGE_SIZE || w > PAGE_SIZE) return false;
    p.shelves.push_back({p.next_y, h, w});
    x = 0;
    y = p.next_y;
    p.next_y += h;
    return true;
}

int BatchRenderer::new_page() {
    // A page whose storage was freed is made again before a new one is added.
    std::size_t slot = 0;
    while (slot < pages_.size() && pages_[slot].id) ++slot;
    if (static_cast<int>(slot) >= MAX_PAGES) return -1;
    const unsigned id = backend_->create_page(PAGE_SIZE);
    if (!id) {
        pages_refused_ = true;
        return -1;
    }
    if (slot == pages_.size()) pages_.emplace_back();
    pages_[slot] = Page{id, {}, 0, 0, false};
    return static_cast<int>(slot);
}

void BatchRenderer::write_placed(unsigned index, int page, int x, int y, const Image& img) {
    Page& p = pages_[static_cast<std::size_t>(page)];
    backend_->write_page(p.id, x, y, padded(premultiplied(img), PAGE_PAD));
    p.dirty = true;
    ++p.live;
    const float k = 1.f / PAGE_SIZE;
    Placed& e = placed_[index];
    e.page = page;
    e.uv = {{(x + PAGE_PAD) * k, (y + PAGE_PAD) * k}, {img.width * k, img.height * k}};
    e.w = img.width;
    e.h = img.height;
}

unsigned BatchRenderer::place_in_atlas(const Image& img, bool smooth) {
    if (pages_refused_ || !smooth || img.empty() || img.width > ATLAS_PICTURE_MAX || img.height > ATLAS_PICTURE_MAX)
        return 0;
    const int w = img.width + 2 * PAGE_PAD, h = img.height + 2 * PAGE_PAD;
    int page = -1, x = 0, y = 0;
    for (std::size_t i = 0; i < pages_.size() && page < 0; ++i)
        if (pages_[i].id && fit_in(pages_[i], w, h, x, y)) page = static_cast<int>(i);
    if (page < 0) {
        page = new_page();
        if (page < 0 || !fit_in(pages_[static_cast<std::size_t>(page)], w, h, x, y)) return 0;
    }
    unsigned index;
    if (!free_entries_.empty()) {
        index = free_entries_.back();
        free_entries_.pop_back();
    } else {
        index = static_cast<unsigned>(placed_.size());
        placed_.emplace_back();
    }
    write_placed(index, page, x, y, img);
    return index | ATLAS_ID;
}

void BatchRenderer::repack_pages() {
    // Not more often than pages are given back, so pictures that come and go each frame do
    // not have everything read again each frame.
    if (frames_since_repack_ < PAGE_IDLE_FRAMES) ++frames_since_repack_;
    if (!places_freed_ || frames_since_repack_ < PAGE_IDLE_FRAMES) return;
    places_freed_ = false;
    std::vector<int> in_use;  // pages holding storage, in order
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].id) in_use.push_back(static_cast<int>(i));
    if (in_use.size() < 2) return;
    std::vector<unsigned> living;
    for (unsigned i = 0; i < placed_.size(); ++i)
        if (placed_[i].page >= 0) living.push_back(i);
    // Tallest first packs shelves tightly.
    std::sort(living.begin(), living.end(), [&](unsigned a, unsigned b) {
        return std::pair(placed_[a].h, placed_[a].w) > std::pair(placed_[b].h, placed_[b].w);
    });
    // The fewest pages that take them all, tried without pixels first.
    struct Spot {
        int page, x, y;
    };
    std::vector<Spot> spots;
    auto pack = [&](std::size_t n_pages) {
        std::vector<Page> trial(n_pages);
        spots.clear();
        for (unsigned i : living) {
            const int w = placed_[i].w + 2 * PAGE_PAD, h = placed_[i].h + 2 * PAGE_PAD;
            Spot at{-1, 0, 0};
            for (std::size_t p = 0; p < n_pages && at.page < 0; ++p)
                if (fit_in(trial[p], w, h, at.x, at.y)) at.page = static_cast<int>(p);
            if (at.page < 0) return false;
            spots.push_back(at);
        }
        return true;
    };
    std::size_t n = 1;
    while (n < in_use.size() && !pack(n)) ++n;
    if (n >= in_use.size()) return;
    // Every picture's pixels again, at the size of its copy; any that cannot be had (a file
    // gone) leaves the pages as they are.
    std::vector<Image> images;
    images.reserve(living.size());
    for (unsigned i : living) {
        const Placed& e = placed_[i];
        Image full = e.texture ? e.texture->copy_pixels() : Image{};
        if (!full.empty() && (full.width != e.w || full.height != e.h)) full = downscaled(full, e.w, e.h);
        if (full.width != e.w || full.height != e.h) return;
        images.push_back(std::move(full));
    }
    // Queued quads still point at the old places.
    flush();
    for (Page& p : pages_) {
        p.shelves.clear();
        p.next_y = 0;
        p.live = 0;
    }
    for (std::size_t k = 0; k < living.size(); ++k) {
        const Spot& at = spots[k];
        const int page = in_use[static_cast<std::size_t>(at.page)];
        Page& p = pages_[static_cast<std::size_t>(page)];
        int x = 0, y = 0;
        fit_in(p, images[k].width + 2 * PAGE_PAD, images[k].height + 2 * PAGE_PAD, x, y);  // as in the trial
        write_placed(living[k], page, x, y, images[k]);
    }
    ++page_repacks_;
    frames_since_repack_ = 0;
}

unsigned BatchRenderer::bound_texture(unsigned id, Rect& uv) const {
    if (!(id & ATLAS_ID)) {
        uv = {{0, 0}, {1, 1}};
        return id;
    }
    const Placed& p = placed_[id & ~ATLAS_ID];
    uv = p.uv;
    return pages_[static_cast<std::size_t>(p.page)].id;
}

void BatchRenderer::reset_atlas() {
    backend_->reset_atlas(atlas_size_);
    glyphs_.clear();
    shelf_x_ = shelf_y_ = 1;
    shelf_h_ = 0;
    ++atlas_resets_;
}

namespace {
// Adds the time of a backend call to a counter in milliseconds.
class BackendTimer {
public:
    explicit BackendTimer(double& ms) : ms_(ms), start_(thread_cpu_ms()) {}
    ~BackendTimer() { ms_ += thread_cpu_ms() - start_; }

private:
    double& ms_;
    double start_;
};
}  // namespace

void BatchRenderer::clear(Color c) {
    BackendTimer t(stats_.backend_ms);
    backend_->clear(viewport_, Color(c.r * c.a, c.g * c.a, c.b * c.a, c.a));
}

void BatchRenderer::end_frame() {
    ++frames_ended_;
    flush();
    release_dead();
    repack_pages();
}

int BatchRenderer::slot_for(unsigned id) {
    for (int i = 0; i < used_slots_; ++i)
        if (slots_[i] == id) return i;
    if (used_slots_ >= TEXTURE_SLOTS) flush();
    slots_[used_slots_] = id;
    return used_slots_++;
}

void BatchRenderer::finish_pages() {
    for (Page& p : pages_)
        if (p.dirty) {
            BackendTimer t(stats_.backend_ms);
            backend_->finish_page(p.id);
            p.dirty = false;
        }
}

void BatchRenderer::flush() {
    if (verts_.empty()) {
        used_slots_ = 0;  // slots taken by quads that the clip dropped
        return;
    }
    finish_pages();
    {
        BackendTimer t(stats_.backend_ms);
        backend_->draw(viewport_, slots_, used_slots_, verts_.data(), verts_.size() / 4);
    }
    ++stats_.draw_calls;
    verts_.clear();
    used_slots_ = 0;
}

void BatchRenderer::quad(const Vec2 c[4], const Vec2 uv[4], const std::uint32_t col[4], QuadMode mode,
                         const Vec2 box_local[4], Vec2 half, float radius, float border_w, std::uint32_t border_col,
                         float soft) {
    const Rect& cl = clip_.back();
    if (cl.empty()) return;
    const Affine& m = xform_.back();
    Vec2 p[4];
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (int k = 0; k < 4; ++k) {
        p[k] = m.apply(c[k]);
        lo = glm::min(lo, p[k]);
        hi = glm::max(hi, p[k]);
    }
    // Wholly outside the clip: nothing to draw, nothing to send.
    if (hi.x <= cl.left() || hi.y <= cl.top() || lo.x >= cl.right() || lo.y >= cl.bottom()) return;
    if (verts_.size() >= MAX_QUADS * 4) flush();
    const float cy0 = viewport_.y - cl.bottom(), cy1 = viewport_.y - cl.top();
    const float fmode = static_cast<float>(static_cast<int>(mode));
    for (int k = 0; k < 4; ++k)
        verts_.push_back({p[k].x, p[k].y, uv[k].x, uv[k].y, col[k], box_local[k].x, box_local[k].y, half.x, half.y,
                          radius, border_w, border_col, fmode, soft, cl.left(), cy0, cl.right(), cy1});
    ++stats_.quads;
}

// Vertex colours travel premultiplied.
static std::uint32_t premul(Color c) { return Color(c.r * c.a, c.g * c.a, c.b * c.a, c.a).packed(); }
static std::uint32_t tinted(Color c, Color mod) { return premul(c * mod); }

static void corners_of(const Rect& r, Vec2 out[4]) {
    out[0] = r.pos;
    out[1] = {r.right(), r.top()};
    out[2] = r.end();
    out[3] = {r.left(), r.bottom()};
}

void BatchRenderer::draw_gradient_rect(const Rect& r, Color tl, Color tr, Color br, Color bl) {
    const Color m = modulate();
    Vec2 c[4];
    corners_of(r, c);
    const Vec2 uv[4] = {};
    const std::uint32_t col[4] = {tinted(tl, m), tinted(tr, m), tinted(br, m), tinted(bl, m)};
    const Vec2 zero[4] = {};
    // Solid colours take the box path (no texture read), so they batch with anything.
    quad(c, uv, col, QuadMode::BOX, zero, {1e6f, 1e6f}, 0, 0, 0, 0);
}

void BatchRenderer::draw_box(const Rect& r, const StyleBox& s) {
    const Color m = modulate();
    const Vec2 uv[4] = {};
    const float max_radius = std::max(0.f, std::min(r.size.x, r.size.y) * 0.5f);
    const float radius = std::clamp(s.radius, 0.f, max_radius);
    if (s.shadow.a > 0 && s.shadow_size > 0) {
        const Rect sr{r.pos + s.shadow_offset - Vec2(s.shadow_size), r.size + Vec2(2 * s.shadow_size)};
        Vec2 c[4];
        corners_of(sr, c);
        const Vec2 h = sr.size * 0.5f;
        const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
        const std::uint32_t sc = tinted(s.shadow, m);
        const std::uint32_t col[4] = {sc, sc, sc, sc};
        quad(c, uv, col, QuadMode::SHADOW, local, r.size * 0.5f, radius, 0, 0, s.shadow_size);
    }
    if (s.bg.a <= 0 && (s.border.a <= 0 || s.border_width <= 0)) return;
    // A pixel and a half of room outside the box for the anti-aliased edge.
    const float pad = 1.5f / std::max(1e-3f, transform().scale_factor());
    const Rect br = r.grown(pad);
    Vec2 c[4];
    corners_of(br, c);
    const Vec2 h = br.size * 0.5f;
    const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
    const std::uint32_t fc = tinted(s.bg, m);
    const std::uint32_t col[4] = {fc, fc, fc, fc};
    const float bw = s.border_width > 0 && s.border.a > 0 ? std::min(s.border_width, max_radius * 2) : 0;
    quad(c, uv, col, QuadMode::BOX, local, r.size * 0.5f, radius, bw, tinted(s.border, m), s.anti_aliased ? 1.f : 0.f);
}

void BatchRenderer::draw_radial_gradient(const Rect& r, Color inner, Color outer) {
    const Color m = modulate();
    Vec2 c[4];
    corners_of(r, c);
    const Vec2 uv[4] = {};
    const Vec2 h = r.size * 0.5f;
    const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
    const std::uint32_t ic = tinted(inner, m);
    const std::uint32_t col[4] = {ic, ic, ic, ic};
    quad(c, uv, col, QuadMode::RADIAL, local, h, 0, 0, tinted(outer, m), 0);
}

void BatchRenderer::draw_line(Vec2 from, Vec2 to, float width, Color color) {
    const Vec2 d = to - from;
    const float len = glm::length(d);
    if (len <= 0 || width <= 0) return;
    // A box along the line with rounded ends, one pixel wider for the soft edge.
    const Vec2 along = d / len, across{-along.y, along.x};
    const float pad = 1.5f / std::max(1e-3f, transform().scale_factor());
    const float hl = len * 0.5f + width * 0.5f + pad, hw = width * 0.5f + pad;
    const Vec2 mid = (from + to) * 0.5f;
    const Vec2 c[4] = {mid - along * hl - across * hw, mid + along * hl - across * hw, mid + along * hl + across * hw,
                       mid - along * hl + across * hw};
    const Vec2 local[4] = {{-hl, -hw}, {hl, -hw}, {hl, hw}, {-hl, hw}};
    const Vec2 uv[4] = {};
    const std::uint32_t pc = tinted(color, modulate());
    const std::uint32_t col[4] = {pc, pc, pc, pc};
    quad(c, uv, col, QuadMode::BOX, local, {len * 0.5f + width * 0.5f, width * 0.5f}, width * 0.5f, 0, 0, 1.f);
}

unsigned BatchRenderer::upload(Texture& t, bool allow_atlas, int shrink) {
    BackendTimer timer(stats_.backend_ms);
    // Pixels let go after an earlier upload are read again here; a file gone since is not drawn.
    const Image& full = t.image();
    if (full.empty() || t.is_external()) return 0;
    // Only a picture that can be read again larger may go up smaller.
    shrink = t.can_drop_pixels() ? std::clamp(shrink, 0, MAX_SHRINK) : 0;
    const int step = 1 << shrink;
    const Image smaller =
        shrink > 0 ? downscaled(full, (full.width + step - 1) / step, (full.height + step - 1) / step) : Image{};
    const Image& img = shrink > 0 ? smaller : full;
    unsigned id = allow_atlas ? place_in_atlas(img, t.smooth()) : 0;
    if (!id) {
        id = backend_->create_texture(premultiplied(img), t.smooth());
        if (id) texture_bytes_[id] = texture_bytes(img.width, img.height, t.smooth());
    }
    if (id & ATLAS_ID) placed_[id & ~ATLAS_ID].texture = &t;
    if (id) {
        t.set_gpu(id, releaser_, shrink);
        ++stats_.texture_uploads;
        // The GPU holds the picture now; one that can be read again is not kept twice.
        t.drop_pixels();
    }
    return id;
}

std::size_t BatchRenderer::texture_bytes(int w, int h, bool mipmaps) {
    const std::size_t base = static_cast<std::size_t>(std::max(0, w)) * std::max(0, h) * 4;
    // A full chain of mipmaps adds a third.
    return mipmaps ? base + base / 3 : base;
}

std::size_t BatchRenderer::gpu_bytes() const {
    std::size_t n = static_cast<std::size_t>(atlas_size_) * atlas_size_;
    for (const auto& [id, bytes] : texture_bytes_) n += bytes;
    // Pages keep mipmaps down to level 3: 1 + 1/4 + 1/16 + 1/64 of the base.
    const std::size_t page = static_cast<std::size_t>(PAGE_SIZE) * PAGE_SIZE * 4;
    return n + static_cast<std::size_t>(picture_pages()) * (page + page / 4 + page / 16 + page / 64);
}

unsigned BatchRenderer::uploaded(Texture& t, int shrink) {
    if (t.is_external()) return t.gpu_id();
    const bool have = t.uploaded_by(releaser_.get());
    if (have && t.gpu_shrink() <= shrink) return t.gpu_id();
    // The finer copy replaces the coarser one at the end of the frame (queued quads may use
    // it); when it cannot be made (the file went), the coarser one still draws.
    const unsigned id = upload(t, true, shrink);
    return id ? id : have ? t.gpu_id() : 0;
}

int BatchRenderer::shrink_for(const Texture& t, const Rect& dst, const Rect& src) const {
    if (!t.can_drop_pixels()) return 0;
    const Vec2 texels = (src.size.x == 0 && src.size.y == 0) ? t.size() : glm::abs(src.size);
    if (texels.x <= 0 || texels.y <= 0) return 0;
    // Screen pixels per texel along the finer axis.
    const float k = transform().scale_factor();
    const float density = std::max(std::abs(dst.size.x) * k / texels.x, std::abs(dst.size.y) * k / texels.y);
    int shrink = 0;
    while (shrink < MAX_SHRINK && density * static_cast<float>(2 << shrink) <= 1.001f) ++shrink;
    return shrink;
}

bool BatchRenderer::prepare(const TextureRef& tex) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return false;
    if (tex->is_external()) return tex->gpu_id() != 0;
    if (tex->uploaded_by(releaser_.get()) && !(tex->gpu_id() & ATLAS_ID) && tex->gpu_shrink() == 0) return true;
    // A picture in the atlas moves to a texture of its own; its place is freed at the end of
    // the frame, after any queued quad that still uses it.
    return upload(*tex, false) != 0;
}

void BatchRenderer::draw_texture(const TextureRef& tex, const Rect& dst, const Rect& src, Color tint) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return;
    const unsigned id = uploaded(*tex, shrink_for(*tex, dst, src));
    if (!id) return;
    // A full stream flushes inside quad(), which frees the slots: make room first.
    if (verts_.size() >= MAX_QUADS * 4) flush();
    Rect place;
    const int slot = slot_for(bound_texture(id, place));
    const Rect s = (src.size.x == 0 && src.size.y == 0) ? Rect{{0, 0}, tex->size()} : src;
    float u0 = s.left() / tex->width(), u1 = s.right() / tex->width();
    float v0 = s.top() / tex->height(), v1 = s.bottom() / tex->height();
    if (tex->rows_from_bottom()) {
        v0 = 1 - v0;
        v1 = 1 - v1;
    }
    u0 = place.left() + u0 * place.size.x;
    u1 = place.left() + u1 * place.size.x;
    v0 = place.top() + v0 * place.size.y;
    v1 = place.top() + v1 * place.size.y;
    Vec2 c[4];
    corners_of(dst, c);
    const Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    const std::uint32_t tc = tinted(tint, modulate());
    const std::uint32_t col[4] = {tc, tc, tc, tc};
    const Vec2 zero[4] = {};
    quad(c, uv, col, QuadMode::TEXTURED, zero, {0, 0}, 0, 0, 0, static_cast<float>(slot));
}

const BatchRenderer::Glyph& BatchRenderer::glyph(Font& f, char32_t cp, int px, int outline_px) {
    const std::uint64_t key = glyph_key(f.id(), cp, px, outline_px);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        it->second.used = frames_ended_;
        return it->second;
    }
    GlyphBitmap bm = f.rasterize(cp, px, outline_px);
    ++stats_.glyphs_rasterized;
    Glyph g;
    if (bm.width > 0 && bm.height > 0 && bm.width + 2 < atlas_max_ && bm.height + 2 < atlas_max_) {
        if (shelf_x_ + bm.width + 1 > atlas_size_) {
            shelf_x_ = 1;
            shelf_y_ += shelf_h_ + 1;
            shelf_h_ = 0;
        }
        const auto too_big = [&] { return bm.width + 2 >= atlas_size_ || bm.height + 2 >= atlas_size_; };
        if (shelf_y_ + bm.height + 1 > atlas_size_ || too_big()) {
            // Full: draw what uses the old places, then start the atlas again, larger while
            // it may grow.
            flush();
            if (atlas_size_ < atlas_max_ && !glyphs_mostly_stale()) {
                do atlas_size_ = std::min(atlas_max_, atlas_size_ * 2);
                while (atlas_size_ < atlas_max_ && too_big());
            }
            reset_atlas();
        }
        g = {shelf_x_, shelf_y_, bm.width, bm.height, bm.left, bm.top, true, frames_ended_};
        backend_->write_atlas(g.x, g.y, g.w, g.h, bm.alpha.data());
        shelf_x_ += bm.width + 1;
        shelf_h_ = std::max(shelf_h_, bm.height);
    }
    return glyphs_.emplace(key, g).first->second;
}

bool BatchRenderer::glyphs_mostly_stale() const {
    std::size_t recent = 0;
    for (const auto& [key, g] : glyphs_)
        if (g.ok && frames_ended_ - g.used < RECENT_GLYPH_FRAMES)
            recent += static_cast<std::size_t>(g.w + 1) * static_cast<std::size_t>(g.h + 1);
    return recent < static_cast<std::size_t>(atlas_size_) * atlas_size_ / 2;
}

BatchRenderer::AtlasGlyph BatchRenderer::atlas_glyph(Font& f, char32_t cp, int px, int outline_px) {
    const Glyph& g = glyph(f, cp, std::clamp(px, 1, 1024), std::clamp(outline_px, 0, 255));
    if (!g.ok) return {};
    const float inv = 1.f / static_cast<float>(atlas_size_);
    return {true, Vec2(g.x, g.y) * inv, Vec2(g.x + g.w, g.y + g.h) * inv, Vec2(g.w, g.h), Vec2(g.left, g.top)};
}

void BatchRenderer::draw_text(const TextLayout& layout, Vec2 origin, Color tint, float outline, Color outline_color) {
    if (layout.glyphs.empty()) return;
    const Color m = modulate() * tint;
    // Raster at the screen size of the text, but ignore modest animated scale changes so a
    // pulsing label does not rasterize new glyphs every frame.
    float k = transform().scale_factor();
    const float ratio = k / design_to_px_;
    float k_big = k;
    if (ratio > 0.7f && ratio < 1.45f) {
        k = k_big = design_to_px_;
    } else if (ratio >= 1.45f) {
        // Large letters zooming in (an intro's) raster at steps of a square root of two and
        // are drawn a little smaller, so the big glyphs of each frame of the zoom do not each
        // take their own room in the atlas. Beyond the step of 2.83 they are drawn larger
        // than their raster (the first frames of a zoom from three times the size). Smaller
        // text (a card held up close) keeps its exact raster.
        k_big = design_to_px_ * std::min(MAX_ZOOM_RASTER, std::exp2(std::ceil(2.f * std::log2(ratio) - 1e-3f) * 0.5f));
    }
    const Vec2 zero[4] = {};
    // Unrotated text at its raster size lands on whole pixels, so its texels are not
    // smeared across two.
    const Affine& m_now = transform();
    const bool snap = m_now.is_axis_aligned() && std::abs(m_now.a - k) < 1e-3f && std::abs(m_now.d - k) < 1e-3f;
    const Affine to_local = snap ? m_now.inverse() : Affine{};
    // Raster sizes stay within what a glyph key holds (and what is worth rasterizing).
    auto raster_px = [&](float size) {
        const float px = size * k > ZOOM_STEP_PX ? size * k_big : size * k;
        return std::clamp(static_cast<int>(std::lround(px)), 1, 1024);
    };
    auto emit = [&](const PlacedGlyph& pg, int outline_px, Color c) {
        const int px = raster_px(pg.size);
        const Glyph& g = glyph(*pg.font, pg.cp, px, outline_px);
        if (!g.ok) return;
        const float unit = pg.size / static_cast<float>(px);  // design units per raster pixel
        Vec2 p = origin + pg.pen + Vec2(g.left, g.top) * unit;
        if (snap) p = to_local.apply(glm::round(m_now.apply(p)));
        const Vec2 sz = Vec2(g.w, g.h) * unit;
        const Vec2 corners[4] = {p, {p.x + sz.x, p.y}, p + sz, {p.x, p.y + sz.y}};
        const float inv_atlas = 1.f / static_cast<float>(atlas_size_);  // after glyph(): the atlas may have grown
        const float u0 = g.x * inv_atlas, v0 = g.y * inv_atlas, u1 = (g.x + g.w) * inv_atlas,
                    v1 = (g.y + g.h) * inv_atlas;
        const Vec2 uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        const std::uint32_t pc = premul(c);
        const std::uint32_t col[4] = {pc, pc, pc, pc};
        quad(corners, uv, col, QuadMode::GLYPH, zero, {0, 0}, 0, 0, 0, 0);
    };
    // Every outline first, so no outline covers a neighbouring letter.
    if (outline > 0 && outline_color.a > 0) {
        const Color oc = outline_color * m;
        for (const auto& pg : layout.glyphs) {
            if (!pg.font) continue;
            const int px = raster_px(pg.size);
            const int opx = std::clamp(static_cast<int>(std::lround(outline * px / pg.size)), 1, 255);
            emit(pg, opx, oc);
        }
    }
    for (const auto& pg : layout.glyphs)
        if (pg.font) emit(pg, 0, pg.color * m);
}

void BatchRenderer::draw_soft_circle(Vec2 center, float radius, Color c) {
    if (radius <= 0) return;
    const Rect r{center - Vec2(radius), Vec2(2 * radius)};
    Vec2 corners[4];
    corners_of(r, corners);
    const Vec2 uv[4] = {};
    const Vec2 local[4] = {{-radius, -radius}, {radius, -radius}, {radius, radius}, {-radius, radius}};
    const std::uint32_t pc = tinted(c, modulate());
    const std::uint32_t col[4] = {pc, pc, pc, pc};
    // A box of no size with a shadow of the radius: full at the centre, fading to the rim.
    quad(corners, uv, col, QuadMode::SHADOW, local, {0, 0}, 0, 0, 0, radius);
}

void BatchRenderer::draw_with_program(const ShaderProgram& program, const Rect& dst, const Uniforms& uniforms,
                                      Color tint) {
    const Rect& cl = clip_.back();
    if (cl.empty() || dst.empty()) return;
    // Each texture's place in what is bound goes along as NAME_uv (u0, v0, u1, v1).
    Uniforms with_places = uniforms;
    std::vector<unsigned> ids;
    ids.reserve(uniforms.textures.size());
    for (const auto& [name, tex] : uniforms.textures) {
        unsigned id = 0;
        Rect place{{0, 0}, {1, 1}};
        if (tex && tex->width() > 0 && tex->height() > 0) {
            // A program may sample anywhere: the full picture.
            id = uploaded(*tex, 0);
            if (id && !tex->is_external()) id = bound_texture(id, place);
            if (tex->rows_from_bottom()) place = {{0, 1}, {1, -1}};
        }
        with_places.set(name + "_uv", Color(place.left(), place.top(), place.right(), place.bottom()));
        ids.push_back(id);
    }
    flush();
    Vec2 c[4];
    corners_of(dst, c);
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vec2 h = dst.size * 0.5f;
    const Vec2 local[4] = {-h, {h.x, -h.y}, h, {-h.x, h.y}};
    const std::uint32_t tc = tinted(tint, modulate());
    const std::uint32_t col[4] = {tc, tc, tc, tc};
    const std::size_t before = verts_.size();
    quad(c, uv, col, QuadMode::TEXTURED, local, h, 0, 0, 0, 0);
    if (verts_.size() == before) return;  // wholly clipped away
    const float clip[4] = {cl.left(), viewport_.y - cl.bottom(), cl.right(), viewport_.y - cl.top()};
    finish_pages();
    {
        BackendTimer t(stats_.backend_ms);
        backend_->draw_program(viewport_, program, with_places, ids.data(), verts_.data(), clip);
    }
    ++stats_.draw_calls;
    verts_.clear();
    used_slots_ = 0;
}

void BatchRenderer::begin_target(RenderTarget& target, float design_to_px, Vec2 origin_px, bool clear) {
    flush();
    saved_.push_back({&target, xform_, clip_, modulate_, viewport_, design_to_px_});
    target.bind();
    if (clear) target.clear();
    design_to_px_ = design_to_px;
    viewport_ = {static_cast<float>(target.width()), static_cast<float>(target.height())};
    xform_.assign(1, Affine::translation(origin_px) * Affine::scaling({design_to_px, design_to_px}));
    clip_.assign(1, Rect{{0, 0}, viewport_});
    modulate_.assign(1, Color());
}

void BatchRenderer::end_target() {
    if (saved_.empty()) return;
    flush();
    Saved s = std::move(saved_.back());
    saved_.pop_back();
    s.target->unbind();
    xform_ = std::move(s.xform);
    clip_ = std::move(s.clip);
    modulate_ = std::move(s.modulate);
    viewport_ = s.viewport;
    design_to_px_ = s.design_to_px;
}

Image BatchRenderer::read_pixels() {
    flush();
    return backend_->read_pixels(static_cast<int>(viewport_.x), static_cast<int>(viewport_.y));
}

}  // namespace zatra::gfx
