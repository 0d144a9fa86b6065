#pragma once
// The game's rules as one long scrolling text in the player's language, opened full-screen
// from the settings dialog.
#include "scenes/menu/menu_panel.hpp"

#include <string>

namespace zatra {

namespace gfx {
class RichText;
class ScrollArea;
}  // namespace gfx

class RulesPanel : public MenuPanel {
public:
    static const char* const RULES_PT;
    static const char* const RULES_EN;

    explicit RulesPanel(GameServices& services);
    std::string get_title() const override;
    void build_content() override;

    gfx::RichText* text() const { return text_; }
    gfx::ScrollArea* scroll() const { return scroll_; }

private:
    gfx::RichText* text_ = nullptr;
    gfx::ScrollArea* scroll_ = nullptr;
};

}  // namespace zatra
