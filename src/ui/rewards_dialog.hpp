#pragma once
// The dialog every grant of rewards opens: a flowing grid of reward views, with the cards
// of a pack face down until tapped or revealed all at once ("REVEAL ALL", one card every
// 0.12 s), then a press that closes it.
#include "data/reward.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/scheduler.hpp"

#include <string>
#include <vector>

namespace zatra {

class CardView;
class GameServices;

class RewardsDialog : public gfx::StackLayer {
public:
    static constexpr double REVEAL_STEP = 0.12;

    RewardsDialog(GameServices& services, const std::string& title, const std::vector<Reward>& rewards);
    ~RewardsDialog() override;

    const std::vector<CardView*>& cards() const { return cards_; }
    gfx::Button* button() const { return button_; }
    int face_down_count() const;
    // What the button does: reveal what is hidden, or close.
    void press_button();
    Signal<> closed;

private:
    GameServices& services_;
    std::vector<CardView*> cards_;
    gfx::Button* button_ = nullptr;
    std::vector<ScopedTimer> reveals_;
};

}  // namespace zatra
