#pragma once
// A fielder card: leaves a Boulder, a mine or a time bomb on a free tile.
#include "data/cards/card_base.hpp"

#include <memory>
#include <string>

namespace zatra {

enum class FielderEffect { PLACE_OBSTACLE, PLACE_MINE, PLACE_TIMED_BOMB };

bool parse_fielder_effect(const std::string& s, FielderEffect& out);
const char* to_string(FielderEffect e);

class FielderCard : public CardBase {
public:
    FielderCard() = default;

    FielderEffect effect = FielderEffect::PLACE_OBSTACLE;
    int value = 0;
    int duration = 0;

    Category get_category() const override { return Category::FIELDER; }
    TargetKind get_target_kind() const override { return TargetKind::FREE_TILE; }
    std::shared_ptr<CardBase> clone() const override { return std::make_shared<FielderCard>(*this); }
    bool refresh_from(const CardBase& def) override { return refresh_same_kind(*this, def); }
};

}  // namespace zatra
