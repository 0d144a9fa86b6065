/*
 * Wraps libsodium for random tokens, digests, text encodings and password hashes, with std::string
 * results in place of C buffers. The encoders write a terminating NUL, so buffers are made one
 * byte larger and then cut back. crypto_init must have succeeded before the rest is used.
 */
#include "accounts/crypto.hpp"

#include <sodium.h>

#include <vector>

namespace zatra::accounts {

// sodium_init returns 1 when already initialized, so a repeated call also counts as success.
bool crypto_init() { return sodium_init() >= 0; }

// The result has two characters per byte: 16 bytes give 32.
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    std::string out(bytes * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), buf.data(), buf.size());
    out.resize(bytes * 2);
    // sodium_memzero is not optimized away as a plain memset before destruction could be.
    sodium_memzero(buf.data(), buf.size());
    return out;
}

std::string base64url(std::string_view data) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes the NUL: 32 bytes need 44, leaving 43 characters.
    std::string out(sodium_base64_ENCODED_LEN(data.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                      variant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string random_base64url(std::size_t bytes) {
    std::string buf(bytes, '\0');
    randombytes_buf(buf.data(), buf.size());
    std::string out = base64url(buf);
    sodium_memzero(buf.data(), buf.size());
    return out;
}

std::string sha256_raw(std::string_view data) {
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return out;
}

std::string sha256_hex(std::string_view data) {
    const std::string raw = sha256_raw(data);
    std::string out(raw.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    out.resize(raw.size() * 2);
    return out;
}

std::string hash_password(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    // Argon2id named outright: the library's default algorithm could change between versions.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    // The string carries its own salt and cost limits, so verify_password needs nothing else
    // stored.
    return std::string(out);
}

bool verify_password(const std::string& stored_hash, std::string_view password) {
    // An account without a password has an empty hash and matches no password.
    if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // sodium_memcmp takes a single length, so sizes must agree first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zatra::accounts
