#pragma once
// Factories of the widgets that show currencies, prices, skins and rewards, the rewards
// dialog that every grant opens, and the icons the game draws itself. Stateless: every
// widget is built fresh and owned by the caller. Drawn widgets are squares drawn again from
// their size; every widget lets pointer input pass, except buttons and the dialog.
#include "data/reward.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/label.hpp"
#include "ui/drawn_picture.hpp"
#include "ui/ui_theme.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class RewardsDialog;

class ShopWidgets {
public:
    static constexpr gfx::Color GEMS_COLOR = gfx::Color::hex(0xB26BFF);

    // A gem for "gems", a blue disc with "XP" for "xp", a gold coin for anything else.
    static std::unique_ptr<gfx::Widget> currency_icon(GameServices& services, const std::string& currency,
                                                      float size = 40.f);
    // The caller fills `label` with the amount.
    struct Pill {
        std::unique_ptr<gfx::Widget> root;
        gfx::Label* label = nullptr;
    };
    static Pill currency_pill(GameServices& services, const std::string& currency, int text_size = 36);
    // Purple for gems, gold for gold; the caller connects the press and disables it when
    // the player cannot pay.
    static std::unique_ptr<gfx::Button> price_button(GameServices& services, const std::string& currency, int price,
                                                     gfx::Vec2 min_size = {260, 84}, int text_size = 32);
    // A preview panel of a background or card skin (piece skins show their three pictures
    // in the owner colour until the piece shading exists).
    static std::unique_ptr<gfx::Widget> skin_preview(GameServices& services, const std::string& skin_type,
                                                     const std::string& skin_id, gfx::Vec2 size,
                                                     gfx::Color owner = UITheme::PLAYER1);
    // The reward's picture with its caption below.
    static std::unique_ptr<gfx::Widget> reward_view(GameServices& services, const Reward& reward, gfx::Vec2 size);
    // Opens the rewards dialog over `parent`; it frees itself when closed.
    static RewardsDialog* show_rewards(GameServices& services, gfx::Widget& parent, const std::string& title,
                                       const std::vector<Reward>& rewards);
    static std::unique_ptr<DrawnPicture> icon(const std::string& kind, float size = 64.f,
                                              gfx::Color color = UITheme::TEXT_PRIMARY);
    static std::unique_ptr<DrawnPicture> rank_badge(int league, float size = 96.f);
};

}  // namespace zatra
