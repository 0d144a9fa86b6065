/*
 * Checks the 3D match board from its coordinate maths up to its draw list and the options of its
 * screen. Tests on the BoardTest fixture change the board, let time pass with settle() or step(),
 * and then read the camera or turn world points into pixels to pick at them. Settling comes first
 * because a moving camera would put those points elsewhere. Tile rows run from player 1's end at
 * positive z to player 2's at negative z, and many expected signs follow from that.
 */
#include "board_fixture.hpp"

#include "data/arenas.hpp"
#include "data/cards/character_card.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "scenes/match/board_screen.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/played_card3d.hpp"

#include <gtest/gtest.h>

namespace zatra::test {
namespace {

using gfx3d::Vec2;
using gfx3d::Vec3;

// Puts a unit into the match with a cloned card of its own, leaving the card manager's object
// alone. Returns null when the id cannot be loaded or is not a character card, so callers assert
// the result before using it.
UnitPtr spawn(GameServices& gs, const char* id, int player, Tile tile) {
    CardPtr def = gs.card_manager.load_card(id);
    auto card = def ? std::dynamic_pointer_cast<CharacterCard>(def->clone()) : nullptr;
    if (!card) return nullptr;
    return gs.game_manager.spawn_unit(player, card->shared_character(), tile, card);
}

void expect_near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(BoardMaths, TilesMapToTheWorldAndBack) {
    // World x is the column - 5.15 and z is 4.5 - the row, so tile (5, 9) lands at (-0.15, -4.5).
    expect_near(Board3D::tile_to_world({0, 0}), {-5.15f, 0, 4.5f});
    expect_near(Board3D::tile_to_world({5, 9}), {-0.15f, 0, -4.5f});
    for (int y = 0; y < Board3D::H; ++y)
        for (int x = 0; x < Board3D::W; ++x) {
            const Vec3 w = Board3D::tile_to_world({x, y});
            // Tiles are one unit apart, so a point 0.4 off the centre on both axes is still within
            // the half unit that belongs to the tile.
            EXPECT_EQ(Board3D::world_to_tile(w + Vec3(0.4f, 0, -0.4f)), (Tile{x, y}));
        }
    // Points off the grid give tiles off the board.
    EXPECT_EQ(Board3D::world_to_tile({Board3D::ZONE_CX, 0, 0}), (Tile{8, 5}));
    // The row works out as 4.5 - 6 = -1.5 and becomes -2, while 4.5 in the check above becomes 5.
    // Exact halves therefore round away from zero.
    EXPECT_EQ(Board3D::world_to_tile({-5.15f, 0, 6}), (Tile{0, -2}));
}

TEST(BoardMaths, PlayedSlotsFillEachPlayersHalfInRowsOfThree) {
    struct Case {
        int player, index;
        Vec3 slot;
    };
    const float cx = Board3D::ZONE_CX;
    // Three columns lie 1.6125 apart and two rows 2.28 apart, with both directions mirrored for
    // player 2. After six cards a new layer starts, 0.12 to the right and 0.04 higher. Index 13 is
    // layer 2, place 1: the middle column, shifted by 0.24 and at height 0.04 + 0.08 = 0.12.
    const Case cases[] = {
        {1, 0, {cx - 1.6125f, 0.04f, 1.135f}},
        {1, 2, {cx + 1.6125f, 0.04f, 1.135f}},
        {1, 4, {cx, 0.04f, 3.415f}},
        {2, 0, {cx + 1.6125f, 0.04f, -1.135f}},
        {2, 5, {cx - 1.6125f, 0.04f, -3.415f}},
        {1, 6, {cx - 1.6125f + 0.12f, 0.08f, 1.135f}},
        {2, 13, {cx + 0.12f * 2, 0.12f, -1.135f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + "/" + std::to_string(c.index));
        expect_near(Board3D::_played_slot(c.player, c.index), c.slot);
    }
}

// ---------------------------------------------------------------- camera fit

struct FitCase {
    CamMode mode;
    int side;
    Vec2 view;
};

// Joins the board fixture with a parameter, so each case starts on a new board.
class BoardFit : public BoardTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(BoardFit, KeepsEveryFitPointInsideTheMarginAndComesNoCloser) {
    const FitCase c = GetParam();
    board->set_view_size(c.view);
    board->set_view_side(c.side);
    board->set_camera_mode(c.mode);
    settle();
    // The goal is where the camera is heading, so the fit is judged on it and not on where the
    // glide has got to.
    const gfx3d::Camera& cam = board->camera_goal();
    const float inset = board->bottom_inset(c.mode);
    const auto points = board->fit_points(c.mode);
    // An empty list would make the loop below pass without checking anything.
    ASSERT_FALSE(points.empty());
    for (const Vec3& p : points) {
        auto s = cam.project(p);
        ASSERT_TRUE(s && s->in_front);
        EXPECT_GE(s->px.x, Board3D::FIT_MARGIN_PX - 0.05f);
        EXPECT_LE(s->px.x, c.view.x - Board3D::FIT_MARGIN_PX + 0.05f);
        EXPECT_GE(s->px.y, Board3D::FIT_MARGIN_PX - 0.05f);
        // Pixel y grows downwards, so the strip kept free at the bottom is taken from the upper
        // limit only. The 0.05 pixel allows for rounding.
        EXPECT_LE(s->px.y, c.view.y - Board3D::FIT_MARGIN_PX - inset + 0.05f);
    }
    // Tight: 2 % closer and some point leaves the margin.
    gfx3d::Camera closer = cam;
    // These must be the points the camera looks at in each mode. Scaling the offset about another
    // point would move it sideways as well as closer, and the test would no longer measure
    // tightness.
    const Vec3 target = c.mode == CamMode::BOARD   ? Vec3(Board3D::GRID_CX, 0.2f, 0)
                        : c.mode == CamMode::CARDS ? Vec3(Board3D::ZONE_CX, 0, 0)
                                                   : Vec3(0, 0.15f, 0);
    closer.position = target + (cam.position - target) * 0.98f;
    bool all = true;
    // One point outside the margin is enough, since the fit is bound by whichever point reaches
    // its limit first.
    for (const Vec3& p : points) all = all && closer.sees(p, Board3D::FIT_MARGIN_PX, inset);
    EXPECT_FALSE(all);
    // The camera settled where the fit put it, looking from the viewer's end.
    expect_near(board->camera().position, cam.position, 1e-3f);
    // Side 1 looks from positive z and side 2 from negative z, so the sign is flipped for side 2.
    EXPECT_GT(cam.position.z * (c.side == 1 ? 1 : -1), 0);
}

// Three modes, two sides and four view sizes give 24 cases. The 600 by 300 view is wider than
// high, so the height can bind the fit there as well as the width.
std::vector<FitCase> fit_cases() {
    std::vector<FitCase> v;
    for (CamMode m : {CamMode::NORMAL, CamMode::BOARD, CamMode::CARDS})
        for (int side : {1, 2})
            for (Vec2 view : {Vec2(540, 700), Vec2(540, 910), Vec2(540, 640), Vec2(600, 300)})
                v.push_back({m, side, view});
    return v;
}
INSTANTIATE_TEST_SUITE_P(ViewsSidesAndSizes, BoardFit, ::testing::ValuesIn(fit_cases()));

TEST_F(BoardTest, TheCardsViewKeepsTheLowestHundredPixelsFreeOfCards) {
    std::vector<Board3D::PlayedEntry> shown;
    // Six cards for each player fill the whole first layer, so the lowest row on the screen is
    // really in use.
    for (int i = 0; i < 6; ++i) {
        auto card = std::dynamic_pointer_cast<CharacterCard>(gs->card_manager.load_card("Mago")->clone());
        shown.push_back({1, card, nullptr});
        shown.push_back({2, std::dynamic_pointer_cast<CharacterCard>(card->clone()), nullptr});
    }
    board->show_played_cards(shown);
    board->set_camera_mode(CamMode::CARDS);
    settle();
    const float h = board->view_size().y;
    for (int p = 1; p <= 2; ++p)
        for (int i = 0; i < 6; ++i) {
            const Vec3 s = Board3D::_played_slot(p, i);
            // Half of a card's width of 1.45 and half of its depth of 2.03, which together reach
            // its four corners.
            for (float dx : {-0.725f, 0.725f})
                for (float dz : {-1.015f, 1.015f}) EXPECT_LE(screen_of(s + Vec3(dx, 0, dz)).y, h - 100);
        }
}

TEST_F(BoardTest, TheFarPlaqueCountsForTheFitOnlyWhileShown) {
    // Counts the fit points at 6.15 from the middle on either side, where the plaques put theirs.
    // Each plaque that counts adds two.
    auto plaque_points = [&] {
        int n = 0;
        for (const Vec3& p : board->fit_points(CamMode::NORMAL)) n += std::abs(std::abs(p.z) - 6.15f) < 1e-4f;
        return n;
    };
    for (Vec2 view : {Vec2(540, 720), Vec2(720, 600), Vec2(540, 1100)}) {
        board->set_view_size(view);
        board->set_plaque_visible(2, true);
        settle();
        // Measured from the point that the normal view looks at, so a smaller value means a closer
        // camera.
        const float with_far = glm::length(board->camera_goal().position - Vec3(0, 0.15f, 0));
        EXPECT_EQ(plaque_points(), 4);
        board->set_plaque_visible(2, false);
        step(0.1);
        EXPECT_FALSE(board->far_plaque_counts());
        EXPECT_EQ(plaque_points(), 2);  // only the near plaque's
        // The near end binds the fit at these pitches, so the camera comes no further.
        const float without_far = glm::length(board->camera_goal().position - Vec3(0, 0.15f, 0));
        EXPECT_LE(without_far, with_far + 1e-4f);
        // Hiding the near plaque changes nothing.
        board->set_plaque_visible(1, false);
        step(0.1);
        // The near plaque stays in the fit while hidden, so the view does not shift when it comes
        // and goes.
        EXPECT_NEAR(glm::length(board->camera_goal().position - Vec3(0, 0.15f, 0)), without_far, 1e-4f);
        // A hidden plaque must not take clicks either, although the camera still leaves room for
        // it.
        EXPECT_TRUE(board->pick(screen_of({0.5f, 0.2f, 5.75f})).kind != HitRecord::Kind::END_TURN);
        // Shown again so that the next view size starts from the same state.
        board->set_plaque_visible(1, true);
    }
}

TEST_F(BoardTest, ASideChangeJumpsAndTheNextChangesGlide) {
    settle();
    std::vector<CamMode> seen;
    auto c = board->camera_view_changed.connect([&](CamMode m) { seen.push_back(m); });
    board->set_view_side(2);
    // A glide between the two ends would swing the camera across the board, so a side change
    // places it at once.
    EXPECT_FALSE(board->camera_moving());
    EXPECT_LT(board->camera().position.z, 0);
    board->set_camera_mode(CamMode::BOARD);
    EXPECT_TRUE(board->camera_moving());
    step(0.05);
    EXPECT_TRUE(board->camera_moving());
    settle();
    EXPECT_FALSE(board->camera_moving());
    // The side change reports the view as well, although its mode stays NORMAL, and so two entries
    // are expected.
    EXPECT_EQ(seen, (std::vector<CamMode>{CamMode::NORMAL, CamMode::BOARD}));
    // The handler holds a reference to the local list, which goes out of scope before the
    // fixture's board.
    c.disconnect();
}

TEST_F(BoardTest, PeekAndHoldShowTheNormalViewForAWhile) {
    board->peek(2);  // chosen view is NORMAL: nothing
    EXPECT_EQ(board->peek_time_left(), 0);
    board->set_camera_mode(CamMode::CARDS);
    board->peek(1.0);
    EXPECT_EQ(board->effective_cam_mode(), CamMode::NORMAL);
    step(1.1);
    EXPECT_EQ(board->effective_cam_mode(), CamMode::CARDS);
    board->peek(5);
    // Were the peek still running, its remaining seconds would keep the effective mode at NORMAL
    // and hide the view just chosen.
    board->set_camera_mode(CamMode::BOARD);  // ends the peek
    EXPECT_EQ(board->effective_cam_mode(), CamMode::BOARD);
    // Holding has no time limit. It covers the chosen view without changing it, so letting go
    // brings BOARD back.
    board->set_peek_hold(true);
    EXPECT_EQ(board->effective_cam_mode(), CamMode::NORMAL);
    board->set_peek_hold(false);
    EXPECT_EQ(board->effective_cam_mode(), CamMode::BOARD);
}

TEST_F(BoardTest, ShakeIsCappedAndDiesOutWithinItsTime) {
    settle();
    // The rest position leaves the shake out, which gives a fixed point to measure the offset
    // from.
    const Vec3 rest = board->camera_rest_position();
    board->shake(5);
    EXPECT_FLOAT_EQ(board->shake_strength(), 1.2f);
    step(1.0 / 60);
    EXPECT_GT(glm::length(board->camera().position - rest), 0.01f);
    // Together with the frame before, about 0.45 s have passed. The strength must then be exactly
    // 0, so that no small offset is left behind.
    step(0.43);
    EXPECT_EQ(board->shake_strength(), 0);
    expect_near(board->camera().position, rest, 1e-5f);
    // A board built with true as its second argument ignores shakes altogether.
    Board3D showcase(*gs, true);
    showcase.shake(1);
    EXPECT_EQ(showcase.shake_strength(), 0);
}

// ---------------------------------------------------------------- picking

TEST_F(BoardTest, PicksAtKnownScreenPoints) {
    board->set_plaque_visible(1, true);
    board->set_plaque_visible(2, true);
    UnitPtr mage = spawn(*gs, "Mago", 1, {3, 4});
    ASSERT_TRUE(mage);
    board->add_piece(mage, "classic");
    auto card = std::dynamic_pointer_cast<CharacterCard>(gs->card_manager.load_card("Mago")->clone());
    board->show_played_cards({{1, card, mage}});
    settle();

    // A free tile, the unit's tile seen low (its piece's foot), the zone, the frame, a card, a plaque.
    HitRecord tile = board->pick(screen_of(Board3D::tile_to_world({1, 6})));
    EXPECT_EQ(tile.kind, HitRecord::Kind::TILE);
    EXPECT_EQ(tile.tile, (Tile{1, 6}));
    // The 0.3 towards player 1 moves the point in front of the piece's foot while staying on its
    // tile.
    HitRecord unit = board->pick(screen_of(Board3D::tile_to_world({3, 4}) + Vec3(0, 0, 0.3f)));
    EXPECT_EQ(unit.kind, HitRecord::Kind::UNIT);
    EXPECT_EQ(unit.unit, mage);
    // This point is in player 2's half of the zone, where no card was played, so the zone itself
    // gives no record.
    EXPECT_TRUE(board->pick(screen_of({Board3D::ZONE_CX, 0, -4})).empty());
    // The leftmost tiles end at -5.15 - 0.5 = -5.65, so x = -5.8 lies just outside the grid.
    EXPECT_TRUE(board->pick(screen_of({-5.8f, 0, 0})).empty());
    HitRecord played = board->pick(screen_of(Board3D::_played_slot(1, 0)));
    EXPECT_EQ(played.kind, HitRecord::Kind::PLAYED_CARD);
    EXPECT_EQ(played.card, card);
    HitRecord plaque = board->pick(screen_of({0.5f, 0.2f, -5.75f}));
    EXPECT_EQ(plaque.kind, HitRecord::Kind::END_TURN);
    EXPECT_EQ(plaque.player, 2);
}

TEST_F(BoardTest, TheUpperPartOfAPieceGivesItsHeightAndTheGroundBehind) {
    UnitPtr knight = spawn(*gs, "Cavaleiro", 1, {2, 2});
    ASSERT_TRUE(knight);
    CharacterPiece* piece = board->add_piece(knight);
    settle();
    const gfx3d::Camera& cam = board->camera();
    const Vec3 foot = Board3D::tile_to_world({2, 2});
    // Going along the camera's up direction and not world y follows the piece as it is seen, so
    // 0.92 of its height is also 0.92 of the way up on the screen.
    const Vec3 near_top = foot + cam.up() * (piece->height() * 0.92f);
    HitRecord hit = board->pick(screen_of(near_top));
    ASSERT_EQ(hit.kind, HitRecord::Kind::UNIT);
    EXPECT_EQ(hit.unit, knight);
    ASSERT_TRUE(hit.height_frac);
    EXPECT_NEAR(*hit.height_frac, 0.92f, 0.05f);
    // Above its own tile the ray passes on to the board behind the piece. That second hit is kept
    // so a caller can still choose the tile the piece covers.
    ASSERT_TRUE(hit.ground);
    EXPECT_EQ(hit.ground->kind, HitRecord::Kind::TILE);
    EXPECT_GT(hit.ground->tile.y, 2);  // a tile behind the piece, seen from player 1's end
    EXPECT_EQ(hit.ground->tile.x, 2);
    // Low on the piece the ray meets its own tile: no ground record.
    HitRecord low = board->pick(screen_of(foot + cam.up() * 0.05f + Vec3(0, 0, 0.2f)));
    ASSERT_EQ(low.kind, HitRecord::Kind::UNIT);
    EXPECT_FALSE(low.ground);
}

TEST_F(BoardTest, BadPicksGiveTheEmptyRecord) {
    settle();
    EXPECT_TRUE(board->pick({-5, -5}).empty());
    EXPECT_TRUE(board->pick({1e6f, 10}).empty());
    // NaN makes every ordered comparison false, so a test for being outside the view would let it
    // through unless written to demand being inside.
    EXPECT_TRUE(board->pick({std::nanf(""), 10}).empty());
    EXPECT_FALSE(board->is_over_card_zone({-5, -5}));
    EXPECT_FALSE(board->screen_to_world_at_board({-1, 3}));
    // A zero direction gives no ray, and dividing by its y part would not give a usable distance.
    EXPECT_TRUE(board->pick_ground({0, 5, 0}, {0, 0, 0}).empty());
    EXPECT_TRUE(board->pick_ground({0, 5, 0}, {0, 1, 0}).empty());  // away from the board

    Board3D zero(*gs);
    zero.set_view_size({0, 0});
    EXPECT_TRUE(zero.pick({0, 0}).empty());
    EXPECT_FALSE(zero.is_over_card_zone({0, 0}));
    // Neither call has a size to fit or an aspect ratio to work with. They only have to return
    // without harm.
    zero.fit_camera();
    zero.update(0.016);

    // A view smaller than its own margins cannot hold the fit points. The pick at the end shows
    // that this leaves no bad value in the camera once the size is normal again.
    board->set_view_size({1, 1});
    board->fit_camera();
    step(0.1);
    (void)board->pick({0.5f, 0.5f});
    board->set_view_size({540, 720});
    settle();
    EXPECT_EQ(board->pick(screen_of(Board3D::tile_to_world({0, 0}))).tile, (Tile{0, 0}));
}

TEST_F(BoardTest, APieceWhoseUnitIsGoneFallsThroughToTheGround) {
    // A unit that was never in the match (or left it) is not found by its id.
    auto data = std::dynamic_pointer_cast<CharacterCard>(gs->card_manager.load_card("Mago"))->shared_character();
    // Made directly and not through spawn_unit, so the match has no such unit although the board
    // has a piece for it.
    auto ghost = std::make_shared<Unit>(data, 1, Tile{4, 5});
    CharacterPiece* piece = board->add_piece(ghost);
    ASSERT_TRUE(piece);
    settle();
    // Aims at the body of the piece, where a unit known to the match would be picked.
    HitRecord hit = board->pick(screen_of(Board3D::tile_to_world({4, 5}) + board->camera().up() * 0.7f));
    EXPECT_NE(hit.kind, HitRecord::Kind::UNIT);
}

TEST_F(BoardTest, TheCardZoneIsTheZoneWithItsBorder) {
    settle();
    EXPECT_TRUE(board->is_over_card_zone(screen_of({Board3D::ZONE_CX, 0, 0})));
    // Near the corner of the border, which still counts as the zone, while z = 5.5 in the next
    // check is beyond it.
    EXPECT_TRUE(board->is_over_card_zone(screen_of({Board3D::ZONE_CX + 2.65f, 0, -5.2f})));
    EXPECT_FALSE(board->is_over_card_zone(screen_of({Board3D::ZONE_CX, 0, 5.5f})));
    EXPECT_FALSE(board->is_over_card_zone(screen_of(Board3D::tile_to_world({5, 5}))));
    const auto at = board->screen_to_world_at_board(screen_of({-2, 0.5f, 1}));
    ASSERT_TRUE(at);
    // The point comes back with its height of 0.5, so the pixel's ray is met with the plane at
    // that height and not with the ground.
    expect_near(*at, {-2, 0.5f, 1}, 1e-3f);
}

TEST_F(BoardTest, HighlightsShowExactlyTheTilesOfTheMap) {
    const gfx::Color red(1, 0, 0, 0.5f);
    // Tile (7, 7) lies off the board of 6 by 10 and must be passed over without disturbing the two
    // valid ones.
    board->set_highlights({{{0, 0}, red}, {{5, 9}, red}, {{7, 7}, red}});
    EXPECT_EQ(board->highlight_of({0, 0}), red);
    EXPECT_TRUE(board->highlight_of({5, 9}));
    EXPECT_FALSE(board->highlight_of({1, 0}));
    board->set_highlights({{{1, 0}, red}});
    // A new map replaces the old one. Tiles that it does not name lose their highlight.
    EXPECT_FALSE(board->highlight_of({0, 0}));
    board->clear_highlights();
    EXPECT_FALSE(board->highlight_of({1, 0}));
}

TEST_F(BoardTest, ArenasRecolourTheMaterialsAndBringTheirParticles) {
    for (int i = 0; i < Arenas::count(); ++i) {
        board->apply_arena(i);
        const ArenaLook look = ArenaLook::of(i);
        EXPECT_EQ(board->arena_look().edge, look.rim.darkened(0.35f));
        // The same board goes through all arenas, so a look without particles must also remove the
        // node left by the one before.
        EXPECT_EQ(board->scene().root().find("arena_particles") != nullptr, look.particles.a > 0) << i;
    }
    board->apply_arena(99);  // clamped
    EXPECT_EQ(board->arena(), Arenas::count() - 1);
}

TEST_F(BoardTest, TheDemoBoardIsFewDrawCalls) {
    spawn_board_demo(*gs, *board);
    board->apply_arena(1);
    board->set_plaque_visible(2, true);
    settle();
    gfx3d::RecordingBackend3D rec;
    // Without a 2D renderer text is left out, so the limit below covers the meshes and particles
    // but no labels.
    gfx3d::SceneRenderer renderer(rec, nullptr);
    const gfx3d::DrawList& list = board->build_draw_list(renderer);
    EXPECT_EQ(board->piece_count(), 12u);
    EXPECT_EQ(board->played_count(), 12u);
    EXPECT_LE(list.commands.size(), 25u);
    // All pieces are one instanced draw of the piece program.
    int piece_draws = 0;
    // A command may have no material, so the pointer is tested before the shader name is read. The
    // result of the test is added as 0 or 1.
    for (const auto& c : list.commands) piece_draws += c.material && c.material->shader == "piece";
    EXPECT_EQ(piece_draws, 1);
}

TEST(BoardScreenOptions, ReadsItsOptionsAndRefusesOthers) {
    BoardScreenOptions o;
    std::string error;
    ASSERT_TRUE(parse_board_options({"--arena", "3", "--view", "cards", "--side", "2", "--demo"}, o, error));
    EXPECT_EQ(o.arena, 3);
    EXPECT_EQ(o.view, CamMode::CARDS);
    EXPECT_EQ(o.side, 2);
    EXPECT_TRUE(o.demo);
    // Each case pairs the arguments with a piece of the expected message, so the rest of the
    // wording can change freely. They cover values out of range, a missing value, an unknown word
    // and an unknown option.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--arena", "9"}, "--arena takes"}, {{"--arena"}, "needs a value"}, {{"--view", "top"}, "--view takes"},
        {{"--side", "3"}, "--side takes"},   {{"--zoom"}, "unknown option"},
    };
    for (const auto& [args, message] : bad) {
        // Fresh options and a fresh message for each case keep one failure from passing for the
        // next.
        BoardScreenOptions x;
        std::string e;
        EXPECT_FALSE(parse_board_options(args, x, e));
        EXPECT_NE(e.find(message), std::string::npos) << e;
    }
}

}  // namespace
}  // namespace zatra::test
