/*
 * Builds three constant skin tables and answers questions about them by type text and id. Each
 * table is a function-local static, made on the first call and handed out by reference, so its
 * entries stay put for the rest of the run. A look-up goes from list(), which turns the type text
 * into a table, to info(), which scans it and copies the entry out. The display name and frame
 * getters call info() and put a fallback in place of an empty record. card_back_path() also asks
 * the disk, so its answer depends on the installed pictures.
 */
#include "data/skins.hpp"

#include "core/loc.hpp"
#include "engine/storage.hpp"

#include <array>
#include <string_view>
#include <system_error>

namespace zatra {

namespace {

// Fills only the fields shared by all types. The piece and card fields keep their SkinInfo
// defaults, which for a background means a white tint and no glow.
SkinInfo plain(const char* id, const char* pt, const char* en, int rarity, const char* currency, int price) {
    SkinInfo s;
    s.id = id;
    s.name_pt = pt;
    s.name_en = en;
    s.rarity = rarity;
    s.currency = currency;
    s.price = price;
    return s;
}

// The tint comes as bare RGB and gets alpha 1; the glow comes with its own alpha, since 0 there
// switches it off.
SkinInfo piece(const char* id, const char* pt, const char* en, int rarity, const char* currency, int price,
               bool owner_tint, std::uint32_t tint, float shine, TableColor glow) {
    SkinInfo s = plain(id, pt, en, rarity, currency, price);
    s.owner_tint = owner_tint;
    s.tint = {tint, 1.0f};
    s.shine = shine;
    s.glow = glow;
    return s;
}

SkinInfo card(const char* id, const char* pt, const char* en, int rarity, const char* currency, int price,
              std::uint32_t frame, std::uint32_t frame_light) {
    SkinInfo s = plain(id, pt, en, rarity, currency, price);
    s.frame = {frame, 1.0f};
    s.frame_light = {frame_light, 1.0f};
    return s;
}

constexpr TableColor NO_GLOW{0xFFFFFF, 0.0f};

}  // namespace

const std::vector<SkinInfo>& Skins::BACKGROUNDS() {
    static const std::vector<SkinInfo> t = {
        plain("default", "Mesa Clássica", "Classic Table", COMMON, "free", 0),
        plain("forest", "Floresta Encantada", "Enchanted Forest", COMMON, "gold", 150),
        plain("night", "Noite Estrelada", "Starry Night", RARE, "gems", 60),
        plain("dragon", "Fogo do Dragão", "Dragon Fire", EPIC, "gems", 120),
        plain("arcane", "Tempestade Arcana", "Arcane Storm", LEGENDARY, "pass", 0),
    };
    return t;
}

// DEFAULTS refers to "classic" by its text, so a new id for that entry has to be set there too. It
// is the one piece here with owner_tint on.
const std::vector<SkinInfo>& Skins::PIECES() {
    static const std::vector<SkinInfo> t = {
        piece("classic", "Clássica", "Classic", COMMON, "free", 0, true, 0xFFFFFF, 0.0f, NO_GLOW),
        piece("jade", "Jade", "Jade", RARE, "gold", 500, false, 0x5FD49A, 0.25f, NO_GLOW),
        piece("obsidian", "Obsidiana", "Obsidian", EPIC, "gems", 80, false, 0x4A4458, 0.15f, {0xB26BFF, 0.9f}),
        piece("gold", "Ouro Real", "Royal Gold", LEGENDARY, "gems", 150, false, 0xF2C14E, 0.85f, NO_GLOW),
        piece("frost", "Gelo Eterno", "Eternal Frost", LEGENDARY, "pass", 0, false, 0xA8E6FF, 0.6f, {0xE6FAFF, 0.8f}),
    };
    return t;
}

// The colours of "classic" equal FALLBACK_FRAME and FALLBACK_FRAME_LIGHT, so an unknown card id
// gets the same frame as the default card.
const std::vector<SkinInfo>& Skins::CARDS() {
    static const std::vector<SkinInfo> t = {
        card("classic", "Clássica", "Classic", COMMON, "free", 0, 0xE0A93B, 0xF7DD8E),
        card("ruby", "Rubi", "Ruby", RARE, "gold", 400, 0xD2384E, 0xFF9AA8),
        card("emerald", "Esmeralda", "Emerald", EPIC, "gems", 60, 0x2FB36B, 0x9CF2C0),
        card("shadow", "Sombra", "Shadow", EPIC, "gems", 100, 0x8C7BB8, 0xD9CCFF),
        card("diamond", "Diamante", "Diamond", LEGENDARY, "pass", 0, 0x6FD8F2, 0xF0FDFF),
    };
    return t;
}

std::string Skins::default_for(const std::string& type) {
    const int i = type_index(type);
    // The test for -1 has to come before the cast, which would turn it into a huge index. "card"
    // gives 2 and so the third default, "classic".
    return i < 0 ? std::string() : std::string(DEFAULTS[static_cast<std::size_t>(i)]);
}

int Skins::type_index(const std::string& type) {
    // As views, so that a text of another length is told apart without reading it.
    static constexpr std::array<std::string_view, 3> names{TYPES[0], TYPES[1], TYPES[2]};
    // The names are listed by hand, so a type added to TYPES stops the build here until it is
    // listed too.
    static_assert(names.size() == TYPES.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (type == names[i]) return static_cast<int>(i);
    return -1;
}

bool Skins::is_type(const std::string& type) {
    return type == TYPE_BACKGROUND || type == TYPE_PIECE || type == TYPE_CARD;
}

const std::vector<SkinInfo>& Skins::list(const std::string& type) {
    // Static because a reference is returned; callers can loop over the result without checking
    // the type first.
    static const std::vector<SkinInfo> none;
    if (type == TYPE_BACKGROUND) return BACKGROUNDS();
    if (type == TYPE_PIECE) return PIECES();
    if (type == TYPE_CARD) return CARDS();
    return none;
}

// The first match wins, so a repeated id would hide the later entry. The result is a copy, which
// the caller may change without touching the table.
SkinInfo Skins::info(const std::string& type, const std::string& id) {
    for (const auto& s : list(type)) {
        if (s.id == id) return s;
    }
    return {};
}

std::string Skins::display_name(const std::string& type, const std::string& id, const Loc& loc) {
    const SkinInfo s = info(type, id);
    // Tested before translating, as an empty record would give an empty name in both languages.
    if (s.empty()) return id;
    return loc.t(s.name_pt, s.name_en);
}

std::string Skins::type_name(const std::string& type, const Loc& loc) {
    if (type == TYPE_BACKGROUND) return loc.t("FUNDOS", "BACKGROUNDS");
    if (type == TYPE_PIECE) return loc.t("PEÇAS", "PIECES");
    if (type == TYPE_CARD) return loc.t("CARTAS", "CARDS");
    return type;
}

std::string Skins::rarity_name(int rarity, const Loc& loc) {
    switch (rarity) {
        case COMMON: return loc.t("COMUM", "COMMON");
        case RARE: return loc.t("RARA", "RARE");
        case EPIC: return loc.t("ÉPICA", "EPIC");
        case LEGENDARY: return loc.t("LENDÁRIA", "LEGENDARY");
        default: return "";
    }
}

TableColor Skins::rarity_color(int rarity) {
    switch (rarity) {
        case COMMON: return {0xA7BEC4, 1.0f};
        case RARE: return {0x4FA3FF, 1.0f};
        case EPIC: return {0xB26BFF, 1.0f};
        case LEGENDARY: return {0xF7C948, 1.0f};
        default: return {0xFFFFFF, 1.0f};
    }
}

std::string Skins::background_path(const std::string& id, bool thumb) {
    return "art/backgrounds/bg_" + id + (thumb ? "_thumb" : "") + ".jpg";
}

// Tests the full path under the resource root but returns the relative one: "ruby" gives
// "art/card_backs/back_ruby.png".
std::string Skins::card_back_path(const std::string& id) {
    const std::string own = "art/card_backs/back_" + id + ".png";
    // With an error code the file test answers false instead of throwing, so a failed look-up also
    // ends at the common back.
    std::error_code ec;
    // An id with a path separator is no skin of ours and must not reach outside the folder.
    if (id.find('/') == std::string::npos && id.find("..") == std::string::npos &&
        std::filesystem::is_regular_file(resource_path(own), ec)) {
        return own;
    }
    return "art/ui/card_back.png";
}

TableColor Skins::card_frame(const std::string& id) {
    const SkinInfo s = info(TYPE_CARD, id);
    return s.empty() ? FALLBACK_FRAME : s.frame;
}

TableColor Skins::card_frame_light(const std::string& id) {
    const SkinInfo s = info(TYPE_CARD, id);
    return s.empty() ? FALLBACK_FRAME_LIGHT : s.frame_light;
}

}  // namespace zatra
