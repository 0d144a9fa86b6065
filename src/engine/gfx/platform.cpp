/*
 * Wraps a few SDL calls and checks the text that goes with them. open_url() passes an address to
 * the system only after is_web_address() accepts it and the process-wide block is off.
 */
#include "engine/gfx/platform.hpp"

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <charconv>

namespace zatra::gfx {

namespace {
std::atomic<bool> open_url_blocked{false};
}

std::string platform_name() { return SDL_GetPlatform(); }

void set_open_url_blocked(bool blocked) { open_url_blocked = blocked; }

bool is_web_address(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() <= p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    if (!starts("https://") && !starts("http://")) return false;
    // Read as unsigned, bytes from 0x80 up pass; as signed values they would be negative and fail
    // the test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool open_url(const std::string& url, std::string& error) {
    if (!is_web_address(url)) {
        error = "not a web address: refusing to open it";
        return false;
    }
    if (open_url_blocked) {
        error = "opening addresses is turned off in this run";
        return false;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        error = std::string("the browser does not open: ") + SDL_GetError();
        return false;
    }
    error.clear();
    return true;
}

bool parse_window_size(std::string_view text, int& w, int& h, std::string& error) {
    const auto x = text.find_first_of("xX");
    auto num = [](std::string_view s, int& out) {
        if (s.empty()) return false;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole part must be used up, so "960px" or a second x fails. A number too big for int
        // fails here too and gets the format message, not the range one.
        return ec == std::errc() && p == s.data() + s.size();
    };
    int pw = 0, ph = 0;
    if (x == std::string_view::npos || !num(text.substr(0, x), pw) || !num(text.substr(x + 1), ph)) {
        error = "--window wants WIDTHxHEIGHT, for example 540x960";
        return false;
    }
    if (pw < 120 || ph < 120 || pw > 8192 || ph > 8192) {
        error = "--window sides must be from 120 to 8192";
        return false;
    }
    // The outputs are written only now, so a refused text leaves the caller's size as it was.
    w = pw;
    h = ph;
    error.clear();
    return true;
}

}  // namespace zatra::gfx
