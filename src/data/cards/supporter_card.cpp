/*
 * Converts supporter effects to and from their stored names through one table, and derives the
 * card's target from its effect.
 */
#include "data/cards/supporter_card.hpp"

#include "data/cards/effect_names.hpp"

namespace zatra {

namespace {
// An effect without a row here fails to parse and prints as "?".
constexpr std::array<std::pair<const char*, SupporterEffect>, 12> kNames{{
    {"DRAW_CARDS", SupporterEffect::DRAW_CARDS},
    {"BLOCK_MOVEMENT", SupporterEffect::BLOCK_MOVEMENT},
    {"MIRROR_HAND_SIZE", SupporterEffect::MIRROR_HAND_SIZE},
    {"DISCARD_TO_MATCH", SupporterEffect::DISCARD_TO_MATCH},
    {"DRAW_CHARACTER_CARD", SupporterEffect::DRAW_CHARACTER_CARD},
    {"PREVIEW_TOP_CARDS", SupporterEffect::PREVIEW_TOP_CARDS},
    {"FREEZE_SUPPORTERS", SupporterEffect::FREEZE_SUPPORTERS},
    {"BONUS_DAMAGE_NEXT_TURN_TARGET", SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET},
    {"ADD_MANA_NOW", SupporterEffect::ADD_MANA_NOW},
    {"BONUS_MAX_HP_TO_CLASS", SupporterEffect::BONUS_MAX_HP_TO_CLASS},
    {"ALLOW_EXTRA_SUPPORTER", SupporterEffect::ALLOW_EXTRA_SUPPORTER},
    {"EXTRA_ATTACKER", SupporterEffect::EXTRA_ATTACKER},
}};
}  // namespace

bool parse_supporter_effect(const std::string& s, SupporterEffect& out) {
    return detail::parse_enum_name(kNames, s, out);
}
const char* to_string(SupporterEffect e) { return detail::enum_value_name(kNames, e); }

// Fielder, item and tool cards have a fixed target kind; here it is worked out from the current
// effect on each call.
CardBase::TargetKind SupporterCard::get_target_kind() const {
    switch (effect) {
        case SupporterEffect::BLOCK_MOVEMENT: return TargetKind::ENEMY_UNIT;
        case SupporterEffect::BONUS_DAMAGE_NEXT_TURN_TARGET: return TargetKind::OWN_UNIT;
        // Effects without a case land here, so a new one that needs a unit must get its own case
        // above.
        default: return TargetKind::NONE;
    }
}

}  // namespace zatra
