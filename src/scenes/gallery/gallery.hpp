#pragma once
// The theme's review screen: every factory widget and animation of the theme in the current
// language, the card backs and the table backgrounds, over the menu backdrop. Buttons can
// be pressed (a counter shows it), a dialog opens and closes, and the language, sound and
// music switches work. The page is rebuilt after each switch, as every screen does.
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/screen.hpp"
#include "engine/gfx/widgets.hpp"

#include <map>
#include <string>
#include <vector>

namespace zatra {

class BackgroundLayer;
class GameServices;
class MenuBackground;

class Gallery : public gfx::Screen {
public:
    explicit Gallery(GameServices& services);
    ~Gallery() override;

    void build() override;

    int presses() const { return presses_; }
    // The dialog is a modal layer over the gallery on the navigator.
    bool modal_open() const;
    gfx::ScrollArea* scroll() const { return scroll_; }
    MenuBackground* backdrop() const { return backdrop_; }
    BackgroundLayer* background() const { return background_; }

private:
    std::unique_ptr<gfx::Widget> section(const std::string& title, gfx::VBox*& body);
    gfx::Button* add_button(gfx::Widget& parent, const std::string& text, gfx::Color color, gfx::Vec2 min_size,
                            int font_size);
    void count_press();
    void open_modal();
    void show_background_at(int index, bool instant);
    void burst_at(gfx::Widget& w);

    // Pictures are read once per gallery, not once per rebuild.
    gfx::TextureRef picture(const std::string& relative);

    void build_switches(gfx::VBox& page);
    void build_buttons(gfx::VBox& page);
    void build_texts(gfx::VBox& page);
    void build_palette(gfx::VBox& page);
    void build_hit_points(gfx::VBox& page);
    void build_animations(gfx::VBox& page);
    void build_dialogs(gfx::VBox& page);
    void build_card_backs(gfx::VBox& page);
    void build_backgrounds(gfx::VBox& page);

    GameServices& s_;
    MenuBackground* backdrop_ = nullptr;
    gfx::ScrollArea* scroll_ = nullptr;
    gfx::Widget* overlay_ = nullptr;
    gfx::Label* counter_ = nullptr;
    gfx::Label* count_label_ = nullptr;
    BackgroundLayer* background_ = nullptr;
    gfx::Label* background_name_ = nullptr;
    int presses_ = 0;
    int background_index_ = 0;
    std::uint64_t bursts_ = 0;
    std::map<std::string, gfx::TextureRef> pictures_;
};

}  // namespace zatra
