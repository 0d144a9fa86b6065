/*
 * A linear search over one name/value table serves both directions, so parsing and printing cannot
 * drift apart.
 */
#pragma once
// Looking enum values up by their stored names.
#include <array>
#include <string>
#include <utility>

namespace zatra::detail {

template <class E, std::size_t N>
bool parse_enum_name(const std::array<std::pair<const char*, E>, N>& names, const std::string& s, E& out) {
    for (const auto& [n, v] : names)
        if (s == n) {
            out = v;
            return true;
        }
    // On a miss out keeps its previous value, so a default set by the caller survives.
    return false;
}

template <class E, std::size_t N>
const char* enum_value_name(const std::array<std::pair<const char*, E>, N>& names, E v) {
    for (const auto& [n, e] : names)
        if (e == v) return n;
    return "?";
}

}  // namespace zatra::detail
