/*
 * Turns JSON card definitions into card objects and back. load_card_file reads and parses the
 * text, then parse_card_definition checks id and kind, builds the matching card type and fills in
 * the shared texts last. The Reader stops at the first bad field and keeps its reason, which
 * travels up to the caller's error string beside a null card. card_definition_json writes the same
 * keys that the parser reads.
 */
#include "data/cards/card_store.hpp"

#include "data/cards/character_card.hpp"
#include "data/cards/fielder_card.hpp"
#include "data/cards/item_card.hpp"
#include "data/cards/supporter_card.hpp"
#include "data/cards/tool_card.hpp"
#include "engine/storage.hpp"

#include <limits>

namespace zatra {

namespace {

// Field readers that tell "absent" (default) from "present with the wrong type" (error).
struct Reader {
    // Only a reference: the JSON must outlive the Reader.
    const Json& j;
    std::string error;

    bool text(const char* key, std::string& out, bool required = false) {
        auto it = j.find(key);
        // An explicit null counts as absent. An optional field then succeeds and leaves out as it
        // was, so the caller's default stands.
        if (it == j.end() || it->is_null()) {
            if (required) fail(key, "missing");
            return !required;
        }
        if (!it->is_string()) return fail(key, "not a text");
        out = it->get<std::string>();
        return true;
    }
    bool integer(const char* key, int& out) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return true;
        const auto v = as_integer(*it);
        // The range is checked before the cast, so a number too large for int is refused instead
        // of being cut down.
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
            return fail(key, "not a whole number");
        out = static_cast<int>(*v);
        return true;
    }
    bool flag(const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return true;
        if (!it->is_boolean()) return fail(key, "not true or false");
        out = it->get<bool>();
        return true;
    }
    // Parse turns the text into the enum and returns false for an unknown name, which the error
    // then quotes.
    template <class E, class Parse>
    bool enumeration(const char* key, E& out, Parse parse, bool required = false) {
        std::string name;
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) {
            if (required) return fail(key, "missing");
            return true;
        }
        if (!it->is_string()) return fail(key, "not a text");
        name = it->get<std::string>();
        if (!parse(name, out)) return fail(key, ("unknown value \"" + name + "\"").c_str());
        return true;
    }
    // Only the first reason is kept. Returning false lets a reader report and fail in one
    // statement.
    bool fail(const char* key, const char* what) {
        if (error.empty()) error = std::string(key) + ": " + what;
        return false;
    }
};

// No field is required here: what is absent keeps the default of CharacterData. The && chain ends
// at the first bad field, so c may be partly filled on failure and the caller must drop it.
bool read_character(const Json& j, CharacterData& c, std::string& error) {
    Reader r{j, {}};
    const bool ok = r.text("id", c.id) && r.text("name_pt", c.name_pt) && r.text("name_en", c.name_en) &&
                    r.enumeration("tactician_class", c.tactician_class, parse_tactician_class) &&
                    r.integer("hp", c.hp) && r.integer("damage", c.damage) && r.integer("movement", c.movement) &&
                    r.enumeration("movement_type", c.movement_type, parse_movement_type) &&
                    r.integer("attack_range", c.attack_range) &&
                    r.enumeration("attack_type", c.attack_type, parse_attack_type) &&
                    r.integer("attack_cost", c.attack_cost) && r.flag("ignores_armor", c.ignores_armor) &&
                    r.text("ability_pt", c.ability_pt) && r.text("ability_en", c.ability_en) &&
                    r.text("piece_texture_path", c.piece_texture_path);
    // The prefix shows that the key is in the nested object, as in "character.hp: not a whole
    // number".
    if (!ok) error = "character." + r.error;
    return ok;
}

// Shared by the four kinds that carry an effect. The effect is required, while value and duration
// are optional. On failure the result is null and the reason stays in r, which is why r is taken
// by reference.
template <class Card, class Effect, class Parse>
std::shared_ptr<Card> read_effect_card(Reader& r, Parse parse) {
    auto card = std::make_shared<Card>();
    card->value = 0;  // stored definitions give 0 when absent
    card->duration = 0;
    Effect effect{};
    if (!r.enumeration("effect", effect, parse, true)) return nullptr;
    card->effect = effect;
    if (!r.integer("value", card->value) || !r.integer("duration", card->duration)) return nullptr;
    return card;
}

}  // namespace

// Returns null on failure and writes the reason only if error is given; on success error is left
// untouched.
CardPtr parse_card_definition(const Json& j, std::string* error) {
    auto failed = [&](const std::string& why) -> CardPtr {
        if (error) *error = why;
        return nullptr;
    };
    if (!j.is_object()) return failed("not an object");
    Reader r{j, {}};
    std::string id;
    CardBase::Category kind{};
    if (!r.text("id", id, true) || !r.enumeration("kind", kind, parse_category, true)) return failed(r.error);
    // The required check above refuses only an absent or null id, so an empty text has to be
    // caught here.
    if (id.empty()) return failed("id: empty");

    CardPtr card;
    // The kind picks the concrete type, which must exist before the common fields can be stored in
    // it.
    switch (kind) {
        case CardBase::Category::TACTICIAN: {
            auto c = std::make_shared<CharacterCard>();
            auto it = j.find("character");
            // A character that is present but not an object is reported as missing too.
            if (it == j.end() || !it->is_object()) return failed("character: missing");
            std::string why;
            if (!read_character(*it, c->character, why)) return failed(why);
            card = c;
            break;
        }
        case CardBase::Category::ITEM: card = read_effect_card<ItemCard, ItemEffect>(r, parse_item_effect); break;
        case CardBase::Category::TOOL: card = read_effect_card<ToolCard, ToolEffect>(r, parse_tool_effect); break;
        case CardBase::Category::FIELDER:
            card = read_effect_card<FielderCard, FielderEffect>(r, parse_fielder_effect);
            break;
        case CardBase::Category::SUPPORTER: {
            auto c = read_effect_card<SupporterCard, SupporterEffect>(r, parse_supporter_effect);
            // The class is optional, but a bad one drops the card, so it ends in the same failure
            // below as a bad effect. The test of c comes first because the effect may already have
            // failed.
            if (c && !r.enumeration("target_class", c->target_class, parse_tactician_class)) c = nullptr;
            card = c;
            break;
        }
    }
    // Reached with null only by the effect kinds, whose reason is in r; a bad Tactician has
    // already returned with its own.
    if (!card) return failed(r.error);
    card->id = id;
    // These texts are optional and stay empty when absent, but a value of another type rejects the
    // whole card.
    if (!r.text("name_pt", card->name_pt) || !r.text("name_en", card->name_en) || !r.text("desc_pt", card->desc_pt) ||
        !r.text("desc_en", card->desc_en) || !r.text("art_path", card->art_path))
        return failed(r.error);
    return card;
}

CardPtr load_card_file(const std::filesystem::path& path, std::string* error) {
    std::string why;
    const auto text = read_file(path, 1u << 20, &why);
    if (!text) {
        // The fallback gives the caller a reason even when read_file left none.
        if (error) *error = why.empty() ? "unreadable" : why;
        return nullptr;
    }
    const auto j = parse_json(*text, &why);
    if (!j) {
        if (error) *error = why;
        return nullptr;
    }
    return parse_card_definition(*j, error);
}

// The common fields come first, then those of the concrete type. Enums are written by name through
// to_string. A field added here needs its reader in parse_card_definition, or it is lost on
// loading.
OrderedJson card_definition_json(const CardBase& card) {
    OrderedJson j;
    j["id"] = card.id;
    j["kind"] = to_string(card.get_category());
    j["name_pt"] = card.name_pt;
    j["name_en"] = card.name_en;
    j["desc_pt"] = card.desc_pt;
    j["desc_en"] = card.desc_en;
    j["art_path"] = card.art_path;
    // The casts find the card's real type at run time, and at most one branch applies. A card of
    // none of these types gets the common fields alone.
    if (const auto* c = dynamic_cast<const CharacterCard*>(&card)) {
        const auto& d = c->character;
        j["character"] = {{"id", d.id},
                          {"name_pt", d.name_pt},
                          {"name_en", d.name_en},
                          {"tactician_class", to_string(d.tactician_class)},
                          {"hp", d.hp},
                          {"damage", d.damage},
                          {"movement", d.movement},
                          {"movement_type", to_string(d.movement_type)},
                          {"attack_range", d.attack_range},
                          {"attack_type", to_string(d.attack_type)},
                          {"attack_cost", d.attack_cost},
                          {"ignores_armor", d.ignores_armor},
                          {"ability_pt", d.ability_pt},
                          {"ability_en", d.ability_en},
                          {"piece_texture_path", d.piece_texture_path}};
    } else if (const auto* i = dynamic_cast<const ItemCard*>(&card)) {
        j["effect"] = to_string(i->effect);
        j["value"] = i->value;
        j["duration"] = i->duration;
    } else if (const auto* t = dynamic_cast<const ToolCard*>(&card)) {
        j["effect"] = to_string(t->effect);
        j["value"] = t->value;
        j["duration"] = t->duration;
    } else if (const auto* f = dynamic_cast<const FielderCard*>(&card)) {
        j["effect"] = to_string(f->effect);
        j["value"] = f->value;
        j["duration"] = f->duration;
    } else if (const auto* s = dynamic_cast<const SupporterCard*>(&card)) {
        j["effect"] = to_string(s->effect);
        j["value"] = s->value;
        j["duration"] = s->duration;
        // Only Supporters carry a target class, matching the extra read in the parser.
        j["target_class"] = to_string(s->target_class);
    }
    return j;
}

}  // namespace zatra
