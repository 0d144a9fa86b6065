#pragma once
// The common base of every card: its catalogue id, texts and picture. The five kinds derive
// from it; cards are shared objects compared by identity, so two copies of one id are two cards.
#include <memory>
#include <string>
#include <typeinfo>

namespace zatra {

class Loc;

class CardBase {
public:
    enum class Category { TACTICIAN, ITEM, TOOL, FIELDER, SUPPORTER };
    enum class TargetKind { NONE, OWN_UNIT, ENEMY_UNIT, DEPLOY_TILE, FREE_TILE };

    CardBase() = default;
    virtual ~CardBase() = default;

    std::string id;
    std::string name_pt;
    std::string name_en;
    std::string desc_pt;
    std::string desc_en;
    std::string art_path;

    virtual Category get_category() const { return Category::SUPPORTER; }
    virtual TargetKind get_target_kind() const { return TargetKind::NONE; }
    virtual std::string get_display_name(const Loc& loc) const;
    virtual std::string get_description(const Loc& loc) const;
    virtual std::string get_card_text(const Loc& loc) const { return get_description(loc); }
    // The resource path of the card's picture, or "" when it has none or the file is missing.
    virtual std::string get_art() const;

    // A separate copy of this definition: decks hold copies, never the cached definition.
    virtual std::shared_ptr<CardBase> clone() const { return std::make_shared<CardBase>(*this); }
    // Makes this card an exact copy of `def` again, reusing its storage; false (and nothing
    // changed) when `def` is of another kind. Lets a deck reuse cards that nobody holds.
    virtual bool refresh_from(const CardBase& def) { return refresh_same_kind(*this, def); }

    static std::string category_name(Category c);
    static std::string category_plural(Category c);

protected:
    template <class T>
    static bool refresh_same_kind(T& self, const CardBase& def) {
        if (typeid(self) != typeid(def)) return false;
        self = static_cast<const T&>(def);
        return true;
    }
};

using CardPtr = std::shared_ptr<CardBase>;

// Enum names as stored in card definitions ("TACTICIAN", "ITEM"...); false when unknown.
bool parse_category(const std::string& s, CardBase::Category& out);
const char* to_string(CardBase::Category c);

}  // namespace zatra
