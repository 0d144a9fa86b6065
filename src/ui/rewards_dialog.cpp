/*
 * Lays out granted rewards and lets one button first reveal the cards, then close the dialog. The
 * constructor adds one view per plain reward, or one card per pulled id, and records the cards in
 * cards_. press_button() decides by how many of those are still face down, so cards tapped by hand
 * count as revealed.
 */
#include "ui/rewards_dialog.hpp"

#include "ui/card_view.hpp"
#include "ui/game_services.hpp"
#include "ui/shop_widgets.hpp"

namespace zatra {

using namespace gfx;
using T = UITheme;

RewardsDialog::RewardsDialog(GameServices& services, const std::string& title, const std::vector<Reward>& rewards)
    : services_(services) {
    name = "rewards_dialog";
    UITheme& theme = services.ui_theme;
    UITheme::Modal modal = theme.make_modal(title, 1000.f);
    auto* flow = modal.content->add<FlowContainer>(14.f, 14.f);
    flow->name = "rewards";
    flow->set_alignment(BoxAlign::CENTER);
    for (const Reward& reward : rewards) {
        if (reward.pulled.empty()) {
            flow->add_child(ShopWidgets::reward_view(services, reward, {240, 220}));
            continue;
        }
        for (const std::string& id : reward.pulled) {
            auto* holder = flow->add<Widget>();
            holder->name = "card_holder";
            holder->set_mouse_filter(MouseFilter::IGNORE);
            holder->set_custom_min_size({180, 252});
            auto* view = holder->add<CardView>(services);
            view->setup_id(id, true);
            // Worked out from the unscaled card size, so the middle of the full-size card meets
            // the middle of the holder.
            view->set_position({(180 - CardView::BASE_SIZE.x) * 0.5f, (252 - CardView::BASE_SIZE.y) * 0.5f});
            view->set_scale({0.6f, 0.6f});
            view->set_interactive(true, false);
            view->tapped.connect([](CardView& v) { v.flip_to_face_up(); });
            cards_.push_back(view);
        }
    }
    auto* center = modal.content->add<CenterContainer>();
    center->set_mouse_filter(MouseFilter::IGNORE);
    const bool has_cards = !cards_.empty();
    button_ = center->add_child(
        theme.make_button(has_cards ? services.loc.t("REVELAR TODAS", "REVEAL ALL") : std::string("OK"),
                          T::BUTTON_GREEN, {420, 100}, 38));
    button_->name = "rewards_button";
    button_->pressed.connect([this] { press_button(); });
    add_child(std::move(modal.root));
}

RewardsDialog::~RewardsDialog() = default;

int RewardsDialog::face_down_count() const {
    int n = 0;
    for (const CardView* v : cards_) n += v->face_down ? 1 : 0;
    return n;
}

void RewardsDialog::press_button() {
    // Without cards the count is zero, so the first press closes. Listeners are told before the
    // removal is queued.
    if (face_down_count() == 0) {
        closed.emit();
        queue_free();
        return;
    }
    double delay = 0;
    for (CardView* v : cards_) {
        if (!v->face_down) continue;
        // A delayed turn holds a reference to check rather than a bare pointer, since the card may
        // be gone by then.
        WidgetRef ref = v->ref();
        auto turn = [ref] {
            if (auto* view = static_cast<CardView*>(ref.get())) view->flip_to_face_up();
        };
        if (delay == 0)
            turn();
        else
            reveals_.emplace_back(services_.scheduler, delay, turn);
        // Advances only for hidden cards, so those already turned leave no pause: three hidden
        // ones turn at 0, 0.12 and 0.24 seconds.
        delay += REVEAL_STEP;
    }
    button_->set_text(services_.loc.t("CONTINUAR", "CONTINUE"));
}

}  // namespace zatra
