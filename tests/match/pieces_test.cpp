/*
 * Checks what the match board shows for its units: the standing pieces, the atlas their pictures
 * share, and the played cards beside them. The tests that need a board spawn a unit through the
 * game manager, give it to the board, change the unit's fields directly and then call a refresh,
 * since the views read the unit only when asked. Time moves only by step(), so an animation is
 * checked at chosen moments of its run. The atlas is shared by the pieces, so adding one picture
 * can change the texture rectangles of pieces already standing.
 */
#include "board_fixture.hpp"

#include "data/cards/character_card.hpp"
#include "data/skins.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "engine/gfx3d/renderer3d.hpp"
#include "scenes/match/arena_look.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/played_card3d.hpp"
#include "ui/ui_theme.hpp"

#include <gtest/gtest.h>

namespace zatra::test {
namespace {

using gfx3d::Vec2;
using gfx3d::Vec3;

// The clone gives the unit a card object apart from the definition load_card returned. An unknown
// id or a card that is no CharacterCard comes back as null.
std::shared_ptr<CharacterCard> card_of(GameServices& gs, const char* id) {
    CardPtr def = gs.card_manager.load_card(id);
    return def ? std::dynamic_pointer_cast<CharacterCard>(def->clone()) : nullptr;
}

// The card is passed along with its character, so that u->card can later identify the played card.
// A missing card gives a null unit instead of a spawn.
UnitPtr spawn(GameServices& gs, const char* id, int player, Tile tile) {
    auto card = card_of(gs, id);
    return card ? gs.game_manager.spawn_unit(player, card->shared_character(), tile, card) : nullptr;
}

TEST(PieceMaths, PicturesFitTheirBoxKeepingTheirShape) {
    struct Case {
        Vec2 px, world;
    };
    // The box is 1.05 wide and 1.5 high, and the tighter side sets the scale. 300x600 is bound by
    // height: 1.5 / 600 = 0.0025 a pixel, so 0.75 wide. 600x300 is bound by width: 1.05 / 600 =
    // 0.00175, so 0.525 high. 320x480 comes to 1.0 wide, still under 1.05, so height binds it too.
    // A picture without a size takes the whole box.
    const Case cases[] = {{{300, 600}, {0.75f, 1.5f}},
                          {{600, 300}, {1.05f, 0.525f}},
                          {{320, 480}, {1.0f, 1.5f}},
                          {{0, 0}, {1.05f, 1.5f}}};
    for (const Case& c : cases) {
        const Vec2 w = CharacterPiece::picture_world_size(c.px);
        EXPECT_NEAR(w.x, c.world.x, 1e-5f);
        EXPECT_NEAR(w.y, c.world.y, 1e-5f);
    }
}

TEST(PieceMaths, ColoursPackExactlyAtSixBitsAChannel) {
    for (gfx::Color c :
         {gfx::Color(0, 0, 0), gfx::Color(1, 1, 1), gfx::Color::hex(0xB26BFF), gfx::Color(0.2f, 0.9f, 0.4f)}) {
        const gfx::Color back = unpack_color6(pack_color6(c));
        // Half a step of 1/63 is the most that rounding to the nearest level can lose. Cutting off
        // would fail here: 0.2 * 63 = 12.6 must become 13 (off by 0.006), as 12 would be off by
        // 0.0095, above the 0.0079 allowed.
        EXPECT_NEAR(back.r, c.r, 0.5f / 63);
        EXPECT_NEAR(back.g, c.g, 0.5f / 63);
        EXPECT_NEAR(back.b, c.b, 0.5f / 63);
    }
    // 262144 is 64 cubed, one past the highest value three six-bit channels can form; a float
    // holds whole numbers exactly up to 2^24.
    EXPECT_LT(pack_color6(gfx::Color(1, 1, 1)), 262144.f);  // well inside a float's exact range
}

TEST_F(BoardTest, HpAndStatusTextsFollowTheUnit) {
    UnitPtr u = spawn(*gs, "Cavaleiro", 1, {1, 1});
    ASSERT_TRUE(u);
    CharacterPiece* p = board->add_piece(u);
    EXPECT_EQ(p->status_label().text->text, "");
    // HP below zero must read as 0 in the label. The fields that follow each add one part to the
    // status line, whose order is the label's own: the shackle comes first although the attack
    // bonus is set before it.
    u->current_hp = -2;
    u->bonus_damage_next_attack = 2;
    u->movement_blocked_turns = 1;
    u->limited_reduction_charges = 3;
    u->movement_cost_discount = 1;
    p->refresh();
    EXPECT_EQ(p->hp_label().text->text, "0/" + std::to_string(u->effective_max_hp()));
    EXPECT_EQ(p->hp_label().text->color, UITheme::HP_LOW);
    EXPECT_EQ(p->status_label().text->text, "PRESO +2 ATQ ELMO 3 -1 MOV");
    // A language change reaches the label at the next refresh, with no change to the unit.
    gs->loc.set_language("en");
    p->refresh();
    EXPECT_EQ(p->status_label().text->text, "SHACKLED +2 ATK HELM 3 -1 MOV");
}

TEST_F(BoardTest, ToolBadgesComeFromEitherFolderOrAreLeftOut) {
    EXPECT_EQ(tool_badge_path("ElmoDeCouro"), "art/tool_badges/ElmoDeCouro.png");
    EXPECT_EQ(tool_badge_path("NoSuchTool"), "");
    EXPECT_EQ(tool_badge_path("../secret"), "");
    EXPECT_EQ(tool_badge_path(""), "");
    UnitPtr u = spawn(*gs, "Mago", 1, {2, 1});
    CharacterPiece* p = board->add_piece(u);
    u->tool_id = "ElmoDeCouro";
    p->refresh();
    EXPECT_TRUE(p->tool_icon().visible);
    EXPECT_TRUE(p->tool_icon().mesh);
    // The badge shown a moment ago must go away when the new tool has no picture, not linger from
    // the old one.
    u->tool_id = "NoSuchTool";
    p->refresh();
    EXPECT_FALSE(p->tool_icon().visible);
}

TEST_F(BoardTest, SkinsSetTintOutlineShineAndGlow) {
    UnitPtr a = spawn(*gs, "Mago", 1, {0, 0});
    UnitPtr b = spawn(*gs, "Mago", 2, {0, 9});
    CharacterPiece* pa = board->add_piece(a, "classic");
    CharacterPiece* pb = board->add_piece(b, "obsidian");
    const gfx::Color p1 = UITheme::player_color(1);
    // The classic skin takes both tint and outline from the player's colour, lighter for the tint
    // and darker for the outline. Obsidian brings its own tint, so there the outline carries the
    // plain player colour.
    EXPECT_EQ(pa->tint(), p1.lightened(0.28f));
    const gfx::Color outline = pa->outline_color(), want = p1.darkened(0.35f);
    EXPECT_NEAR(outline.r, want.r, 1e-5f);
    EXPECT_NEAR(outline.b, want.b, 1e-5f);
    EXPECT_FALSE(pa->flip_h());
    const SkinInfo obsidian = Skins::info(Skins::TYPE_PIECE, "obsidian");
    EXPECT_EQ(pb->tint(), ArenaLook::color(obsidian.tint));
    EXPECT_NEAR(pb->outline_color().r, UITheme::player_color(2).r, 1e-5f);
    EXPECT_FLOAT_EQ(pb->shine(), obsidian.shine);
    EXPECT_EQ(pb->glow(), ArenaLook::color(obsidian.glow));
    EXPECT_TRUE(pb->flip_h());
    // An unknown skin id falls back to classic, and the tint is worked out afresh, so nothing of
    // obsidian's stays on it.
    pb->apply_skin("no_such_skin");
    EXPECT_EQ(pb->skin(), "classic");
    EXPECT_EQ(pb->tint(), UITheme::player_color(2).lightened(0.28f));
}

TEST_F(BoardTest, AMissingPiecePictureGivesThePlaceholderAndStillPicks) {
    CharacterData data = card_of(*gs, "Mago")->character;
    data.piece_texture_path = "art/pieces/NoSuchPiece.png";
    UnitPtr u = gs->game_manager.spawn_unit(1, data, {2, 5});
    ASSERT_TRUE(u);
    CharacterPiece* p = board->add_piece(u);
    ASSERT_TRUE(p);
    EXPECT_GT(p->height(), 0.5f);
    settle();
    // The point lies 0.7 above the tile's position along the camera's up, on the standing picture,
    // so the placeholder itself must answer the pick.
    HitRecord hit = board->pick(screen_of(Board3D::tile_to_world({2, 5}) + board->camera().up() * 0.7f));
    EXPECT_EQ(hit.kind, HitRecord::Kind::UNIT);
}

TEST_F(BoardTest, ThePieceAtlasGrowsByRowsAndKeepsEveryPictureAtItsPlace) {
    PieceAtlas atlas(*gs);
    EXPECT_EQ(atlas.height(), PieceAtlas::MIN_HEIGHT);
    const char* names[] = {"Mago",        "Arqueiro",     "Cavaleiro",   "Cavalo", "Curandeira", "Assassino",
                           "AtaqueDuplo", "BombaRelogio", "BotasDePena", "Brisel", "CapaDeCouro"};
    std::vector<std::string> paths;
    for (const char* n : names) {
        // The size is read before the push, so the first six names, up to Assassino, come from
        // pieces/ and the rest from cards/.
        paths.push_back(std::string("art/") + (paths.size() < 6 ? "pieces/" : "cards/") + n + ".png");
        const PieceAtlas::Entry& e = atlas.piece(paths.back());
        EXPECT_FALSE(e.placeholder) << paths.back();
    }
    const int h = atlas.height();
    EXPECT_GT(h, PieceAtlas::MIN_HEIGHT) << "eleven pictures do not fit in the first rows";
    EXPECT_LE(h, PieceAtlas::SIZE);
    // Only a power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1536 &
    // 1535 is 1024.
    EXPECT_EQ(h & (h - 1), 0) << "the height doubles";
    EXPECT_GT(atlas.layout(), 0);
    EXPECT_EQ(atlas.texture()->height(), h);
    EXPECT_EQ(atlas.texture()->width(), PieceAtlas::SIZE);
    for (const std::string& path : paths) {
        // Entries are asked for again after the last growth, because the vertical texture
        // coordinates depend on the height: a picture at y 512 starts at 0.5 of 1024 rows but at
        // 0.25 of 2048.
        const PieceAtlas::Entry& e = atlas.piece(path);
        const float w = PieceAtlas::SIZE;
        EXPECT_NEAR(e.uv_rect.x * w, e.x, 1e-3f) << path;
        EXPECT_NEAR(e.uv_rect.y * h, e.y, 1e-3f) << path;
        EXPECT_NEAR(e.uv_rect.z * w, e.w, 1e-3f) << path;
        EXPECT_NEAR(e.uv_rect.w * h, e.h, 1e-3f) << path;
        EXPECT_LE(e.y + e.h, h) << path;
        // The picture's pixels are at the place (kept through the growths).
        const gfx::Image& px = atlas.texture()->image();
        int opaque = 0;
        // The top byte of a pixel is its alpha. More than an eighth of the area must be nearly
        // opaque, which a place left blank by a growth could not reach.
        for (int y = e.y; y < e.y + e.h; ++y)
            for (int x = e.x; x < e.x + e.w; ++x) opaque += (px.at(x, y) >> 24) > 200;
        EXPECT_GT(opaque, e.w * e.h / 8) << path;
        // The atlas holds the pixels; the picture read for it keeps none of its own.
        EXPECT_FALSE(gs->ui_theme.pictures.get(path)->holds_pixels()) << path;
    }
}

TEST_F(BoardTest, PiecesFollowTheAtlasWhenItGrows) {
    UnitPtr first = spawn(*gs, "Mago", 1, {0, 1});
    UnitPtr mirrored = spawn(*gs, "Arqueiro", 2, {0, 7});
    ASSERT_TRUE(first && mirrored);
    CharacterPiece* a = board->add_piece(first);
    CharacterPiece* b = board->add_piece(mirrored);
    // Copied by value, since the mesh's own rectangle is expected to change below.
    const gfx3d::Vec4 before = a->sprite().mesh->uv_rect;
    gfx3d::RecordingBackend3D rec;
    gfx3d::SceneRenderer renderer(rec, nullptr);
    int i = 0;
    for (const char* n : {"AtaqueDuplo", "BombaRelogio", "BotasDePena", "Brisel", "CapaDeCouro", "Cavaleiro", "Cavalo",
                          "Curandeira", "Assassino"}) {
        CharacterData data = card_of(*gs, "Mago")->character;
        data.piece_texture_path = std::string("art/cards/") + n + ".png";
        // The nine units fill row 3 and then row 4 (i = 6 lands on {1, 4}), clear of the tiles
        // used by the pieces placed before and after them.
        UnitPtr u = gs->game_manager.spawn_unit(1, data, {i % 5, 3 + i / 5});
        ++i;
        ASSERT_TRUE(u) << n;
        board->add_piece(u);
    }
    // The draw list is built before the old pieces' rectangles are read, so the comparison is with
    // what a frame would draw.
    board->build_draw_list(renderer);
    // A piece of the same picture placed now takes the atlas's current place.
    CharacterPiece* again = board->add_piece(spawn(*gs, "Mago", 1, {4, 1}));
    CharacterPiece* again2 = board->add_piece(spawn(*gs, "Arqueiro", 2, {4, 7}));
    ASSERT_TRUE(again && again2);
    const gfx3d::Vec4 now = a->sprite().mesh->uv_rect;
    EXPECT_LT(now.w, before.w) << "the atlas grew, so a picture covers less of its height";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(now[i], again->sprite().mesh->uv_rect[i]) << i;
        // Both are player 2's, so their rectangles can be compared directly, mirroring included.
        EXPECT_FLOAT_EQ(b->sprite().mesh->uv_rect[i], again2->sprite().mesh->uv_rect[i]) << i;
    }
    EXPECT_TRUE(b->flip_h()) << "player 2's piece stays mirrored";
}

TEST_F(BoardTest, PieceAnimationsEndWhereTheyShould) {
    UnitPtr u = spawn(*gs, "Cavalo", 1, {2, 2});
    CharacterPiece* p = board->add_piece(u);
    const Vec3 home = p->root().position;
    p->play_appear();
    EXPECT_LT(p->root().scale.x, 0.05f);
    step(0.4);
    EXPECT_NEAR(p->root().scale.x, 1, 1e-4f);
    const Vec3 to = Board3D::tile_to_world({2, 4});
    p->move_to(to);
    step(0.15);
    EXPECT_GT(p->root().position.y, 0.2f);  // mid-hop
    step(0.25);
    EXPECT_NEAR(glm::length(p->root().position - to), 0, 1e-4f);
    // The target is 3 units away, yet the piece goes only about 0.4 towards it and then returns to
    // the resting place given as the second argument.
    p->lunge_toward(to + Vec3(0, 0, -3), to);
    float furthest = 0;
    for (int i = 0; i < 20; ++i) {
        step(1.0 / 60);
        furthest = std::max(furthest, glm::length(p->root().position - to));
    }
    EXPECT_NEAR(furthest, 0.4f, 0.04f);  // sampled at frames
    EXPECT_NEAR(glm::length(p->root().position - to), 0, 1e-4f);
    p->flash(gfx::Color(1, 0, 0));
    EXPECT_NEAR(p->flash_color().a, 0.85f, 0.01f);
    step(0.35);
    EXPECT_NEAR(p->flash_color().a, 0, 1e-4f);
    p->knockback();
    step(0.4);
    EXPECT_NEAR(glm::length(p->root().position - to), 0, 1e-3f);
    EXPECT_NEAR(p->root().scale.y, 1, 1e-3f);
    (void)home;

    // The lookup forgets the unit at once; the pick is tried half a second later, when any
    // farewell animation has had time to end.
    board->remove_piece(*u);
    EXPECT_EQ(board->get_piece(*u), nullptr);
    step(0.5);
    EXPECT_FALSE(board->pick(screen_of(to + board->camera().up() * 0.7f)).height_frac);  // no piece there
}

TEST_F(BoardTest, PlayedCardsRedrawOnChangesAndFlashOnlyForHp) {
    UnitPtr u = spawn(*gs, "Mago", 1, {2, 1});
    auto card = std::dynamic_pointer_cast<CharacterCard>(u->card);
    board->show_played_cards({{1, card, u}});
    PlayedCard3D* view = board->get_played_view(card);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->face_builds(), 1);
    EXPECT_EQ(view->flashes(), 0);  // the first drawing does not flash
    // With nothing changed the refresh reports false and redraws no face; the final count of 3 is
    // the first drawing plus the two real changes.
    EXPECT_FALSE(view->refresh_state());
    u->bonus_damage_next_attack = 2;  // attack power only
    EXPECT_TRUE(view->refresh_state());
    EXPECT_EQ(view->flashes(), 0);
    u->current_hp -= 1;
    EXPECT_TRUE(view->refresh_state());
    EXPECT_EQ(view->flashes(), 1);
    EXPECT_EQ(view->face_builds(), 3);
}

TEST_F(BoardTest, ALiftedCardIgnoresPulsesAndReturnsToItsNewSlot) {
    UnitPtr u = spawn(*gs, "Mago", 1, {2, 1});
    auto card = std::dynamic_pointer_cast<CharacterCard>(u->card);
    board->show_played_cards({{1, card, u}});
    PlayedCard3D* view = board->get_played_view(card);
    step(0.5);
    view->focus_to({0, 5, 3}, gfx3d::Quat(1, 0, 0, 0), UITheme::GOLD_BRIGHT);
    EXPECT_TRUE(view->focused());
    EXPECT_FLOAT_EQ(view->resolution(), PlayedCard3D::RES_HIGH);
    step(0.4);
    const float glow = view->glow().modulate.a;
    view->pulse();
    step(0.1);
    EXPECT_FLOAT_EQ(view->glow().modulate.a, glow);
    const Vec3 slot = Board3D::_played_slot(1, 4);
    // The new slot is only remembered while the card is lifted; unfocus() then brings it down
    // there and not to the slot it was lifted from.
    view->slide_to(slot);
    step(0.3);
    EXPECT_GT(glm::length(view->root().position - slot), 1);  // still lifted
    view->unfocus();
    step(0.3);
    EXPECT_FALSE(view->focused());
    EXPECT_NEAR(glm::length(view->root().position - slot), 0, 1e-3f);
    EXPECT_FLOAT_EQ(view->resolution(), PlayedCard3D::RES_LOW);
}

TEST_F(BoardTest, CardsThatLeaveTheZoneShrinkAwayAndTheOthersSlide) {
    auto a = card_of(*gs, "Mago"), b = card_of(*gs, "Cavalo");
    board->show_played_cards({{1, a, nullptr}, {1, b, nullptr}});
    step(0.5);
    PlayedCard3D* vb = board->get_played_view(b);
    // Cards are matched by object, so b keeps its view and slides from slot 1 to slot 0. The view
    // of a can no longer be looked up or counted from this call on, before any time has passed.
    board->show_played_cards({{1, b, nullptr}});
    EXPECT_EQ(board->get_played_view(a), nullptr);
    EXPECT_EQ(board->played_count(), 1u);
    step(0.4);
    EXPECT_NEAR(glm::length(vb->root().position - Board3D::_played_slot(1, 0)), 0, 1e-3f);
}

}  // namespace
}  // namespace zatra::test
