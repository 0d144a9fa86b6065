/*
 * Keeps the match's 3D scene and its camera. The constructor builds the fixed nodes; later calls
 * add, move and retire pieces, played cards, tile marks and arena colours in it. Input runs from a
 * pixel through a camera ray to a HitRecord. The camera has three stages: fit_camera() computes
 * goal_, update() eases the rest pose towards it, and camera_ is the rest pose plus the shake.
 * draw() creates the GPU side on first use, brings card faces and the piece atlas up to date, and
 * only then draws the scene that shows them.
 */
#include "scenes/match/board3d.hpp"

#include "core/board_state.hpp"
#include "data/arenas.hpp"
#include "data/cards/character_card.hpp"
#include "engine/cpu_clock.hpp"
#include "engine/gfx/gl_renderer.hpp"
#include "engine/gfx3d/gl_backend3d.hpp"
#include "engine/gfx3d/recording_backend3d.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/piece_shader.hpp"
#include "scenes/match/played_card3d.hpp"
#include "scenes/match/render_layers.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zatra {

using gfx::Color;
using gfx3d::MeshKind;
using gfx3d::Node;
using gfx3d::Quat;
using gfx3d::Vec2;
using gfx3d::Vec3;

namespace {

Node& box(Node& parent, const char* name, Vec3 size, Vec3 at, const gfx3d::MaterialRef& m) {
    Node& n = parent.add_child(name);
    n.set_mesh(MeshKind::BOX, size, m);
    n.position = at;
    return n;
}

// A quaternion and its negative are the same rotation, hence the absolute value: a dot product of
// -1 is as equal as 1.
bool same_rotation(const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1 - 1e-7f; }

// Hands the draws on and keeps the time they took in the GL driver, so the board's own CPU
// time can be told apart from the driver's (which on software GL is the drawing itself).
class TimedBackend final : public gfx3d::Backend3D {
public:
    explicit TimedBackend(std::unique_ptr<gfx3d::Backend3D> inner) : inner_(std::move(inner)) {}
    void begin(const gfx3d::FrameSetup& s) override {
        timed([&] { inner_->begin(s); });
    }
    void draw(const gfx3d::DrawList& l) override {
        timed([&] { inner_->draw(l); });
    }
    // Passed on without timing, so reading pixels back does not count as drawing.
    gfx::Image read_pixels(int w, int h) override { return inner_->read_pixels(w, h); }
    // Reading the sum also clears it, so each draw() reports only its own frame.
    double take_ms() { return std::exchange(ms_, 0.0); }

private:
    template <class F>
    void timed(F f) {
        // CPU time of this thread, not wall time: waiting while blocked is left out, and so is
        // work on other threads.
        const double t0 = thread_cpu_ms();
        f();
        ms_ += thread_cpu_ms() - t0;
    }
    std::unique_ptr<gfx3d::Backend3D> inner_;
    double ms_ = 0;
};

}  // namespace

// Degrees of downward tilt; a larger angle looks more steeply down, so CARDS sees the cards almost
// from above. NORMAL leaves the switch for the shared return at the end.
float Board3D::cam_pitch(CamMode mode) {
    switch (mode) {
        case CamMode::BOARD: return 52;
        case CamMode::CARDS: return 76;
        case CamMode::NORMAL: break;
    }
    return 64;
}

// Each kit is handed its atlas by reference, so an atlas must be made before its kit. The order in
// which the class declares the members decides that, not the order written here.
Board3D::Board3D(GameServices& services, bool showcase)
    : services_(services), showcase_(showcase), piece_atlas_(std::make_unique<PieceAtlas>(services)),
      piece_kit_(std::make_unique<PieceKit>(services, *piece_atlas_)), face_atlas_(std::make_unique<CardFaceAtlas>()),
      card_kit_(std::make_unique<CardKit>(services, *face_atlas_)) {
    camera_.fov_y_deg = goal_.fov_y_deg = CAMERA_FOV;
    // A sane place until the first fit.
    goal_.orbit({0, 0.15f, 0}, 0, CAMERA_PITCH_DEG, 20);
    // Goal, rest pose and camera start equal, so camera_moving() is false until a fit changes the
    // goal.
    camera_ = goal_;
    rest_pos_ = goal_.position;
    rest_rot_ = goal_.orientation;
    build_scene();
    // Only the texts change with the language; the board is not rebuilt, so pieces, cards and
    // camera stay as they are.
    connections_ += services_.loc.language_changed.connect([this] { rewrite_texts(); });
}

Board3D::~Board3D() = default;

// ---------------------------------------------------------------- scene

void Board3D::build_scene() {
    gfx3d::Environment& env = scene_.environment;
    env.ambient = Color(0.85f, 0.88f, 0.95f, 1);
    env.ambient_energy = 0.4f;
    // Zero alpha leaves the surroundings of the board transparent.
    env.background = Color(0, 0, 0, 0);
    env.sun.set_rotation_deg(-55, -30);
    env.sun.energy = 0.75f;

    Node& root = scene_.root();
    Node& shadow = root.add_child("board_shadow");
    auto shadow_mat = gfx3d::make_picture_material(gfx::radial_gradient(Color(0, 0, 0, 0.55f), Color(0, 0, 0, 0), 128));
    shadow_mat->render_priority = board_layer::BOARD_SHADOW;
    shadow.set_mesh(MeshKind::PLANE, {INNER_W + 4, 1, H + 4.5f}, shadow_mat);
    // Just below the lowest box: the edge's underside is at -0.4 - 0.11 = -0.51. The plane reaches
    // 1.55 past the edge box on the left and right, so the soft rim of the gradient shows.
    shadow.position = {0, -0.53f, 0.25f};

    build_frame();
    build_tiles();
    build_plaques();
    pieces_group_ = &root.add_child("pieces");
    cards_group_ = &root.add_child("played_cards");
    hazard_group_ = &root.add_child("hazards");
    effects_group_ = &root.add_child("effects");
    // Gives the shared materials their first arena colours. It could be any arena: the nodes hold
    // references to the materials, so a later call recolours them without touching the nodes.
    apply_arena(0);
}

void Board3D::build_frame() {
    Node& frame = scene_.root().add_child("frame");
    const ArenaMaterials& m = look_materials();
    const float fw = INNER_W + 0.5f, fd = H + 0.5f;
    box(frame, "edge", {fw + 0.4f, 0.22f, fd + 0.4f}, {0, -0.4f, 0}, m.edge);
    box(frame, "frame", {fw, 0.32f, fd}, {0, -0.2f, 0}, m.frame);
    // The rim positions are typed numbers, while the frame's size follows INNER_W and H. If either
    // constant changes, 5.18 and 5.83 have to be changed by hand to stay on the frame's border.
    box(frame, "rim_near", {fw, 0.1f, 0.14f}, {0, -0.01f, 5.18f}, m.rim);
    box(frame, "rim_far", {fw, 0.1f, 0.14f}, {0, -0.01f, -5.18f}, m.rim);
    box(frame, "rim_left", {0.14f, 0.1f, fd}, {-5.83f, -0.01f, 0}, m.rim);
    box(frame, "rim_right", {0.14f, 0.1f, fd}, {5.83f, -0.01f, 0}, m.rim);
    // From the left inner border past the grid's W columns, then half the divider: the middle of
    // the strip between grid and card zone.
    const float dx = -INNER_W / 2 + W + DIVIDER / 2;
    box(frame, "divider", {0.165f, 0.08f, 10}, {dx, -0.02f, 0}, m.frame);
    box(frame, "divider_line", {0.06f, 0.1f, 10}, {dx, -0.01f, 0}, m.rim);
    box(frame, "zone", {ZONE_W, 0.12f, 9.9f}, {ZONE_CX, -0.06f, 0}, m.zone);
    // This line has a material of its own outside ArenaMaterials, so it stays gold in every arena.
    box(frame, "zone_line", {4.3f, 0.004f, 0.03f}, {ZONE_CX, 0.002f, 0},
        gfx3d::make_material(UITheme::GOLD_BORDER, 0.3f, 0.5f));
}

void Board3D::build_tiles() {
    Node& tiles = scene_.root().add_child("tiles");
    const ArenaMaterials& m = look_materials();
    // One white material serves every tile mark; the colour of a mark is its node's modulate, so
    // tiles can differ without more materials.
    highlight_material_ = gfx3d::make_unlit(Color(1, 1, 1, 1), true);
    highlight_material_->render_priority = board_layer::HIGHLIGHT;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Vec3 c = tile_to_world({x, y});
            // The box is 0.12 thick and centred 0.06 down, so its top lies at y = 0, the plane
            // that picking uses. The 0.98 width leaves a thin seam between tiles. Odd x + y is
            // light, so tile (0, 0) is dark.
            box(tiles, "tile", {0.98f, 0.12f, 0.98f}, c - Vec3(0, 0.06f, 0), (x + y) % 2 == 1 ? m.light : m.dark);
            Node& h = tiles.add_child("highlight");
            h.set_mesh(MeshKind::PLANE, {0.92f, 1, 0.92f}, highlight_material_);
            h.position = c + Vec3(0, 0.008f, 0);
            h.visible = false;
            // Row by row, the same index set_highlights() and highlight_of() use. The nodes are
            // made once and afterwards only shown, hidden, coloured or lifted.
            highlights_[y * W + x] = &h;
        }
    deploy_material_ = gfx3d::make_unlit(Color(1, 1, 1, 1), true);
    deploy_material_->render_priority = board_layer::DEPLOY;
    for (int player = 1; player <= 2; ++player) {
        Node& z = tiles.add_child("deploy");
        z.set_mesh(MeshKind::PLANE, {6, 1, 2}, deploy_material_);
        // Each strip is two rows deep: player 1's spans z 3 to 5, which is rows 0 and 1, and
        // player 2's is its mirror. At 0.004 it lies under the tile marks at 0.008, so the two do
        // not flicker into each other.
        z.position = {GRID_CX, 0.004f, player == 1 ? 4.0f : -4.0f};
        z.modulate = UITheme::player_color(player).with_alpha(0.13f);
    }
}

void Board3D::build_plaques() {
    bracket_material_ = gfx3d::make_material(UITheme::BOARD_FRAME, 0.2f, 0.6f);
    // Both plates share this white material; update_plaques() sets each plate's colour and glow on
    // its node, so one can be lit while the other is grey.
    plaque_material_ = gfx3d::make_material(Color(1, 1, 1, 1), 0.5f, 0.35f);
    plaque_material_->emission = UITheme::GOLD_BRIGHT;
    plaque_material_->emission_energy = 0;
    for (int player = 1; player <= 2; ++player) {
        Plaque& p = plaques_[player - 1];
        // Player 1's plaque is on the +z side, player 2's opposite and turned half round, so each
        // reads upright from its owner's side.
        const float d = player == 1 ? 1.f : -1.f;
        p.group = &scene_.root().add_child("plaque");
        p.group->position = {0, -0.12f, 5.75f * d};
        p.group->set_rotation_deg(0, player == 1 ? 0 : 180);
        box(*p.group, "bracket", {3.3f, 0.18f, 0.82f}, {0, 0, 0}, bracket_material_);
        p.plate = &box(*p.group, "plate", {3.0f, 0.2f, 0.6f}, {0, 0.1f, 0}, plaque_material_);
        p.plate->modulate = UITheme::DISABLED;
        p.text = &p.group->add_child("text");
        // The plate's top is at 0.2 and swells to about 0.204 while pulsing, so the text at 0.305
        // stays clear of it. The text hangs on the group, not the plate, and so does not pulse
        // along.
        p.text->position = {0, 0.1f + 0.205f, 0};
        p.text->set_rotation_deg(-90, 0);
        gfx3d::TextPart& t = p.text->set_text("", services_.ui_theme.font, 84, 0.0042f);
        t.billboard = false;
        t.color = UITheme::BOARD_FRAME;
        t.render_priority = board_layer::PLAQUE_TEXT;
        // A node of its own, so the area that can be pressed keeps its size while the plate
        // pulses. pick() reads the "player" tag back as an int; a tag of another type would be
        // read as missing.
        p.hit = &p.group->add_child("hit");
        gfx3d::HitBox& hb = p.hit->set_hit_box({3.3f, 0.5f, 0.82f}, "end_turn");
        hb.tags["player"] = player;
    }
    rewrite_texts();
}

void Board3D::rewrite_texts() {
    for (Plaque& p : plaques_)
        if (p.text) p.text->text->text = services_.loc.t("TERMINAR TURNO", "END TURN");
}

const ArenaMaterials& Board3D::look_materials() const { return materials_; }

// ---------------------------------------------------------------- arena

void Board3D::apply_arena(int index) {
    // The inner max covers an empty table: count() - 1 would be -1, and clamp needs its upper
    // bound not below its lower one.
    arena_index_ = std::clamp(index, 0, std::max(0, Arenas::count() - 1));
    look_ = ArenaLook::of(arena_index_);
    materials_.apply(look_);
    // The old particles go first, so there is at most one such node, and an arena without
    // particles ends with none.
    if (Node* old = scene_.root().find("arena_particles")) scene_.root().remove_child(*old);
    if (auto ps = make_arena_particles(look_.particles)) {
        Node& n = scene_.root().add_child("arena_particles");
        n.position = {0, 0.3f, 0};
        n.set_particles(std::move(ps));
    }
}

// ---------------------------------------------------------------- tiles, world, screen

Vec3 Board3D::tile_to_world(Tile t) { return {GRID_CX + (t.x - 2.5f), 0, 4.5f - t.y}; }

// The inverse of tile_to_world(), by rounding to the nearest centre: z = 1.3 gives 4.5 - 1.3 =
// 3.2, so row 3. The result can lie off the board; callers check it with is_inside().
Tile Board3D::world_to_tile(Vec3 p) {
    return {static_cast<int>(std::lround((p.x - GRID_CX) + 2.5f)), static_cast<int>(std::lround(4.5f - p.z))};
}

Vec3 Board3D::_played_slot(int player, int index) {
    index = std::max(0, index);
    // Six cards fill a layer. Index 7 is layer 1, place 1: it lies over the card of index 1,
    // raised by 0.04 and moved 0.12 towards +x so that both can be seen.
    const int layer = index / 6, i = index % 6, column = i % PLAYED_COLS, row = i / PLAYED_COLS;
    const float w = PlayedCard3D::CARD_W, h = PlayedCard3D::CARD_H;
    // Dividing by 4 gives even spacing for three columns: two margins and two gaps between cards.
    // Another column count would need another divisor.
    const float gap = (ZONE_W - PLAYED_COLS * w) / 4;
    const float lx = -ZONE_W / 2 + gap + w / 2 + column * (w + gap);
    const float lz = 0.12f + h / 2 + row * (h + 0.25f);
    // Player 2's places are player 1's turned half round the middle of the zone. The layer shift
    // is not mirrored.
    const float side = player == 2 ? -1.f : 1.f;
    return {ZONE_CX + lx * side + 0.12f * layer, 0.04f + 0.04f * layer, lz * side};
}

HitRecord Board3D::pick_ground(Vec3 origin, Vec3 direction) const {
    // The negated test also turns away a NaN direction, and a zero one could not be normalised.
    if (!(glm::length(direction) > 1e-9f)) return {};
    const gfx3d::Ray ray{origin, glm::normalize(direction)};
    const auto d = gfx3d::ray_plane_y(ray, 0);
    if (!d) return {};
    const Vec3 p = ray.at(*d);
    // The grid reaches 3 to each side of GRID_CX. Points in the card zone or beyond, and NaN, are
    // dropped before they are rounded to a tile.
    if (!(std::abs(p.x - GRID_CX) <= 3.f)) return {};
    const Tile tile = world_to_tile(p);
    if (!BoardState::is_inside(tile)) return {};
    HitRecord r;
    r.tile = tile;
    // The unit comes from the game's board, not from its model, so pressing the bare tile under a
    // piece also finds the unit.
    if (const UnitPtr& u = services_.game_manager.board().get_unit(tile)) {
        r.kind = HitRecord::Kind::UNIT;
        r.unit = u;
    } else {
        r.kind = HitRecord::Kind::TILE;
    }
    return r;
}

HitRecord Board3D::pick(Vec2 px) const {
    if (!camera_.valid()) return {};
    const auto ray = camera_.screen_ray(px);
    if (!ray) return {};
    // Worked out first because it serves twice: as the answer when no usable hit box is struck,
    // and as the extra ground record of a unit hit.
    HitRecord ground = pick_ground(ray->origin, ray->direction);
    const auto hit = scene_.ray_test(*ray, 300);
    if (hit && !hit->box().kind.empty()) {
        const gfx3d::HitBox& b = hit->box();
        auto tag_int = [&](const char* name) -> std::optional<int> {
            auto it = b.tags.find(name);
            if (it == b.tags.end()) return std::nullopt;
            // The pointer form of any_cast gives null for another type instead of throwing, so a
            // mistyped tag counts as missing.
            if (auto* v = std::any_cast<int>(&it->second)) return *v;
            return std::nullopt;
        };
        if (b.kind == "end_turn") {
            HitRecord r;
            r.kind = HitRecord::Kind::END_TURN;
            r.player = tag_int("player").value_or(0);
            return r;
        }
        if (b.kind == "unit") {
            const auto uid = tag_int("uid");
            // A piece can still be on screen while it plays its death. If the game no longer finds
            // its unit, the press falls through to the ground behind it.
            const UnitPtr unit = uid ? services_.game_manager.find_unit(*uid) : nullptr;
            if (unit) {
                HitRecord r;
                r.kind = HitRecord::Kind::UNIT;
                r.unit = unit;
                r.tile = unit->pos;
                if (const CharacterPiece* piece = get_piece(*uid)) {
                    const Vec3 foot = piece->root().world_position();
                    const float h = std::max(0.01f, piece->height());
                    // How far up the piece the press landed, measured along the camera's up
                    // direction: 0.9 above the foot of a piece 1.2 high gives 0.75. The 0.01 floor
                    // avoids dividing by zero.
                    r.height_frac = std::clamp(glm::dot(hit->point - foot, camera_.up()) / h, 0.f, 1.f);
                }
                // A tall piece hides the tile behind it. When the ray meets the ground on another
                // tile, that record is passed along so the caller can choose between the two.
                if (!ground.empty() && ground.tile != unit->pos) r.ground = std::make_shared<HitRecord>(ground);
                return r;
            }
        } else if (b.kind == "played_card") {
            auto it = b.tags.find("card");
            if (it != b.tags.end())
                if (auto* c = std::any_cast<CardPtr>(&it->second); c && *c) {
                    HitRecord r;
                    r.kind = HitRecord::Kind::PLAYED_CARD;
                    r.card = *c;
                    return r;
                }
        }
    }
    return ground;
}

std::optional<Vec3> Board3D::screen_to_world_at_board(Vec2 px) const {
    const auto ray = camera_.screen_ray(px);
    if (!ray) return std::nullopt;
    // The plane is half a unit above the tiles. For a ray looking down, this point comes before
    // the one pick_ground() finds, so the two can fall on different tiles.
    const auto d = gfx3d::ray_plane_y(*ray, 0.5f);
    if (!d) return std::nullopt;
    return ray->at(*d);
}

bool Board3D::is_over_card_zone(Vec2 px) const {
    const auto ray = camera_.screen_ray(px);
    if (!ray) return false;
    const auto d = gfx3d::ray_plane_y(*ray, 0);
    if (!d) return false;
    const Vec3 p = ray->at(*d);
    // The zone is widened by 0.2 at the sides and 0.3 at the ends, so a card let go just past the
    // border still counts.
    return std::abs(p.x - ZONE_CX) <= ZONE_W / 2 + 0.2f && std::abs(p.z) <= H / 2.f + 0.3f;
}

// ---------------------------------------------------------------- highlights

void Board3D::set_highlights(const std::map<Tile, Color>& colors) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Node* h = highlights_[y * W + x];
            auto it = colors.find({x, y});
            // The map is the complete set of marks: a tile missing from it is switched off, and an
            // empty map clears the board.
            h->visible = it != colors.end();
            if (h->visible) h->modulate = it->second;
            // A Boulder's block would hide its tile's mark: the mark lies on the block's top.
            const bool wall = services_.game_manager.board().has_wall({x, y});
            // Worked out only in this call, so when a wall appears or goes, its mark moves with
            // the next set_highlights().
            h->position.y = tile_to_world({x, y}).y + (wall ? BOULDER_TOP : 0.f) + 0.008f;
        }
}

float Board3D::highlight_height(Tile t) const {
    return BoardState::is_inside(t) ? highlights_[t.y * W + t.x]->position.y - tile_to_world(t).y : 0.f;
}

std::optional<Color> Board3D::highlight_of(Tile t) const {
    if (!BoardState::is_inside(t)) return std::nullopt;
    const Node* h = highlights_[t.y * W + t.x];
    if (!h->visible) return std::nullopt;
    return h->modulate;
}

// ---------------------------------------------------------------- camera

void Board3D::set_view_size(Vec2 px) {
    // draw() calls this every frame, so an unchanged size must cost nothing. The negated test also
    // refuses NaN.
    if (!(px.x >= 0 && px.y >= 0) || px == view_size_) return;
    view_size_ = px;
    camera_.set_viewport(px);
    goal_.set_viewport(px);
    fit_camera();
}

CamMode Board3D::effective_cam_mode() const {
    // The mode asked for stays in cam_mode while a peek or a hold shows the normal view, so ending
    // either needs only a new fit.
    if (showcase_ || peek_left_ > 0 || hold_) return CamMode::NORMAL;
    return cam_mode;
}

void Board3D::set_camera_mode(CamMode mode) {
    cam_mode = mode;
    peek_left_ = 0;
    fit_camera();
}

void Board3D::peek(double seconds) {
    if (cam_mode == CamMode::NORMAL || !(seconds > 0)) return;
    // A second peek restarts the time instead of adding to it: 2 s asked for with 1 s left leaves
    // 2 s.
    peek_left_ = seconds;
    fit_camera();
}

void Board3D::set_peek_hold(bool on) {
    if (on == hold_) return;
    hold_ = on;
    fit_camera();
}

void Board3D::set_view_side(int side) {
    if ((side != 1 && side != 2) || side == view_side_) return;
    view_side_ = side;
    // Without the snap the camera would sweep half round the table through the easing.
    snap_ = true;
    fit_camera();
}

void Board3D::shake(float amount) {
    if (showcase_) return;
    shake_.add(amount);
}

// The points that have to be on screen in a mode; fit_camera() takes its distance from them. Those
// at height 1.3 leave room for the tops of pieces on the outer rows.
std::vector<Vec3> Board3D::fit_points(CamMode mode) const {
    std::vector<Vec3> pts;
    const float d = view_side_ == 1 ? 1.f : -1.f;
    const float signs[2] = {-1, 1};
    switch (mode) {
        case CamMode::BOARD:
            for (float s : signs)
                for (float t : signs) {
                    pts.push_back({GRID_CX + 3.3f * s, 0, 5.3f * t});
                    pts.push_back({GRID_CX + 3.0f * s, 1.3f, 4.77f * t});
                }
            pts.push_back({-1.7f, 0, 6.15f * d});
            pts.push_back({1.7f, 0, 6.15f * d});
            break;
        case CamMode::CARDS: {
            // Both players' first slots always count, so an empty zone still has a stable view.
            // Cards being discarded are left out, so the view does not wait for them.
            std::vector<float> zs = {_played_slot(1, 0).z, _played_slot(2, 0).z};
            for (const auto& [card, view] : played_)
                if (!view->discarding()) zs.push_back(view->rest_position().z);
            for (float z : zs)
                for (float s : signs)
                    for (float t : signs) pts.push_back({ZONE_CX + 2.6f * s, 0, z + 1.165f * t});
            break;
        }
        case CamMode::NORMAL:
            for (float s : signs)
                for (float t : signs) {
                    // A corner is far when it lies on the other side of the middle from the
                    // viewer: for side 1, d is 1 and the far row is t = -1.
                    const bool far = t * d < 0;
                    // Perspective makes the near corners the widest on screen. Pulling their
                    // points inwards lets the camera come closer, at the cost of the outermost bit
                    // of frame.
                    const float c = far ? 0 : NEAR_CORNER_CUT, e = far ? 0 : 0.3f;
                    pts.push_back({s * (5.95f - c), 0, 5.35f * t});
                    pts.push_back({GRID_CX + s * (3 - e), 1.3f, 4.815f * t});
                    // The viewer's own plaque always counts, the opposite one only while it is
                    // shown, so a hidden plaque does not push the camera back.
                    if (!far || far_plaque_) pts.push_back({1.7f * s, 0, 6.15f * t});
                }
            break;
    }
    return pts;
}

void Board3D::fit_camera() {
    // Before a usable size is known there is nothing to fit. snap_ stays set, so a snap asked for
    // now happens at the first real fit.
    if (view_size_.x < 4 || view_size_.y < 4) return;
    const CamMode mode = effective_cam_mode();
    const float yaw = view_side_ == 2 ? 180.f : 0.f;
    Vec3 target{0, 0.15f, 0};
    if (mode == CamMode::BOARD) target = {GRID_CX, 0.2f, 0};
    if (mode == CamMode::CARDS) target = {ZONE_CX, 0, 0};
    gfx3d::Camera c = goal_;
    // Distance 10 is provisional: fit_distance() needs the camera's direction, and the second
    // orbit() puts in the distance it found.
    c.orbit(target, yaw, cam_pitch(mode), 10);
    const std::vector<Vec3> pts = fit_points(mode);
    gfx3d::FitOptions o;
    o.margin_px = FIT_MARGIN_PX;
    o.bottom_inset_px = bottom_inset(mode);
    const float dist = gfx3d::fit_distance(c, target, pts, o);
    c.orbit(target, yaw, cam_pitch(mode), dist);
    goal_ = c;
    // The showcase camera sways, so it stands 4 % further back than the tight fit, and no view
    // change is announced for it.
    if (showcase_)
        showcase_distance_ = 1.04f * dist;
    else
        camera_view_changed.emit(mode);
    // Jumping has to move the rest pose and camera_ together and tell the pieces: with goal and
    // rest equal, update_camera() sees no movement and would not pass the basis on.
    if (snap_ || showcase_) {
        snap_ = false;
        rest_pos_ = goal_.position;
        rest_rot_ = goal_.orientation;
        camera_.position = rest_pos_;
        camera_.orientation = rest_rot_;
        give_pieces_basis();
    }
}

bool Board3D::camera_moving() const {
    return glm::length(rest_pos_ - goal_.position) > 0.003f || !same_rotation(rest_rot_, goal_.orientation);
}

void Board3D::give_pieces_basis() {
    for (auto& [uid, piece] : pieces_) piece->set_camera_basis(rest_rot_);
}

void Board3D::update_camera(double dt) {
    if (peek_left_ > 0) {
        peek_left_ -= dt;
        if (peek_left_ <= 0) {
            peek_left_ = 0;
            fit_camera();
        }
    }
    const bool moving = camera_moving();
    if (moving) {
        // The exponential makes the easing independent of the frame rate: two steps of 1/60 s
        // cover as much as one of 1/30 s. At 60 frames a second k is about 0.11, and 90 % of the
        // way is done after a third of a second.
        const float k = 1 - static_cast<float>(std::exp(-7 * std::max(0.0, dt)));
        rest_pos_ += (goal_.position - rest_pos_) * k;
        rest_rot_ = glm::slerp(rest_rot_, goal_.orientation, k);
        // The last small step is taken whole, so position and rotation end exactly on the goal.
        if (glm::length(rest_pos_ - goal_.position) <= 0.003f) {
            rest_pos_ = goal_.position;
            rest_rot_ = goal_.orientation;
        }
    }
    const Vec3 offset = shake_.update(dt, rng_);
    // The shake is added to the drawn camera only. Put into rest_pos_, it would pile up and make
    // camera_moving() report a move.
    camera_.position = rest_pos_ + offset;
    camera_.orientation = rest_rot_;
    // Uses the flag from before the step, so the frame that lands on the goal still hands the
    // final rotation to the pieces.
    if (moving) give_pieces_basis();
}

void Board3D::update_plaques() {
    // A wave between 0 and 1, about 1.4 s long. On an active plaque it takes the glow from 0.25 to
    // 1.15 and the scale from 1 to 1.035.
    const float p = 0.5f + 0.5f * static_cast<float>(std::sin(4.5 * clock_));
    for (Plaque& q : plaques_) {
        if (!q.plate) continue;
        q.plate->modulate = q.active ? UITheme::GOLD_BORDER : UITheme::DISABLED;
        q.plate->glow = q.active ? 0.25f + 0.9f * p : 0.f;
        q.plate->scale = Vec3(q.active ? 1 + 0.035f * p : 1.f);
    }
}

// ---------------------------------------------------------------- plaques

void Board3D::set_plaque_visible(int player, bool shown) {
    if (player != 1 && player != 2) return;
    // Only the plaque opposite the viewer changes the fit. The fit waits for the next update(), so
    // several changes in a frame cost one.
    if (player != view_side_) {
        far_plaque_ = shown;
        refit_pending_ = true;
    }
    Plaque& p = plaques_[player - 1];
    p.group->visible = shown;
    // The hit box goes off with the picture, otherwise an unseen plaque could still be pressed.
    p.hit->hit_box->enabled = shown;
}

void Board3D::set_end_turn_active(int player, bool active) {
    if (player == 1 || player == 2) plaques_[player - 1].active = active;
}

bool Board3D::plaque_visible(int player) const {
    return (player == 1 || player == 2) && plaques_[player - 1].group->visible;
}

// ---------------------------------------------------------------- pieces

CharacterPiece* Board3D::add_piece(const UnitPtr& unit, const std::string& skin) {
    if (!unit) return nullptr;
    // A unit has one piece per uid. Adding it again gives back the first and ignores the new skin.
    if (auto* existing = get_piece(unit->uid)) return existing;
    auto piece = std::make_unique<CharacterPiece>(*piece_kit_, *pieces_group_);
    piece->root().position = tile_to_world(unit->pos);
    piece->setup(unit, rest_rot_, skin);
    // The board keeps ownership. The pointer ends with the piece, after remove_piece() and its
    // death, or at once through keep_pieces_of().
    CharacterPiece* raw = piece.get();
    pieces_[unit->uid] = std::move(piece);
    return raw;
}

CharacterPiece* Board3D::get_piece(int uid) const {
    auto it = pieces_.find(uid);
    return it == pieces_.end() ? nullptr : it->second.get();
}

CharacterPiece* Board3D::get_piece(const Unit& unit) const { return get_piece(unit.uid); }

void Board3D::remove_piece(const Unit& unit) {
    auto it = pieces_.find(unit.uid);
    if (it == pieces_.end()) return;
    it->second->play_death();
    // Moved out of the map first, so get_piece() no longer finds it and the same uid can be added
    // again while the old piece plays its death. update() frees it once gone() is true.
    dying_.push_back(std::move(it->second));
    pieces_.erase(it);
}

void Board3D::refresh_pieces() {
    for (auto& [uid, piece] : pieces_) piece->refresh();
}

void Board3D::keep_pieces_of(const std::vector<UnitPtr>& units) {
    // Compares unit pointers, not uids. Dropped pieces vanish at once, without the death that
    // remove_piece() plays.
    std::erase_if(pieces_, [&](const auto& entry) {
        const UnitPtr& own = entry.second->unit();
        return std::find(units.begin(), units.end(), own) == units.end();
    });
}

// ---------------------------------------------------------------- played cards

void Board3D::show_played_cards(const std::vector<PlayedEntry>& wanted) {
    bool changed = false;
    for (auto it = played_.begin(); it != played_.end();) {
        // The owner is part of the match: a card that changed sides is discarded and dropped anew
        // on the other side.
        const bool keep = std::any_of(wanted.begin(), wanted.end(), [&](const PlayedEntry& e) {
            return e.card == it->first && e.player == it->second->owner_id;
        });
        if (keep) {
            ++it;
            continue;
        }
        it->second->discard();
        discarded_.push_back(std::move(it->second));
        it = played_.erase(it);
        changed = true;
    }
    int count[2] = {0, 0};
    for (const PlayedEntry& e : wanted) {
        if (!e.card || (e.player != 1 && e.player != 2)) continue;
        // Slots are counted afresh per player, so when a card leaves, the later ones slide up to
        // close the gap. Entries without a card or with another player number take no slot.
        const Vec3 slot = _played_slot(e.player, count[e.player - 1]++);
        auto it = std::find_if(played_.begin(), played_.end(), [&](const auto& p) { return p.first == e.card; });
        if (it != played_.end()) {
            it->second->slide_to(slot);
            it->second->refresh_state();
            continue;
        }
        auto view = std::make_unique<PlayedCard3D>(*card_kit_, *cards_group_);
        view->unit = e.unit;
        view->setup(e.card, e.player);
        view->play_drop(slot, e.player == 1 ? 0.f : 180.f);
        played_.emplace_back(e.card, std::move(view));
        changed = true;
    }
    // Only the CARDS view is fitted to the cards themselves, so in other views a change needs no
    // new fit.
    if (changed && effective_cam_mode() == CamMode::CARDS) refit_pending_ = true;
}

void Board3D::refresh_played_cards() {
    std::vector<PlayedEntry> wanted;
    for (int player = 1; player <= 2; ++player)
        for (const CardPtr& c : services_.card_manager.get_played_cards(player))
            if (c && c->get_category() == CardBase::Category::TACTICIAN) wanted.push_back({player, c, nullptr});
    show_played_cards(wanted);
}

PlayedCard3D* Board3D::get_played_view(const CardPtr& card) const {
    for (const auto& [c, view] : played_)
        if (c == card) return view.get();
    return nullptr;
}

// ---------------------------------------------------------------- frame

void Board3D::update(double dt) {
    // A negative or NaN step becomes 0, so the clock cannot run backwards.
    dt = std::max(0.0, dt);
    clock_ += dt;
    if (!showcase_) {
        update_camera(dt);
    } else if (showcase_distance_ > 0) {
        // The showcase drifts by itself: about 9 degrees to each side in 29 s, and between 55.5
        // and 60.5 degrees of tilt in 37 s. The unequal periods keep the path from repeating soon.
        const float yaw = 0.16f * static_cast<float>(std::sin(0.22 * clock_));
        const float pitch = 58.f - 2.5f * static_cast<float>(std::sin(0.17 * clock_));
        camera_.orbit({0, 0.15f, 0}, glm::degrees(yaw), pitch, showcase_distance_);
        rest_pos_ = camera_.position;
        rest_rot_ = camera_.orientation;
        give_pieces_basis();
    }
    // Comes after the camera step, so in a match the easing towards the new goal starts with the
    // next frame.
    if (refit_pending_) {
        refit_pending_ = false;
        fit_camera();
    }
    update_plaques();
    // Finished pieces and cards let go of their nodes before the scene frees them.
    std::erase_if(dying_, [](const auto& p) { return p->gone(); });
    std::erase_if(discarded_, [](const auto& c) { return c->gone(); });
    scene_.update(dt);
}

void Board3D::ensure_gpu(gfx::Renderer& renderer) {
    // The first renderer decides the backend for good; a later call with another kind changes
    // nothing.
    if (scene_renderer_) return;
    auto* batch = dynamic_cast<gfx::BatchRenderer*>(&renderer);
    if (auto* gl = dynamic_cast<gfx::GlRenderer*>(&renderer)) {
        auto backend = std::make_unique<gfx3d::GlBackend3D>(gl->gles());
        std::string err;
        // Neither a missing source nor a failed build stops the match: the problem is reported and
        // the backend is used without the piece program.
        if (auto src = piece_fragment_source(false, &err)) {
            if (!backend->add_program("piece", "", *src, &err))
                std::fprintf(stderr, "zatra: the piece program did not build; pieces drawn plainly\n");
        } else {
            std::fprintf(stderr, "zatra: %s\n", err.c_str());
        }
        backend_ = std::make_unique<TimedBackend>(std::move(backend));
    } else {
        // Any renderer other than the GL one gets a backend that records the draws, so the same
        // path runs without a GL context.
        backend_ = std::make_unique<TimedBackend>(std::make_unique<gfx3d::RecordingBackend3D>());
    }
    scene_renderer_ = std::make_unique<gfx3d::SceneRenderer>(*backend_, batch);
}

void Board3D::draw(gfx::Renderer& renderer, gfx::RenderTarget& target) {
    ensure_gpu(renderer);
    // The view follows the target's size, so the first draw also makes the first camera fit.
    set_view_size({static_cast<float>(target.width()), static_cast<float>(target.height())});
    const auto faces_start = std::chrono::steady_clock::now();
    // Faces are brought up to date before the scene pass begins, because the cards in the scene
    // show these textures.
    stats_.face_redraws = face_atlas_->draw(renderer);
    std::size_t own = face_atlas_->texture_bytes();
    for (auto& [card, view] : played_) {
        stats_.face_redraws += view->prepare_draw(renderer);
        own += view->own_texture_bytes();
    }
    stats_.faces_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - faces_start).count();
    sync_piece_atlas();
    scene_renderer_->set_time(clock_);
    // What render_to() does, with the gathering of the draw list timed on its own: the
    // rest is the GL driver's (on software GL, the drawing itself).
    auto* batch = dynamic_cast<gfx::BatchRenderer*>(&renderer);
    gfx3d::Camera cam = camera_;
    cam.set_viewport({static_cast<float>(target.width()), static_cast<float>(target.height())});
    const double build_start = thread_cpu_ms();
    const gfx3d::DrawList& list = scene_renderer_->build(scene_, cam);
    stats_.build_ms = thread_cpu_ms() - build_start;
    stats_.scene = scene_renderer_->stats();
    // Without a valid camera nothing is drawn, but the timing and memory figures below are still
    // filled in.
    if (cam.valid()) {
        if (batch)
            batch->begin_target(target, 1, {0, 0}, false);
        else
            target.bind();
        backend_->begin(list.setup);
        backend_->draw(list);
        if (batch)
            batch->end_target();
        else
            target.unbind();
    }
    // The cast holds because ensure_gpu() wraps either backend in a TimedBackend.
    stats_.driver_ms = static_cast<TimedBackend&>(*backend_).take_ms();
    // An estimate at 4 bytes a pixel: a 1000 x 1000 target with 4 samples and depth counts 4 + 16
    // + 16 = 36 MB, on top of the card faces.
    const std::size_t px = static_cast<std::size_t>(target.width()) * target.height();
    // Resolved colour, plus multisampled colour and depth.
    own += px * 4 + (target.samples() > 1 ? px * 4 * target.samples() : 0) +
           (target.has_depth() ? px * 4 * std::max(1, target.samples()) : 0);
    stats_.target_bytes = own;
}

void Board3D::sync_piece_atlas() {
    if (piece_kit_->atlas_moved()) {
        for (auto& [uid, piece] : pieces_) piece->follow_atlas();
        // Dying pieces are still drawn, so they have to follow the atlas too, or they would show
        // the wrong part of the picture.
        for (auto& piece : dying_) piece->follow_atlas();
    }
    piece_kit_->sync_texture();
}

// The scene as a list without drawing it. It uses camera_ as it stands and sets no view size, so
// that must have been done before.
const gfx3d::DrawList& Board3D::build_draw_list(gfx3d::SceneRenderer& renderer) {
    sync_piece_atlas();
    for (auto& [card, view] : played_) view->use_texture();
    renderer.set_time(clock_);
    return renderer.build(scene_, camera_);
}

}  // namespace zatra
