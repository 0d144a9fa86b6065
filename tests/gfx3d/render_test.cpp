// The draw list on a recording backend: grouping into instanced draws, the order of
// opaque, blended and over-everything draws, and the empty cases.
#include "engine/gfx/recording_backend.hpp"
#include "engine/gfx3d/particles.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "engine/storage.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zatra::gfx3d {
namespace {

// The function-local static loads the font on the first call, and later calls copy the same
// reference, so the tests that draw text here share one font object.
gfx::FontRef game_font() {
    static gfx::FontRef f = gfx::Font::load(resource_path("art/fonts/LeagueSpartan.ttf"));
    return f;
}

// Declaration order matters: the renderer is built from the backend and a pointer to batch, so
// both must exist before it and outlive it. Members are destroyed in reverse order, which takes
// the renderer down first.
struct Fixture {
    gfx::BatchRenderer batch{std::make_unique<gfx::RecordingBackend>()};
    RecordingBackend3D backend;
    SceneRenderer renderer{backend, &batch};
    Scene scene;
    Camera camera;
    Fixture() {
        camera.set_viewport({540, 960});
        // The last argument is the distance from the target.
        // TextIsRasterisedAtItsSizeOnScreenButKeepsItsWorldSize varies it to move the camera
        // nearer and farther.
        camera.orbit({0, 0, 0}, 0, 64, 16);
    }
};

// About what the board shows: 60 tiles in two materials, 12 boxes, 12 card quads sharing
// one picture (an atlas, each its own part of it), one particle system and 24 labels.
void build_board(Scene& scene, int labels) {
    auto light = make_material(Color::hex(0xE8DCC0), 0, 0.8f), dark = make_material(Color::hex(0x7A6A55), 0, 0.8f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x) {
            Node& tile = scene.root().add_child();
            // Lowering the node by 0.06, half the box's height of 0.12, puts the top of a centred
            // box at y = 0.
            tile.position = {x - 5.15f, -0.06f, 4.5f - y};
            // The parity of x + y gives a checkerboard, so each of the two materials gets 30 of
            // the 60 tiles.
            tile.set_mesh(MeshKind::BOX, {0.98f, 0.12f, 0.98f}, (x + y) % 2 ? light : dark);
            tile.set_hit_box({0.98f, 0.12f, 0.98f}, "tile");
        }
    auto gold = make_material(Color::hex(0xE0A93B), 0.55f, 0.35f);
    // One material object serves all twelve cards. Making it inside the loop would give each card
    // its own material and break up the single card draw.
    auto atlas = make_picture_material(std::make_shared<gfx::Texture>(gfx::Image(64, 64, Color(1, 1, 1, 1))));
    for (int i = 0; i < 12; ++i) {
        Node& piece = scene.root().add_child("piece");
        piece.position = {-5 + (i % 6), 0.5f, (i < 6 ? 3.5f : -3.5f)};
        piece.set_mesh(MeshKind::BOX, {0.8f, 1, 0.15f}, gold);
        Node& card = scene.root().add_child("card");
        card.position = {3.15f + (i % 3 - 1) * 1.6f, 0.03f, (i / 3 - 1.5f) * 2.3f};
        // Columns come from i % 4 and rows from i / 4, each a quarter of the picture wide. Card 5
        // gets the part starting at (0.25, 0.25) and card 4 the one at (0, 0.25), so no two cards
        // show the same part.
        card.set_mesh(MeshKind::PLANE, {1.45f, 1, 2.03f}, atlas).uv_rect = {(i % 4) * 0.25f, (i / 4) * 0.25f, 0.25f,
                                                                            0.25f};
    }
    Node& dust = scene.root().add_child("dust");
    ParticleParams p;
    p.amount = 40;
    p.lifetime = 5;
    // Running the system for one full lifetime in advance means all 40 particles are already alive
    // in the first frame.
    p.preprocess = 5;
    // The raised priority puts the dust after the cards whatever their depths, which fixes the
    // particles as draw 4 in the test below.
    dust.set_particles(std::make_unique<ParticleSystem>(p)).material->render_priority = 1;
    for (int i = 0; i < labels; ++i) {
        Node& label = scene.root().add_child("label");
        label.position = {-5 + (i % 6), 1.7f, 3.5f};
        // Labels alternate between four and five characters. With 24 labels that is 12 * 5 + 12 *
        // 4 = 108 characters, or 216 glyph quads once outline and fill are counted apart.
        TextPart& t = label.set_text(i % 2 ? "BUFF" : "12/12", game_font(), 64, 0.0042f);
        t.outline_px = 16;
        t.over_everything = true;
    }
}

TEST(Render3D, TheBoardSceneComesInAHandfulOfInstancedDraws) {
    Fixture f;
    // Without a font the labels would have nothing to draw, so the test stops here instead of
    // failing on the counts below.
    ASSERT_TRUE(game_font());
    build_board(f.scene, 24);
    const RenderStats3D& s = f.renderer.render(f.scene, f.camera);
    const auto& d = f.backend.draws;
    // Two tile materials and the pieces; the cards; the particles; every label.
    ASSERT_EQ(s.draw_calls, 6);
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(s.opaque_draws, 3);
    EXPECT_EQ(s.blended_draws, 2);
    EXPECT_EQ(s.over_draws, 1);
    // The sum is checked because the order among the three opaque draws is not part of the test:
    // 30 light tiles, 30 dark tiles and 12 pieces make 72.
    EXPECT_EQ(d[0].command.count + d[1].command.count + d[2].command.count, 72u);
    EXPECT_EQ(d[3].command.count, 12u) << "the cards share one picture";
    EXPECT_EQ(d[3].command.mesh, MeshKind::PLANE);
    EXPECT_EQ(d[4].command.count, 40u) << "every particle is running";
    EXPECT_EQ(static_cast<int>(d[5].command.count), s.glyphs);
    // The bound of 192 takes the shorter word for every label, so it fails if either the outlines
    // or the fills are missing.
    EXPECT_GT(s.glyphs, 24 * 4 * 2) << "outline and fill of every letter";
    EXPECT_TRUE(d[5].command.alpha_texture);
    EXPECT_FALSE(d[5].command.depth_test);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i].command.blend, BlendMode::OPAQUE);
        EXPECT_TRUE(d[i].command.depth_write);
        EXPECT_TRUE(d[i].command.cull_back) << "boxes hide their back faces";
    }
    for (std::size_t i = 3; i < d.size(); ++i) {
        EXPECT_NE(d[i].command.blend, BlendMode::OPAQUE);
        EXPECT_FALSE(d[i].command.depth_write);
    }
    // The twelve parts all differ, so two neighbouring instances must differ in whatever order the
    // cards were sorted.
    const Vec4 r = d[3].instances[5].uv_rect;
    EXPECT_NE(r, d[3].instances[4].uv_rect) << "each card keeps its part of the atlas";
    EXPECT_EQ(s.instances, 72 + 12 + 40 + s.glyphs);
    EXPECT_NE(d[3].command.texture, 0u) << "pictures are uploaded through the 2D renderer";
    // Evaluated left to right, this is 131072 / 3 = 43690 in whole numbers. One 64 by 64 texture
    // of four bytes a pixel, plus a third for its smaller levels, is 21845, and there are two. The
    // glyphs' own texture is not in the figure.
    EXPECT_EQ(s.texture_bytes, 2 * 64 * 64 * 4 * 4 / 3u) << "the card atlas and the particles' spot, with mipmaps";
}

// Adds a unit quad at depth z on the z axis. The scene owns the node, so the returned reference is
// good only while the scene keeps it. Passing the same material to several calls is what lets
// their quads merge.
Node& plane(Scene& scene, float z, MaterialRef m) {
    Node& n = scene.root().add_child();
    n.position = {0, 0, z};
    n.set_mesh(MeshKind::QUAD, {1, 1, 1}, std::move(m));
    return n;
}

TEST(Render3D, BlendedDrawsComeAfterOpaqueOnesFromFarToNear) {
    Fixture f;
    f.camera.position = {0, 0, 10};
    // The identity rotation leaves the camera looking down negative z, so from z = 10 a smaller z
    // is farther away: the glass at -1 is 11 units off and the one at 3 is 7.
    f.camera.orientation = Quat(1, 0, 0, 0);
    auto glass = make_unlit(Color(0, 0, 1, 0.5f), true);
    auto red = make_unlit(Color(1, 0, 0, 0.5f), true);
    auto wall = make_material(Color(1, 1, 1, 1));
    // The glass quads are added as -1, 3, 1, so insertion order cannot pass for depth order.
    plane(f.scene, -1, glass);
    plane(f.scene, 3, glass);
    plane(f.scene, 1, glass);
    plane(f.scene, -5, wall);
    auto& faded = plane(f.scene, -4, wall);
    faded.modulate.a = 0.5f;  // an opaque material faded out is drawn blended
    f.renderer.render(f.scene, f.camera);
    auto& d = f.backend.draws;
    // Five quads give three draws: the solid wall, the faded wall 14 units away, and the glass.
    // The two walls share a material and still part, because the fade moves one of them into the
    // blended group.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].command.blend, BlendMode::OPAQUE);
    EXPECT_EQ(d[0].command.count, 1u);
    EXPECT_EQ(d[1].command.material, wall.get()) << "the faded wall, farthest of the blended";
    ASSERT_EQ(d[2].command.count, 3u) << "neighbours with one material merge";
    // Column 3 of the model matrix holds the translation, so its z shows which quad an instance
    // came from.
    EXPECT_FLOAT_EQ(d[2].instances[0].model[3].z, -1);
    EXPECT_FLOAT_EQ(d[2].instances[1].model[3].z, 1);
    EXPECT_FLOAT_EQ(d[2].instances[2].model[3].z, 3);

    // A different material between them splits the run.
    plane(f.scene, 2, red);
    f.renderer.render(f.scene, f.camera);
    // The red quad at 2 falls between the glass at 1 and at 3. The order is now solid wall, faded
    // wall, two glass, red, one glass, and merging the last with the other two would blend it out
    // of depth order.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[3].command.material, red.get());
    EXPECT_EQ(d[4].command.count, 1u);
    // Render priority comes before depth.
    red->render_priority = -1;
    f.renderer.render(f.scene, f.camera);
    // Red now leads the blended draws although the faded wall is farther away. With red out of the
    // way the three glass quads are neighbours again and merge, so five draws become four.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[1].command.material, red.get());
}

TEST(Render3D, OverEverythingDrawsComeLastWithoutDepthTest) {
    Fixture f;
    auto badge = make_picture_material(std::make_shared<gfx::Texture>(gfx::Image(4, 4)), true);
    auto glass = make_unlit(Color(1, 1, 1, 0.5f), true);
    plane(f.scene, 0, badge);
    plane(f.scene, -2, glass);
    f.renderer.render(f.scene, f.camera);
    // The badge is added first but must be drawn second, after the ordinary blended glass.
    ASSERT_EQ(f.backend.draws.size(), 2u);
    EXPECT_EQ(f.backend.draws[0].command.material, glass.get());
    EXPECT_FALSE(f.backend.draws[1].command.depth_test);
    EXPECT_EQ(f.backend.draws[1].command.blend, BlendMode::ALPHA);
    // The material is shared with the node, so changing it here is enough for the next render to
    // pick another blend mode.
    badge->additive = true;
    f.renderer.render(f.scene, f.camera);
    EXPECT_EQ(f.backend.draws[1].command.blend, BlendMode::ADDITIVE);
}

TEST(Render3D, BillboardsFaceTheCameraAndKeepTheirPlaceAndSize) {
    Fixture f;
    f.camera.orbit({0, 0, 0}, 30, 50, 10);
    auto pic = make_picture_material(std::make_shared<gfx::Texture>(gfx::Image(4, 4)));
    Node& parent = f.scene.root().add_child();
    parent.position = {1, 2, 3};
    parent.scale = Vec3(2);
    Node& n = parent.add_child();
    // The node has no position or rotation of its own, so its place comes from the parent alone
    // and any turn in the result comes from the billboard flag.
    n.set_mesh(MeshKind::QUAD, {0.5f, 0.25f, 1}, pic).billboard = true;
    f.renderer.render(f.scene, f.camera);
    ASSERT_EQ(f.backend.draws.size(), 1u);
    // Columns 0 and 1 of the model matrix are the quad's scaled width and height axes, column 2
    // its normal and column 3 its place.
    const Mat4 m = f.backend.draws[0].instances[0].model;
    const Vec3 normal = glm::normalize(Vec3(m[2]));
    // Two unit vectors have a dot product of 1 only when they point the same way, so a quad turned
    // backwards would give -1.
    EXPECT_NEAR(glm::dot(normal, f.camera.back()), 1, 1e-5) << "faces the camera";
    EXPECT_NEAR(glm::dot(glm::normalize(Vec3(m[1])), f.camera.up()), 1, 1e-5) << "upright on the screen";
    EXPECT_NEAR(glm::length(Vec3(m[0])), 1.0f, 1e-5) << "inherited scale times size";
    // The parent's scale of 2 times the height of 0.25 gives 0.5, just as 2 times the width of 0.5
    // gives 1 above.
    EXPECT_NEAR(glm::length(Vec3(m[1])), 0.5f, 1e-5);
    EXPECT_EQ(Vec3(m[3]), Vec3(1, 2, 3));
}

TEST(Render3D, CustomProgramsAreGroupedApartAndOpaqueDrawsGoByProgram) {
    Fixture f;
    auto plain = make_material(Color(1, 1, 1, 1));
    auto piece = make_material(Color(1, 1, 1, 1));
    piece->shader = "piece";
    piece->uniforms["outline_px"] = 6.0f;
    // Each round adds one quad of either material and swaps their order in the middle round, so
    // the three of each kind are interleaved in the scene and only sorting can bring them
    // together.
    for (int i = 0; i < 3; ++i) {
        plane(f.scene, static_cast<float>(i), i == 1 ? plain : piece).mesh->custom[0] = Vec4(static_cast<float>(i));
        plane(f.scene, static_cast<float>(i) + 0.5f, i == 1 ? piece : plain);
    }
    f.renderer.render(f.scene, f.camera);
    auto& d = f.backend.draws;
    ASSERT_EQ(d.size(), 2u);
    // A piece quad was the first one added, so this order comes from the program and not from the
    // scene.
    EXPECT_EQ(d[0].command.material, plain.get()) << "the standard program first";
    EXPECT_EQ(d[1].command.material, piece.get());
    EXPECT_EQ(d[1].command.count, 3u);
    // The third piece quad is the one made with i = 2, so its instance must carry 2. The piece
    // quad of the middle round is given no custom value.
    EXPECT_EQ(d[1].instances[2].custom0, Vec4(2)) << "per-node values reach the program";
}

TEST(Render3D, NothingToDrawGivesNoDrawsAndABadViewDrawsNothingAtAll) {
    Fixture f;
    f.renderer.render(f.scene, f.camera);
    EXPECT_EQ(f.backend.frames, 1);
    EXPECT_EQ(f.backend.clears, 1) << "an empty scene still clears its view";
    EXPECT_TRUE(f.backend.draws.empty());

    build_board(f.scene, 2);
    // A copy is changed so that the fixture's camera keeps its valid view for the last part of the
    // test.
    Camera zero = f.camera;
    zero.set_viewport({0, 0});
    const RenderStats3D& s = f.renderer.render(f.scene, zero);
    EXPECT_EQ(s.draw_calls, 0);
    EXPECT_EQ(f.backend.frames, 1) << "no frame for a zero-size view";
    EXPECT_TRUE(f.renderer.last_list().commands.empty());

    // Hidden, fully faded and empty things add nothing.
    Scene other;
    Node& hidden = plane(other, 0, make_material(Color(1, 0, 0, 1)));
    hidden.visible = false;
    // With its alpha at 0 the quad could not be seen, so it must be dropped and not merely moved
    // to the blended group.
    plane(other, 1, make_material(Color(1, 0, 0, 1))).modulate.a = 0;
    other.root().add_child().set_text("", game_font(), 32, 0.01f);
    // A mesh without a material must be skipped, not dereferenced.
    other.root().add_child().set_mesh(MeshKind::BOX, Vec3(1), nullptr);
    f.renderer.render(other, f.camera);
    EXPECT_TRUE(f.backend.draws.empty());
}

TEST(Render3D, TextIsRasterisedAtItsSizeOnScreenButKeepsItsWorldSize) {
    Fixture f;
    Node& label = f.scene.root().add_child();
    label.set_text("12/12", game_font(), 64, 0.01f);
    // Renders the label from straight ahead and returns its width in world units, from the
    // leftmost to the rightmost glyph edge. With both angles at 0 the text runs along world x, so
    // x alone is enough.
    auto width_at = [&](float distance) {
        f.camera.orbit({0, 0, 0}, 0, 0, distance);
        f.renderer.render(f.scene, f.camera);
        EXPECT_EQ(f.backend.draws.size(), 1u);
        float lo = 1e9f, hi = -1e9f;
        for (const Instance& g : f.backend.draws[0].instances) {
            // The translation is the middle of a glyph quad and the length of column 0 its width,
            // so half of that length reaches the edge.
            lo = std::min(lo, g.model[3].x - glm::length(Vec3(g.model[0])) / 2);
            hi = std::max(hi, g.model[3].x + glm::length(Vec3(g.model[0])) / 2);
        }
        return hi - lo;
    };
    const float near = width_at(3);
    const std::size_t glyphs_near = f.batch.cached_glyphs();
    const float far = width_at(40);
    EXPECT_GT(f.batch.cached_glyphs(), glyphs_near) << "smaller glyphs for the far view";
    EXPECT_NEAR(far, near, near * 0.1f) << "the same world size from both";
    // The width measured at 64 pixels times the label's 0.01 units a pixel is the size it should
    // have in the world. The 10 % allows for glyphs rasterised at another size.
    EXPECT_NEAR(near, game_font()->measure("12/12", 64) * 0.01f, near * 0.1f);
    const std::size_t cached = f.batch.cached_glyphs();
    // Going from 40 to 40.5 changes the size on screen by little more than 1 %. If each small step
    // made new glyphs, a gliding camera would fill the atlas.
    width_at(40.5f);
    EXPECT_EQ(f.batch.cached_glyphs(), cached) << "a small change of distance reuses them";
}

TEST(Render3D, AGlyphAtlasThatStartsAgainMidFrameLeavesNoStalePlaces) {
    // The second argument keeps the atlas small, so that it can be filled with a single big glyph.
    gfx::BatchRenderer batch(std::make_unique<gfx::RecordingBackend>(), 128);
    RecordingBackend3D backend;
    SceneRenderer renderer(backend, &batch);
    Scene scene;
    Camera cam;
    cam.set_viewport({100, 100});
    cam.position = {0, 0, 10};
    scene.root().add_child().set_text("12/12 HP 345 6789 ATQ BCDEFG", game_font(), 40, 0.05f);
    // A big glyph leaves too little room, so the scene's glyphs start the atlas again.
    ASSERT_TRUE(batch.atlas_glyph(*game_font(), U'W', 110, 0).ok);
    // Counted after the big glyph went in, so only restarts caused by rendering are measured.
    const int resets = batch.atlas_resets();
    renderer.render(scene, cam);
    ASSERT_GT(batch.atlas_resets(), resets);
    ASSERT_EQ(backend.draws.size(), 1u);
    // This has to be a copy, because the next render replaces the backend's draws.
    const auto first = backend.draws[0].instances;
    renderer.render(scene, cam);
    EXPECT_EQ(batch.atlas_resets(), resets + 1) << "once is enough";
    ASSERT_EQ(backend.draws[0].instances.size(), first.size());
    // By the second frame the scene's glyphs are all in the atlas and keep their places. A
    // differing rectangle would mean that the first frame used a place handed out before the
    // restart.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(backend.draws[0].instances[i].uv_rect, first[i].uv_rect) << "glyph " << i;
}

TEST(Render3D, TextWithoutASharedRendererIsLeftOut) {
    RecordingBackend3D backend;
    // The null pointer leaves the renderer without the 2D renderer that supplies both glyphs and
    // picture uploads.
    SceneRenderer renderer(backend, nullptr);
    Scene scene;
    Camera cam;
    cam.set_viewport({100, 100});
    scene.root().add_child().set_text("12/12", game_font(), 64, 0.01f);
    auto m = make_picture_material(std::make_shared<gfx::Texture>(gfx::Image(4, 4)));
    plane(scene, -3, m);
    renderer.render(scene, cam);
    ASSERT_EQ(backend.draws.size(), 1u);
    // The picture's quad is still drawn, but with texture 0, since nothing could upload its image.
    EXPECT_EQ(backend.draws[0].command.texture, 0u);
}

}  // namespace
}  // namespace zatra::gfx3d
