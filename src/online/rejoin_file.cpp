/*
 * Saves, reads back and deletes one JSON record of a seat in a running match. The secret goes to
 * the credential storage or, failing that, into the file, and read_fresh joins the two again
 * before it checks types, lengths and ranges. stored_secret_ links the calls: it holds the secret
 * the storage is known to have, so write need not store it again and remove knows there is one to
 * clear. With an empty path nothing is read, written or removed.
 */
#include "online/rejoin_file.hpp"

#include "engine/json_util.hpp"
#include "engine/storage.hpp"
#include "progression/secret_store.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zatra {

namespace {
// The length is counted in bytes, and an empty string fails like a missing key.
bool is_text(const Json& j, const char* key, std::size_t max) {
    return j.contains(key) && j[key].is_string() && !j[key].get_ref<const std::string&>().empty() &&
           j[key].get_ref<const std::string&>().size() <= max;
}
bool is_int(const Json& j, const char* key) { return j.contains(key) && j[key].is_number_integer(); }
}  // namespace

std::int64_t RejoinFile::now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string RejoinFile::store_key() const { return "rejoin:" + path_.string(); }

bool RejoinFile::write(const RejoinRecord& r, std::string* error) const {
    if (!enabled()) return false;
    // A failed store leaves stored_secret_ empty, so this write puts the secret in the file and
    // the next write tries the storage again.
    if (stored_secret_ != r.secret && !r.secret.empty()) {
        SecretStore store(store_key());
        stored_secret_ = store.store(r.secret) ? r.secret : std::string();
    }
    Json j = {{"mode", r.mode}, {"address", r.address}, {"port", r.port}, {"match", r.match},
              {"seat", r.seat}, {"started", r.started}, {"seen", r.seen}, {"v", r.protocol}};
    if (stored_secret_ == r.secret && !r.secret.empty())
        j["secret_kept"] = true;
    else
        j["secret"] = r.secret;
    return write_file_atomic(path_, j.dump(), error, 0600);
}

void RejoinFile::remove() const {
    if (!enabled()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    // Storing an empty text overwrites the kept secret; without a known stored secret the storage
    // is not touched.
    if (!stored_secret_.empty()) {
        SecretStore(store_key()).store("");
        stored_secret_.clear();
    }
}

std::optional<RejoinRecord> RejoinFile::read_fresh(double window) const {
    if (!enabled()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return std::nullopt;
    std::optional<RejoinRecord> out;
    if (auto text = read_file(path_, MAX_BYTES)) {
        auto j = parse_json(*text);
        // A secret kept in the credential storage is read back from there.
        std::string kept;
        if (j && j->is_object() && j->contains("secret_kept") && (*j)["secret_kept"] == true &&
            !j->contains("secret")) {
            auto found = SecretStore(store_key()).lookup();
            if (found && !found->empty() && found->size() <= 128) {
                kept = *found;
                (*j)["secret"] = kept;
                // Set before the record is checked, so that a rejected record's secret is cleared
                // by remove below.
                stored_secret_ = kept;
            }
        }
        if (j && j->is_object() && is_text(*j, "mode", 8) && is_text(*j, "address", 253) && is_int(*j, "port") &&
            is_int(*j, "match") && is_int(*j, "seat") && is_text(*j, "secret", 128) && is_int(*j, "started") &&
            is_int(*j, "seen") && is_int(*j, "v")) {
            RejoinRecord r;
            r.mode = json_string(*j, "mode");
            r.address = json_string(*j, "address");
            r.port = static_cast<int>(json_int(*j, "port"));
            r.match = json_int(*j, "match");
            r.seat = static_cast<int>(json_int(*j, "seat"));
            r.secret = json_string(*j, "secret");
            r.started = json_int(*j, "started");
            r.seen = json_int(*j, "seen");
            r.protocol = static_cast<int>(json_int(*j, "v"));
            // A room record is valid only for seat 2, a relay record for either seat.
            const bool sane = (r.mode == "relay" || r.mode == "room") && r.port >= 1 && r.port <= 65535 &&
                              (r.seat == 1 || r.seat == 2) && (r.mode == "relay" || r.seat == 2) && r.started <= r.seen;
            if (sane && seconds_left(r, window) > 0) out = std::move(r);
        }
    }
    if (!out) remove();
    return out;
}

int RejoinFile::seconds_left(const RejoinRecord& r, double window) const {
    // With a window of 60 and a record seen 12.3 s ago, 47.7 s are left, given as 47. Less than
    // one whole second gives 0, which read_fresh treats as over.
    const double age = static_cast<double>(now() - r.seen) / 1000.0;
    // A clock set back since: the file cannot be trusted to say how long ago that was.
    if (age < 0.0) return 0;
    return static_cast<int>(std::max(0.0, std::floor(window - age)));
}

}  // namespace zatra
