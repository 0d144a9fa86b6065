#pragma once
// The centre page of the main menu: the arena and its trophy bar over the decorative board,
// the pass and gift buttons, the ranked card and the three ways to start a match. It reads
// the profile and never writes it; the shell keeps its two badges current.
#include "engine/gfx/button.hpp"
#include "engine/gfx/render_target.hpp"
#include "engine/gfx/widgets.hpp"

#include <memory>

namespace zatra {

class Board3D;
class GameServices;
class MainMenu;
class ShowcaseBoard;

class BattlePage : public gfx::Widget {
public:
    BattlePage(GameServices& services, MainMenu& menu);
    ~BattlePage() override;

    // Builds the page (once, after it is in the page area).
    void build_page();
    // n claimable pass rewards ("9+" from 10 on), and whether the daily gift waits.
    void set_badges(int claimable, bool gift);
    static std::string badge_text(int claimable);

    gfx::Widget* pass_badge() const { return pass_badge_; }
    gfx::Widget* gift_badge() const { return gift_badge_; }
    gfx::Label* pass_badge_label() const { return pass_label_; }
    gfx::Button* ranked_button() const { return ranked_; }
    gfx::Widget* showcase() const { return showcase_; }
    Board3D* board() const { return board_.get(); }
    ShowcaseBoard* showcase_contents() const { return contents_.get(); }

private:
    void build_showcase();
    void draw_showcase(gfx::Renderer& r);
    void build_arena_header();
    void build_side_buttons();
    void build_ranked_card();
    void build_play_buttons();
    gfx::Button* side_button(const std::string& icon, const std::string& text, bool left, gfx::Label*& badge);

    GameServices& services_;
    MainMenu& menu_;
    gfx::Widget* showcase_ = nullptr;
    gfx::Widget *pass_badge_ = nullptr, *gift_badge_ = nullptr;
    gfx::Label *pass_label_ = nullptr, *gift_label_ = nullptr;
    gfx::Button* ranked_ = nullptr;
    // The decorative board: a 3D scene drawn into its own target each frame.
    std::unique_ptr<Board3D> board_;
    std::unique_ptr<ShowcaseBoard> contents_;
    std::unique_ptr<gfx::RenderTarget> target_;
    ScopedConnection frame_;
};

}  // namespace zatra
