#pragma once
// Thin wrappers over libsodium for the account service.
#include <cstddef>
#include <string>
#include <string_view>

namespace zatra::accounts {

// Must be called once before any other function here; false when libsodium cannot start.
bool crypto_init();

std::string random_hex(std::size_t bytes);
std::string random_base64url(std::size_t bytes);
std::string sha256_hex(std::string_view data);
// Raw 32-byte digest, the form stored for tokens and states.
std::string sha256_raw(std::string_view data);
std::string base64url(std::string_view data);

// Argon2id with libsodium's interactive limits; empty on failure (out of memory).
std::string hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);

bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace zatra::accounts
