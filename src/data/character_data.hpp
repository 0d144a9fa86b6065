/*
 * Holds a tactician's stats and bilingual texts as plain values, with defaults that stand until a
 * reader overwrites them. Text getters take the Loc on each call, so no language is stored here.
 */
#pragma once
// The static definition of one kind of Tactician, stored inside its tactician card.
#include <string>

namespace zatra {

class Loc;

// A new enumerator in these enums also needs a row in its name table, and a class or movement type
// needs a display case.
enum class TacticianClass { WIZARD, WARRIOR, CAVALARY, HEALER, ASSASSIN, ARCHER };
enum class MovementType { VERTICAL_HORIZONTAL, DIAGONAL, ALL_DIRECTIONS, L_SHAPE, SLIDING_LINE };
enum class AttackType { SINGLE, AREA };

struct CharacterData {
    // When this and both ability texts are empty, CharacterCard shows the card's description
    // instead.
    std::string id;
    std::string name_pt;
    std::string name_en;
    TacticianClass tactician_class = TacticianClass::WARRIOR;
    int hp = 1;
    int damage = 1;
    int movement = 1;
    MovementType movement_type = MovementType::VERTICAL_HORIZONTAL;
    int attack_range = 1;
    AttackType attack_type = AttackType::SINGLE;
    int attack_cost = 1;
    bool ignores_armor = false;
    std::string ability_pt;
    std::string ability_en;
    std::string piece_texture_path;

    std::string get_display_name(const Loc& loc) const;
    std::string get_ability(const Loc& loc) const;
    bool is_healer() const { return tactician_class == TacticianClass::HEALER; }

    static std::string class_display_name(TacticianClass cls, const Loc& loc);
    static std::string movement_type_name(MovementType mt, const Loc& loc);
};

// Enum names as stored in card definitions ("WIZARD", "L_SHAPE"...); false when unknown.
bool parse_tactician_class(const std::string& s, TacticianClass& out);
bool parse_movement_type(const std::string& s, MovementType& out);
bool parse_attack_type(const std::string& s, AttackType& out);
// Returns "?" for a value with no table row, which the parsers reject.
const char* to_string(TacticianClass c);
const char* to_string(MovementType m);
const char* to_string(AttackType a);

}  // namespace zatra
