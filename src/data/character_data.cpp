/*
 * Supplies the texts and the stored names of the tactician data. Display texts come from a pair of
 * Portuguese and English strings handed to Loc, while stored names come from constant tables
 * searched in either direction. The two sets are independent: changing a label leaves stored cards
 * readable, changing a table string does not.
 */
#include "data/character_data.hpp"

#include "core/loc.hpp"

#include <array>
#include <utility>

namespace zatra {

std::string CharacterData::get_display_name(const Loc& loc) const { return loc.t(name_pt, name_en); }
std::string CharacterData::get_ability(const Loc& loc) const { return loc.t(ability_pt, ability_en); }

// Labels differ from the stored names in places: CAVALARY is shown as "Cavalo" or "Cavalry", and
// WARRIOR as "Cavaleiro" or "Warrior".
std::string CharacterData::class_display_name(TacticianClass cls, const Loc& loc) {
    switch (cls) {
        case TacticianClass::WIZARD: return loc.t("Mago", "Wizard");
        case TacticianClass::WARRIOR: return loc.t("Cavaleiro", "Warrior");
        case TacticianClass::CAVALARY: return loc.t("Cavalo", "Cavalry");
        case TacticianClass::HEALER: return loc.t("Curandeira", "Healer");
        case TacticianClass::ASSASSIN: return loc.t("Assassino", "Assassin");
        case TacticianClass::ARCHER: return loc.t("Arqueiro", "Archer");
    }
    // Reached only by a value outside the enumerators, such as a cast integer. With no default
    // label above, compilers can warn when a new class lacks a case.
    return "?";
}

std::string CharacterData::movement_type_name(MovementType mt, const Loc& loc) {
    switch (mt) {
        case MovementType::VERTICAL_HORIZONTAL: return loc.t("Vert./Horiz.", "Orthogonal");
        case MovementType::DIAGONAL: return loc.t("Diagonal", "Diagonal");
        case MovementType::ALL_DIRECTIONS: return loc.t("Todas", "All directions");
        case MovementType::L_SHAPE: return loc.t("Em L", "L-shape");
        case MovementType::SLIDING_LINE: return loc.t("Linha", "Sliding line");
    }
    return "?";
}

namespace {
// Returns at the first exact match. An unknown or empty name gives false and leaves out as it was.
template <class E, std::size_t N>
bool parse_enum(const std::array<std::pair<const char*, E>, N>& names, const std::string& s, E& out) {
    for (const auto& [n, v] : names)
        if (s == n) {
            out = v;
            return true;
        }
    return false;
}
// The reverse search; the result points to a string literal from the table, so it stays valid for
// the whole run and must not be freed.
template <class E, std::size_t N>
const char* enum_name(const std::array<std::pair<const char*, E>, N>& names, E v) {
    for (const auto& [n, e] : names)
        if (e == v) return n;
    return "?";
}
// "CAVALARY" is the key that stored cards must use; "CAVALRY" would not parse.
constexpr std::array<std::pair<const char*, TacticianClass>, 6> kClasses{{{"WIZARD", TacticianClass::WIZARD},
                                                                          {"WARRIOR", TacticianClass::WARRIOR},
                                                                          {"CAVALARY", TacticianClass::CAVALARY},
                                                                          {"HEALER", TacticianClass::HEALER},
                                                                          {"ASSASSIN", TacticianClass::ASSASSIN},
                                                                          {"ARCHER", TacticianClass::ARCHER}}};
constexpr std::array<std::pair<const char*, MovementType>, 5> kMoves{
    {{"VERTICAL_HORIZONTAL", MovementType::VERTICAL_HORIZONTAL},
     {"DIAGONAL", MovementType::DIAGONAL},
     {"ALL_DIRECTIONS", MovementType::ALL_DIRECTIONS},
     {"L_SHAPE", MovementType::L_SHAPE},
     {"SLIDING_LINE", MovementType::SLIDING_LINE}}};
constexpr std::array<std::pair<const char*, AttackType>, 2> kAttacks{
    {{"SINGLE", AttackType::SINGLE}, {"AREA", AttackType::AREA}}};
}  // namespace

// The table passed in fixes the enum type, so each wrapper accepts only the names of its own enum.
bool parse_tactician_class(const std::string& s, TacticianClass& out) { return parse_enum(kClasses, s, out); }
bool parse_movement_type(const std::string& s, MovementType& out) { return parse_enum(kMoves, s, out); }
bool parse_attack_type(const std::string& s, AttackType& out) { return parse_enum(kAttacks, s, out); }
const char* to_string(TacticianClass c) { return enum_name(kClasses, c); }
const char* to_string(MovementType m) { return enum_name(kMoves, m); }
const char* to_string(AttackType a) { return enum_name(kAttacks, a); }

}  // namespace zatra
