/*
 * Converts fielder effects to and from their stored names, both ways through one table.
 */
#include "data/cards/fielder_card.hpp"

#include "data/cards/effect_names.hpp"

namespace zatra {

namespace {
// A new effect needs a row here; without it, its name fails to parse.
constexpr std::array<std::pair<const char*, FielderEffect>, 3> kNames{{
    {"PLACE_OBSTACLE", FielderEffect::PLACE_OBSTACLE},
    {"PLACE_MINE", FielderEffect::PLACE_MINE},
    {"PLACE_TIMED_BOMB", FielderEffect::PLACE_TIMED_BOMB},
}};
}  // namespace

bool parse_fielder_effect(const std::string& s, FielderEffect& out) { return detail::parse_enum_name(kNames, s, out); }
const char* to_string(FielderEffect e) { return detail::enum_value_name(kNames, e); }

}  // namespace zatra
