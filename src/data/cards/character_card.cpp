#include "data/cards/character_card.hpp"

#include "core/loc.hpp"

namespace zatra {

std::string CharacterCard::get_card_text(const Loc& loc) const {
    // A card read without tactician data has an empty id there: show its description.
    if (character.id.empty() && character.ability_pt.empty() && character.ability_en.empty())
        return get_description(loc);
    return character.get_ability(loc);
}

void CharacterCard::make_shared_character() const {
    // Made on first use and kept; the data does not change during play.
    shared_ = std::make_shared<const CharacterData>(character);
}

}  // namespace zatra
