/*
 * Gives cards their texts and picture path, and converts categories to and from their stored
 * names. One name table serves both directions, so a name that to_string writes is one that
 * parse_category reads back.
 */
#include "data/cards/card_base.hpp"

#include "core/loc.hpp"
#include "engine/storage.hpp"

#include <array>
#include <system_error>
#include <utility>

namespace zatra {

std::string CardBase::get_display_name(const Loc& loc) const { return loc.t(name_pt, name_en); }
std::string CardBase::get_description(const Loc& loc) const { return loc.t(desc_pt, desc_en); }

std::string CardBase::get_art() const {
    if (art_path.empty()) return {};
    const auto p = resource_path(art_path);
    std::error_code ec;
    // The error_code form reports a file system failure as false instead of throwing, so the card
    // just has no picture.
    return std::filesystem::is_regular_file(p, ec) ? p.string() : std::string();
}

namespace {
constexpr std::array<std::pair<const char*, CardBase::Category>, 5> kCategories{{
    {"TACTICIAN", CardBase::Category::TACTICIAN},
    {"ITEM", CardBase::Category::ITEM},
    {"TOOL", CardBase::Category::TOOL},
    {"FIELDER", CardBase::Category::FIELDER},
    {"SUPPORTER", CardBase::Category::SUPPORTER},
}};
}  // namespace

std::string CardBase::category_name(Category c) {
    for (const auto& [n, v] : kCategories)
        if (v == c) return n;
    return {};
}

std::string CardBase::category_plural(Category c) {
    // With no default case, compilers can warn when a new category lacks a plural.
    switch (c) {
        case Category::TACTICIAN: return "TACTICIANS";
        case Category::ITEM: return "ITEMS";
        case Category::TOOL: return "TOOLS";
        case Category::FIELDER: return "FIELDERS";
        case Category::SUPPORTER: return "SUPPORTERS";
    }
    return {};
}

// The match is exact and case-sensitive; out is left untouched when nothing matches.
bool parse_category(const std::string& s, CardBase::Category& out) {
    for (const auto& [n, v] : kCategories)
        if (s == n) {
            out = v;
            return true;
        }
    return false;
}

// The result points at a string literal, so it never expires.
const char* to_string(CardBase::Category c) {
    for (const auto& [n, v] : kCategories)
        if (v == c) return n;
    return "?";
}

}  // namespace zatra
