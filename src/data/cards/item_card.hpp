#pragma once
// An item card: a one-off effect on one of the player's units; it does not stay in play.
#include "data/cards/card_base.hpp"

#include <memory>
#include <string>

namespace zatra {

enum class ItemEffect { CHEAPER_NEXT_MOVEMENT, HEAL_AND_BONUS_IF_TOOL };

bool parse_item_effect(const std::string& s, ItemEffect& out);
const char* to_string(ItemEffect e);

class ItemCard : public CardBase {
public:
    ItemCard() = default;

    ItemEffect effect = ItemEffect::CHEAPER_NEXT_MOVEMENT;
    int value = 1;
    int duration = 0;

    Category get_category() const override { return Category::ITEM; }
    TargetKind get_target_kind() const override { return TargetKind::OWN_UNIT; }
    std::shared_ptr<CardBase> clone() const override { return std::make_shared<ItemCard>(*this); }
    bool refresh_from(const CardBase& def) override { return refresh_same_kind(*this, def); }
};

}  // namespace zatra
