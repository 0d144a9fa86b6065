/*
 * Turns colour text into a Color by trying the exact lower-case names first, then hex digits.
 */
#include "engine/gfx/geometry.hpp"

#include <charconv>

namespace zatra::gfx {

Color Color::parse(std::string_view text, bool* ok) {
    if (ok) *ok = true;
    struct Named {
        std::string_view name;
        std::uint32_t rgb;
    };
    static constexpr Named names[] = {{"white", 0xFFFFFF}, {"black", 0x000000}, {"red", 0xFF0000},
                                      {"green", 0x00FF00}, {"blue", 0x0000FF},  {"yellow", 0xFFFF00},
                                      {"gray", 0x808080},  {"grey", 0x808080},  {"orange", 0xFFA500}};
    for (const auto& n : names)
        if (n.name == text) return hex(n.rgb);
    std::string_view h = text;
    if (!h.empty() && h.front() == '#') h.remove_prefix(1);
    std::uint32_t v = 0;
    if (h.size() == 6 || h.size() == 8) {
        auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
        // from_chars stops quietly at the first non-hex character, so "12345g" is caught only by
        // checking that p reached the end.
        if (ec == std::errc() && p == h.data() + h.size()) {
            if (h.size() == 6) return hex(v);
            // "ff800080" gives rgb 0xff8000 and alpha 0x80 / 255, about 0.5.
            return hex(v >> 8, (v & 0xFF) / 255.f);
        }
    }
    if (ok) *ok = false;
    return Color();
}

}  // namespace zatra::gfx
