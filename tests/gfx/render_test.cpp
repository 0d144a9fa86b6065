// The batching renderer over a backend that records what a GPU would be asked: how many
// draw calls a frame takes, what ends a batch, clipping, the glyph atlas and texture life.
#include "engine/gfx/batch_renderer.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/shader_program.hpp"
#include "engine/gfx/viewport.hpp"
#include "gfx_test_util.hpp"

namespace zatra::gfx::test {
namespace {

using Recorder = RecordingBackend;

// Each test gets a fresh renderer over a recording backend, draws a frame between begin() and
// end_frame(), then reads what reached the backend through log. Tests that need another atlas size
// or a second renderer build their own beside it.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto rec = std::make_unique<Recorder>();
        // The raw pointer has to be taken before the move below empties rec. The renderer then
        // owns the recorder, so log is valid only as long as r lives.
        log = rec.get();
        r = std::make_unique<BatchRenderer>(std::move(rec));
        font = game_font();
        ASSERT_TRUE(font);
    }
    // At the default scale of 0.5 the 540 by 960 pixel frame shows 1080 by 1920 design units, so
    // expected pixel sizes are half of the drawn ones. Only the draws are cleared here: created,
    // deleted, uploads and the page counters keep adding up over the whole test.
    void begin(float scale = 0.5f, Vec2 origin = {0, 0}) {
        log->draws.clear();
        r->begin_frame(540, 960, scale, origin);
    }
    TextLayout text(const std::string& s, float size = 40) {
        return layout_text({TextRun{utf8_decode(s), font.get(), size, Color(), HAlign::LEFT}}, -1);
    }
    // Each call makes a separate Texture even though the pixels are equal, so two pictures never
    // share a GPU texture or a slot.
    TextureRef picture(int w = 8, int h = 8) { return std::make_shared<Texture>(Image(w, h, Color(1, 0, 0))); }
    Recorder* log = nullptr;
    std::unique_ptr<BatchRenderer> r;
    FontRef font;
};

TEST_F(RenderTest, BoxesTextShapesAndClipsShareOneDrawCall) {
    begin();
    StyleBox box;
    box.bg = Color(0.2f, 0.3f, 0.4f);
    box.border = Color(1, 0.8f, 0.2f);
    box.border_width = 4;
    box.radius = 18;
    box.shadow = Color(0, 0, 0, 0.35f);
    box.shadow_size = 6;
    box.shadow_offset = {0, 5};
    for (int i = 0; i < 50; ++i) r->draw_box({{10.f * i, 10}, {200, 100}}, box);
    // The clip and the transform change in the middle of the frame on purpose. Both are written
    // into the vertices, so neither has to end the batch; if either became backend state, the
    // single draw call expected below would split.
    r->push_clip({{0, 0}, {300, 300}});
    r->draw_text(text("Jogar"), {20, 20}, Color(), 4, Color(0, 0, 0, 0.5f));
    r->push_transform(Affine::local({100, 100}, {50, 50}, {1.2f, 1.2f}, 0.3f));
    r->draw_rect({{0, 0}, {100, 100}}, Color(1, 0, 0));
    r->draw_gradient_rect({{0, 0}, {100, 100}}, Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1));
    r->pop_transform();
    r->pop_clip();
    r->draw_radial_gradient({{0, 0}, {64, 64}}, Color(1, 1, 1), Color(1, 1, 1, 0));
    r->draw_line({0, 0}, {300, 200}, 6, Color(1, 1, 1));
    r->draw_circle({500, 500}, 40, Color(1, 1, 1), 3, Color(0, 0, 0));
    r->draw_soft_circle({600, 600}, 20, Color(1, 1, 0));
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 1u);
    EXPECT_EQ(r->stats().draw_calls, 1);
    // No picture was drawn, so the batch names no picture texture; letters come from the glyph
    // atlas, which takes none of the picture slots.
    EXPECT_EQ(log->draws[0].texture, 0u);
    // 50 boxes with shadows, 5 outlines and 5 letters, and six shapes.
    EXPECT_EQ(r->stats().quads, 100 + 10 + 6);
}

TEST_F(RenderTest, PicturesShareABatchUntilTheSlotsAreFull) {
    std::vector<TextureRef> pics;
    // One picture more than the slots is made, but the first frame leaves the last one out, so
    // that frame fills the slots exactly and the second overflows them by one.
    for (int i = 0; i < BatchRenderer::TEXTURE_SLOTS + 1; ++i) pics.push_back(picture());
    begin();
    r->draw_texture(pics[0], {{0, 0}, {50, 50}}, {}, Color());
    r->draw_rect({{0, 0}, {10, 10}}, Color(1, 1, 1));
    r->draw_text(text("ab"), {0, 0}, Color(), 0, {});
    r->draw_texture(pics[1], {{0, 60}, {50, 50}}, {}, Color());
    // Drawing pics[0] again has to find the slot it already holds. Were it given a new one, the
    // loop below would run out of slots and the frame would take two calls.
    r->draw_texture(pics[0], {{60, 0}, {50, 50}}, {}, Color());  // already in a slot
    for (int i = 2; i < BatchRenderer::TEXTURE_SLOTS; ++i) r->draw_texture(pics[i], {{0, 0}, {5, 5}}, {}, Color());
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 1u) << "a picture in every slot, boxes and text in one call";
    const auto& d = log->draws[0];
    ASSERT_EQ(d.textures.size(), static_cast<std::size_t>(BatchRenderer::TEXTURE_SLOTS));
    EXPECT_EQ(d.textures[0], pics[0]->gpu_id());
    EXPECT_EQ(d.textures[1], pics[1]->gpu_id());
    // Each textured quad names its slot.
    EXPECT_FLOAT_EQ(d.verts[0].soft, 0);
    // On a textured quad the soft field carries the slot number. Quads go out in draw order, four
    // vertices each: picture 0, the rectangle, the letters a and b, then picture 1 as quad 4,
    // which starts at vertex 16 and names slot 1. Quad 5 is picture 0 again, back in slot 0.
    EXPECT_FLOAT_EQ(d.verts[4 * 4].soft, 1);
    EXPECT_FLOAT_EQ(d.verts[5 * 4].soft, 0);
    EXPECT_EQ(log->created.size(), static_cast<std::size_t>(BatchRenderer::TEXTURE_SLOTS)) << "each uploaded once";

    begin();
    for (auto& p : pics) r->draw_texture(p, {{0, 0}, {5, 5}}, {}, Color());
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 2u) << "one picture more than the slots starts a new batch";
    // The second batch starts with an empty slot table, so the overflowing picture is its only
    // texture and sits in slot 0, not in the slot after the earlier ones.
    EXPECT_EQ(log->draws[1].textures, std::vector<unsigned>{pics.back()->gpu_id()});
    EXPECT_FLOAT_EQ(log->draws[1].verts[0].soft, 0);
}

TEST_F(RenderTest, PicturesThatTheClipDropsFreeTheirSlots) {
    std::vector<TextureRef> pics;
    for (int i = 0; i < 3 * BatchRenderer::TEXTURE_SLOTS; ++i) pics.push_back(picture());
    begin();
    r->push_clip({{0, 0}, {10, 10}});
    // Every one of these lies at 500, far outside the clip that ends at 10. If a dropped quad
    // still held a slot, three times as many pictures as slots would force new batches though
    // nothing had been drawn.
    for (auto& p : pics) r->draw_texture(p, {{500, 500}, {5, 5}}, {}, Color());
    r->pop_clip();
    r->draw_texture(pics[0], {{0, 0}, {5, 5}}, {}, Color());
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 1u);
    // Four vertices are one quad: the picture drawn after the clip was popped, and nothing from
    // the dropped ones.
    EXPECT_EQ(log->draws[0].verts.size(), 4u);
}

TEST_F(RenderTest, AFullStreamSplitsTheBatch) {
    begin();
    for (std::size_t i = 0; i < BatchRenderer::MAX_QUADS + 10; ++i) r->draw_rect({{0, 0}, {1, 1}}, Color());
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 2u);
    EXPECT_EQ(log->draws[0].verts.size(), BatchRenderer::MAX_QUADS * 4);
    // The ten rectangles beyond the limit go into the second batch, 10 times 4 vertices; none is
    // lost or sent twice at the split.
    EXPECT_EQ(log->draws[1].verts.size(), 40u);
}

TEST_F(RenderTest, VerticesCarryTheTransformAndTheClipInPixels) {
    begin(0.5f, {10, 0});
    r->push_clip({{100, 100}, {200, 400}});
    r->draw_rect({{100, 200}, {50, 50}}, Color());
    r->draw_rect({{900, 900}, {50, 50}}, Color());  // wholly clipped: not sent
    r->pop_clip();
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 1u);
    const auto& v = log->draws[0].verts;
    ASSERT_EQ(v.size(), 4u);
    // A design point is scaled and then moved by the origin: 100 * 0.5 + 10 = 60 across and 200 *
    // 0.5 = 100 down. The right edge is 150 * 0.5 + 10 = 85. The origin is in pixels, so the scale
    // does not touch it.
    EXPECT_FLOAT_EQ(v[0].x, 10 + 50);
    EXPECT_FLOAT_EQ(v[0].y, 100);
    EXPECT_FLOAT_EQ(v[2].x, 10 + 75);
    // Clip: x 60..160 and y 50..250 from the top, given from the bottom of a 960 high frame.
    EXPECT_FLOAT_EQ(v[0].cx0, 60);
    EXPECT_FLOAT_EQ(v[0].cx1, 160);
    // Positions count down from the top but clip edges count up from the bottom, so the two
    // vertical edges swap roles: the lower edge at 250 becomes cy0 = 710 and the upper one at 50
    // becomes cy1 = 910.
    EXPECT_FLOAT_EQ(v[0].cy0, 960 - 250);
    EXPECT_FLOAT_EQ(v[0].cy1, 960 - 50);
}

TEST_F(RenderTest, GlyphsAreRasterizedOnceAndSmallScaleChangesReuseThem) {
    const TextLayout t = text("Batalha 123");
    begin();
    r->draw_text(t, {0, 0}, Color(), 3, Color(0, 0, 0));
    r->end_frame();
    // Copied out now because the statistics cover a single frame and start from zero at the next
    // begin().
    const int first = r->stats().glyphs_rasterized;
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 2 * 10);  // 10 letters, outlined and plain, the repeated 'a's once
    begin();
    r->draw_text(t, {0, 0}, Color(), 3, Color(0, 0, 0));
    // The same text is drawn at 1 and at 1.2 times its size in one frame, and neither may add a
    // raster: the enlarged letters stretch the ones already in the atlas. Without this, an
    // animated scale would rasterize the text anew each frame.
    r->push_transform(Affine::scaling({1.2f, 1.2f}));  // a pulse
    r->draw_text(t, {0, 0}, Color(), 3, Color(0, 0, 0));
    r->pop_transform();
    r->end_frame();
    EXPECT_EQ(r->stats().glyphs_rasterized, 0);
    EXPECT_EQ(r->stats().draw_calls, 1);

    // Zooming in from three times the size: every frame's scale between two steps of a
    // square root of two shares one raster, and the letters keep their drawn size.
    const TextLayout vs = text("V", 100);
    // Draws the letter at the given scale and returns how many glyphs that frame had to rasterize,
    // with the width in pixels of the quad's top edge. The count tells whether a raster was
    // shared, the width whether the letter still came out at the right size.
    auto zoom_frame = [&](float scale) {
        begin();
        r->push_transform(Affine::scaling({scale, scale}));
        r->draw_text(vs, {0, 0}, Color(), 0, Color());
        r->pop_transform();
        r->end_frame();
        const auto& q = log->draws.back().verts;
        return std::pair(r->stats().glyphs_rasterized, q[1].x - q[0].x);
    };
    // The steps near here are 2, 2.83 and 4, and a scale takes the next step up, so letters are
    // shrunk from a finer raster rather than blown up. 2.8 is the first to need the 2.83 step,
    // hence one new raster.
    const auto [made_at_28, width_at_28] = zoom_frame(2.8f);
    EXPECT_EQ(made_at_28, 1);
    const auto [made_at_2, width_at_2] = zoom_frame(2.1f);
    EXPECT_EQ(made_at_2, 0) << "2.1 and 2.8 share the raster made for 2.83 times";
    // The quad has to follow the asked scale, not the raster's: 2.1 / 2.8 = 0.75 of the earlier
    // width, although both frames use the same glyph.
    EXPECT_NEAR(width_at_2 / width_at_28, 2.1f / 2.8f, 0.01f);
    EXPECT_EQ(zoom_frame(1.9f).first, 1) << "the next step down, 2 times";
    const auto [made_at_4, width_at_4] = zoom_frame(4.f);
    // A scale of 4 is a step of its own, but the raster size is capped, so the 2.83 one is
    // stretched and the letter is still drawn 4 / 2.8 = 1.43 times as wide.
    EXPECT_EQ(made_at_4, 0) << "no raster beyond 2.83 times";
    EXPECT_NEAR(width_at_4 / width_at_28, 4.f / 2.8f, 0.01f);
    // Small letters close up keep their exact raster.
    const TextLayout small = text("V", 20);
    // Size 20 at half scale is 10 pixels, so these scales ask for letters of 21 and 28 pixels.
    // They fall in the range that shared one raster at size 100, yet here each makes its own,
    // because a small letter would visibly blur when resized.
    for (float scale : {2.1f, 2.8f}) {
        begin();
        r->push_transform(Affine::scaling({scale, scale}));
        r->draw_text(small, {0, 0}, Color(), 0, Color());
        r->pop_transform();
        r->end_frame();
        EXPECT_EQ(r->stats().glyphs_rasterized, 1) << scale;
    }
}

TEST_F(RenderTest, AFullAtlasStartsAgainAndKeepsDrawing) {
    auto rec = std::make_unique<Recorder>();
    Recorder* small = rec.get();
    // The second argument is the atlas size. 128 by 128 texels cannot hold sixteen letters of 60
    // pixels, so the atlas has to start again in the middle of a single text.
    BatchRenderer tiny(std::move(rec), 128);
    tiny.begin_frame(540, 960, 1.f);
    const TextLayout big = layout_text({TextRun{U"ABCDEFGHIJKLMNOP", font.get(), 60, Color(), HAlign::LEFT}}, -1);
    tiny.draw_text(big, {0, 0}, Color(), 0, {});
    tiny.end_frame();
    EXPECT_GT(tiny.atlas_resets(), 0);
    // The quad count covers the whole frame over all its batches, so sixteen means that the letter
    // which triggered a reset was drawn too, and no letter twice.
    EXPECT_EQ(tiny.stats().quads, 16);
    EXPECT_GE(small->draws.size(), 2u) << "the glyphs placed before the reset were drawn first";
}

TEST_F(RenderTest, TheGlyphAtlasStartsSmallAndGrowsBeforeStartingAgain) {
    const int start = BatchRenderer::GLYPH_ATLAS_START;
    EXPECT_EQ(log->atlas_size, start);
    const std::size_t small_bytes = r->gpu_bytes();
    // Big glyphs at many sizes until the atlas has started again twice.
    struct Seen {
        int size;
        BatchRenderer::AtlasGlyph g;
    };
    std::vector<Seen> seen;
    // Every pair of letter and pixel size is new, so no request is answered from the atlas and
    // each one takes more room. The bound of 1000 ends the loop should the resets never come.
    for (int px = 120; r->atlas_resets() < 2 && px < 1000; ++px)
        for (char32_t cp = U'A'; cp <= U'Z' && r->atlas_resets() < 2; ++cp) {
            const BatchRenderer::AtlasGlyph g = r->atlas_glyph(*font, cp, px, 0);
            seen.push_back({log->atlas_size, g});
        }
    ASSERT_EQ(r->atlas_resets(), 2);
    // Growing counts as a reset too: the first of the two doubled the atlas, the second emptied it
    // without making it larger.
    EXPECT_EQ(log->atlas_size, 2048) << "it grew once, then started again at its largest";
    EXPECT_GT(r->gpu_bytes(), small_bytes);
    // Every glyph's place was given in the atlas size of its time: whole texels inside it.
    for (const Seen& s : seen) {
        ASSERT_TRUE(s.g.ok);
        // The left edge and the bottom edge are scaled back to texels. A fraction worked out from
        // the wrong atlas size could land between texels or beyond the edge, where letters would
        // be cut off or show their neighbours.
        const float x = s.g.uv0.x * s.size, y = s.g.uv1.y * s.size;
        EXPECT_NEAR(x, std::round(x), 1e-2f);
        EXPECT_LE(y, s.size + 1e-3f);
    }
    // Makes sure that glyphs were collected both before and after the growth; otherwise the loop
    // above would have checked one atlas size only.
    const bool both = std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.size == 2048; }) &&
                      std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.size == start; });
    EXPECT_TRUE(both);
}

TEST_F(RenderTest, AnAtlasFilledByTextThatWentStartsAgainAtItsSize) {
    const int start = BatchRenderer::GLYPH_ATLAS_START;
    int px = 120;
    char32_t cp = U'A';
    // Glyphs of new sizes until `done`; the area they take.
    auto add_until = [&](auto done) {
        std::size_t area = 0;
        for (; !done(area) && px < 1000; ++px, cp = U'A')
            for (; cp <= U'Z' && !done(area); ++cp) {
                const BatchRenderer::AtlasGlyph g = r->atlas_glyph(*font, cp, px, 0);
                area += static_cast<std::size_t>((g.size_px.x + 1) * (g.size_px.y + 1));
            }
    };
    const std::size_t full = static_cast<std::size_t>(start) * start;
    // Three fifths is enough that the atlas must overflow soon afterwards, but not so much that it
    // does so already; the check below confirms that no reset has happened yet.
    add_until([&](std::size_t area) { return area > full * 3 / 5; });  // an intro's letters
    ASSERT_EQ(r->atlas_resets(), 0);
    // Empty frames age the glyphs until they no longer count as in use. Without this wait the next
    // overflow would find the atlas full of recent glyphs and would grow it.
    for (int f = 0; f < BatchRenderer::RECENT_GLYPH_FRAMES; ++f) {
        begin();
        r->end_frame();
    }
    add_until([&](std::size_t) { return r->atlas_resets() > 0; });
    ASSERT_EQ(r->atlas_resets(), 1);
    EXPECT_EQ(log->atlas_size, start) << "what filled it had gone: started again, no larger";
    // Filled again by glyphs all in use: it grows.
    add_until([&](std::size_t) { return r->atlas_resets() > 1; });
    // No frame passes between the last reset and this one, so everything in the atlas is recent
    // and emptying it would only bring the same glyphs back. Doubling is the way out here.
    EXPECT_EQ(log->atlas_size, 2 * start);
}

TEST_F(RenderTest, APreparedPictureIsNotUploadedAgainWhenDrawn) {
    TextureRef a = picture();
    // Preparing uploads at once, outside any frame, which lets a picture be made ready before it
    // is first shown.
    EXPECT_TRUE(r->prepare(a));
    EXPECT_EQ(log->created.size(), 1u);
    begin();
    r->draw_texture(a, {{0, 0}, {10, 10}}, {}, Color());
    r->end_frame();
    EXPECT_EQ(log->created.size(), 1u);
    // The upload made by prepare() belongs to no frame's count, so this frame reports none, while
    // the created list above still holds the one texture.
    EXPECT_EQ(r->stats().texture_uploads, 0);
    EXPECT_FALSE(r->prepare(nullptr));
    EXPECT_FALSE(r->prepare(std::make_shared<Texture>(Image())));
}

TEST_F(RenderTest, AnUploadedPictureFileLetsItsPixelsGoAndReadsThemAgainWhenNeeded) {
    const auto dir = std::filesystem::path(ZATRA_TEST_BINARY_DIR) / "dropped_pixels";
    std::filesystem::create_directories(dir);
    Image img(6, 4, Color(0, 1, 0));
    // One half-transparent texel makes straight and premultiplied pixels differ. With opaque
    // colours alone, the comparisons below could not tell which of the two was uploaded and which
    // was copied.
    img.at(5, 3) = Color(1, 0, 0, 0.5f).packed();
    ASSERT_TRUE(save_png(img, dir / "p.png"));
    // The total is shared by all textures of the process, so the test compares differences: two
    // pictures of 6 by 4 texels at 4 bytes add 192, and 96 remain once the file's pixels are let
    // go.
    const std::size_t before = Texture::held_bytes();
    TextureRef file = load_texture(dir / "p.png");
    TextureRef made = picture(6, 4);  // no file behind it: it must keep its pixels
    ASSERT_TRUE(file && made);
    EXPECT_EQ(Texture::held_bytes(), before + 2 * 6 * 4 * 4);
    // Lets this backend take atlas pages, so that small pictures are packed together instead of
    // getting textures of their own.
    log->pages = true;
    begin();
    r->draw_texture(file, {{0, 0}, {10, 10}}, {}, Color());
    r->draw_texture(made, {{0, 0}, {10, 10}}, {}, Color());
    r->end_frame();
    EXPECT_EQ(r->atlas_pictures(), 2);
    EXPECT_FALSE(file->holds_pixels()) << "the atlas page holds it now";
    EXPECT_TRUE(made->holds_pixels());
    EXPECT_EQ(Texture::held_bytes(), before + 6 * 4 * 4);

    // Moving out of the atlas and a second renderer both need the pixels again: read from
    // the file, the same picture goes up, and is let go again.
    ASSERT_TRUE(r->prepare(file));
    ASSERT_FALSE(log->uploads.empty());
    // The file holds straight alpha, so pixels read again must be premultiplied again. Uploading
    // them as read would make the half-transparent texel too bright.
    EXPECT_EQ(log->uploads.back().pixels, premultiplied(img).pixels);
    EXPECT_EQ(file->reloads(), 1);
    EXPECT_FALSE(file->holds_pixels());
    EXPECT_EQ(file->copy_pixels().pixels, img.pixels) << "a copy for another atlas, not kept";
    EXPECT_FALSE(file->holds_pixels());
    auto rec2 = std::make_unique<Recorder>();
    Recorder* log2 = rec2.get();
    // This backend has no pages and has never seen the picture, so drawing needs a texture of its
    // own and with it the pixels, which the first renderer has already let go.
    BatchRenderer other(std::move(rec2));
    other.begin_frame(100, 100, 1);
    other.draw_texture(file, {{0, 0}, {10, 10}}, {}, Color());
    other.end_frame();
    ASSERT_EQ(log2->uploads.size(), 1u);
    EXPECT_EQ(log2->uploads[0].pixels, premultiplied(img).pixels);
    EXPECT_GT(r->gpu_bytes(), BatchRenderer::texture_bytes(6, 4, true));

    // The file gone (or another picture now) when it is needed again: nothing is drawn.
    for (bool replace : {true, false}) {
        if (replace)
            ASSERT_TRUE(save_png(Image(3, 3, Color(1, 1, 1)), dir / "p.png"));
        else
            std::filesystem::remove(dir / "p.png");
        BatchRenderer third(std::make_unique<Recorder>());
        third.begin_frame(100, 100, 1);
        third.draw_texture(file, {{0, 0}, {10, 10}}, {}, Color());
        third.end_frame();
        EXPECT_EQ(third.stats().texture_uploads, 0) << replace;
        EXPECT_EQ(third.stats().draw_calls, 0) << replace;
        EXPECT_TRUE(file->image().empty()) << replace;
    }
}

TEST_F(RenderTest, APictureFileGoesUpAtTheSizeItIsDrawnAndFinerWhenADrawNeedsMore) {
    Image img(64, 40);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.at(x, y) = Color(x / 64.f, y / 40.f, 0.5f, (x + y) % 3 ? 1.f : 0.5f).packed();
    int reads = 0;
    // The third argument is how the texture gets its pixels back, here counted instead of read
    // from disk. It is what allows the pixels to be dropped and a smaller copy to go up, since a
    // finer one can still be made later.
    const TextureRef file = std::make_shared<Texture>(img, true, [&] {
        ++reads;
        return img;
    });
    // Dropped before the first draw, so even the first upload has to go through the reader; that
    // keeps the read count equal to the upload count in the steps below.
    file->drop_pixels();
    const TextureRef made = std::make_shared<Texture>(img);  // cannot be read again: kept whole
    // At 0.5 pixels per design unit: each draw's size on screen, and the size that goes up
    // (0: nothing new, the copy there is fine enough).
    struct Step {
        Vec2 dst;
        Rect src;
        float scale;
        int up_w, up_h;
    };
    // The 64 by 40 picture at 16 by 10 units covers 8 by 5 pixels, yet a quarter, 16 by 10, is the
    // smallest copy made. At 64 by 40 units it covers 32 by 20, exactly half. At 1.2 times that,
    // 38.4 pixels are more than the 32 texels of the half copy, so the whole picture goes up.
    const Step steps[] = {
        {{16, 10}, {}, 1, 16, 10},     // a quarter of its size and less: quartered
        {{8, 5}, {}, 1, 0, 0},         // smaller still: the quartered copy
        {{64, 40}, {}, 1, 32, 20},     // half its size: halved
        {{64, 40}, {}, 1.2f, 64, 40},  // a little over half: whole
        {{16, 10}, {}, 1, 0, 0},       // drawn small again: the whole copy stays
    };
    int uploads = 0;
    // The steps depend on each other: what each one uploads follows from the copy the earlier ones
    // left, so they cannot be reordered or run alone.
    for (const Step& st : steps) {
        const std::size_t before = log->uploads.size();
        begin();
        r->push_transform(Affine::scaling({st.scale, st.scale}));
        r->draw_texture(file, {{0, 0}, st.dst}, st.src, Color());
        r->pop_transform();
        r->end_frame();
        SCOPED_TRACE(testing::Message() << st.dst.x << "x" << st.dst.y << " at " << st.scale);
        if (st.up_w == 0) {
            EXPECT_EQ(log->uploads.size(), before);
            continue;
        }
        ASSERT_EQ(log->uploads.size(), before + 1);
        ++uploads;
        const Image& up = log->uploads.back();
        EXPECT_EQ(up.width, st.up_w);
        EXPECT_EQ(up.height, st.up_h);
        // Shrinking comes first and premultiplying last, as the expected pixels are built here;
        // the other order could round differently.
        const Image want = st.up_w == img.width ? img : downscaled(img, st.up_w, st.up_h);
        EXPECT_EQ(up.pixels, premultiplied(want).pixels);
        EXPECT_EQ(log->draws.back().textures, std::vector<unsigned>{file->gpu_id()});
        EXPECT_EQ(reads, uploads) << "read again for each finer copy";
        EXPECT_EQ(log->deleted.size(), static_cast<std::size_t>(uploads - 1)) << "the coarser copy goes";
        EXPECT_FALSE(file->holds_pixels());
    }
    // A part of the picture counts its own texels: 32 of them over 16 pixels is half.
    const TextureRef part = std::make_shared<Texture>(img, true, [&] { return img; });
    begin();
    r->draw_texture(part, {{0, 0}, {32, 20}}, {{0, 0}, {32, 40}}, Color());
    // Across, 32 texels cover 16 pixels and allow halving; down, 40 texels cover 10 pixels and
    // would allow a quarter. The axis that needs more detail decides, so the copy is 32 wide.
    // gpu_shrink counts the halvings: 1 here, 0 for the whole picture.
    r->end_frame();
    EXPECT_EQ(log->uploads.back().width, 32);
    EXPECT_EQ(part->gpu_shrink(), 1);

    // Made in memory, it keeps its size however small it is drawn; and the 3D layer's own
    // texture (prepare) is always the whole picture.
    begin();
    r->draw_texture(made, {{0, 0}, {4, 4}}, {}, Color());
    r->end_frame();
    EXPECT_EQ(log->uploads.back().width, img.width);
    EXPECT_EQ(made->gpu_shrink(), 0);
    ASSERT_TRUE(r->prepare(part));
    // Preparing replaces the half-size copy from the draw above with the whole picture, because a
    // user outside the batches gives no drawn size to choose by.
    EXPECT_EQ(log->uploads.back().width, img.width);
    EXPECT_EQ(part->gpu_shrink(), 0);
}

TEST_F(RenderTest, TexturesThatDieAreFreedAtTheEndOfTheFrame) {
    TextureRef a = picture();
    begin();
    r->draw_texture(a, {{0, 0}, {10, 10}}, {}, Color());
    // The id has to be read before the reset below destroys the texture, which is the only thing
    // that knows it.
    const unsigned id = a->gpu_id();
    a.reset();
    EXPECT_TRUE(log->deleted.empty()) << "a queued quad may still use it";
    r->end_frame();
    // The delete waits for end_frame(), after the queued quads have been drawn. Deleting at once
    // would leave the batch pointing at a texture that no longer exists.
    EXPECT_EQ(log->deleted, std::vector<unsigned>{id});

    // A picture drawn by a second renderer gets that renderer's own copy.
    TextureRef b = picture();
    begin();
    r->draw_texture(b, {{0, 0}, {10, 10}}, {}, Color());
    r->end_frame();
    auto rec2 = std::make_unique<Recorder>();
    // Starting at 500 keeps this backend's ids apart from the first one's, so an id carried over
    // from the other renderer could not pass for one of its own.
    rec2->next_id = 500;
    Recorder* log2 = rec2.get();
    BatchRenderer other(std::move(rec2));
    other.begin_frame(100, 100, 1);
    other.draw_texture(b, {{0, 0}, {10, 10}}, {}, Color());
    other.end_frame();
    EXPECT_EQ(log2->created.size(), 1u);
}

TEST_F(RenderTest, AButtonDrawsTheStyleOfItsState) {
    Tree t;
    auto* b = t.root().add<Button>(font, "OK", 40.f);
    b->set_rect({{0, 0}, {300, 120}});
    auto style = [](Color c) {
        StyleBox s;
        s.bg = c;
        return make_style(s);
    };
    b->set_style(Button::State::NORMAL, style(Color(1, 0, 0)));
    b->set_style(Button::State::PRESSED, style(Color(0, 0, 1)));
    b->set_style(Button::State::DISABLED, style(Color(0.5f, 0.5f, 0.5f)));
    b->set_text_color(Button::State::PRESSED, Color(1, 1, 0));
    t.ui.update();
    // Renders one frame and returns the colour of the very first vertex. The styles have no shadow
    // and the background is drawn before the text, so that vertex belongs to the background. The
    // colours are opaque, so premultiplying leaves them as given.
    auto first_colour = [&] {
        begin();
        t.ui.render(*r);
        r->end_frame();
        return log->draws.at(0).verts.at(0).color;
    };
    EXPECT_EQ(first_colour(), Color(1, 0, 0).packed());
    t.ui.touch_down(0, {150, 60});
    EXPECT_EQ(first_colour(), Color(0, 0, 1).packed());
    // The last vertex of the frame belongs to the last letter, because the text is drawn over the
    // background.
    EXPECT_EQ(log->draws[0].verts.back().color, Color(1, 1, 0).packed()) << "the text in the pressed colour";
    t.ui.touch_up(0, {150, 60});
    // The touch is lifted first, so the grey seen next comes from the disabled state alone and not
    // from a button that is still held.
    b->set_disabled(true);
    EXPECT_EQ(first_colour(), Color(0.5f, 0.5f, 0.5f).packed());
    b->set_style(Button::State::DISABLED, nullptr);
    EXPECT_EQ(first_colour(), Color(1, 0, 0).packed()) << "a state without a style draws the normal one";
}

TEST_F(RenderTest, AWidgetScreenDrawsInOneCallAndHiddenOrTransparentWidgetsDrawNothing) {
    Tree t;
    StyleBox st;
    st.bg = Color(0.1f, 0.2f, 0.3f);
    st.radius = 22;
    st.border = Color(0.9f, 0.7f, 0.2f);
    st.border_width = 5;
    st.content = Margins::all(24);
    auto* panel = t.root().add<Panel>(make_style(st));
    auto* col = panel->add<VBox>(22.f);
    for (int i = 0; i < 8; ++i) {
        auto* b = col->add<Button>(font, "Botão " + std::to_string(i), 44.f);
        b->set_style(Button::State::NORMAL, make_style(st));
        // Buttons with rounded borders, outlined letters and plain labels are mixed so that boxes
        // and glyphs alternate throughout the frame, the order that would break batches if each
        // kind needed a state of its own.
        b->set_outline(4, Color(0, 0, 0, 0.5f));
        col->add<Label>(font, "Texto " + std::to_string(i), 32.f);
    }
    t.ui.update();
    begin();
    t.ui.render(*r);
    r->end_frame();
    EXPECT_EQ(r->stats().draw_calls, 1);
    // Kept as the reference for the last step, which must reach the same count again: hiding and
    // fading may leave nothing behind in the widgets.
    const int all = r->stats().quads;

    panel->set_visible(false);
    begin();
    t.ui.render(*r);
    r->end_frame();
    EXPECT_EQ(r->stats().quads, 0);
    panel->set_visible(true);
    // An alpha of zero on the panel takes its children with it, so the buttons and labels drop out
    // too although their own colours are opaque.
    panel->set_modulate(Color(1, 1, 1, 0));
    begin();
    t.ui.render(*r);
    r->end_frame();
    EXPECT_EQ(r->stats().quads, 0);
    EXPECT_EQ(r->last_frame().quads, 0);
    panel->set_modulate(Color());
    begin();
    t.ui.render(*r);
    r->end_frame();
    EXPECT_EQ(r->stats().quads, all);
}

TEST_F(RenderTest, ColoursAndPicturesGoToTheGpuPremultiplied) {
    Image img(2, 1, Color(1, 0.5f, 0, 1));
    img.at(1, 0) = Color(1, 0.5f, 0, 0.5f).packed();
    begin();
    // The clear colour is given straight like the others and reaches the backend multiplied by its
    // alpha: blue 1 at alpha 0.5 becomes 0.5.
    r->clear(Color(0, 0, 1, 0.5f));
    r->draw_rect({{0, 0}, {10, 10}}, Color(1, 1, 1, 0.5f));
    r->push_modulate(Color(1, 0, 0, 0.5f));
    r->draw_texture(std::make_shared<Texture>(img), {{0, 0}, {10, 10}}, {}, Color());
    r->pop_modulate();
    r->end_frame();
    ASSERT_EQ(log->draws.size(), 1u);
    EXPECT_EQ(log->draws[0].verts[0].color, Color(0.5f, 0.5f, 0.5f, 0.5f).packed());
    // The white tint times the modulate gives red at alpha 0.5, and only then is the colour
    // multiplied by alpha, giving 0.5, 0, 0, 0.5. Multiplying each factor by its alpha separately
    // would count an alpha twice.
    EXPECT_EQ(log->draws[0].verts[4].color, Color(0.5f, 0, 0, 0.5f).packed()) << "tint and modulate";
    ASSERT_EQ(log->uploads.size(), 1u);
    EXPECT_EQ(log->uploads[0].at(0, 0), img.at(0, 0)) << "opaque texels unchanged";
    // Each colour channel is multiplied by the texel's own alpha: 1 and 0.5 at alpha 0.5 become
    // 0.5 and 0.25, while the alpha stays.
    EXPECT_EQ(log->uploads[0].at(1, 0), Color(0.5f, 0.25f, 0, 0.5f).packed());
    EXPECT_EQ(log->last_clear, Color(0, 0, 0.5f, 0.5f));
}

TEST(GradientTest, StopsFadingToTransparentKeepTheirColour) {
    const std::vector<GradientStop> stops{{0, Color(1, 0, 0, 1)}, {1, Color(0, 0, 0, 0)}};
    const Color mid = sample_stops(stops, 0.5f);
    // Colours are weighted by their alpha. Halfway, the red stop brings 0.5 and the transparent
    // black one nothing, over a total alpha of 0.5, which gives red 1 again. Blending the channels
    // plainly would give 0.5, a dark fringe.
    EXPECT_FLOAT_EQ(mid.r, 1) << "no darkening towards the transparent end";
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
    // Between opaque stops the weighting cancels out and leaves a plain blend: a quarter of the
    // way from red to blue is 0.75 red and 0.25 blue.
    const Color opaque = sample_stops({{0, Color(1, 0, 0)}, {1, Color(0, 0, 1)}}, 0.25f);
    EXPECT_FLOAT_EQ(opaque.r, 0.75f);
    EXPECT_FLOAT_EQ(opaque.b, 0.25f);
}

TEST(ShaderFileTest, ReadsOnlyFilesInsideTheShaderFolder) {
    std::string err;
    auto quad = read_shader_file("quad.frag", &err);
    ASSERT_TRUE(quad) << err;
    EXPECT_NE(quad->find("PICTURE_SLOTS"), std::string::npos);
    EXPECT_EQ(quad->find("#version"), std::string::npos) << "the helper writes the version";
    // Climbing out at the start, an absolute path and climbing out from a subfolder are all
    // refused by the path itself, before any read, which is why the message differs from the one
    // for a missing file below.
    for (const char* bad : {"../data/cards_db", "/etc/passwd", "", "a/../../b"}) {
        // Cleared on each round so that a message left by the previous path cannot satisfy the
        // check.
        err.clear();
        EXPECT_FALSE(read_shader_file(bad, &err)) << bad;
        EXPECT_NE(err.find("not a file inside shaders/"), std::string::npos) << bad << ": " << err;
    }
    EXPECT_FALSE(read_shader_file("no_such.frag", &err));
    EXPECT_NE(err.find("cannot read shaders/no_such.frag"), std::string::npos) << err;
    const std::string es = shader_header(true, "#define A 1");
    EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(es.find("precision highp float;"), std::string::npos);
    // The line directive comes after the defines, so the line numbers in a shader compiler's
    // messages count from the start of the shader file and not from the generated header.
    EXPECT_NE(es.find("#define A 1\n#line 1\n"), std::string::npos);
    EXPECT_EQ(shader_header(false).rfind("#version 330 core\n", 0), 0u);
}

TEST(ViewportTest, PointerEventsArriveInThePicturesPixelsAtAnyLaidOutSize) {
    struct Case {
        Vec2 widget, tap;  // tap in canvas units; the widget sits at (100, 100)
        Vec2 want;
    };
    const Case cases[] = {
        {{100, 50}, {150, 125}, {50, 25}},   // the picture's own size
        {{400, 200}, {300, 200}, {50, 25}},  // laid out larger
        {{50, 100}, {125, 190}, {50, 45}},   // squeezed and stretched
    };
    // The tap is taken relative to the widget and scaled on each axis separately. In the second
    // case (300, 200) is (200, 100) inside a 400 by 200 widget, halfway both ways, so (50, 25) in
    // the picture. In the third, (25, 90) inside 50 by 100 gives 25 / 50 * 100 = 50 and 90 / 100 *
    // 50 = 45.
    for (const Case& c : cases) {
        Tree t;
        auto* v = t.root().add<ViewportWidget>(std::make_shared<Texture>(Image(100, 50)));
        v->set_rect({{100, 100}, c.widget});
        std::vector<std::pair<EventType, Vec2>> seen;
        v->on_pointer = [&](const InputEvent& e, Vec2 at) {
            seen.emplace_back(e.type, at);
            return true;
        };
        // A frame has to run before the tap, so that the widget is laid out and can be found under
        // the finger.
        t.frame();
        t.ui.tap(c.tap);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].first, EventType::PRESS);
        EXPECT_EQ(seen[1].first, EventType::RELEASE);
        EXPECT_NEAR(seen[0].second.x, c.want.x, 1e-3) << c.widget.x;
        EXPECT_NEAR(seen[0].second.y, c.want.y, 1e-3) << c.widget.x;
    }
    // Without an owner the events go on to the parent.
    Tree t;
    auto* v = t.root().add<ViewportWidget>();
    v->set_rect({{0, 0}, {10, 10}});
    v->set_mouse_filter(MouseFilter::PASS);
    t.frame();
    InputEvent e;
    e.type = EventType::PRESS;
    // The handler is called directly, so the result is the widget's own answer: with no on_pointer
    // set it reports the event as not taken.
    EXPECT_FALSE(v->on_input(e));
}

TEST_F(RenderTest, AGridOfCardsWithAPictureEachSharesAtlasPages) {
    log->pages = true;
    std::vector<TextureRef> cards;
    // These have no file to be read again, so they are placed at their full 480 by 304 however
    // small they are drawn. The page arithmetic below relies on that.
    for (int i = 0; i < 34; ++i) cards.push_back(std::make_shared<Texture>(Image(480, 304, Color(i / 34.f, 0, 0))));
    const TextureRef big = std::make_shared<Texture>(Image(1024, 1024));
    const TextureRef sharp = std::make_shared<Texture>(Image(16, 16), false);
    StyleBox frame;
    frame.bg = Color(0.2f, 0.2f, 0.3f);
    frame.radius = 12;
    auto grid = [&] {
        begin();
        for (int i = 0; i < 34; ++i) {
            const Rect cell{{static_cast<float>(i % 6) * 180, static_cast<float>(i / 6) * 300}, {170, 290}};
            r->draw_box(cell, frame);
            r->draw_texture(cards[static_cast<std::size_t>(i)], {cell.pos + Vec2(5, 5), {160, 100}}, {}, Color());
            r->draw_text(text("Carta " + std::to_string(i)), cell.pos + Vec2(5, 150), Color(), 2, Color(0, 0, 0));
        }
        r->end_frame();
    };
    // Shelves of cards with their padding, side by side.
    const int pad = 2 * BatchRenderer::PAGE_PAD;
    // Whole cells per row times whole rows, each picture counted with padding on both sides. The
    // padding keeps filtering at a picture's edge from picking up its neighbour.
    const int per_page = (BatchRenderer::PAGE_SIZE / (480 + pad)) * (BatchRenderer::PAGE_SIZE / (304 + pad));
    // Division rounded up: if 12 fitted a page, (34 + 11) / 12 would give 3 pages, the last one
    // partly filled.
    const int pages = (34 + per_page - 1) / per_page;
    ASSERT_LE(pages, BatchRenderer::MAX_PAGES);
    grid();
    EXPECT_EQ(log->draws.size(), 1u) << "frames, pictures and names in one call";
    EXPECT_EQ(r->picture_pages(), pages) << per_page << " such pictures fit a page";
    EXPECT_EQ(log->draws[0].textures.size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(log->page_writes, 34);
    // Finishing is put off until the page's writes are done. Doing it after each of the 34
    // pictures would remake the same mipmaps over and over.
    EXPECT_EQ(log->page_finishes, pages) << "mipmaps remade once per written page";
    EXPECT_TRUE(log->created.empty()) << "no texture of its own for any card";
    grid();
    EXPECT_EQ(log->page_writes, 34) << "placed once";
    EXPECT_EQ(log->page_finishes, pages);

    begin();
    r->draw_texture(big, {{0, 0}, {10, 10}}, {}, Color());
    r->draw_texture(sharp, {{0, 0}, {10, 10}}, {}, Color());
    r->end_frame();
    EXPECT_EQ(log->created.size(), 2u) << "large and unfiltered pictures keep textures of their own";

    // Cards that die give their places back; an emptied page is packed afresh.
    cards.clear();
    // Dead textures are collected at the end of a frame, so an empty one has to pass before the
    // count below can drop to zero.
    begin();
    r->end_frame();
    EXPECT_EQ(r->atlas_pictures(), 0);
    auto draw_cards = [&](int n) {
        for (int i = 0; i < n; ++i) cards.push_back(std::make_shared<Texture>(Image(480, 304)));
        begin();
        for (auto& c : cards) r->draw_texture(c, {{0, 0}, {10, 10}}, {}, Color());
        r->end_frame();
    };
    draw_cards(30);
    EXPECT_EQ(r->picture_pages(), pages) << "no further page for fewer pictures than before";
    // page_ids lists every page made during the test, so an unchanged length shows that the
    // emptied pages were used again. Their single idle frame is too short for them to be given
    // back.
    EXPECT_EQ(log->page_ids.size(), static_cast<std::size_t>(pages)) << "pages empty for a frame are not remade";
    EXPECT_EQ(r->atlas_pictures(), 30);

    // Pages that stay empty (the screen that used them went) give their storage back.
    cards.clear();
    for (int i = 0; i < BatchRenderer::PAGE_IDLE_FRAMES; ++i) {
        begin();
        r->end_frame();
    }
    EXPECT_EQ(r->picture_pages(), 0);
    for (unsigned id : log->page_ids)
        EXPECT_NE(std::find(log->deleted.begin(), log->deleted.end(), id), log->deleted.end()) << id;
    // Measured while no page exists, so the growth checked further down comes from the pages made
    // anew.
    const std::size_t bytes_empty = r->gpu_bytes();
    // One picture more than a page holds is the smallest number that needs a second page.
    draw_cards(per_page + 1);
    EXPECT_EQ(r->picture_pages(), 2) << "made again as needed";
    EXPECT_EQ(r->atlas_pictures(), per_page + 1);
    EXPECT_GT(r->gpu_bytes(), bytes_empty);
    EXPECT_EQ(log->draws.back().textures.size(), 2u);
}

TEST_F(RenderTest, PicturesLeftInPagesWithFreedPlacesArePackedIntoFewerPages) {
    log->pages = true;
    const int per_page = (BatchRenderer::PAGE_SIZE / (480 + 2 * BatchRenderer::PAGE_PAD)) *
                         (BatchRenderer::PAGE_SIZE / (304 + 2 * BatchRenderer::PAGE_PAD));
    // One colour each; every third is a file drawn at a quarter of its size.
    std::vector<TextureRef> pics;
    std::vector<Color> colours;
    // Two more than a page of full-size pictures holds, so some go over to a second page, and
    // losing two of them later leaves few enough for one.
    for (int i = 0; i < per_page + 2; ++i) {
        colours.push_back(Color(i / 16.f, 1 - i / 16.f, 0.5f));
        const Image img(480, 304, colours.back());
        // Every third picture can be read again and so goes up at the size it is drawn: 240 by 152
        // units are 120 by 76 pixels, a quarter of 480 by 304. The others have only their pixels
        // in memory and stay whole.
        pics.push_back(i % 3 ? std::make_shared<Texture>(img)
                             : std::make_shared<Texture>(img, true, [img] { return img; }));
    }
    auto frame = [&] {
        begin();
        for (std::size_t i = 0; i < pics.size(); ++i)
            if (pics[i]) r->draw_texture(pics[i], {{0, 0}, {240, 152}}, {}, Color());
        r->end_frame();
    };
    // Runs past the idle limit with every picture alive, to show that time alone does not set off
    // a repack.
    for (int f = 0; f <= BatchRenderer::PAGE_IDLE_FRAMES; ++f) frame();
    EXPECT_EQ(r->picture_pages(), 2);
    EXPECT_EQ(r->page_repacks(), 0) << "nothing freed, nothing packed again";
    // Two die: the rest would fit one page, but the freed places are scattered.
    pics[1].reset();
    pics[2].reset();
    // Twice the idle time leaves room for both stages: the repack that moves the pictures
    // together, then the release of the page it emptied.
    for (int f = 0; f <= 2 * BatchRenderer::PAGE_IDLE_FRAMES; ++f) frame();
    EXPECT_EQ(r->page_repacks(), 1);
    EXPECT_EQ(r->picture_pages(), 1) << "the page left empty gave its storage back";
    ASSERT_FALSE(log->draws.empty());
    EXPECT_EQ(log->draws.back().textures.size(), 1u) << "every picture from the one page";
    // Each picture's quad samples its own colour where it now lies.
    const auto& quads = log->draws.back().verts;
    std::size_t q = 0;
    for (std::size_t i = 0; i < pics.size(); ++i) {
        // Dead pictures were not drawn, so the quad index moves on only for living ones and stays
        // in step with the draw order.
        if (!pics[i]) continue;
        ASSERT_LT(q * 4, quads.size());
        const QuadVertex& v = quads[q++ * 4];
        // Texture coordinates times the page size give the texel of the quad's first corner. One
        // texel is added to each so that the sample lies inside the picture and not on its border
        // with the padding.
        const float tx = v.u * BatchRenderer::PAGE_SIZE + 1, ty = v.v * BatchRenderer::PAGE_SIZE + 1;
        const RecordingBackend::PageWrite* last = nullptr;
        // The list keeps old writes as well, and a place may have been written more than once. The
        // latest write that covers the texel is what the page holds now, so the search goes on
        // after a match.
        for (const auto& w : log->page_written)
            if (w.page == log->draws.back().textures[0] && tx >= w.x && ty >= w.y && tx < w.x + w.image.width &&
                ty < w.y + w.image.height)
                last = &w;
        ASSERT_TRUE(last) << i;
        EXPECT_EQ(last->image.at(static_cast<int>(tx) - last->x, static_cast<int>(ty) - last->y),
                  premultiplied(Image(1, 1, colours[i])).pixels[0])
            << i;
        // The repack keeps each picture at the size of its present copy, 120 for the shrunken ones
        // and 480 for the others, plus the padding on either side.
        EXPECT_EQ(last->image.width, (i % 3 ? 480 : 120) + 2 * BatchRenderer::PAGE_PAD) << "at the size of its copy";
    }
}

TEST_F(RenderTest, PicturesGoToTexturesOfTheirOwnWhenThePagesAreFull) {
    log->pages = true;
    std::vector<TextureRef> pics;
    const int per_page = (BatchRenderer::PAGE_SIZE / (512 + 2 * BatchRenderer::PAGE_PAD)) *
                         (BatchRenderer::PAGE_SIZE / (512 + 2 * BatchRenderer::PAGE_PAD));
    // Two pictures more than all the pages together can hold, which are the two that get textures
    // of their own below.
    const int n = per_page * BatchRenderer::MAX_PAGES + 2;
    for (int i = 0; i < n; ++i) pics.push_back(std::make_shared<Texture>(Image(500, 500)));
    begin();
    for (auto& p : pics) r->draw_texture(p, {{0, 0}, {5, 5}}, {}, Color());
    r->end_frame();
    EXPECT_EQ(r->picture_pages(), BatchRenderer::MAX_PAGES);
    EXPECT_EQ(r->atlas_pictures(), per_page * BatchRenderer::MAX_PAGES);
    EXPECT_EQ(log->created.size(), 2u);
    // A full set of pages and the two separate textures still fit the slots of a single batch, so
    // running out of pages costs no extra draw call here.
    EXPECT_EQ(log->draws.size(), 1u);
}

TEST(SoftwareRenderer, TellsCpuRasterisersFromGpusByTheirGlName) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Google SwiftShader", true},
        {"Mesa DRI swrast", true},
        {"Mali-G78", false},
        {"Adreno (TM) 640", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    // The name of the driver family does not settle it: Mesa stands in front of both a software
    // rasteriser and a real GPU in the table, so the match has to be on the rasteriser's own name.
    for (const auto& c : cases) EXPECT_EQ(software_renderer(c.name), c.software) << c.name;
}

}  // namespace
}  // namespace zatra::gfx::test
