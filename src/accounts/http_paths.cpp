/*
 * Judges request paths before routing and makes them fit for a log. target_path cuts the query
 * off, plain_path accepts a narrow set of spellings, and names_internal asks whether a path could
 * be understood as lying under /internal by a looser reader. loggable_path escapes what should not
 * reach a log raw.
 */
#include "accounts/http_paths.hpp"

#include <vector>

namespace zatra::accounts {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An incomplete or non-hex escape is copied unchanged: "%4" and "%zz" stay as they are.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::string_view target_path(std::string_view target) {
    const auto end = target.find_first_of("?#");
    return end == std::string_view::npos ? target : target.substr(0, end);
}

// Refuses capitals, dots, percent signs, doubled slashes and a trailing slash, so an accepted path
// has one spelling.
bool plain_path(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    char prev = '/';
    for (std::size_t i = 1; i < path.size(); ++i) {
        const char c = path[i];
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '/' && prev != '/');
        if (!ok) return false;
        prev = c;
    }
    return true;
}

bool names_internal(std::string_view raw) {
    // Decode until stable (bounded), so "%2569nternal" is caught as well as "%69nternal".
    std::string p(raw);
    for (int round = 0; round < 4; ++round) {
        std::string d = percent_decode(p);
        if (d == p) break;
        p = std::move(d);
    }
    // Folding comes after decoding so that "%5C" and "%49" are covered too.
    for (char& c : p) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    std::vector<std::string> segments;
    std::size_t i = 0;
    // i may equal the size after a trailing slash; substr then yields an empty segment.
    while (i <= p.size()) {
        const auto slash = p.find('/', i);
        std::string seg = p.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (const auto semi = seg.find(';'); semi != std::string::npos) seg.resize(semi);
        // Blanks and NULs around a segment are dropped by some front ends; drop them here too.
        while (!seg.empty() && (seg.back() == ' ' || seg.back() == '\0' || seg.back() == '\t')) seg.pop_back();
        while (!seg.empty() && (seg.front() == ' ' || seg.front() == '\0' || seg.front() == '\t')) seg.erase(0, 1);
        // "/a/../internal;x" pushes "a", drops it at "..", and ends with "internal" in front, so
        // the answer is true. At the root ".." has nothing to drop.
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    return !segments.empty() && segments.front() == "internal";
}

std::string loggable_path(std::string_view path) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        // Tested before each character, so the last escape may bring the text to 202 before the
        // dots.
        if (out.size() >= 200) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(ch);
        // Escaping '%' itself keeps a literal "%0A", logged as "%250A", distinct from a real
        // newline.
        if (c < 0x21 || c >= 0x7F || c == '%') {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace zatra::accounts
