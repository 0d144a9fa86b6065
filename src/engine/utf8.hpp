#pragma once
// UTF-8 checking shared by everything that takes text from files, peers and services.
#include <cstddef>

namespace zatra {

// Length of the well-formed UTF-8 sequence at p (with `avail` bytes left), or 0 when the bytes
// there are not one: stray continuation bytes, overlong forms, surrogates, values past
// U+10FFFF and sequences cut short all give 0.
inline std::size_t utf8_sequence_length(const char* p, std::size_t avail) {
    if (avail == 0) return 0;
    const auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (avail < len) return 0;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        const auto b = static_cast<unsigned char>(p[k]);
        if (b < 0x80 || b > 0xBF) return 0;
    }
    return len;
}

}  // namespace zatra
