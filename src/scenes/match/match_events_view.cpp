/*
 * Turns match signals into motion, effects and sound on the 3D board. subscribe() ties GameManager
 * signals to the on_ handlers, which drive the unit's piece and hang short-lived nodes under the
 * scene's "effects" node, where a node's own tween frees it at the end. Attack marks stay until
 * they are taken away, so marks_ keeps raw pointers to them, and an entry has to leave the map in
 * the same step that queues its node for freeing. Walls, mines and bombs are thrown away and built
 * anew by refresh_hazards(), while resync() brings the board in line with the match without
 * relying on past signals.
 */
#include "scenes/match/match_events_view.hpp"

#include "data/cards/character_card.hpp"
#include "data/skins.hpp"
#include "engine/gfx3d/particles.hpp"
#include "engine/gfx3d/tween3d.hpp"
#include "scenes/match/character_piece.hpp"
#include "scenes/match/played_card3d.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

using gfx::Color;
using gfx3d::MeshKind;
using gfx3d::Node;
using gfx3d::Vec2;
using gfx3d::Vec3;
using zatra::Ease;
using zatra::Trans;

namespace {

constexpr Color WALL_COLOR = Color::hex(0x8A7A66);
// World units per font pixel. label() uses it for floating numbers and mark captions as well as
// hazards: a 72 px label comes to 72 * 0.0045 = 0.324 units of font size.
constexpr float HAZARD_UNITS_PER_PX = 0.0045f;

// BUFF_TEXT leaves the switch for the last return, so a value outside the enum also ends up with
// the buff colour and no path falls off the end.
Color text_color(TextColor c) {
    switch (c) {
        case TextColor::DAMAGE_TEXT: return UITheme::DAMAGE_TEXT;
        case TextColor::HEAL_TEXT: return UITheme::HEAL_TEXT;
        case TextColor::TEXT_MUTED: return UITheme::TEXT_MUTED;
        case TextColor::BUFF_TEXT: break;
    }
    return UITheme::BUFF_TEXT;
}

std::uint32_t color_key(Color c) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

// The picture's size with its longer side `longest` long.
Vec3 picture_size(const gfx::TextureRef& tex, float longest) {
    // An absent or empty picture counts as a square, which also keeps the division below away from
    // zero.
    if (!tex || tex->width() <= 0 || tex->height() <= 0) return {longest, longest, 1};
    const float w = static_cast<float>(tex->width()), h = static_cast<float>(tex->height());
    // One factor for both sides keeps the proportions: a 200 x 100 picture with longest 0.62 gives
    // k = 0.0031 and a size of 0.62 x 0.31.
    const float k = longest / std::max(w, h);
    return {w * k, h * k, 1};
}

}  // namespace

MatchEventsView::MatchEventsView(GameServices& services, Board3D& board) : services_(services), board_(board) {
    wall_material_ = gfx3d::make_material(WALL_COLOR, 0.0f, 0.95f);
    // If the picture can't be had, mine_material_ stays null; refresh_hazards() then builds no
    // mines and visible_mines() reports 0.
    if (auto tex = services_.ui_theme.pictures.get("art/tool_badges/Mina.png")) {
        mine_material_ = gfx3d::make_picture_material(tex);
        mine_material_->albedo = Color(1, 1, 1, 0.8f);
    }
    // Without this picture a bomb still shows its number of turns, as refresh_hazards() tests the
    // material before adding the picture.
    if (auto tex = services_.ui_theme.pictures.get("art/tool_badges/BombaRelogio.png"))
        bomb_material_ = gfx3d::make_picture_material(tex);
    // A showcase board connects to no signal, so match events don't reach it; its owner drives it
    // through the public methods.
    if (!board_.showcase()) subscribe();
}

MatchEventsView::~MatchEventsView() {
    // Disconnecting comes first because the connected lambdas capture this and change marks_,
    // which the loop below walks.
    connections_.clear();
    // Marks and effects are nodes of the board's scene: they go with it or at its next update.
    for (auto& [key, node] : marks_) node->queue_free();
}

void MatchEventsView::subscribe() {
    GameManager& gm = services_.game_manager;
    connections_ += gm.unit_spawned.connect([this](UnitPtr u) { on_spawned(u); });
    connections_ += gm.unit_moved.connect([this](UnitPtr u, Tile a, Tile b) { on_moved(u, a, b); });
    connections_ += gm.attack_started.connect([this](UnitPtr a, UnitPtr t) { on_attack_started(a, t); });
    connections_ += gm.unit_damaged.connect([this](UnitPtr u, int n) { on_damaged(u, n); });
    connections_ += gm.unit_healed.connect([this](UnitPtr u, int n) { on_healed(u, n); });
    // The match names text colours by meaning; text_color() turns that into the theme's colour
    // before the handler sees it.
    connections_ += gm.float_text.connect(
        [this](UnitPtr u, std::string text, TextColor c) { on_float_text(u, text, text_color(c)); });
    connections_ += gm.unit_died.connect([this](UnitPtr u) { on_died(u); });
    connections_ += gm.hazards_changed.connect([this] { refresh_hazards(); });
    connections_ += gm.bomb_exploded.connect([this](Tile t) { on_bomb(t); });
    connections_ += gm.mine_triggered.connect([this](Tile t) { on_mine(t); });
    connections_ += gm.wall_damaged.connect([this](Tile t, int n, bool d) { on_wall_damaged(t, n, d); });
    connections_ += gm.changed.connect([this] { on_changed(); });
    connections_ += gm.attack_queued.connect([this](UnitPtr a, UnitPtr t) { place_mark(a, t); });
    // An attack taken back removes its mark with the "undo" sound. One that starts for real loses
    // its mark silently in on_attack_started(). Both units are needed, since the key is made of
    // their uids.
    connections_ += gm.attack_unqueued.connect([this](UnitPtr a, UnitPtr t) {
        if (!a || !t) return;
        remove_mark(mark_key(*a, *t));
        services_.sfx.play("undo");
    });
    // Of the cards played, only a FIELDER shakes the board here.
    connections_ += gm.card_played.connect([this](int, CardPtr card) {
        if (card && card->get_category() == CardBase::Category::FIELDER) board_.shake(0.2f);
    });
    // Marks belong to the turn in which they were queued, so the start of any player's turn drops
    // them all.
    connections_ += gm.turn_started.connect([this](int) { clear_marks(); });
}

// ---------------------------------------------------------------- positions

Vec3 MatchEventsView::piece_pos(const Unit& unit) const {
    // The piece's current position is preferred to its tile, so an effect appears where the piece
    // is seen even in the middle of a hop. A unit without a piece falls back to its tile.
    if (const CharacterPiece* p = board_.get_piece(unit)) return p->root().position;
    return Board3D::tile_to_world(unit.pos);
}

// "Up" as the viewer sees it. Offsets along world y would hardly show when looking steeply down;
// offsets along the camera's up vector move text up the screen at any tilt.
Vec3 MatchEventsView::up() const { return board_.camera_goal().up(); }

// Looked up by name at each call. The root stands in when there is no such node, so callers get a
// valid parent either way.
Node& MatchEventsView::effects() {
    Node* n = board_.scene().root().find("effects");
    return n ? *n : board_.scene().root();
}

Node& MatchEventsView::hazards() {
    Node* n = board_.scene().root().find("hazards");
    return n ? *n : board_.scene().root();
}

// Nodes queued for freeing are still among the children until they are really removed, so they are
// left out. Attack marks count here too, with two nodes each, as do the "dust_wait" timers,
// because they hang under the same node.
std::size_t MatchEventsView::effect_count() const {
    const Node* n = const_cast<Board3D&>(board_).scene().root().find("effects");
    if (!n) return 0;
    return static_cast<std::size_t>(
        std::count_if(n->children().begin(), n->children().end(), [](const auto& c) { return !c->free_queued(); }));
}

// Skipping queued nodes matters after refresh_hazards(): the old set and the new one stand side by
// side until the old one is removed, and only the new one should count.
std::size_t MatchEventsView::hazard_nodes() const {
    const Node* n = const_cast<Board3D&>(board_).scene().root().find("hazards");
    if (!n) return 0;
    return static_cast<std::size_t>(
        std::count_if(n->children().begin(), n->children().end(), [](const auto& c) { return !c->free_queued(); }));
}

const gfx3d::MaterialRef& MatchEventsView::ring_material(Color color, bool over) {
    // The lowest alpha bit tells the two variants of a colour apart: an opaque ring is kept under
    // alpha 255 when drawn normally and under 254 when drawn over everything.
    const std::uint32_t key = color_key(color) ^ (over ? 1u : 0u);
    auto& m = ring_materials_[key];
    // Made at first use and then shared by later rings of that colour. The returned reference
    // stays valid while more are added, since std::map doesn't move its elements.
    if (!m) m = gfx3d::make_picture_material(UITheme::ring_texture(color), over);
    return m;
}

Node& MatchEventsView::label(Node& parent, const std::string& text, Color color, float font_px, float outline) {
    Node& n = parent.add_child("label");
    gfx3d::TextPart& t = n.set_text(text, services_.ui_theme.font, font_px, HAZARD_UNITS_PER_PX);
    t.color = color;
    t.outline_px = outline;
    t.outline_color = Color(0, 0, 0, 0.9f);
    // Drawn over the scene, so pieces and walls in front of a number don't hide it.
    t.over_everything = true;
    return n;
}

// ---------------------------------------------------------------- effects

void MatchEventsView::burst(Vec3 at, Color color, int count, float speed, float size, float life, Vec3 pull) {
    gfx3d::ParticleParams p;
    // A count of zero or less still gives one particle.
    p.amount = std::max(1, count);
    p.lifetime = life;
    p.one_shot = true;
    p.explosiveness = 0.95f;
    p.direction = {0, 1, 0};
    p.spread_deg = 180;
    p.speed_min = 0.4f * speed;
    p.speed_max = speed;
    // A pull of about zero, the default argument, stands for an ordinary fall of -4. Callers who
    // want sparks to hang or rise pass an upward pull, such as {0, 1, 0}.
    p.gravity = glm::length(pull) < 1e-6f ? Vec3(0, -4, 0) : pull;
    // With randf() in 0..1 the damping lies between 1.5 and 3, so bursts of the same kind don't
    // all spread equally far.
    p.damping = 1.5f + 1.5f * static_cast<float>(rng_.randf());
    p.quad_size = size;
    p.scale_min = 0.6f;
    p.scale_max = 1.4f;
    p.color_ramp = {{0.f, color}, {1.f, color.with_alpha(0)}};
    // A new seed for each burst; with a fixed one, two bursts of equal settings would scatter in
    // the same pattern. The first one gets 12.
    p.seed = ++seed_;
    Node& n = effects().add_child("burst");
    n.position = at;
    n.set_particles(std::make_unique<gfx3d::ParticleSystem>(p));
    auto& t = n.create_tween(services_.scheduler);
    // The node outlives the particles' lifetime by 0.4 s, so that the last ones have faded before
    // it is freed.
    t.interval(life + 0.4);
    t.callback([&n] { n.queue_free(); });
}

// The slight upward pull replaces the default fall, which makes the puff drift up instead of
// dropping through the tile.
void MatchEventsView::dust(Vec3 at) {
    burst(at + Vec3(0, 0.05f, 0), Color(0.85f, 0.8f, 0.7f, 0.8f), 12, 1.2f, 0.12f, 0.5f, {0, 0.6f, 0});
}

void MatchEventsView::ring(Vec3 at, Color color, float size) {
    Node& n = effects().add_child("ring");
    n.set_mesh(MeshKind::PLANE, {1, 1, 1}, ring_material(color, true));
    // Lifted a little off the tile, so the flat ring and the board's surface don't lie in the same
    // plane and flicker.
    n.position = at + Vec3(0, 0.03f, 0);
    n.scale = Vec3(0.2f);
    auto& t = n.create_tween(services_.scheduler);
    gfx3d::tween_scale(t, n, Vec3(size, 1, size), 0.45).trans(Trans::CUBIC).ease(Ease::OUT);
    // Growth and fade run side by side for the same 0.45 s, so the ring is fully transparent when
    // the callback frees it.
    t.parallel();
    gfx3d::tween_modulate(t, n, Color(1, 1, 1, 0), 0.45);
    t.callback([&n] { n.queue_free(); });
}

void MatchEventsView::floating_text(Vec3 at, const std::string& text, Color color, float factor) {
    // The font size follows the factor: damage of 3 asks for 1.75, which gives floor(88 * 1.75) =
    // 154 px.
    Node& n = label(effects(), text, color, std::floor(88.f * factor), 20);
    n.position = at;
    n.scale = Vec3(0.2f);
    // A random drift of up to 0.25 units to either side keeps numbers that start at the same spot
    // from covering one another.
    const Vec3 side = board_.camera_goal().right() * ((static_cast<float>(rng_.randf()) * 2.f - 1.f) * 0.25f);
    const Vec3 goal = at + up() * 0.8f + side;
    // The text pops to 1.35 in 0.12 s. Then it settles, rises for 0.9 s and fades from 0.55 s to
    // 1.05 s, all in one parallel step, so the node is freed after 0.12 + 1.05 = 1.17 s.
    auto& t = n.create_tween(services_.scheduler);
    gfx3d::tween_scale(t, n, Vec3(1.35f), 0.12).trans(Trans::BACK).ease(Ease::OUT);
    gfx3d::tween_scale(t, n, Vec3(1.0f), 0.12);
    t.parallel();
    gfx3d::tween_position(t, n, goal, 0.9).trans(Trans::CUBIC).ease(Ease::OUT);
    t.parallel();
    gfx3d::tween_modulate(t, n, Color(1, 1, 1, 0), 0.5).delay(0.55);
    t.callback([&n] { n.queue_free(); });
}

void MatchEventsView::spawn_floating_text(const Unit& unit, const std::string& text, Color color) {
    floating_text(piece_pos(unit) + up() * 0.85f, text, color);
}

void MatchEventsView::pulse_unit(const Unit& unit) {
    if (CharacterPiece* p = board_.get_piece(unit)) p->pulse();
}

void MatchEventsView::pulse_played_card(const CardPtr& card) {
    if (PlayedCard3D* v = board_.get_played_view(card)) v->pulse();
}

// ---------------------------------------------------------------- match events

void MatchEventsView::on_spawned(const UnitPtr& unit) {
    if (!unit) return;
    const std::string skin = services_.game_manager.skin(unit->owner_id, Skins::TYPE_PIECE);
    CharacterPiece* piece = board_.add_piece(unit, skin.empty() ? "classic" : skin);
    std::optional<Vec3> start;
    // A spawn caused by a drop starts the piece from the point on the board under the finger. The
    // position serves one spawn and is cleared even if there is no piece, so a later unit can't
    // start from an old drop.
    if (pending_spawn_) start = board_.screen_to_world_at_board(*pending_spawn_);
    pending_spawn_.reset();
    if (piece) piece->play_appear(start);
    // The effects use the landing tile rather than piece_pos(), because the piece may still be at
    // the drop point.
    const Vec3 at = Board3D::tile_to_world(unit->pos);
    const Color own = UITheme::player_color(unit->owner_id);
    burst(at + Vec3(0, 0.05f, 0), own.lightened(0.3f), 26, 2.2f, 0.09f, 0.6f, {0, 1, 0});
    ring(at, own.lightened(0.4f), 1.8f);
    board_.shake(0.35f);
    services_.sfx.play("deploy");
}

void MatchEventsView::on_moved(const UnitPtr& unit, Tile from, Tile to) {
    if (!unit) return;
    const Vec3 goal = Board3D::tile_to_world(to);
    if (CharacterPiece* p = board_.get_piece(*unit)) p->move_to(goal);
    dust(Board3D::tile_to_world(from));
    // The second puff goes when the hop lands; a node of its own carries the wait.
    Node& wait = effects().add_child("dust_wait");
    auto& t = wait.create_tween(services_.scheduler);
    t.interval(0.28);
    t.callback([this, goal, &wait] {
        dust(goal);
        wait.queue_free();
    });
    services_.sfx.play("move");
}

void MatchEventsView::on_attack_started(const UnitPtr& attacker, const UnitPtr& target) {
    if (!attacker || !target) return;
    // Both points come from tiles, not from pieces, so a piece still moving doesn't skew the
    // lunge.
    if (CharacterPiece* p = board_.get_piece(*attacker))
        p->lunge_toward(Board3D::tile_to_world(target->pos), Board3D::tile_to_world(attacker->pos));
    remove_mark(mark_key(*attacker, *target));
    services_.sfx.play("attack", -2);
}

void MatchEventsView::on_damaged(const UnitPtr& unit, int amount) {
    if (!unit) return;
    // Flash and knockback need a piece; the sparks, number and sound below play without one, at
    // the unit's tile.
    if (CharacterPiece* p = board_.get_piece(*unit)) {
        p->flash(Color(1.0f, 0.35f, 0.3f, 1));
        p->refresh();
        p->knockback();
    }
    const Vec3 w = piece_pos(*unit) + up() * 0.5f;
    // The effects grow with the damage: for 3 there are 18 + 24 = 42 sparks and a shake of 0.25 +
    // 0.36 = 0.61.
    burst(w, Color(1.0f, 0.75f, 0.35f, 1), 18 + 8 * amount, 3.2f, 0.06f, 0.45f);
    burst(w, UITheme::DAMAGE_TEXT, 10, 1.6f, 0.11f, 0.5f, {0, 0.5f, 0});
    board_.shake(0.25f + 0.12f * static_cast<float>(amount));
    char buf[24];
    std::snprintf(buf, sizeof buf, "-%d", amount);
    floating_text(w + up() * 0.35f, buf, UITheme::DAMAGE_TEXT, 1.f + 0.25f * static_cast<float>(amount));
    // A hit of 0 still shows "-0" but takes a different sound.
    services_.sfx.play(amount == 0 ? "ui_back" : "hit");
}

void MatchEventsView::on_healed(const UnitPtr& unit, int amount) {
    if (!unit) return;
    if (CharacterPiece* p = board_.get_piece(*unit)) {
        p->flash(Color(0.4f, 0.95f, 0.55f, 1));
        p->refresh();
    }
    const Vec3 at = piece_pos(*unit);
    // The upward pull of 2.2 makes the healing sparks rise, where on_damaged() lets its first
    // burst fall.
    burst(at + up() * 0.2f, UITheme::HEAL_TEXT, 22, 1.2f, 0.08f, 1.0f, {0, 2.2f, 0});
    char buf[24];
    std::snprintf(buf, sizeof buf, "+%d", amount);
    floating_text(at + up() * 0.85f, buf, UITheme::HEAL_TEXT);
    services_.sfx.play("heal");
}

void MatchEventsView::on_float_text(const UnitPtr& unit, const std::string& text, Color color) {
    if (!unit) return;
    const Vec3 at = piece_pos(*unit);
    floating_text(at + up() * 0.85f, text, color);
    burst(at + up() * 0.4f, color.lightened(0.3f), 16, 1.0f, 0.07f, 0.8f, {0, 1.5f, 0});
    services_.sfx.play("buff", -3);
    if (CharacterPiece* p = board_.get_piece(*unit)) p->refresh();
}

void MatchEventsView::on_died(const UnitPtr& unit) {
    if (!unit) return;
    const Vec3 at = piece_pos(*unit) + up() * 0.4f;
    burst(at, UITheme::player_color(unit->owner_id), 40, 3.5f, 0.1f, 0.8f, {0, 1, 0});
    burst(at, Color(1, 1, 1, 1), 16, 2.5f, 0.06f, 0.5f);
    ring(Board3D::tile_to_world(unit->pos), UITheme::DAMAGE_TEXT, 2.4f);
    board_.shake(0.6f);
    services_.sfx.play("kill");
    const std::string mine = std::to_string(unit->uid);
    // The loop advances by hand because entries are erased on the way: erase() returns the next
    // one. The node is queued first, as the map entry holds the pointer to it.
    for (auto it = marks_.begin(); it != marks_.end();) {
        const std::string& key = it->first;
        // The ">" is part of the prefix, so unit 1 matches "1>7" but not "12>7".
        const bool from = key.rfind(mine + ">", 0) == 0;
        const bool on =
            key.size() > mine.size() && key.compare(key.size() - mine.size() - 1, std::string::npos, ">" + mine) == 0;
        if (from || on) {
            it->second->queue_free();
            it = marks_.erase(it);
        } else {
            ++it;
        }
    }
    // Done last: piece_pos() above takes the place of the bursts from the piece itself.
    board_.remove_piece(*unit);
}

void MatchEventsView::on_bomb(Tile tile) {
    std::map<Tile, Color> lit;
    // The blast covers the tile and its eight neighbours. Tiles outside the board are dropped, so
    // a bomb in a corner lights four.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Tile t{tile.x + dx, tile.y + dy};
            if (BoardState::is_inside(t)) lit[t] = Color(1.0f, 0.55f, 0.15f, 0.75f);
        }
    board_.set_highlights(lit);
    const Vec3 at = Board3D::tile_to_world(tile);
    floating_text(at, "BOOM!", UITheme::HP_MID, 1.6f);
    burst(at + Vec3(0, 0.2f, 0), Color(1.0f, 0.6f, 0.15f, 1), 60, 5.0f, 0.13f, 0.9f, {0, 1.5f, 0});
    burst(at + Vec3(0, 0.2f, 0), Color(0.35f, 0.3f, 0.3f, 1), 30, 2.0f, 0.18f, 1.3f, {0, 1, 0});
    ring(at, Color(1.0f, 0.6f, 0.15f, 1), 3.6f);
    board_.shake(1.0f);
    services_.sfx.play("explosion");
}

void MatchEventsView::on_mine(Tile tile) {
    const Vec3 at = Board3D::tile_to_world(tile);
    floating_text(at, services_.loc.t("MINA!", "MINE!"), UITheme::HP_MID, 1.3f);
    burst(at + Vec3(0, 0.1f, 0), Color(1.0f, 0.7f, 0.2f, 1), 35, 3.5f, 0.1f, 0.7f, {0, 2, 0});
    board_.shake(0.7f);
    services_.sfx.play("explosion", -4, 1.3);
}

void MatchEventsView::on_wall_damaged(Tile tile, int amount, bool destroyed) {
    const Vec3 at = Board3D::tile_to_world(tile);
    // Chips fall faster than the default -4, and a destroyed wall throws about twice as many. The
    // wall and its HP label aren't touched here; refresh_hazards() rebuilds them on
    // hazards_changed.
    burst(at + Vec3(0, 0.3f, 0), WALL_COLOR, destroyed ? 30 : 14, 2.6f, 0.1f, 0.6f, {0, -6, 0});
    char buf[24];
    std::snprintf(buf, sizeof buf, "-%d", amount);
    floating_text(at + Vec3(0, 0.9f, 0), buf, UITheme::DAMAGE_TEXT);
    board_.shake(destroyed ? 0.45f : 0.25f);
    services_.sfx.play(destroyed ? "explosion" : "hit", -3);
}

void MatchEventsView::resync() {
    const GameManager& gm = services_.game_manager;
    std::vector<UnitPtr> living;
    // Null entries and dead units are left out, so keep_pieces_of() below can drop the pieces of
    // all others.
    for (const UnitPtr& u : gm.all_units())
        if (u && !u->is_dead()) living.push_back(u);
    board_.keep_pieces_of(living);
    for (const UnitPtr& u : living) {
        const std::string skin = gm.skin(u->owner_id, Skins::TYPE_PIECE);
        board_.add_piece(u, skin.empty() ? "classic" : skin);
    }
    board_.refresh_pieces();
    // A drop point noted before the rebuild belongs to a spawn that may no longer happen.
    pending_spawn_.reset();
    // The combat queue decides which marks exist. Clearing first removes those whose attack is no
    // longer queued; records without a target get none.
    clear_marks();
    for (const AttackRecord& a : services_.combat_manager.queued())
        if (a.target) place_mark(a.attacker, a.target);
    refresh_hazards();
    board_.refresh_played_cards();
}

void MatchEventsView::on_changed() {
    board_.refresh_pieces();
    board_.refresh_played_cards();
}

// ---------------------------------------------------------------- attack marks

std::string MatchEventsView::mark_key(const Unit& attacker, const Unit& target) {
    // The order matters: "5>7" and "7>5" are two different attacks. on_died() and remove_mark()
    // rely on this form.
    return std::to_string(attacker.uid) + ">" + std::to_string(target.uid);
}

void MatchEventsView::place_mark(const UnitPtr& attacker, const UnitPtr& target) {
    if (!attacker || !target) return;
    const std::string key = mark_key(*attacker, *target);
    // If the pair is already marked, the old nodes go first; otherwise marks_ would be given the
    // new pointers and the old nodes would stay on the board with nothing to remove them.
    remove_mark(key);
    const bool heal = attacker->data && attacker->data->is_healer();
    const Color color = heal ? UITheme::HEAL_TEXT : Color(1.0f, 0.25f, 0.25f, 1);
    // Read once: the mark stays where the target stood when the attack was queued.
    const Vec3 at = piece_pos(*target);
    Node& mark = effects().add_child("mark");
    mark.position = at;
    Node& disc = mark.add_child("mark_ring");
    disc.set_mesh(MeshKind::PLANE, {1.15f, 1, 1.15f}, ring_material(color, false));
    disc.position = {0, 0.025f, 0};
    {
        auto& pulse = disc.create_tween(services_.scheduler);
        // Zero loops means without end. The tweens belong to the nodes they change, so they stop
        // when the mark is freed.
        pulse.set_loops(0);
        gfx3d::tween_scale(pulse, disc, Vec3(1.18f, 1, 1.18f), 0.4).trans(Trans::SINE);
        gfx3d::tween_scale(pulse, disc, Vec3(0.92f, 1, 0.92f), 0.4).trans(Trans::SINE);
        auto& turn = mark.create_tween(services_.scheduler);
        turn.set_loops(0);
        Node* m = &mark;
        // 0 and 360 degrees look the same, so the two-second turn repeats without a jump.
        turn.method<float>([m](float deg) { m->rotation = gfx3d::euler_deg(0, deg, 0); }, 0.f, 360.f, 2.0);
    }
    // The caption isn't a child of the mark, since the mark turns and would swing the raised text
    // round with it.
    Node& text_holder = effects().add_child("mark_label");
    text_holder.position = at + up() * 1.9f;
    label(text_holder, heal ? services_.loc.t("CURAR", "HEAL") : services_.loc.t("ALVO", "TARGET"),
          heal ? UITheme::HEAL_TEXT : UITheme::DAMAGE_TEXT, 40, 8);
    // Two entries for one attack, the disc under the plain key and the caption under "#label", so
    // mark_count() grows by two.
    marks_[key] = &mark;
    marks_[key + "#label"] = &text_holder;
    ring(at, heal ? UITheme::HEAL_TEXT : Color(1.0f, 0.4f, 0.3f, 1), 1.6f);
    services_.sfx.play("attack", -6, 1.25);
}

void MatchEventsView::remove_mark(const std::string& key) {
    // The list holds its own copies of the strings, so erasing an entry doesn't disturb the loop.
    // A key without a mark is passed over, which lets callers ask without checking.
    for (const std::string& k : {key, key + "#label"}) {
        auto it = marks_.find(k);
        if (it == marks_.end()) continue;
        it->second->queue_free();
        marks_.erase(it);
    }
}

void MatchEventsView::clear_marks() {
    for (auto& [key, node] : marks_) node->queue_free();
    marks_.clear();
}

// ---------------------------------------------------------------- hazards

void MatchEventsView::refresh_hazards() {
    Node& group = hazards();
    // The old nodes are only queued here and disappear later; the new ones are added beside them
    // at once.
    for (const auto& c : group.children()) c->queue_free();
    const BoardState& b = services_.game_manager.board();
    for (const auto& [tile, hp] : b.walls()) {
        Node& wall = group.add_child("wall");
        wall.position = Board3D::tile_to_world(tile);
        Node& box = wall.add_child("wall_box");
        box.set_mesh(MeshKind::BOX, {0.9f, Board3D::BOULDER_TOP, 0.9f}, wall_material_);
        // The box is centred on its origin, so raising it by half its height stands it on the
        // tile.
        box.position = {0, Board3D::BOULDER_TOP / 2, 0};
        Node& text = label(wall, std::to_string(hp) + " HP", UITheme::TEXT_PRIMARY, 72, 16);
        text.position = {0, 0.7f, 0};
    }
    visible_mines_ = 0;
    if (mine_material_) {
        const auto tex = services_.ui_theme.pictures.get("art/tool_badges/Mina.png");
        const Vec3 size = picture_size(tex, 0.62f);
        // Only mines the board's viewer may see get a node; a hidden one leaves no trace in the
        // scene.
        for (const Mine& m : b.mines_visible_to(board_.viewer)) {
            Node& mine = group.add_child("mine");
            // The picture lies flat, so its height goes along z.
            mine.set_mesh(MeshKind::PLANE, {size.x, 1, size.y}, mine_material_);
            mine.position = Board3D::tile_to_world(m.pos) + Vec3(0, 0.02f, 0);
            ++visible_mines_;
        }
    }
    const auto bomb_tex = services_.ui_theme.pictures.get("art/tool_badges/BombaRelogio.png");
    const Vec3 bomb_size = picture_size(bomb_tex, 0.6f);
    for (const Bomb& bomb : b.bombs) {
        Node& n = group.add_child("bomb");
        n.position = Board3D::tile_to_world(bomb.pos);
        if (bomb_material_) {
            Node& pic = n.add_child("bomb_picture");
            gfx3d::MeshPart& mesh = pic.set_mesh(MeshKind::QUAD, {bomb_size.x, bomb_size.y, 1}, bomb_material_);
            mesh.billboard = true;
            // Raised by half its height, the upright picture rests its lower edge on the tile
            // while it turns to the camera.
            pic.position = {0, bomb_size.y / 2, 0};
        }
        Node& text = label(n, std::to_string(bomb.turns), UITheme::DAMAGE_TEXT, 72, 16);
        text.position = up() * 0.8f;
    }
}

// ---------------------------------------------------------------- attack focus

Vec2 MatchEventsView::focus_attack(const CardPtr& attacker, const CardPtr& target, bool heal) {
    // Cards still lifted by an earlier call go back first, or they would hang beside the new pair.
    clear_focus();
    PlayedCard3D* a = attacker ? board_.get_played_view(attacker) : nullptr;
    PlayedCard3D* t = target ? board_.get_played_view(target) : nullptr;
    const Vec2 view = board_.view_size();
    const float vw = view.x, vh = view.y;
    const gfx3d::Camera& cam = board_.camera_goal();
    float x = vw / 2;
    // The cards stand in the column of the played-card zone. If that point can't be projected, the
    // middle of the view is used.
    if (auto p = cam.project({Board3D::ZONE_CX, 0, 0})) x = p->px.x;
    const float gap = 0.1f * vh;
    const bool both = a && t;
    // Height of a lifted card in pixels, limited so that its width stays within 42% of the view.
    // For a pair in a 1080 x 1920 view: min(825.6, 635) = 635 high and 453.6 wide.
    const float h = std::min(both ? vh * 0.43f : vh * 0.55f, vw * 0.42f * 1.4f);
    const float w = h / 1.4f;
    // The upper bound is raised to the lower one when the view is narrower than the card, since
    // std::clamp needs them in order.
    x = std::clamp(x, w / 2 + 10, std::max(w / 2 + 10, vw - w / 2 - 10));
    Vec2 point{x, vh / 2};
    // Focal length in pixels: something H units tall at depth d covers H * f / d pixels. A view
    // 1920 high with a 60 degree field gives 960 / tan(30) = about 1663.
    const float f = vh / (2.f * std::tan(glm::radians(cam.fov_y_deg) / 2.f));
    auto place = [&](PlayedCard3D* card, float y, Color glow) {
        const float depth = PlayedCard3D::CARD_H * f / h;
        const auto ray = cam.screen_ray({x, y});
        if (!ray) return;
        const Vec3 dir = ray->direction;
        // The depth is measured along the camera's axis, but the ray to the card slants away from
        // it; dividing by the cosine gives the distance along the ray. The floor of 0.05 keeps the
        // division bounded.
        const float cosine = std::max(0.05f, glm::dot(glm::normalize(dir), cam.forward()));
        const Vec3 pos = cam.position + glm::normalize(dir) * (depth / cosine);
        // The card lies in its own x-z plane: a quarter turn about x stands it face on to the
        // camera, its top up.
        card->focus_to(pos, cam.orientation * glm::angleAxis(glm::half_pi<float>(), Vec3(1, 0, 0)), glow);
        focused_.push_back(card->card);
    };
    if (a) {
        // Pixel y grows downward, so the attacker stands below the target. With 1920 high, h = 635
        // and a gap of 192, the centres lie at 1373.5 and 546.5, and the returned point is in the
        // middle of the gap. An attacker alone stands at 1056, with the point half a gap above its
        // top edge.
        const float y = both ? vh / 2 + gap / 2 + h / 2 : vh / 2 + gap / 2;
        if (!both) point = {x, vh / 2 - h / 2};
        place(a, y, UITheme::GOLD_BRIGHT);
    }
    if (t) place(t, vh / 2 - gap / 2 - h / 2, heal ? UITheme::POSITIVE : UITheme::HP_LOW);
    return point;
}

void MatchEventsView::clear_focus() {
    // Looked up again: a card discarded meanwhile is no longer the zone's.
    for (const CardPtr& card : focused_)
        if (PlayedCard3D* view = board_.get_played_view(card)) view->unfocus();
    focused_.clear();
}

}  // namespace zatra
