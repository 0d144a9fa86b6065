#pragma once
// Small questions for the operating system that the game asks through SDL.
#include <string>
#include <string_view>

namespace zatra::gfx {

// The operating system's name as SDL tells it ("Linux", "Android", "iOS", "Windows"...).
std::string platform_name();

// Opens an http or https address in the system browser. Anything else (file:, a program's
// own scheme, text with spaces or control characters) is refused with a message in `error`.
bool open_url(const std::string& url, std::string& error);
// Random-input runs turn opening addresses off for the whole process: open_url then
// refuses every address, so no tap can start a browser.
void set_open_url_blocked(bool blocked);
// The check open_url makes.
bool is_web_address(std::string_view url);

// Reads "WxH" (for --window): both sides whole numbers from 120 to 8192.
bool parse_window_size(std::string_view text, int& w, int& h, std::string& error);

}  // namespace zatra::gfx
