/*
 * Builds the common frame of a menu screen and runs its life from show() to close(). show() picks
 * the embedded or the full-screen look, stacks the title above an expanding body, and then lets
 * the subclass fill that body through build_content(). close() tells listeners first and frees the
 * panel afterwards. A simple subclass shows a "coming soon" card in the same frame.
 */
#include "scenes/menu/menu_panel.hpp"

#include "engine/gfx/widgets.hpp"
#include "ui/game_services.hpp"
#include "ui/menu_background.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

MenuPanel::MenuPanel(GameServices& services) : services_(services) { name = "menu_panel"; }

MenuPanel::~MenuPanel() = default;

void MenuPanel::show() {
    // The frame is built once; a second call would stack another on top of it.
    if (shown_) return;
    shown_ = true;
    fill_parent();
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    if (embedded) {
        set_mouse_filter(MouseFilter::PASS);
        add<ColorRect>(T::BACKGROUND.with_alpha(0.3f))->fill_parent();
    } else {
        set_mouse_filter(MouseFilter::STOP);
        add<MenuBackground>(theme, services_.player_profile)->fill_parent();
    }
    // Only the full-screen form adds the safe area at the top to its margin.
    const Margins m = embedded ? Margins{24, 18, 24, 18} : Margins{36, 40 + theme.safe_top(), 36, 40};
    auto* margin = add<MarginContainer>(m);
    margin->fill_parent();
    auto* column = margin->add<VBox>(embedded ? 16.f : 24.f);
    const std::string title = get_title();
    if (embedded) {
        column->add_child(theme.make_label(title, 52, T::GOLD_BRIGHT));
    } else {
        auto* header = column->add<HBox>(20.f);
        Button* back = header->add_child(theme.make_button(loc.t("VOLTAR", "BACK"), T::BUTTON_GREY, {220, 90}, 34));
        back->name = "panel_back";
        back->pressed.connect([this] { close(); });
        auto* label = header->add_child(theme.make_label(title, 64, T::GOLD_BRIGHT));
        label->set_h_flags(FILL | EXPAND);
        label->set_v_align(VAlign::CENTER);
        // An empty box as wide as the BACK button balances the row, so the title is centred on the
        // screen and not on the space left over.
        header->add<Widget>()->set_custom_min_size({220, 0});
    }
    content = column->add<VBox>(20.f);
    content->set_v_flags(FILL | EXPAND);
    // Comes last because build_content() adds to content, which is null until the lines above.
    build_content();
}

void MenuPanel::close() {
    // A second press before the panel is freed must not emit closed again.
    if (free_queued()) return;
    closed.emit();
    queue_free();
}

SoonPanel::SoonPanel(GameServices& services, std::string title_pt, std::string title_en)
    : MenuPanel(services), title_pt_(std::move(title_pt)), title_en_(std::move(title_en)) {}

std::string SoonPanel::get_title() const { return services_.loc.t(title_pt_, title_en_); }

void SoonPanel::build_content() {
    UITheme& theme = services_.ui_theme;
    const Loc& loc = services_.loc;
    auto* center = content->add<CenterContainer>();
    center->set_v_flags(FILL | EXPAND);
    auto* box = center->add_child(theme.make_panel(T::SURFACE.with_alpha(0.9f), T::GOLD_BORDER, 3, 22));
    box->set_custom_min_size({760, 0});
    auto* col = box->add<VBox>(18.f);
    col->add_child(theme.make_label(loc.t("EM BREVE", "COMING SOON"), 54, T::GOLD_BRIGHT));
    auto* line = col->add_child(theme.make_label(
        loc.t("Este ecrã chega numa próxima versão.", "This screen arrives in a coming version."), 30, T::TEXT_MUTED));
    line->set_autowrap(true);
}

}  // namespace zatra
