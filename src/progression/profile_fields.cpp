/*
 * Gives the profile code tolerant readers for JSON values, clean-up for names and a few list, log
 * and clock helpers. Readers take the pointer that field returns, null for a missing key, so a
 * lookup and its default combine in one expression without exceptions. They check only the kind
 * and numeric range of a value; what it means for the game is left to the caller.
 */
#include "progression/profile_fields.hpp"

#include "core/loc.hpp"
#include "data/arenas.hpp"
#include "data/battle_pass.hpp"
#include "data/cards/card_catalogue.hpp"
#include "data/ranks.hpp"
#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "engine/utf8.hpp"
#include "progression/secret_store.hpp"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <system_error>

namespace zatra::profile_fields {

const std::vector<std::string>& catalogue() { return CardCatalogue::ALL_CARD_NAMES; }

bool in_catalogue(const std::string& id) {
    const auto& c = catalogue();
    return std::find(c.begin(), c.end(), id) != c.end();
}

bool is_tactician(const std::string& id) {
    const auto& c = CardCatalogue::CHARACTER_CARD_NAMES;
    return std::find(c.begin(), c.end(), id) != c.end();
}

int add_clamped(int a, long long b) {
    // The sum is made in 64 bits so it cannot overflow int before the clamp: 3 plus -5 gives 0,
    // and a sum above MAX_AMOUNT stays at MAX_AMOUNT.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, 0, PlayerProfile::MAX_AMOUNT));
}

std::string valid_utf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // A length of 0 marks a byte that starts no valid sequence. It is replaced alone and the
        // scan resumes at the next byte, so valid text after it survives.
        const std::size_t len = utf8_sequence_length(s.data() + i, s.size() - i);
        if (len) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string strip(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string cut_chars(const std::string& s, int max_chars) {
    int chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx and are not counted. The cut falls on the
        // first byte of the next character: "née" cut to 2 gives "né", which is three bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == max_chars) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

std::string clean_name(const std::string& s, int max_chars) {
    // Validation comes first because cut_chars relies on proper lead bytes, and the first strip
    // keeps leading blanks from using up the allowance.
    return strip(cut_chars(strip(valid_utf8(s)), max_chars));
}

// The pointer leads into d, so it must not outlive d or a change to it.
const Json* field(const Json& d, const char* key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

long long whole(const Json* v, long long def, long long lo, long long hi) {
    if (!v) return def;
    // Tested before the signed case, because is_number_integer is also true for unsigned values
    // and reading a very large one as signed would make it negative.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(hi) ? hi : std::max(lo, static_cast<long long>(u));
    }
    if (v->is_number_integer()) return std::clamp<long long>(v->get<std::int64_t>(), lo, hi);
    double d = 0.0;
    if (v->is_number_float()) {
        d = v->get<double>();
    } else if (v->is_string()) {
        // A number written as text (a hand-edited file) still counts; other texts do not.
        const std::string& s = v->get_ref<const std::string&>();
        char* end = nullptr;
        const char* begin = s.c_str();
        // strtod would skip leading blanks, so they are refused here.
        if (s.empty() || s.size() > 64 || is_blank(s.front())) return def;
        d = std::strtod(begin, &end);
        // The whole text must be consumed: "12" is read as 12, while "12x" gives the default.
        if (end != begin + s.size()) return def;
    } else {
        return def;
    }
    // Fractions are dropped towards zero, so 12.9 becomes 12. An infinity passes the NaN test and
    // ends at one of the bounds.
    d = std::trunc(d);
    if (std::isnan(d)) return def;
    // The bounds are settled while still in double, since casting a value outside the range of
    // long long is undefined.
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
}

int whole_int(const Json* v, long long def, long long lo, long long hi) {
    // The cast keeps the value only while def, lo and hi all fit an int.
    return static_cast<int>(whole(v, def, lo, hi));
}

bool yes_no(const Json* v, bool def) {
    if (!v) return def;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    return def;
}

std::string text(const Json* v, const std::string& def) {
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    // A number where text is expected is kept as its written form: 42 becomes "42".
    if (v->is_number_integer()) return v->dump();
    if (v->is_number_float()) return v->dump();
    return def;
}

std::vector<std::string> text_list(const Json* v) {
    std::vector<std::string> out;
    if (!v || !v->is_array()) return out;
    for (const auto& e : *v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
    }
    return out;
}

std::vector<int> int_list(const Json* v, std::vector<int> def) {
    if (!v) return def;
    std::vector<int> out;
    // Only a missing key gives def; a value of another kind gives an empty list.
    if (!v->is_array()) return out;
    for (const auto& e : *v) {
        if (e.is_number()) out.push_back(whole_int(&e, 0));
    }
    return out;
}

void keep_range(std::vector<int>& v, int lo, int hi) {
    std::set<int> seen;
    std::vector<int> out;
    for (int x : v) {
        // The insert reports false for a number already seen, which drops the repeat: 3, 1, 3
        // becomes 3, 1.
        if (x >= lo && x <= hi && seen.insert(x).second) out.push_back(x);
    }
    v = std::move(out);
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string secret_key(const std::filesystem::path& dir) {
    std::error_code ec;
    // Resolves links and relative parts, so different spellings of one folder share a key. It also
    // works when the end of the path does not exist yet.
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
    if (ec) p = dir;
    std::string key = p.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

LocalTime system_local_time() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so both are shifted to calendar numbers.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zatra::profile_fields
