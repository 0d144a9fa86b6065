#pragma once
// Secure random bytes, SHA-256 and constant-time comparison (libsodium).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zatra {

// Lower-case hexadecimal of n secure random bytes.
std::string random_hex(std::size_t n_bytes);
// Lower-case hexadecimal SHA-256 of the text.
std::string sha256_hex(std::string_view text);
// Equal texts, compared in time that depends only on the length.
bool constant_time_equal(std::string_view a, std::string_view b);
// A secure random integer in [0, upper).
std::uint32_t secure_uniform(std::uint32_t upper);

}  // namespace zatra
