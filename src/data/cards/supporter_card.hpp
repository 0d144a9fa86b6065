#pragma once
// A supporter card: a turn-level effect (draws, freezes, coins, extra actions...). At most
// one per turn unless a card allows more; it does not stay in play.
#include "data/cards/card_base.hpp"
#include "data/character_data.hpp"

#include <memory>
#include <string>

namespace zatra {

enum class SupporterEffect {
    DRAW_CARDS,
    BLOCK_MOVEMENT,
    MIRROR_HAND_SIZE,
    DISCARD_TO_MATCH,
    DRAW_CHARACTER_CARD,
    PREVIEW_TOP_CARDS,
    FREEZE_SUPPORTERS,
    BONUS_DAMAGE_NEXT_TURN_TARGET,
    ADD_MANA_NOW,
    BONUS_MAX_HP_TO_CLASS,
    ALLOW_EXTRA_SUPPORTER,
    EXTRA_ATTACKER,
};

bool parse_supporter_effect(const std::string& s, SupporterEffect& out);
const char* to_string(SupporterEffect e);

class SupporterCard : public CardBase {
public:
    SupporterCard() = default;

    SupporterEffect effect = SupporterEffect::DRAW_CARDS;
    int value = 0;
    int duration = 0;
    TacticianClass target_class = TacticianClass::WIZARD;

    Category get_category() const override { return Category::SUPPORTER; }
    TargetKind get_target_kind() const override;
    std::shared_ptr<CardBase> clone() const override { return std::make_shared<SupporterCard>(*this); }
    bool refresh_from(const CardBase& def) override { return refresh_same_kind(*this, def); }
};

}  // namespace zatra
