#pragma once
// The card and reward review screen: every card face of the catalogue, every card back and
// skin preview, detail views of Tacticians bound to a damaged and to a buffed unit, every
// reward kind (inline and in the rewards dialog), the currency widgets, every league badge
// and drawn icon. One page at a time, chosen by the tabs at the top; the language switch
// rebuilds the page, as every screen does.
#include "core/unit.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/screen.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zatra {

class GameServices;
class RewardsDialog;

class CardGallery : public gfx::Screen {
public:
    enum class Page { CARDS, BACKS, DETAIL, REWARDS, ICONS };
    static constexpr int PAGE_COUNT = 5;

    // What the screen opens with: the rewards dialog over the first page, its cards already
    // being revealed (for scripts, whose taps cannot know where the dialog's button lies).
    enum class Dialog { NONE, OPEN, REVEALED };

    explicit CardGallery(GameServices& services, Page first = Page::CARDS, Dialog dialog = Dialog::NONE);
    ~CardGallery() override;

    void build() override;
    void show_page(Page page);
    Page page_shown() const { return page_; }
    gfx::ScrollArea* scroll() const { return scroll_; }
    RewardsDialog* open_rewards();
    // The units the detail page binds its cards to.
    const std::vector<std::shared_ptr<Unit>>& units() const { return units_; }

private:
    void build_cards(gfx::VBox& body);
    void build_backs(gfx::VBox& body);
    void build_detail(gfx::VBox& body);
    void build_rewards(gfx::VBox& body);
    void build_icons(gfx::VBox& body);
    gfx::VBox* section(gfx::VBox& body, const std::string& title);

    GameServices& services_;
    Page page_;
    Dialog dialog_;
    gfx::ScrollArea* scroll_ = nullptr;
    std::vector<std::shared_ptr<Unit>> units_;
};

}  // namespace zatra
