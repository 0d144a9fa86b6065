#pragma once
// The fixed catalogue of cosmetic skins: table backgrounds, piece looks and card frames.
// Static members only; which skins a player owns lives in PlayerProfile.
#include "data/table_color.hpp"

#include <array>
#include <string>
#include <vector>

namespace zatra {

class Loc;

struct SkinInfo {
    std::string id;
    std::string name_pt;
    std::string name_en;
    int rarity = 0;        // Skins::Rarity
    std::string currency;  // "free", "gold", "gems" or "pass"
    int price = 0;
    // Piece skins only.
    bool owner_tint = false;  // drawn in the owning player's colour
    TableColor tint;
    float shine = 0.0f;               // 0..1
    TableColor glow{0xFFFFFF, 0.0f};  // alpha 0: no glow
    // Card skins only.
    TableColor frame;
    TableColor frame_light;

    // A skin that does not exist is an empty record.
    bool empty() const { return id.empty(); }
};

class Skins {
public:
    static constexpr const char* TYPE_BACKGROUND = "background";
    static constexpr const char* TYPE_PIECE = "piece";
    static constexpr const char* TYPE_CARD = "card";
    // Every loop over skin types follows this order.
    static constexpr std::array<const char*, 3> TYPES{TYPE_BACKGROUND, TYPE_PIECE, TYPE_CARD};
    // The default skin of each type, in the order of TYPES.
    static constexpr std::array<const char*, 3> DEFAULTS{"default", "classic", "classic"};
    // Where a type stands in TYPES; -1 for any other text.
    static int type_index(const std::string& type);

    enum Rarity { COMMON = 0, RARE = 1, EPIC = 2, LEGENDARY = 3 };

    static const std::vector<SkinInfo>& BACKGROUNDS();
    static const std::vector<SkinInfo>& PIECES();
    static const std::vector<SkinInfo>& CARDS();

    // The default skin of a type ("default", "classic", "classic"); empty for other types.
    static std::string default_for(const std::string& type);
    static bool is_type(const std::string& type);

    // The table of a type; an empty list for any other type.
    static const std::vector<SkinInfo>& list(const std::string& type);
    // The entry, or an empty record when the type or the id is not in the catalogue. Ids are
    // only unique within a type, so every look-up takes both.
    static SkinInfo info(const std::string& type, const std::string& id);
    static bool exists(const std::string& type, const std::string& id) { return !info(type, id).empty(); }

    // The name in the current language, or the id itself for a skin that does not exist.
    static std::string display_name(const std::string& type, const std::string& id, const Loc& loc);
    // "FUNDOS" / "BACKGROUNDS" ...; any other type gives the type text itself.
    static std::string type_name(const std::string& type, const Loc& loc);
    // "COMUM" / "COMMON" ...; any other value gives the empty text.
    static std::string rarity_name(int rarity, const Loc& loc);
    // Any other value gives white.
    static TableColor rarity_color(int rarity);

    // "art/backgrounds/bg_<id>.jpg", or its "_thumb" picture.
    static std::string background_path(const std::string& id, bool thumb = false);
    // "art/card_backs/back_<id>.png" when that picture exists under the resource root,
    // otherwise the common back "art/ui/card_back.png".
    static std::string card_back_path(const std::string& id);
    // The card skin's frame colours; for an id that is not a card skin the theme's gold
    // border and bright gold.
    static TableColor card_frame(const std::string& id);
    static TableColor card_frame_light(const std::string& id);

    // The theme's GOLD_BORDER and GOLD_BRIGHT, repeated here because the rules layer cannot
    // see the theme.
    static constexpr TableColor FALLBACK_FRAME{0xE0A93B, 1.0f};
    static constexpr TableColor FALLBACK_FRAME_LIGHT{0xF7DD8E, 1.0f};
};

}  // namespace zatra
