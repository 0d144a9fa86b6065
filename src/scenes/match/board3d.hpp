#pragma once
// The match in 3D: the 6 x 10 board with its frame, the played-cards zone beside the grid,
// the deploy zones and end-turn plaques, the pieces and played cards, and the camera that
// frames it all in a portrait view. The board only shows and picks: the match screen turns
// picks into actions and tells the board what to show.
//
// Screen points are the board view's own pixels (top-left origin); world units are tiles,
// y up, the tops of the tiles at y = 0, row 0 at +z. Scene, camera and picking are plain
// maths (no GL): draw() is the one call that needs a context.
//
//   Board3D board(services);                 // builds the scene
//   board.set_view_size({w, h});             // fits the camera (snaps the first time)
//   board.apply_arena(2);
//   board.add_piece(unit);                   // or the match events do it
//   every frame: board.update(dt); board.draw(renderer, *target);
//   HitRecord hit = board.pick(tap_px);      // what lies under a tap
#include "core/tile.hpp"
#include "core/unit.hpp"
#include "data/cards/card_base.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/renderer.hpp"
#include "engine/gfx3d/camera.hpp"
#include "engine/gfx3d/renderer3d.hpp"
#include "engine/gfx3d/scene.hpp"
#include "engine/random.hpp"
#include "engine/signal.hpp"
#include "scenes/match/arena_look.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zatra {

class GameServices;
class CharacterPiece;
class PlayedCard3D;
class PieceAtlas;
class CardFaceAtlas;
struct PieceKit;
struct CardKit;

enum class CamMode { NORMAL, BOARD, CARDS };

// What lies under a screen point. An empty record (kind NONE) means nothing.
struct HitRecord {
    enum class Kind { NONE, TILE, UNIT, END_TURN, PLAYED_CARD };
    Kind kind = Kind::NONE;
    Tile tile;       // TILE and UNIT
    UnitPtr unit;    // UNIT
    int player = 0;  // END_TURN
    CardPtr card;    // PLAYED_CARD
    // UNIT from a piece: 0 at the piece's foot, 1 at its top.
    std::optional<float> height_frac;
    // UNIT from a piece: the ground record behind the piece, when that is another tile.
    std::shared_ptr<const HitRecord> ground;

    bool empty() const { return kind == Kind::NONE; }
};

// Figures of the last drawn frame.
struct BoardFrameStats {
    gfx3d::RenderStats3D scene;
    int face_redraws = 0;          // card faces drawn into their textures this frame
    std::size_t target_bytes = 0;  // the view's and the card faces' render targets
    double driver_ms = 0;          // inside the 3D backend's GL calls
    double build_ms = 0;           // gathering the draw list (own CPU)
    double faces_ms = 0;           // drawing changed card faces (2D renderer and GL)
};

class Board3D {
public:
    static constexpr float TILE = 1.0f;
    static constexpr int W = 6, H = 10;
    static constexpr float ZONE_W = 5.0f, DIVIDER = 0.3f;
    static constexpr float INNER_W = W + DIVIDER + ZONE_W;
    static constexpr float GRID_CX = -INNER_W / 2 + W / 2.0f;
    static constexpr float ZONE_CX = INNER_W / 2 - ZONE_W / 2;
    static constexpr int PLAYED_COLS = 3, PLAYED_ROWS = 2;
    static constexpr float NEAR_CORNER_CUT = 0.75f;
    static constexpr float CAMERA_FOV = 36.0f;
    static constexpr float CAMERA_PITCH_DEG = 64.0f;
    static constexpr float FIT_MARGIN_PX = 6.0f;
    static constexpr float CARDS_BOTTOM_INSET_PX = 100.0f;
    static float cam_pitch(CamMode mode);

    // The chosen view: one for the whole run, shared by every board, kept between matches.
    static inline CamMode cam_mode = CamMode::NORMAL;

    explicit Board3D(GameServices& services, bool showcase = false);
    ~Board3D();
    Board3D(const Board3D&) = delete;
    Board3D& operator=(const Board3D&) = delete;

    // ---- tiles, world and screen
    static gfx3d::Vec3 tile_to_world(Tile tile);
    // The nearest tile; may lie off the board.
    static Tile world_to_tile(gfx3d::Vec3 point);
    // Rest place of a player's index-th played card.
    static gfx3d::Vec3 _played_slot(int player, int index);

    HitRecord pick(gfx3d::Vec2 screen_px) const;
    HitRecord pick_ground(gfx3d::Vec3 origin, gfx3d::Vec3 direction) const;
    std::optional<gfx3d::Vec3> screen_to_world_at_board(gfx3d::Vec2 screen_px) const;
    bool is_over_card_zone(gfx3d::Vec2 screen_px) const;

    // ---- highlights
    // The height of a Boulder's block over its tile (its tile's highlight lies on top).
    static constexpr float BOULDER_TOP = 0.45f;
    // How high a tile's highlight lies over the board (tests).
    float highlight_height(Tile t) const;
    void set_highlights(const std::map<Tile, gfx::Color>& colors);
    void clear_highlights() { set_highlights({}); }
    // The colour a tile shows, or none.
    std::optional<gfx::Color> highlight_of(Tile tile) const;

    // ---- camera
    void set_view_size(gfx3d::Vec2 px);
    gfx3d::Vec2 view_size() const { return view_size_; }
    void set_camera_mode(CamMode mode);
    CamMode effective_cam_mode() const;
    void peek(double seconds);
    void set_peek_hold(bool on);
    void set_view_side(int side);
    int view_side() const { return view_side_; }
    void fit_camera();
    void shake(float amount);
    float shake_strength() const { return shake_.strength(); }
    double peek_time_left() const { return peek_left_; }
    // The camera as drawn (rest plus shake), where it rests and where it glides to.
    const gfx3d::Camera& camera() const { return camera_; }
    const gfx3d::Camera& camera_goal() const { return goal_; }
    gfx3d::Vec3 camera_rest_position() const { return rest_pos_; }
    bool camera_moving() const;
    // The points the fit keeps inside the margins for a view (tests).
    std::vector<gfx3d::Vec3> fit_points(CamMode mode) const;
    float bottom_inset(CamMode mode) const { return mode == CamMode::CARDS ? CARDS_BOTTOM_INSET_PX : 0.f; }
    Signal<CamMode> camera_view_changed;

    // ---- plaques
    void set_plaque_visible(int player, bool shown);
    void set_end_turn_active(int player, bool active);
    bool plaque_visible(int player) const;
    bool far_plaque_counts() const { return far_plaque_; }
    void rewrite_texts();

    // ---- arena
    void apply_arena(int index);
    int arena() const { return arena_index_; }
    const ArenaLook& arena_look() const { return look_; }

    // ---- pieces: one per unit
    CharacterPiece* add_piece(const UnitPtr& unit, const std::string& skin = "classic");
    CharacterPiece* get_piece(const Unit& unit) const;
    CharacterPiece* get_piece(int uid) const;
    // Plays its death; the piece goes by itself when it ends.
    void remove_piece(const Unit& unit);
    std::size_t piece_count() const { return pieces_.size(); }
    void refresh_pieces();
    // Drops at once (no death) every piece that stands for none of these units: a match
    // rebuilt from its log has new units, and the old pieces must not linger.
    void keep_pieces_of(const std::vector<UnitPtr>& units);

    // ---- played cards: what the zone shows, in slot order per player
    struct PlayedEntry {
        int player = 1;
        CardPtr card;
        UnitPtr unit;  // none: looked up through the card manager
    };
    // Shows exactly these cards: new ones drop in, gone ones are discarded, the others slide.
    void show_played_cards(const std::vector<PlayedEntry>& wanted);
    // The zone from the card manager's played lists (Tactician cards only).
    void refresh_played_cards();
    PlayedCard3D* get_played_view(const CardPtr& card) const;
    std::size_t played_count() const { return played_.size(); }

    // ---- frame
    void update(double dt);
    // Draws into `target` (the board view); card faces that changed are drawn first. The
    // camera's view follows the target's size.
    void draw(gfx::Renderer& renderer, gfx::RenderTarget& target);
    const BoardFrameStats& frame_stats() const { return stats_; }
    // The draw list a frame would give, without GL (tests, benchmarks).
    const gfx3d::DrawList& build_draw_list(gfx3d::SceneRenderer& renderer);

    gfx3d::Scene& scene() { return scene_; }
    const gfx3d::Scene& scene() const { return scene_; }
    GameServices& services() { return services_; }
    double clock() const { return clock_; }
    bool showcase() const { return showcase_; }
    int viewer = 1;

private:
    struct Plaque {
        gfx3d::Node* group = nullptr;
        gfx3d::Node* plate = nullptr;
        gfx3d::Node* text = nullptr;
        gfx3d::Node* hit = nullptr;
        bool active = false;
    };
    void build_scene();
    void build_frame();
    void build_tiles();
    void build_plaques();
    void place_camera_goal(float distance);
    void update_camera(double dt);
    void update_plaques();
    void give_pieces_basis();
    gfx3d::Camera oriented_goal() const;
    void ensure_gpu(gfx::Renderer& renderer);

    GameServices& services_;
    bool showcase_;
    gfx3d::Scene scene_;
    gfx3d::Camera camera_, goal_;
    gfx3d::Vec3 rest_pos_{0, 10, 10};
    gfx3d::Quat rest_rot_{1, 0, 0, 0};
    gfx3d::Vec2 view_size_{0, 0};
    int view_side_ = 1;
    bool snap_ = true, far_plaque_ = true, hold_ = false, refit_pending_ = false;
    double peek_left_ = 0, clock_ = 0;
    float showcase_distance_ = 0;
    gfx3d::Shake shake_;
    Rng rng_{7};

    const ArenaMaterials& look_materials() const;
    ArenaLook look_;
    ArenaMaterials materials_;
    int arena_index_ = 0;
    gfx3d::Node* pieces_group_ = nullptr;
    gfx3d::Node* cards_group_ = nullptr;
    gfx3d::Node* hazard_group_ = nullptr;
    gfx3d::Node* effects_group_ = nullptr;
    gfx3d::Node* highlights_[W * H] = {};
    Plaque plaques_[2];
    gfx3d::MaterialRef highlight_material_, deploy_material_, plaque_material_, bracket_material_;

    std::unique_ptr<PieceAtlas> piece_atlas_;
    std::unique_ptr<PieceKit> piece_kit_;
    void sync_piece_atlas();
    std::unique_ptr<CardFaceAtlas> face_atlas_;
    std::unique_ptr<CardKit> card_kit_;
    // Pieces before the scene in destruction order: they reach into its nodes.
    std::map<int, std::unique_ptr<CharacterPiece>> pieces_;
    std::vector<std::unique_ptr<CharacterPiece>> dying_;
    std::vector<std::pair<CardPtr, std::unique_ptr<PlayedCard3D>>> played_;
    std::vector<std::unique_ptr<PlayedCard3D>> discarded_;

    std::unique_ptr<gfx3d::Backend3D> backend_;
    std::unique_ptr<gfx3d::SceneRenderer> scene_renderer_;
    BoardFrameStats stats_;
    Connections connections_;
};

}  // namespace zatra
