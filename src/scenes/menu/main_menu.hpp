#pragma once
// The hub between matches: a top bar with the player's name, trophies and currencies, a
// page area showing one of five pages, and a navigation bar. Pages change by a tap on the
// bar or a sideways swipe over the page area and slide in from the side they stand on.
// Dialogs (settings, trophy road, leagues, update notice) and full-screen panels open over
// the shell as its own children, so a language change, which builds the whole shell again
// on the same page, takes them with it.
#include "engine/gfx/button.hpp"
#include "engine/gfx/screen.hpp"
#include "engine/task.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

class BattlePage;
class GameServices;
class MenuPanel;
struct VersionInfo;
namespace menu {
struct PiecePreviewProgram;
}

class MainMenu : public gfx::Screen {
public:
    static constexpr float TOP_H = 160.f;
    static constexpr float NAV_H = 190.f;
    static constexpr float SWIPE_MIN = 170.f;
    static constexpr double SLIDE_TIME = 0.28;
    static constexpr std::array<const char*, 5> PAGES{"shop", "cards", "battle", "deck", "pass"};

    // `page` empty: the page kept for the run (start_page).
    explicit MainMenu(GameServices& services, std::string page = {});
    ~MainMenu() override;

    // The page the menu opens on: "battle" at start, then the last one chosen.
    static std::string& start_page();
    // An optional update notice closed with LATER stays closed for the run.
    static bool& update_dismissed();
    static bool valid_page(const std::string& key);

    void build() override;
    void leave() override;
    gfx::BackAction on_back() override;
    std::string self_check() const override;

    // ---- what pages and dialogs call
    void navigate(const std::string& key);
    void open_shop_at(const std::string& tab);
    // Lays a full-screen panel over the shell; the top bar is refreshed when it closes.
    MenuPanel* open_panel(std::unique_ptr<MenuPanel> panel);
    void open_account(const std::string& reason);
    void open_lobby(bool ranked);
    void open_rules();
    void play_local(bool vs_ai);
    void play_ranked();
    void open_settings();
    void open_trophy_road();
    void open_leagues();
    void refresh_stats();
    // Asks the account service for the version record and shows the notice it calls for.
    void check_update();
    void show_update(const VersionInfo& info);

    // ---- state, for tests and scripts
    const std::string& current_page() const { return current_; }
    gfx::Widget* page_widget() const { return shown_page_.get(); }
    BattlePage* battle_page() const;
    bool overlay_open() const;
    // A page is moving into or out of the page area.
    bool sliding() const;
    gfx::Widget* update_modal() const { return update_modal_.get(); }
    gfx::Widget* settings_modal() const { return settings_.get(); }
    gfx::Widget* leagues_modal() const { return leagues_.get(); }
    gfx::Widget* road_modal() const { return road_.get(); }
    gfx::Widget* panel() const { return panel_.get(); }
    gfx::Label* gold_label() const { return gold_; }
    gfx::Label* gems_label() const { return gems_; }
    gfx::Label* trophies_label() const { return trophies_; }
    gfx::Label* name_label() const { return name_; }
    // The "!" badge of a page's navigation button.
    gfx::Widget* nav_badge(const std::string& key) const;
    int update_checks() const { return update_checks_; }

private:
    struct NavEntry {
        std::string key;
        gfx::Button* button = nullptr;
        gfx::Widget* icon = nullptr;
        gfx::Label* title = nullptr;
        gfx::Widget* badge = nullptr;
    };
    void build_top_bar(gfx::Widget& parent, float inset);
    void build_nav_bar(gfx::Widget& parent);
    void style_nav();
    void show_page(int direction, const std::string& shop_tab = {});
    std::unique_ptr<gfx::Widget> make_page(const std::string& key, const std::string& shop_tab);
    // Moves `w` from `from` to `to` (design units sideways), cutting short any slide it was in.
    void slide(gfx::Widget& w, float from, float to, bool free_after);
    void step_slides(double dt);
    void pop_nav_icon(const std::string& key);
    bool track_swipe(gfx::InputEvent& e);
    bool swipe_allowed_at(gfx::Vec2 p) const;
    void set_count(gfx::Label* label, gfx::Widget* pill, long long& shown, long long value);
    gfx::Widget& overlay_host();
    // Adds a dialog over everything and remembers it in `slot`.
    gfx::Widget* add_modal(std::unique_ptr<gfx::Widget> root, gfx::WidgetRef& slot);
    void close_modal(gfx::WidgetRef& slot);
    void close_settings();
    void on_account_changed();
    int page_index(const std::string& key) const;

    GameServices& services_;
    std::string current_;
    gfx::WidgetRef shown_page_;
    gfx::Widget* page_area_ = nullptr;
    gfx::Widget* overlays_ = nullptr;
    gfx::Label *gold_ = nullptr, *gems_ = nullptr, *trophies_ = nullptr, *name_ = nullptr;
    gfx::Widget *gold_pill_ = nullptr, *gems_pill_ = nullptr;
    std::string shop_tab_;  // the shop page's tab while it is showing
    long long gold_value_ = 0, gems_value_ = 0;
    std::array<NavEntry, 5> nav_{};
    gfx::WidgetRef settings_, road_, leagues_, update_modal_, panel_;
    // Swipe: where the press went down and whether it may turn the page.
    gfx::Vec2 press_at_{0, 0};
    bool press_may_swipe_ = false;
    // Pages on their way, moved by the menu's own clock: nothing but a new slide of the
    // same page or the page's end can cut one short, so every page ends at its place.
    struct PageSlide {
        gfx::WidgetRef page;
        float from = 0, to = 0;
        double elapsed = 0;
        bool free_after = false;
    };
    std::vector<PageSlide> slides_;
    ScopedConnection slide_clock_;
    int update_checks_ = 0;
    // Built once per menu, kept across the language switch's rebuilds.
    std::shared_ptr<menu::PiecePreviewProgram> preview_program_;
    Connections listening_;
    // Checks that come back after the menu went away look here first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zatra
