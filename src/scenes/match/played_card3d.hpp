#pragma once
// One Tactician card lying face up in the played-cards zone: its face is a CardView bound to
// the card's unit, drawn into a texture only when the unit's values change. It drops in,
// slides, glows on changes, shrinks away when discarded and rises in front of the camera
// while an attack is being confirmed.
//
// Cards at rest share one texture, a grid of faces at the low resolution (one draw for the
// whole zone); a lifted card draws its face at the high resolution into a target of its own.
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/renderer.hpp"
#include "engine/gfx/widget.hpp"
#include "engine/gfx3d/material.hpp"
#include "engine/gfx3d/node.hpp"
#include "engine/scheduler.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class CardView;
class PlayedCard3D;

// The faces of every card at rest, in cells of one render target.
class CardFaceAtlas {
public:
    static constexpr int COLS = 6;
    static constexpr int GAP = 2;

    CardFaceAtlas();
    ~CardFaceAtlas();

    int cell_w() const;
    int cell_h() const;
    // A free cell (the grid grows by rows as needed).
    int take_cell(PlayedCard3D* owner);
    void release_cell(int cell);
    int cells_used() const;
    int rows() const { return rows_; }
    // The cell's place in the texture as drawn (top-left origin), for a quad's uv_rect.
    gfx3d::Vec4 uv_rect(int cell) const;
    void mark_dirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }

    // Draws every face into the target when something changed; the number of faces drawn.
    // Needs a GL renderer; does nothing (0) when the target cannot be made.
    int draw(gfx::Renderer& renderer);
    // Shared by every card at rest.
    const gfx3d::MaterialRef& material() const { return material_; }
    std::size_t texture_bytes() const;

private:
    std::vector<PlayedCard3D*> cells_;
    int rows_ = 2;
    bool dirty_ = true;
    std::unique_ptr<gfx::RenderTarget> target_;
    gfx3d::MaterialRef material_;
};

// What every played card of a board shares.
struct CardKit {
    GameServices& services;
    CardFaceAtlas& faces;
    gfx3d::MaterialRef shadow, glow, focus_glow;
    CardKit(GameServices& services, CardFaceAtlas& faces);
};

// "%d/%d|%d|%d|%d|%s|%d|%d|%d|%d|%d": the unit's values a face shows; empty without a unit.
std::string played_card_signature(GameServices& services, const Unit* unit);

class PlayedCard3D {
public:
    static constexpr float CARD_W = 1.45f, CARD_H = 2.03f;
    static constexpr float RES_LOW = 0.55f, RES_HIGH = 1.0f;

    PlayedCard3D(CardKit& kit, gfx3d::Node& parent);
    ~PlayedCard3D();
    PlayedCard3D(const PlayedCard3D&) = delete;
    PlayedCard3D& operator=(const PlayedCard3D&) = delete;

    CardPtr card;
    int owner_id = 1;
    // Set by the board before setup(); looked up again by refresh_state() while empty.
    UnitPtr unit;

    void setup(const CardPtr& card, int owner);
    // Redraws the face when the unit's values changed; true when it did.
    bool refresh_state();
    void pulse();
    // Lifts the card to a placement given in world space.
    void focus_to(gfx3d::Vec3 position, gfx3d::Quat rotation, gfx::Color glow_color);
    void unfocus();
    void play_drop(gfx3d::Vec3 slot, float yaw_deg);
    gfx3d::Vec3 rest_position() const { return rest_pos_; }
    float rest_yaw() const { return rest_yaw_; }
    void slide_to(gfx3d::Vec3 slot);
    // Shrinks away; gone() turns true when it has.
    void discard();

    bool focused() const { return focused_; }
    bool gone() const { return gone_; }
    bool discarding() const { return discarding_; }
    float resolution() const { return focused_ ? RES_HIGH : RES_LOW; }
    const std::string& signature() const { return signature_; }
    int last_hp() const { return last_hp_; }
    int flashes() const { return flashes_; }
    int face_builds() const { return face_builds_; }
    gfx3d::Node& root() { return *root_; }
    const gfx3d::Node& root() const { return *root_; }
    const gfx3d::Node& quad() const { return *quad_; }
    const gfx3d::Node& glow() const { return *glow_; }
    int cell() const { return cell_; }

    // The face widget (laid out at the card's base size).
    gfx::Widget* face();
    // Board side, before drawing: keeps the quad on its texture and draws a lifted face.
    // Returns the faces drawn (0 or 1).
    int prepare_draw(gfx::Renderer& renderer);
    std::size_t own_texture_bytes() const;
    // Puts the quad on the texture it shows now (the zone's grid or its own).
    void use_texture();

private:
    void build_face();
    void glow_flash(gfx::Color color);
    Scheduler& sched();

    CardKit& kit_;
    gfx3d::Node* root_ = nullptr;
    gfx3d::Node* shadow_ = nullptr;
    gfx3d::Node* glow_ = nullptr;
    gfx3d::Node* quad_ = nullptr;
    std::unique_ptr<CardView> view_;
    std::unique_ptr<gfx::RenderTarget> high_target_;
    gfx3d::MaterialRef high_material_;
    bool high_dirty_ = true;
    std::string skin_ = "classic";
    std::string signature_;
    int last_hp_ = -999;
    gfx3d::Vec3 rest_pos_{0, 0, 0};
    float rest_yaw_ = 0;
    bool focused_ = false, gone_ = false, discarding_ = false;
    gfx::Tween* focus_tween_ = nullptr;
    int cell_ = -1;
    int flashes_ = 0, face_builds_ = 0;
};

}  // namespace zatra
