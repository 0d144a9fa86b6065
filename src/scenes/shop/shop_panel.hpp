#pragma once
// The shop: the daily gift, the three daily card offers and the card packs (offers tab),
// the cosmetic skins with previews (skins tab) and the gem-for-gold trades (gems tab).
// Every price, rule and refusal is the profile's; the panel shows them, calls the chosen
// operation, shows its answer and builds the tab again from the profile.
#include "scenes/menu/menu_panel.hpp"

#include "engine/gfx/button.hpp"
#include "engine/gfx/label.hpp"
#include "engine/scheduler.hpp"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zatra {

struct PieceShading;

class ShopPanel : public MenuPanel {
public:
    static constexpr std::array<const char*, 3> TABS{"offers", "skins", "gems"};
    // A press on a purchase within this time of the last one is the same touch twice (a
    // double tap), not a second purchase.
    static constexpr double PRESS_GUARD = 0.35;

    ShopPanel(GameServices& services, std::string first_tab = "offers");
    ~ShopPanel() override;

    static bool valid_tab(const std::string& tab);

    std::string get_title() const override;
    void build_content() override;
    bool blocks_swipe_at(gfx::Vec2 canvas_point) const override;

    // Shows a tab (an unknown key shows the offers); the shell calls it while the shop shows.
    void _show_tab(const std::string& tab);
    void show_skin_type(const std::string& type);

    // ---- state, for tests and scripts
    const std::string& tab() const { return tab_; }
    const std::string& skin_type() const { return skin_type_; }
    gfx::Label* feedback() const { return feedback_; }
    gfx::Label* gold_label() const { return gold_; }
    gfx::Label* gems_label() const { return gems_; }
    gfx::ScrollArea* body() const;
    const std::vector<gfx::Label*>& countdowns() const { return countdowns_; }
    int tab_builds() const { return tab_builds_; }
    // A dialog the shop opened (rewards or card detail) is still up.
    bool dialog_open() const;
    // "Novas ofertas em 01:02:03" for a number of seconds.
    std::string countdown_text(int seconds) const;

private:
    void build_tab();
    void build_offers(gfx::VBox& body);
    void build_skins(gfx::VBox& body);
    void build_gems(gfx::VBox& body);
    void section(gfx::VBox& body, const std::string& title, const std::string& subtitle = {}, bool countdown = false);
    gfx::VBox* cell(gfx::Widget& parent, float width, gfx::Color border);
    std::unique_ptr<gfx::Button> price(const std::string& currency, int amount, gfx::Vec2 size, int text_size);
    void show_message(const std::string& text, bool ok);
    void refresh_pills();
    // Scrolls the body to `y` once it is laid out (a few frames at most).
    void scroll_later(float y, int tries);
    void tick();
    // False for a press that follows the last purchase too closely.
    bool take_press();
    // The offers on screen belong to a day that has ended: the tab is built again instead.
    bool offers_stale();

    void claim_gift();
    void buy_offer(int slot);
    void open_card_detail(const std::string& card_id);
    void buy_pack(const std::string& kind);
    void buy_skin(const std::string& type, const std::string& id);
    void equip_skin(const std::string& type, const std::string& id);
    void trade(int index);

    std::string tab_;
    std::string skin_type_ = "background";
    gfx::Label *gold_ = nullptr, *gems_ = nullptr, *feedback_ = nullptr;
    std::array<gfx::Button*, 3> tab_buttons_{};
    gfx::Widget* body_holder_ = nullptr;
    gfx::WidgetRef body_;
    std::vector<gfx::Label*> countdowns_;
    std::vector<gfx::WidgetRef> dialogs_;
    std::string offers_day_;
    double last_press_ = -1e9;
    int tab_builds_ = 0;
    ScopedTimer tick_;
    ScopedConnection restore_;
    Connections listening_;
    std::shared_ptr<PieceShading> shading_;
};

}  // namespace zatra
