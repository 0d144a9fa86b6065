/*
 * Wraps libsodium calls for callers that want plain strings and integers; each public function
 * starts the library first, so no set-up call is needed.
 */
#include "engine/crypto.hpp"

#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace zatra {
namespace {
void ensure_sodium() {
    // Runs once, even with several threads; sodium_init() gives 1 when already started, which also
    // counts as success.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("libsodium could not start");
}
std::string to_hex(const unsigned char* p, std::size_t n) {
    // sodium_bin2hex() also writes a closing zero, so 2 bytes need 5 characters; the last is then
    // dropped.
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), p, n);
    out.pop_back();
    return out;
}
}  // namespace

std::string random_hex(std::size_t n_bytes) {
    ensure_sodium();
    std::vector<unsigned char> buf(n_bytes);
    randombytes_buf(buf.data(), buf.size());
    return to_hex(buf.data(), buf.size());
}

std::string sha256_hex(std::string_view text) {
    ensure_sodium();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return to_hex(out, sizeof out);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    ensure_sodium();
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::uint32_t secure_uniform(std::uint32_t upper) {
    ensure_sodium();
    return randombytes_uniform(upper);
}

}  // namespace zatra
