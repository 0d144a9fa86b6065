#include "accounts/json_check.hpp"

#include "engine/utf8.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zatra::accounts {

namespace {

class Checker {
public:
    Checker(std::string_view s, std::size_t max_depth) : p_(s.data()), end_(s.data() + s.size()), max_(max_depth) {}

    JsonCheck run() {
        // One flag per open container: true for an object. Grown only as deep as the text goes.
        std::vector<bool> open;
        blanks();
        for (;;) {
            // Here a value is expected.
            if (p_ == end_) return JsonCheck::INVALID;
            const char c = *p_;
            if (c == '{' || c == '[') {
                if (open.size() >= max_) return JsonCheck::TOO_DEEP;
                ++p_;
                blanks();
                const bool object = c == '{';
                if (p_ != end_ && *p_ == (object ? '}' : ']')) {
                    ++p_;  // empty container: a complete value
                } else {
                    open.push_back(object);
                    if (object && !key()) return JsonCheck::INVALID;
                    continue;
                }
            } else if (!scalar()) {
                return JsonCheck::INVALID;
            }
            // A value is complete: close containers, or go on to the next element.
            for (;;) {
                blanks();
                if (open.empty()) return p_ == end_ ? JsonCheck::OK : JsonCheck::INVALID;
                if (p_ == end_) return JsonCheck::INVALID;
                const bool object = open.back();
                if (*p_ == ',') {
                    ++p_;
                    blanks();
                    if (object && !key()) return JsonCheck::INVALID;
                    break;
                }
                if (*p_ != (object ? '}' : ']')) return JsonCheck::INVALID;
                ++p_;
                open.pop_back();
            }
        }
    }

private:
    void blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // A member name and its colon; leaves p_ before the value.
    bool key() {
        if (p_ == end_ || *p_ != '"' || !string()) return false;
        blanks();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        blanks();
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    bool scalar() {
        switch (*p_) {
            case '"': return string();
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default: return number();
        }
    }

    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != start;
    }

    bool number() {
        const char* start = p_;
        bool plain = true;  // an integer: whole numbers of any size are fine
        if (p_ != end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0')
            ++p_;
        else if (*p_ >= '1' && *p_ <= '9')
            digits();
        else
            return false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            plain = false;
            if (!digits()) return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            plain = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
        }
        // Parsers read long integers and every other number as doubles and refuse what
        // overflows one; so do we.
        const std::size_t len = static_cast<std::size_t>(p_ - start);
        if (!plain || len > 18) {
            const std::string text(start, len);
            if (std::isinf(std::strtod(text.c_str(), nullptr))) return false;
        }
        return true;
    }

    int hex4() {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return -1;
        }
        return v;
    }

    // One UTF-8 sequence of two to four bytes starting at p_ (called only for bytes >= 0x80).
    bool utf8() {
        const std::size_t len = utf8_sequence_length(p_, static_cast<std::size_t>(end_ - p_));
        if (len < 2) return false;
        p_ += len;
        return true;
    }

    bool string() {
        ++p_;  // the opening quote
        for (;;) {
            // Plain ASCII runs are the common case: skip them quickly.
            while (p_ != end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++p_;
            }
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            // A backslash.
            ++p_;
            if (p_ == end_) return false;
            const char e = *p_++;
            if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') continue;
            if (e != 'u') return false;
            const int u = hex4();
            if (u < 0) return false;
            if (u >= 0xDC00 && u <= 0xDFFF) return false;  // a low surrogate first
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                p_ += 2;
                const int low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) return false;
            }
        }
    }

    const char* p_;
    const char* end_;
    std::size_t max_;
};

}  // namespace

JsonCheck check_json(std::string_view text, std::size_t max_depth) { return Checker(text, max_depth).run(); }

}  // namespace zatra::accounts
