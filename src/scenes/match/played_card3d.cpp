/*
 * Draws the cards lying on the board as textured 3D quads and animates them. Each card takes a
 * cell in one shared atlas at setup() and paints its CardView there; a lifted card also gets a
 * larger texture of its own. refresh_state() rebuilds the face only when the unit's signature
 * changes and marks both pictures dirty, and the atlas draw() and the card's prepare_draw() then
 * repaint them. The kit's materials are shared between cards, so what differs per card goes into
 * the node's modulate and the mesh's uv_rect.
 */
#include "scenes/match/played_card3d.hpp"

#include "data/skins.hpp"
#include "engine/gfx3d/tween3d.hpp"
#include "scenes/match/render_layers.hpp"
#include "ui/card_view.hpp"
#include "ui/game_services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zatra {

using gfx::Color;
using gfx3d::Quat;
using gfx3d::Vec3;
using gfx3d::Vec4;

namespace {
int low_w() { return static_cast<int>(std::lround(CardView::BASE_SIZE.x * PlayedCard3D::RES_LOW)); }
int low_h() { return static_cast<int>(std::lround(CardView::BASE_SIZE.y * PlayedCard3D::RES_LOW)); }
}  // namespace

// ---------------------------------------------------------------- face atlas

CardFaceAtlas::CardFaceAtlas() {
    // There is no texture yet: the first draw() that can create the target fills it in.
    material_ = gfx3d::make_picture_material(nullptr);
    material_->render_priority = board_layer::CARD;
}
CardFaceAtlas::~CardFaceAtlas() = default;

int CardFaceAtlas::cell_w() const { return low_w(); }
int CardFaceAtlas::cell_h() const { return low_h(); }

// Reuses the first free cell before adding one, so a card's index stays fixed for as long as it
// holds the cell. The atlas is marked dirty either way, since the cell may still show its former
// owner.
int CardFaceAtlas::take_cell(PlayedCard3D* owner) {
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (!cells_[i]) {
            cells_[i] = owner;
            dirty_ = true;
            return static_cast<int>(i);
        }
    cells_.push_back(owner);
    // Rounds up to whole rows: COLS cells need one row, COLS + 1 need two. Rows are only ever
    // added here, never taken away.
    const int need = (static_cast<int>(cells_.size()) + COLS - 1) / COLS;
    if (need > rows_) rows_ = need;
    dirty_ = true;
    return static_cast<int>(cells_.size()) - 1;
}

void CardFaceAtlas::release_cell(int cell) {
    // The slot is emptied, not erased, because erasing would shift the cells of the other cards.
    // An index out of range is ignored.
    if (cell >= 0 && cell < static_cast<int>(cells_.size())) cells_[static_cast<std::size_t>(cell)] = nullptr;
}

int CardFaceAtlas::cells_used() const {
    return static_cast<int>(std::count_if(cells_.begin(), cells_.end(), [](auto* p) { return p != nullptr; }));
}

// The rectangle is a fraction of the whole atlas, so it changes for every card when a row is
// added. The gap counts in the step between cells but not in the size, which keeps it out of the
// picture.
gfx3d::Vec4 CardFaceAtlas::uv_rect(int cell) const {
    const float tw = static_cast<float>(COLS * (cell_w() + GAP)), th = static_cast<float>(rows_ * (cell_h() + GAP));
    const int cx = cell % COLS, cy = cell / COLS;
    return {cx * (cell_w() + GAP) / tw, cy * (cell_h() + GAP) / th, cell_w() / tw, cell_h() / th};
}

std::size_t CardFaceAtlas::texture_bytes() const {
    return target_ ? static_cast<std::size_t>(target_->width()) * target_->height() * 4 : 0;
}

int CardFaceAtlas::draw(gfx::Renderer& r) {
    const int tw = COLS * (cell_w() + GAP), th = rows_ * (cell_h() + GAP);
    if (!target_) {
        std::string err;
        target_ = gfx::RenderTarget::create(tw, th, {.depth = false, .samples = 1, .smooth = true}, &err);
        if (!target_) {
            std::fprintf(stderr, "zatra: no texture for the card faces: %s\n", err.c_str());
            return 0;
        }
        material_->texture = target_->texture();
        // A fresh or resized target has to be painted again in full, even if no face changed.
        dirty_ = true;
    } else if (target_->width() != tw || target_->height() != th) {
        if (!target_->resize(tw, th)) return 0;
        dirty_ = true;
    }
    if (!dirty_) return 0;
    dirty_ = false;
    int drawn = 0;
    r.begin_target(*target_, 1, {0, 0}, true);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        PlayedCard3D* c = cells_[i];
        gfx::Widget* w = c ? c->face() : nullptr;
        if (!w) continue;
        const int cx = static_cast<int>(i) % COLS, cy = static_cast<int>(i) / COLS;
        const gfx::Vec2 at(static_cast<float>(cx * (cell_w() + GAP)), static_cast<float>(cy * (cell_h() + GAP)));
        // Read from the right: undo the widget's own placement, shrink to the atlas resolution,
        // then move to the corner of the cell.
        r.push_transform(gfx::Affine::translation(at) *
                         gfx::Affine::scaling({PlayedCard3D::RES_LOW, PlayedCard3D::RES_LOW}) *
                         w->local_transform().inverse());
        w->render(r);
        r.pop_transform();
        ++drawn;
    }
    r.end_target();
    return drawn;
}

// ---------------------------------------------------------------- kit

CardKit::CardKit(GameServices& s, CardFaceAtlas& f) : services(s), faces(f) {
    shadow = gfx3d::make_unlit(Color(0, 0, 0, 0.28f), true);
    shadow->render_priority = board_layer::CARD_SHADOW;
    glow = gfx3d::make_picture_material(gfx::radial_gradient(Color(1, 1, 1, 0.95f), Color(1, 1, 1, 0), 64));
    glow->render_priority = board_layer::CARD_GLOW;
    // Shares the gradient of the resting glow but has its own material, because the priority
    // differs while a card is lifted.
    focus_glow = gfx3d::make_picture_material(glow->texture, true);
    focus_glow->render_priority = board_layer::FOCUS_GLOW;
}

// Packs the unit's values into one string, so that one comparison finds a change; a unit with 12
// of 20 health and attack power 5 starts with "12/20|5|". A value missing here does not trigger a
// rebuild of the face.
std::string played_card_signature(GameServices& s, const Unit* u) {
    if (!u) return {};
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d/%d|%d|%d|%d|%s|%d|%d|%d|%d|%d", u->current_hp, u->effective_max_hp(),
                  s.combat_manager.attack_power(*u), u->effective_movement(), s.combat_manager.get_attack_cost(*u),
                  u->tool_id.c_str(), u->movement_blocked_turns, u->shield, u->total_armor(),
                  u->limited_reduction_charges, u->bonus_damage_next_attack);
    return buf;
}

// ---------------------------------------------------------------- card

PlayedCard3D::PlayedCard3D(CardKit& kit, gfx3d::Node& parent) : kit_(kit) {
    root_ = &parent.add_child("played_card");
    shadow_ = &root_->add_child("shadow");
    glow_ = &root_->add_child("glow");
    quad_ = &root_->add_child("card");
}

PlayedCard3D::~PlayedCard3D() {
    // The atlas holds a plain pointer to this card, so the cell must be given back before the card
    // is destroyed.
    kit_.faces.release_cell(cell_);
    if (gone_ || !root_) return;
    // Tween callbacks capture this and must not run after the destructor.
    for (auto* n : {root_, shadow_, glow_, quad_}) n->kill_tweens();
    root_->queue_free();
}

Scheduler& PlayedCard3D::sched() { return kit_.services.scheduler; }

void PlayedCard3D::setup(const CardPtr& c, int owner) {
    card = c;
    owner_id = owner;
    skin_ = kit_.services.game_manager.skin(owner, Skins::TYPE_CARD);
    if (skin_.empty()) skin_ = "classic";
    shadow_->set_mesh(gfx3d::MeshKind::PLANE, {CARD_W * 0.98f, 1, CARD_H * 0.98f}, kit_.shadow);
    shadow_->position = {0.05f, 0.005f, 0.07f};
    glow_->set_mesh(gfx3d::MeshKind::PLANE, {CARD_W + 0.22f, 1, CARD_H + 0.22f}, kit_.glow);
    glow_->position = {0, 0.012f, 0};
    glow_->modulate = UITheme::GOLD_BRIGHT.with_alpha(0);
    // The cell has to be taken before use_texture(), which computes the quad's uv_rect from it.
    cell_ = kit_.faces.take_cell(this);
    quad_->set_mesh(gfx3d::MeshKind::PLANE, {CARD_W, 1, CARD_H}, kit_.faces.material());
    // Shadow at 0.005, glow at 0.012 and card at 0.03 are stacked in height, so the planes never
    // share one level.
    quad_->position = {0, 0.03f, 0};
    use_texture();
    gfx3d::HitBox& b = root_->set_hit_box({CARD_W, 0.12f, CARD_H}, "played_card");
    b.offset = {0, 0.05f, 0};
    b.tags["card"] = card;
    // refresh_state() builds the face itself when the signature changed; otherwise it is built
    // here, so setup() makes exactly one build.
    if (!refresh_state()) build_face();
}

void PlayedCard3D::build_face() {
    if (!view_) view_ = std::make_unique<CardView>(kit_.services);
    view_->unit = unit;
    view_->setup(card, false, skin_);
    view_->set_interactive(false);
    view_->layout_now();
    ++face_builds_;
    kit_.faces.mark_dirty();
    high_dirty_ = true;
}

gfx::Widget* PlayedCard3D::face() { return view_.get(); }

bool PlayedCard3D::refresh_state() {
    // Looked up again on each refresh until a unit is found, then kept.
    if (!unit && card) unit = kit_.services.card_manager.get_unit_for_played_card(card);
    const std::string sig = played_card_signature(kit_.services, unit.get());
    if (sig == signature_) return false;
    signature_ = sig;
    build_face();
    if (unit) {
        // No flash while last_hp_ is still -999, so the first health seen passes quietly. Later a
        // fall from 10 to 7 flashes in the damage colour and a rise in the positive one; other
        // changes only rebuild the face.
        if (last_hp_ != -999 && last_hp_ != unit->current_hp)
            glow_flash(unit->current_hp < last_hp_ ? UITheme::DAMAGE_TEXT : UITheme::POSITIVE);
        last_hp_ = unit->current_hp;
    }
    return true;
}

void PlayedCard3D::glow_flash(Color color) {
    // While the card is lifted, its glow belongs to focus_to() and unfocus().
    if (focused_) return;
    ++flashes_;
    glow_->kill_tweens();
    quad_->kill_tweens();
    // Keeps the present alpha, so a flash that interrupts another does not jump in brightness.
    glow_->modulate = color.with_alpha(glow_->modulate.a);
    gfx::Tween& g = glow_->create_tween(sched());
    gfx3d::tween_modulate(g, *glow_, color.with_alpha(1), 0.08);
    gfx3d::tween_modulate(g, *glow_, color.with_alpha(0), 0.5);
    gfx::Tween& s = quad_->create_tween(sched());
    gfx3d::tween_scale(s, *quad_, Vec3(1.12f), 0.08);
    gfx3d::tween_scale(s, *quad_, Vec3(1), 0.3).trans(Trans::BACK).ease(Ease::OUT);
}

void PlayedCard3D::pulse() {
    if (focused_) return;
    glow_->kill_tweens();
    glow_->modulate = UITheme::GOLD_BRIGHT.with_alpha(0);
    gfx::Tween& g = glow_->create_tween(sched());
    // Two beats of 0.15 up and 0.25 down, 0.8 seconds in all.
    for (int i = 0; i < 2; ++i) {
        gfx3d::tween_modulate(g, *glow_, UITheme::GOLD_BRIGHT.with_alpha(1), 0.15);
        gfx3d::tween_modulate(g, *glow_, UITheme::GOLD_BRIGHT.with_alpha(0), 0.25);
    }
}

void PlayedCard3D::use_texture() {
    // A lifted card shows its atlas picture until prepare_draw() has created the large target.
    const bool high = focused_ && high_target_;
    quad_->mesh->material = high ? high_material_ : kit_.faces.material();
    quad_->mesh->uv_rect = high ? Vec4(0, 0, 1, 1) : kit_.faces.uv_rect(cell_);
    glow_->mesh->material = focused_ ? kit_.focus_glow : kit_.glow;
    shadow_->visible = !focused_;
}

int PlayedCard3D::prepare_draw(gfx::Renderer& r) {
    int drawn = 0;
    if (focused_ && view_) {
        if (!high_target_) {
            high_target_ = gfx::RenderTarget::create(static_cast<int>(CardView::BASE_SIZE.x * RES_HIGH),
                                                     static_cast<int>(CardView::BASE_SIZE.y * RES_HIGH));
            if (high_target_) {
                high_material_ = gfx3d::make_picture_material(high_target_->texture(), true);
                high_material_->render_priority = board_layer::FOCUS_CARD;
            }
            // A new target is empty, so the face must be rendered into it. If creation failed, the
            // next call tries again.
            high_dirty_ = true;
        }
        if (high_target_ && high_dirty_) {
            view_->render_to(r, *high_target_);
            high_dirty_ = false;
            drawn = 1;
        }
    } else if (high_target_) {
        // Back at rest: only the lifted cards keep a large texture.
        high_target_.reset();
        high_material_.reset();
    }
    // Needed on every call: another card may have added an atlas row, which moves this card's
    // uv_rect, and a large material just released must be replaced on the quad.
    use_texture();
    return drawn;
}

std::size_t PlayedCard3D::own_texture_bytes() const {
    return high_target_ ? static_cast<std::size_t>(high_target_->width()) * high_target_->height() * 4 : 0;
}

// Takes a world position and rotation, and converts both to the parent's space because the tweens
// work on local values.
void PlayedCard3D::focus_to(Vec3 position, Quat rotation, Color glow_color) {
    focused_ = true;
    if (focus_tween_) focus_tween_->kill();
    high_dirty_ = true;
    glow_->kill_tweens();
    glow_->modulate = glow_color.with_alpha(glow_->modulate.a);
    use_texture();
    // Taken relative to the board: the card's parent may be placed anywhere.
    const gfx3d::Mat4 inv = glm::inverse(root_->parent() ? root_->parent()->world_matrix() : gfx3d::Mat4(1));
    const Vec3 local = Vec3(inv * gfx3d::Vec4(position, 1));
    // quat_cast expects a pure rotation, so this holds for a parent without scale.
    const Quat parent_rot = root_->parent() ? glm::quat_cast(root_->parent()->world_matrix()) : Quat(1, 0, 0, 0);
    const Quat local_rot = glm::inverse(parent_rot) * rotation;
    gfx::Tween& t = root_->create_tween(sched());
    focus_tween_ = &t;
    t.set_parallel(true);
    gfx3d::tween_position(t, *root_, local, 0.3).trans(Trans::CUBIC).ease(Ease::OUT);
    gfx3d::tween_rotation(t, *root_, local_rot, 0.3).trans(Trans::CUBIC).ease(Ease::OUT);
    gfx3d::tween_modulate(t, *glow_, glow_color.with_alpha(1), 0.3).trans(Trans::CUBIC).ease(Ease::OUT);
    t.set_parallel(false);
    // Forgets the finished tween, so that a later focus_to() or unfocus() does not try to kill it.
    t.callback([this] { focus_tween_ = nullptr; });
    kit_.services.sfx.play("card_pick", -6);
}

void PlayedCard3D::unfocus() {
    if (!focused_) return;
    if (focus_tween_) focus_tween_->kill();
    gfx::Tween& t = root_->create_tween(sched());
    focus_tween_ = &t;
    t.set_parallel(true);
    gfx3d::tween_position(t, *root_, rest_pos_, 0.22).trans(Trans::CUBIC).ease(Ease::OUT);
    gfx3d::tween_rotation(t, *root_, gfx3d::euler_deg(0, rest_yaw_), 0.22).trans(Trans::CUBIC).ease(Ease::OUT);
    gfx3d::tween_scale(t, *root_, Vec3(1), 0.22).trans(Trans::CUBIC).ease(Ease::OUT);
    gfx3d::tween_modulate(t, *glow_, glow_->modulate.with_alpha(0), 0.22).trans(Trans::CUBIC).ease(Ease::OUT);
    t.set_parallel(false);
    // focused_ stays true until the card has landed, which keeps the large texture and the focus
    // materials on the way down and holds off flashes.
    t.callback([this] {
        focus_tween_ = nullptr;
        focused_ = false;
        use_texture();
    });
}

void PlayedCard3D::play_drop(Vec3 slot, float yaw_deg) {
    // Remembered as the resting pose to which unfocus() returns the card.
    rest_pos_ = slot;
    rest_yaw_ = yaw_deg;
    // The card starts 0.4 to its owner's side: for a slot at z 1, owner 2 starts at 0.6 and any
    // other at 1.4.
    const float side = owner_id == 2 ? -1.f : 1.f;
    root_->position = slot + Vec3(0, 1.6f, 0.4f * side);
    root_->set_rotation_deg(0, yaw_deg + 14);
    root_->scale = Vec3(1.25f);
    gfx::Tween& t = root_->create_tween(sched());
    t.set_parallel(true);
    gfx3d::tween_position(t, *root_, slot, 0.32).trans(Trans::QUAD).ease(Ease::IN);
    gfx3d::tween_rotation(t, *root_, gfx3d::euler_deg(0, yaw_deg), 0.32).trans(Trans::SINE);
    gfx3d::tween_scale(t, *root_, Vec3(1), 0.32);
}

void PlayedCard3D::slide_to(Vec3 slot) {
    if (glm::length(slot - rest_pos_) <= 0.001f) return;
    rest_pos_ = slot;
    // A lifted card only notes its new slot; the next unfocus() takes it there.
    if (focused_) return;
    gfx::Tween& t = root_->create_tween(sched());
    gfx3d::tween_position(t, *root_, slot, 0.25).trans(Trans::SINE);
}

void PlayedCard3D::discard() {
    if (discarding_) return;
    discarding_ = true;
    // Stops the shrinking card from being hit; the box exists only after setup().
    root_->hit_box->enabled = false;
    gfx::Tween& t = root_->create_tween(sched());
    gfx3d::tween_scale(t, *root_, Vec3(0.01f), 0.3).trans(Trans::BACK).ease(Ease::IN);
    t.callback([this] {
        // Tells the destructor that the nodes are already queued for freeing and must not be
        // touched.
        gone_ = true;
        root_->queue_free();
    });
}

}  // namespace zatra
