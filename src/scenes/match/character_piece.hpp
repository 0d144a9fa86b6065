#pragma once
// One unit on the 3D board: an upright picture cut out of its tactician art, outlined and
// tinted by the owner's piece skin, with its HP and status above it and its tool's badge
// beside it, and the animations of a match (appear, hop, lunge, hit, heal, die, point at).
//
// Every piece is drawn by one shared material of the piece program on one picture atlas,
// so all pieces are one instanced draw: a piece's own values travel per instance (tint in
// the modulate colour, outline colour and shine in custom0, flash and glow in custom1,
// its place in the atlas in uv_rect, mirrored for player 2).
#include "core/unit.hpp"
#include "engine/gfx/font.hpp"
#include "engine/gfx/texture.hpp"
#include "engine/gfx3d/material.hpp"
#include "engine/gfx3d/node.hpp"
#include "engine/random.hpp"
#include "engine/scheduler.hpp"

#include <map>
#include <optional>
#include <string>

namespace zatra {

class GameServices;

// Pictures of pieces and tool badges packed into one texture. Entries never move once
// placed, so a picture added later only renews the texture.
class PieceAtlas {
public:
    // The atlas is SIZE wide and starts MIN_HEIGHT tall, doubling up to SIZE as pictures
    // come, so a board with few pieces does not hold a full square (with mipmaps) it never fills.
    static constexpr int SIZE = 1024;
    static constexpr int MIN_HEIGHT = 256;
    static constexpr int PIECE_MAX_H = 240;  // piece pictures are scaled down to this height
    static constexpr int BADGE_MAX = 96;
    // Transparent room around every piece picture, in picture pixels (the outline's room).
    static constexpr float OUTLINE_PX = 6.0f;

    struct Entry {
        gfx3d::Vec4 uv_rect{0, 0, 1, 1};  // the picture and its margin
        gfx3d::Vec2 picture_px{0, 0};     // the source picture's size
        bool placeholder = false;         // the picture was missing
        int x = 0, y = 0, w = 0, h = 0;   // the place in atlas pixels
    };

    explicit PieceAtlas(GameServices& services);

    // A piece picture (with its outline margin); a missing or unreadable picture gives the
    // placeholder silhouette.
    const Entry& piece(const std::string& path);
    // A badge picture; none when the file cannot be read.
    std::optional<Entry> badge(const std::string& path);
    // The texture with every entry so far (renewed after an addition).
    const gfx::TextureRef& texture();
    int height() const { return image_->height; }
    // Changes when the atlas grew: every entry's uv_rect changed then, and meshes that
    // copied one must take it again.
    int layout() const { return layout_; }
    // Outline width in atlas texels.
    float outline_texels() const { return OUTLINE_PX * piece_scale_; }
    std::size_t entries() const { return entries_.size(); }
    // The placeholder silhouette as a picture (for previews and tests).
    static gfx::Image placeholder_image();

private:
    std::optional<Entry> add(const std::string& key, gfx::Image image, float margin_px, bool placeholder);
    void grow(int height);
    Entry placed(int x, int y, int w, int h) const;
    GameServices& services_;
    // Shared with the texture, which makes its pixels from it rather than holding a copy.
    std::shared_ptr<gfx::Image> image_;
    gfx::TextureRef texture_;
    bool dirty_ = true;
    int layout_ = 0;
    int shelf_x_ = 2, shelf_y_ = 2, shelf_h_ = 0;
    float piece_scale_ = 0.5f;
    std::map<std::string, std::optional<Entry>> entries_;
};

// What every piece of a board shares: the scheduler, the theme's font and colours, the
// atlas and the shared materials.
struct PieceKit {
    GameServices& services;
    PieceAtlas& atlas;
    gfx3d::MaterialRef piece;   // the piece program on the atlas
    gfx3d::MaterialRef badge;   // atlas pictures over everything
    gfx3d::MaterialRef shadow;  // soft dark spot under each piece
    gfx3d::MaterialRef ring;    // the gold ring of pulse()
    Rng rng{5};                 // knockback directions
    explicit PieceKit(GameServices& services, PieceAtlas& atlas);
    // Keeps the materials on the atlas's current texture.
    void sync_texture();
    // True once after each growth of the atlas: the pieces must then follow_atlas().
    bool atlas_moved();
    int atlas_layout_seen = 0;
};

// "%d/%d" and the status tags of a unit, as the labels show them.
std::string piece_hp_text(const Unit& unit);
std::string piece_status_text(const Unit& unit, const class Loc& loc);
// art/tool_badges/<id>.png, else art/icons/<id>.png, else empty (also for no tool).
std::string tool_badge_path(const std::string& tool_id);

class CharacterPiece {
public:
    static constexpr float MAX_HEIGHT = 1.5f;
    static constexpr float MAX_WIDTH = 1.05f;
    static constexpr float OUTLINE_PX = 6.0f;

    // The world size of a w x h picture: as large as fits in MAX_WIDTH by MAX_HEIGHT.
    static gfx3d::Vec2 picture_world_size(gfx3d::Vec2 picture_px);

    // Makes its nodes under `parent`; setup() fills them.
    CharacterPiece(PieceKit& kit, gfx3d::Node& parent);
    ~CharacterPiece();
    CharacterPiece(const CharacterPiece&) = delete;
    CharacterPiece& operator=(const CharacterPiece&) = delete;

    void setup(const UnitPtr& unit, const gfx3d::Quat& camera_orientation, const std::string& skin = "classic");
    void apply_skin(const std::string& skin);
    void set_camera_basis(const gfx3d::Quat& orientation);
    void refresh();
    // Takes its picture's and badge's places in the atlas again (after the atlas grew).
    void follow_atlas();

    void play_appear(std::optional<gfx3d::Vec3> start = std::nullopt);
    void move_to(gfx3d::Vec3 point);
    void lunge_toward(gfx3d::Vec3 target, gfx3d::Vec3 home);
    void knockback();
    void flash(gfx::Color color);
    // Death animation; the nodes go when it ends (gone() turns true).
    void play_death();
    void pulse();

    const UnitPtr& unit() const { return unit_; }
    gfx3d::Node& root() { return *root_; }
    const gfx3d::Node& root() const { return *root_; }
    const gfx3d::Node& sprite() const { return *sprite_; }
    const gfx3d::Node& body() const { return *body_; }
    const gfx3d::Node& hp_label() const { return *hp_label_; }
    const gfx3d::Node& status_label() const { return *status_label_; }
    const gfx3d::Node& tool_icon() const { return *tool_icon_; }
    float height() const { return height_; }
    gfx::Color base_color() const { return base_color_; }
    const std::string& skin() const { return skin_; }
    // The piece program's values as set: tint, outline colour, shine, glow, flash.
    gfx::Color tint() const { return sprite_->modulate; }
    gfx::Color outline_color() const;
    float shine() const;
    gfx::Color glow() const { return glow_; }
    gfx::Color flash_color() const;
    bool flip_h() const;
    bool dying() const { return dying_; }
    bool gone() const { return gone_; }
    // Labels hidden (the showcase board).
    void set_labels_visible(bool shown);

private:
    void set_flash(gfx::Color c);
    void place_texture();
    Scheduler& sched();

    PieceKit& kit_;
    gfx3d::Node* root_ = nullptr;
    gfx3d::Node* shadow_ = nullptr;
    gfx3d::Node* sprite_ = nullptr;
    gfx3d::Node* hp_label_ = nullptr;
    gfx3d::Node* status_label_ = nullptr;
    gfx3d::Node* tool_icon_ = nullptr;
    gfx3d::Node* body_ = nullptr;
    UnitPtr unit_;
    std::string skin_ = "classic";
    gfx::Color base_color_{1, 1, 1, 1};
    gfx::Color glow_{1, 1, 1, 0};
    float height_ = MAX_HEIGHT;
    gfx3d::Quat basis_{1, 0, 0, 0};
    gfx::Tween* flash_tween_ = nullptr;
    bool dying_ = false, gone_ = false;
};

// The piece program's colour packing (6 bits a channel in one float, exact through
// interpolation of a constant), shared with the preview.
float pack_color6(gfx::Color c);
gfx::Color unpack_color6(float packed);

}  // namespace zatra
