#pragma once
// A tactician card: deploying it puts its Tactician on one of the player's back rows.
#include "data/cards/card_base.hpp"
#include "data/character_data.hpp"

#include <memory>

namespace zatra {

class CharacterCard : public CardBase {
public:
    CharacterCard() = default;

    CharacterData character;

    Category get_category() const override { return Category::TACTICIAN; }
    TargetKind get_target_kind() const override { return TargetKind::DEPLOY_TILE; }
    // The Tactician's ability, or the description when the card has no tactician data.
    std::string get_card_text(const Loc& loc) const override;
    std::shared_ptr<CardBase> clone() const override { return std::make_shared<CharacterCard>(*this); }
    bool refresh_from(const CardBase& def) override { return refresh_same_kind(*this, def); }

    // The character data as shared by the units it deploys (one copy per card). Inline: every
    // deploy asks.
    std::shared_ptr<const CharacterData> shared_character() const {
        if (!shared_) make_shared_character();
        return shared_;
    }

private:
    void make_shared_character() const;
    mutable std::shared_ptr<const CharacterData> shared_;
};

}  // namespace zatra
