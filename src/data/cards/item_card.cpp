/*
 * Converts item effects to and from their stored names, both ways through one table.
 */
#include "data/cards/item_card.hpp"

#include "data/cards/effect_names.hpp"

namespace zatra {

namespace {
// The strings must match stored cards exactly, since the comparison is case-sensitive.
constexpr std::array<std::pair<const char*, ItemEffect>, 2> kNames{{
    {"CHEAPER_NEXT_MOVEMENT", ItemEffect::CHEAPER_NEXT_MOVEMENT},
    {"HEAL_AND_BONUS_IF_TOOL", ItemEffect::HEAL_AND_BONUS_IF_TOOL},
}};
}  // namespace

bool parse_item_effect(const std::string& s, ItemEffect& out) { return detail::parse_enum_name(kNames, s, out); }
const char* to_string(ItemEffect e) { return detail::enum_value_name(kNames, e); }

}  // namespace zatra
