/*
 * Checks and normalises text from outside: user names, passwords, display names and version
 * strings. The functions keep no state and work on bytes, with utf8_length as the one place that
 * decodes characters; valid_password builds on it. Name handling is limited to ASCII, so its
 * results do not depend on the locale.
 */
#include "accounts/validation.hpp"

namespace zatra::accounts {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
}  // namespace

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool valid_user_name(std::string_view n) {
    if (n.size() < USER_NAME_MIN || n.size() > USER_NAME_MAX) return false;
    for (char c : n)
        if (!name_char(c)) return false;
    return true;
}

// Folds ASCII capitals only, so "Ana" and "ANA" share a key. Keys are stored in the database, and
// a changed mapping would no longer find the existing ones.
std::string name_key(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

// Counts code points, not bytes, and gives nullopt for malformed input. The bytes C3 A9 decode to
// (3 << 6) | 0x29 = 0xE9 and count as one.
std::optional<std::size_t> utf8_length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return std::nullopt;
        // Must come before the inner loop, which would otherwise read past the end of a truncated
        // sequence.
        if (i + len > s.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not text.
        static constexpr char32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused.
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += len;
        ++count;
    }
    return count;
}

bool valid_password(std::string_view password) {
    const auto n = utf8_length(password);
    return n && *n >= PASSWORD_MIN && *n <= PASSWORD_MAX;
}

// "Ação 7!" becomes "Ao_7". The result can be empty or very short; complete_ticket replaces stems
// under three bytes.
std::string name_stem_from(std::string_view display) {
    std::string out;
    for (char c : display) {
        if (out.size() >= USER_NAME_MAX - 4) break;  // room for a numeric suffix
        // Letters outside ASCII are dropped; blanks and punctuation become one '_'.
        if (name_char(c))
            out += c;
        else if (static_cast<unsigned char>(c) < 0x80 && !out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

bool valid_version(std::string_view v) {
    if (v.empty() || v.size() > 32) return false;
    // True when the previous character was a digit. A dot needs one before it and the end needs
    // one too, so "1.20" passes while ".1", "1..2" and "1." fail.
    bool digit_seen = false;
    for (char c : v) {
        if (c >= '0' && c <= '9')
            digit_seen = true;
        else if (c == '.' && digit_seen)
            digit_seen = false;
        else
            return false;
    }
    return digit_seen;
}

}  // namespace zatra::accounts
