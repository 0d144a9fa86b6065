#pragma once
// A tool card: equipped on one of the player's units without a tool, for that unit's life.
#include "data/cards/card_base.hpp"

#include <memory>
#include <string>

namespace zatra {

enum class ToolEffect {
    CHEAPER_ATTACKS,
    REACTIVE_HEAL_ON_SURVIVE,
    BONUS_MAX_HP,
    DAMAGE_REDUCTION_LIMITED_USES,
    DOUBLE_MOVEMENT,
    EXTRA_MOVEMENT_ALWAYS,
};

bool parse_tool_effect(const std::string& s, ToolEffect& out);
const char* to_string(ToolEffect e);

class ToolCard : public CardBase {
public:
    ToolCard() = default;

    ToolEffect effect = ToolEffect::CHEAPER_ATTACKS;
    int value = 1;
    int duration = 0;

    Category get_category() const override { return Category::TOOL; }
    TargetKind get_target_kind() const override { return TargetKind::OWN_UNIT; }
    std::shared_ptr<CardBase> clone() const override { return std::make_shared<ToolCard>(*this); }
    bool refresh_from(const CardBase& def) override { return refresh_same_kind(*this, def); }
};

}  // namespace zatra
