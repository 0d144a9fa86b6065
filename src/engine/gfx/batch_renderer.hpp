#pragma once
// The batching renderer: turns every drawing call into quads of one vertex format for one
// drawing program (pictures, glyphs, rounded boxes with border and anti-aliased edge, soft
// shadows, radial gradients) and hands them to a backend in as few draws as it can. Clip
// rectangles travel in the vertices, so a clip change never splits a batch; glyphs come
// from one atlas that stays bound, and up to TEXTURE_SLOTS pictures are bound at once. A
// batch ends only when a further picture is needed, the stream is full, a quad asks for a
// program of its own (draw_with_program) or drawing moves to a render target. The backend
// is GL in the game and a recorder in tests.
//
// Alpha is premultiplied everywhere: pictures are multiplied by their alpha on upload,
// vertex colours are sent premultiplied, and the blend is ONE, ONE_MINUS_SRC_ALPHA, so a
// transparent render target drawn over anything has no dark fringe. Callers keep passing
// straight colours.
#include "engine/gfx/renderer.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace zatra::gfx {

enum class QuadMode : int { TEXTURED = 0, GLYPH = 1, BOX = 2, SHADOW = 3, RADIAL = 4 };

struct QuadVertex {
    float x, y, u, v;          // framebuffer pixels (top-left origin), texture coordinates
    std::uint32_t color;       // Color::packed()
    float lx, ly;              // position inside the box, relative to its centre (box units)
    float hw, hh, rad, bw;     // half size, corner radius, border width (box units)
    std::uint32_t border;      // border colour (radial: the outer colour)
    float mode, soft;          // QuadMode; shadow size, anti-aliasing on/off, or picture slot
    float cx0, cy0, cx1, cy1;  // clip rectangle in framebuffer pixels (bottom-left origin)
};

// What a GPU offers the batching renderer.
class DrawBackend {
public:
    virtual ~DrawBackend() = default;
    // `img` is premultiplied. 0 when it cannot be made.
    virtual unsigned create_texture(const Image& img, bool smooth) = 0;
    virtual void delete_texture(unsigned id) = 0;
    // The one-channel glyph atlas: cleared to `size` x `size`, then written in pieces.
    virtual void reset_atlas(int size) = 0;
    virtual void write_atlas(int x, int y, int w, int h, const std::uint8_t* alpha) = 0;
    // `c` is premultiplied.
    virtual void clear(Vec2 viewport_px, Color c) = 0;
    // One draw call: `quads` quads of four vertices each, with the pictures `textures[0..n)`
    // bound to the slots that textured quads name.
    virtual void draw(Vec2 viewport_px, const unsigned* textures, int n, const QuadVertex* verts,
                      std::size_t quads) = 0;
    // One quad (four vertices, uv 0..1 from the top left) with `program`: its fragment stage
    // on the batch's vertex stage. `textures[i]` goes with `u.textures[i]`; the clip is a
    // scissor rectangle in framebuffer pixels (bottom-left origin: x0, y0, x1, y1).
    virtual void draw_program(Vec2 viewport_px, const ShaderProgram& program, const Uniforms& u,
                              const unsigned* textures, const QuadVertex* verts, const float clip[4]) = 0;
    // RGBA rows from the top.
    virtual Image read_pixels(int w, int h) = 0;
    // The glyph atlas's own handle, for other drawing on the same context (0: none).
    virtual unsigned atlas_texture() const { return 0; }
    // Pages of the picture atlas: an empty `size` x `size` premultiplied RGBA texture with
    // mipmaps (0: the backend keeps no pages; every picture then gets a texture of its own),
    // pieces written into it, and its mipmaps remade before a draw that follows writes.
    virtual unsigned create_page(int /*size*/) { return 0; }
    virtual void write_page(unsigned /*page*/, int /*x*/, int /*y*/, const Image& /*premultiplied*/) {}
    virtual void finish_page(unsigned /*page*/) {}
};

class BatchRenderer : public Renderer {
public:
    static constexpr std::size_t MAX_QUADS = 8192;
    // Pictures one batch may use: GLES 3.0 and GL 3.3 give a fragment shader at least 16
    // units, and the glyph atlas takes one.
    static constexpr int TEXTURE_SLOTS = 15;

    // The glyph atlas starts at GLYPH_ATLAS_START (or `atlas_size` when smaller) and
    // doubles, starting again, up to `atlas_size` when it fills: screens with few texts keep
    // a quarter of the largest.
    static constexpr int GLYPH_ATLAS_START = 1024;
    // A full atlas whose glyphs drawn in this many frames fill less than half of it starts
    // again at its size instead.
    static constexpr int RECENT_GLYPH_FRAMES = 120;
    // Letters drawn larger than their size and over ZOOM_STEP_PX pixels raster at steps of a
    // square root of two, up to MAX_ZOOM_RASTER times their size (larger still, the glyphs
    // are stretched).
    static constexpr float MAX_ZOOM_RASTER = 2.8285f, ZOOM_STEP_PX = 48;
    explicit BatchRenderer(std::unique_ptr<DrawBackend> backend, int atlas_size = 2048);
    ~BatchRenderer() override;
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void clear(Color c);
    void end_frame() override;

    void draw_gradient_rect(const Rect& r, Color tl, Color tr, Color br, Color bl) override;
    void draw_box(const Rect& r, const StyleBox& style) override;
    void draw_texture(const TextureRef& tex, const Rect& dst, const Rect& src, Color tint) override;
    void draw_text(const TextLayout& layout, Vec2 origin, Color tint, float outline, Color outline_color) override;
    void draw_soft_circle(Vec2 center, float radius, Color c) override;
    void draw_radial_gradient(const Rect& r, Color inner, Color outer) override;
    void draw_line(Vec2 from, Vec2 to, float width, Color c) override;

    // A quad drawn with a program of its own (e.g. a piece drawn with its shading in a
    // preview): `program` is built from "quad.vert" and the caller's fragment stage, which
    // receives v_uv (0..1 from the quad's top left), v_color (the premultiplied tint and
    // modulate) and v_local (design units from the quad's centre; v_box.xy is its half size)
    // and must write premultiplied colour to `frag`. A texture given as NAME comes with
    // NAME_uv (vec4: u0, v0, u1, v1), where the picture lies in what is bound (a small
    // picture may share an atlas page): sample mix(NAME_uv.xy, NAME_uv.zw, uv). The quad is
    // clipped by a scissor. Ends the batch before and after it.
    void draw_with_program(const ShaderProgram& program, const Rect& dst, const Uniforms& uniforms,
                           Color tint = Color()) override;

    // Draws into `target` until end_target(): ends the batch, binds the target and starts a
    // nested frame of its size (`design_to_px`, `origin_px` as in begin_frame), cleared to
    // transparent when `clear`. Transforms, clips and modulate start afresh and come back
    // with end_target(). Targets nest.
    void begin_target(RenderTarget& target, float design_to_px = 1, Vec2 origin_px = {0, 0},
                      bool clear = true) override;
    // Ends the batch, resolves the target and returns to where drawing was before.
    void end_target() override;
    bool drawing_to_target() const { return !saved_.empty(); }

    // Small smooth pictures (both sides up to ATLAS_PICTURE_MAX texels) are packed into
    // shared atlas pages on their first draw, so a grid of cards with a picture each binds
    // one or two textures instead of one per card. A page whose pictures have all died is
    // packed afresh, and its storage is freed once it has stayed empty for PAGE_IDLE_FRAMES
    // frames (a screen that goes takes its pages with it; a picture that dies and comes back
    // on the next frame does not remake one); when every page is full, pictures get
    // textures of their own.
    // Pages are small so that memory grows in small steps (with software GL a page is the
    // process's own memory): a 1024 page with its mipmaps is 5.6 MB, a 2048 one 22 MB.
    static constexpr int PAGE_SIZE = 1024, MAX_PAGES = 12, ATLAS_PICTURE_MAX = 512;
    // Texels of each picture's edge repeated around it, so filtering and the first mipmap
    // levels (the pages stop at level 3) never blend in a neighbour.
    static constexpr int PAGE_PAD = 8;
    static constexpr int PAGE_IDLE_FRAMES = 30;
    // Places freed inside a page (a picture died, or went up again finer) stay unused until
    // the page empties. At the end of a frame in which places were freed, when the living
    // pictures would pack into fewer pages, they are packed again into the first pages (read
    // again from their files, or from memory) and the pages left empty go as above.
    int page_repacks() const { return page_repacks_; }
    // A picture file drawn at a half or a quarter of its size or less goes up at that size,
    // and again larger once a draw needs more; pictures made in memory keep their size.
    static constexpr int MAX_SHRINK = 2;
    // Pages holding storage now.
    int picture_pages() const;
    // Pictures living in the atlas now.
    int atlas_pictures() const;

    // Uploads a picture now, as a texture of its own, rather than at its first draw (a
    // loading screen spreads the cost over its frames); afterwards gpu_id() is its GL
    // texture, for other drawing on the same context (the 3D layer). False when the backend
    // refused it.
    bool prepare(const TextureRef& tex);
    // The framebuffer as RGBA rows from the top (call before the buffer swap).
    Image read_pixels();
    DrawBackend& backend() { return *backend_; }
    const DrawBackend& backend() const { return *backend_; }
    std::size_t cached_glyphs() const { return glyphs_.size(); }
    // Bytes the GPU holds for this renderer's pictures, atlas pages and glyph atlas (with
    // software GL they are the process's own memory).
    std::size_t gpu_bytes() const;
    // A picture's bytes on the GPU, with its mipmaps when it has them.
    static std::size_t texture_bytes(int w, int h, bool mipmaps);
    int atlas_resets() const { return atlas_resets_; }

    // A glyph placed in the shared atlas, for drawing that is not 2D quads (3D text on the
    // same context). Texture coordinates go stale when atlas_resets() changes.
    struct AtlasGlyph {
        bool ok = false;
        Vec2 uv0{0, 0}, uv1{0, 0};
        Vec2 size_px{0, 0}, offset_px{0, 0};  // bitmap size; its top-left from the pen at the baseline
    };
    AtlasGlyph atlas_glyph(Font& f, char32_t cp, int px, int outline_px);
    unsigned atlas_texture() const { return backend_->atlas_texture(); }

private:
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0, left = 0, top = 0;
        bool ok = false;
        int used = 0;  // the frame it was last drawn in
    };
    // Whether the glyphs drawn in the last RECENT_GLYPH_FRAMES frames fill less than half
    // the atlas: a full atlas then starts again at its size rather than growing (what filled
    // it was text that has gone, such as an intro's big letters).
    bool glyphs_mostly_stale() const;
    // Font, code point, raster size and outline in one word (sizes are kept below 4096
    // pixels and outlines below 256).
    static std::uint64_t glyph_key(std::uint32_t font, char32_t cp, int px, int outline) {
        return static_cast<std::uint64_t>(font) << 41 | static_cast<std::uint64_t>(cp & 0x1FFFFF) << 20 |
               static_cast<std::uint64_t>(px & 0xFFF) << 8 | static_cast<std::uint64_t>(outline & 0xFF);
    }
    struct Releaser;

    void quad(const Vec2 corners_local[4], const Vec2 uv[4], const std::uint32_t colors[4], QuadMode mode,
              const Vec2 box_local[4], Vec2 half, float radius, float border_w, std::uint32_t border_col, float soft);
    // The batch's slot for a picture, ending the batch first when all slots are taken.
    int slot_for(unsigned id);
    void flush();
    // Uploads the picture halved `shrink` times (only one that can be read again is halved).
    unsigned upload(Texture& t, bool allow_atlas = true, int shrink = 0);
    // The picture's copy for a draw that can take it halved `shrink` times: the one it has
    // when that is fine enough, else a finer one uploaded now (never a coarser one, so a
    // picture drawn at two sizes settles on the larger).
    unsigned uploaded(Texture& t, int shrink);
    // How many halvings a draw of the `src` texels of `t` over `dst` (design units, under
    // the current transform) can take without losing texels on screen: a picture shown at
    // half its size or less is stored halved. What the GPU would sample from the full
    // picture's mipmaps is then the stored copy's own levels.
    int shrink_for(const Texture& t, const Rect& dst, const Rect& src) const;
    // Places a picture (straight alpha) in an atlas page: its id (with ATLAS_ID set), or 0
    // when it does not fit.
    unsigned place_in_atlas(const Image& img, bool smooth);
    struct Page;
    // Room for a w x h picture (padding included) on a shelf of `p`, taking it.
    static bool fit_in(Page& p, int w, int h, int& x, int& y);
    // A page slot with fresh storage, -1 when no more can be made.
    int new_page();
    // Writes a picture at its place in a page and records it under `index`.
    void write_placed(unsigned index, int page, int x, int y, const Image& img);
    // Packs the living pictures into fewer pages when they fit (see page_repacks()).
    void repack_pages();
    // The backend texture to bind for a picture and where the picture lies in it (0..1).
    unsigned bound_texture(unsigned id, Rect& uv) const;
    void free_placed(unsigned index);
    // Remakes the mipmaps of pages written since the last draw.
    void finish_pages();
    const Glyph& glyph(Font& f, char32_t cp, int px, int outline_px);
    void reset_atlas();
    void release_dead();

    struct Saved {
        RenderTarget* target;
        std::vector<Affine> xform;
        std::vector<Rect> clip;
        std::vector<Color> modulate;
        Vec2 viewport;
        float design_to_px;
    };
    std::vector<Saved> saved_;

    // Picture ids with this bit name a place in an atlas page; the rest are backend textures.
    static constexpr unsigned ATLAS_ID = 0x80000000u;
    struct Shelf {
        int y, h, x;
    };
    struct Page {
        unsigned id = 0;
        std::vector<Shelf> shelves;
        int next_y = 0, live = 0;
        bool dirty = false;
        int idle_frames = 0;  // frames ended with no picture in it
    };
    struct Placed {
        int page = -1;  // -1: free entry
        Rect uv;
        // The picture whose copy this is (alive while the place is), and the copy's size.
        Texture* texture = nullptr;
        int w = 0, h = 0;
    };
    std::vector<Page> pages_;
    std::vector<Placed> placed_;
    std::vector<unsigned> free_entries_;
    bool pages_refused_ = false;
    bool places_freed_ = false;  // since the last repack check
    int page_repacks_ = 0, frames_since_repack_ = PAGE_IDLE_FRAMES;
    int frames_ended_ = 0;
    std::unique_ptr<DrawBackend> backend_;
    std::shared_ptr<Releaser> releaser_;
    unsigned slots_[TEXTURE_SLOTS] = {};
    int used_slots_ = 0;
    std::vector<QuadVertex> verts_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::unordered_map<unsigned, std::size_t> texture_bytes_;  // pictures with a texture of their own
    int atlas_max_, atlas_size_, shelf_x_ = 1, shelf_y_ = 1, shelf_h_ = 0, atlas_resets_ = 0;
};

}  // namespace zatra::gfx
