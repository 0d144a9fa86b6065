#pragma once
// What the board shows when the match changes: it keeps the pieces and played cards in step
// with the match's events and plays their short effects (particle bursts, rings, floating
// numbers, shake, sounds), marks queued attacks, draws the walls, mines and bombs, and lifts
// the two cards of an attack in front of the camera. It only reads the match.
//
//   Board3D board(services);
//   MatchEventsView events(services, board);   // subscribes; disconnects when it goes
#include "engine/signal.hpp"
#include "scenes/match/board3d.hpp"

#include <map>
#include <optional>
#include <string>

namespace zatra {

class GameServices;

class MatchEventsView {
public:
    MatchEventsView(GameServices& services, Board3D& board);
    ~MatchEventsView();
    MatchEventsView(const MatchEventsView&) = delete;
    MatchEventsView& operator=(const MatchEventsView&) = delete;

    // ---- effects (positions in world units)
    void burst(gfx3d::Vec3 at, gfx::Color color, int count, float speed, float size, float life,
               gfx3d::Vec3 pull = {0, 0, 0});
    void dust(gfx3d::Vec3 at);
    void ring(gfx3d::Vec3 at, gfx::Color color, float size);
    void floating_text(gfx3d::Vec3 at, const std::string& text, gfx::Color color, float factor = 1.f);
    void spawn_floating_text(const Unit& unit, const std::string& text, gfx::Color color);

    // ---- attack marks, keyed "attacker>target"
    void place_mark(const UnitPtr& attacker, const UnitPtr& target);
    void remove_mark(const std::string& key);
    void clear_marks();
    bool has_mark(const std::string& key) const { return marks_.count(key) != 0; }
    std::size_t mark_count() const { return marks_.size(); }
    static std::string mark_key(const Unit& attacker, const Unit& target);

    // ---- hazards: rebuilt whole from the match board for the board's viewer
    void refresh_hazards();
    std::size_t hazard_nodes() const;
    int visible_mines() const { return visible_mines_; }

    // ---- the two cards of an attack, lifted; returns the confirmation's point in view pixels
    gfx3d::Vec2 focus_attack(const CardPtr& attacker, const CardPtr& target, bool heal);
    void clear_focus();
    std::size_t focused_count() const { return focused_.size(); }

    void set_pending_spawn_screen_pos(std::optional<gfx3d::Vec2> px) { pending_spawn_ = px; }
    // Effects now running (bursts, rings, texts), for tests and leak checks.
    std::size_t effect_count() const;

    // The whole board again from the match as it stands (a match rebuilt from its log): a
    // piece for each living unit and none other, the queued attacks' marks, the hazards and
    // the played cards; no effects.
    void resync();

    void pulse_unit(const Unit& unit);
    void pulse_played_card(const CardPtr& card);

private:
    gfx3d::Vec3 piece_pos(const Unit& unit) const;
    gfx3d::Vec3 up() const;
    gfx3d::Node& effects();
    gfx3d::Node& hazards();
    const gfx3d::MaterialRef& ring_material(gfx::Color color, bool over);
    gfx3d::Node& label(gfx3d::Node& parent, const std::string& text, gfx::Color color, float font_px, float outline);
    void subscribe();

    void on_spawned(const UnitPtr& unit);
    void on_moved(const UnitPtr& unit, Tile from, Tile to);
    void on_attack_started(const UnitPtr& attacker, const UnitPtr& target);
    void on_damaged(const UnitPtr& unit, int amount);
    void on_healed(const UnitPtr& unit, int amount);
    void on_float_text(const UnitPtr& unit, const std::string& text, gfx::Color color);
    void on_died(const UnitPtr& unit);
    void on_bomb(Tile tile);
    void on_mine(Tile tile);
    void on_wall_damaged(Tile tile, int amount, bool destroyed);
    void on_changed();

    GameServices& services_;
    Board3D& board_;
    std::map<std::string, gfx3d::Node*> marks_;
    std::vector<CardPtr> focused_;
    std::optional<gfx3d::Vec2> pending_spawn_;
    std::map<std::uint32_t, gfx3d::MaterialRef> ring_materials_;
    gfx3d::MaterialRef wall_material_, mine_material_, bomb_material_;
    int visible_mines_ = 0;
    std::uint64_t seed_ = 11;
    Rng rng_{29};
    Connections connections_;
};

}  // namespace zatra
