#pragma once
// Rules for what players may choose as user name and password.
#include <optional>
#include <string>
#include <string_view>

namespace zatra::accounts {

constexpr std::size_t USER_NAME_MIN = 3;
constexpr std::size_t USER_NAME_MAX = 16;
constexpr std::size_t PASSWORD_MIN = 6;
constexpr std::size_t PASSWORD_MAX = 128;

// Surrounding blanks removed (spaces, tabs, line ends).
std::string trim(std::string_view s);

// True for 3 to 16 ASCII letters, digits, '_' or '-'. ASCII only, so that
// "unique without regard to case" is exact and look-alike names cannot exist.
bool valid_user_name(std::string_view trimmed);

// Key under which names are unique: ASCII lower case.
std::string name_key(std::string_view name);

// Number of code points when s is valid UTF-8, nothing otherwise.
std::optional<std::size_t> utf8_length(std::string_view s);

bool valid_password(std::string_view password);

// Turns a provider's display name into a legal user name stem (may be empty).
std::string name_stem_from(std::string_view display);

// Dotted version made of whole numbers, such as "1.2.0".
bool valid_version(std::string_view v);

}  // namespace zatra::accounts
