/*
 * Converts tool effects to and from their stored names, both ways through one table.
 */
#include "data/cards/tool_card.hpp"

#include "data/cards/effect_names.hpp"

namespace zatra {

namespace {
// Rows are matched by content, not position, so their order is free, but the array size must grow
// with each added row.
constexpr std::array<std::pair<const char*, ToolEffect>, 6> kNames{{
    {"CHEAPER_ATTACKS", ToolEffect::CHEAPER_ATTACKS},
    {"REACTIVE_HEAL_ON_SURVIVE", ToolEffect::REACTIVE_HEAL_ON_SURVIVE},
    {"BONUS_MAX_HP", ToolEffect::BONUS_MAX_HP},
    {"DAMAGE_REDUCTION_LIMITED_USES", ToolEffect::DAMAGE_REDUCTION_LIMITED_USES},
    {"DOUBLE_MOVEMENT", ToolEffect::DOUBLE_MOVEMENT},
    {"EXTRA_MOVEMENT_ALWAYS", ToolEffect::EXTRA_MOVEMENT_ALWAYS},
}};
}  // namespace

bool parse_tool_effect(const std::string& s, ToolEffect& out) { return detail::parse_enum_name(kNames, s, out); }
const char* to_string(ToolEffect e) { return detail::enum_value_name(kNames, e); }

}  // namespace zatra
