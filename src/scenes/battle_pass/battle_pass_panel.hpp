#pragma once
// The battle pass: the season's tiers as a road with the free reward of each tier on the
// left and the premium one on the right, the player's tier and experience, the offer to
// unlock the premium track, and the claims (one by one or all at once). Every action goes
// through the profile and builds the header and rows again, keeping the scroll position.
#include "scenes/menu/menu_panel.hpp"

#include "engine/gfx/label.hpp"
#include "engine/scheduler.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

struct PieceShading;

class BattlePassPanel : public MenuPanel {
public:
    static constexpr float ROW_H = 220.f;
    static constexpr float ROAD_W = 130.f;
    static constexpr gfx::Color PREMIUM_BG = gfx::Color::hex(0x3A2E10);
    static constexpr gfx::Color LEGEND = gfx::Color::hex(0xF7C948);

    explicit BattlePassPanel(GameServices& services);
    ~BattlePassPanel() override;

    std::string get_title() const override;
    void build_content() override;
    bool blocks_swipe_at(gfx::Vec2 canvas_point) const override;

    void claim(int tier, bool premium);
    void claim_all();
    void unlock_premium();

    // ---- state, for tests and scripts
    gfx::ScrollArea* list() const;
    gfx::Label* feedback() const { return feedback_; }
    int builds() const { return builds_; }
    bool dialog_open() const;
    // The scroll offset that shows the highest reached tier near the top.
    static float scroll_for_tier(int tier);

private:
    void build();
    std::unique_ptr<gfx::Widget> build_header();
    std::unique_ptr<gfx::Widget> build_row(int tier);
    std::unique_ptr<gfx::Widget> build_road(int tier, int reached);
    std::unique_ptr<gfx::Widget> build_cell(int tier, bool premium);
    void burst(gfx::Vec2 canvas_point);
    // Scrolls the list to `y` once it is laid out (a few frames at most).
    void scroll_later(float y, int tries);
    void show_message(const std::string& text, bool ok);

    gfx::Label* feedback_ = nullptr;
    gfx::WidgetRef header_, list_;
    std::vector<gfx::WidgetRef> dialogs_;
    int builds_ = 0;
    ScopedConnection scroll_;
    std::shared_ptr<PieceShading> shading_;
};

}  // namespace zatra
