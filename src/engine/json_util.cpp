/*
 * Reads JSON fields without trusting their presence or type. Each reader checks for the key before
 * fetching it, since fetching a missing one throws, then checks the type and falls back to the
 * default.
 */
#include "engine/json_util.hpp"

#include <cmath>
#include <limits>

namespace zatra {

std::optional<Json> parse_json(const std::string& text, std::string* error) {
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

bool json_has(const Json& j, const char* key) { return j.is_object() && j.contains(key); }

std::optional<std::int64_t> as_integer(const Json& v) {
    if (v.is_number_integer()) {
        // The library counts unsigned numbers as integers too, so they are singled out here; one
        // above the signed maximum would turn negative in the cast.
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 becomes 3,
        // while 3.5 and 1e19 give nothing.
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A real such as 2.0 is accepted as 2, but the string "2" gives the default.
std::int64_t json_int(const Json& j, const char* key, std::int64_t def) {
    if (!json_has(j, key)) return def;
    auto v = as_integer(j.at(key));
    return v ? *v : def;
}

double json_number(const Json& j, const char* key, double def) {
    if (!json_has(j, key)) return def;
    const auto& v = j.at(key);
    return v.is_number() ? v.get<double>() : def;
}

bool json_bool(const Json& j, const char* key, bool def) {
    if (!json_has(j, key)) return def;
    const auto& v = j.at(key);
    // Numbers are not taken as truth values, so 1 gives the default.
    return v.is_boolean() ? v.get<bool>() : def;
}

std::string json_string(const Json& j, const char* key, const std::string& def) {
    if (!json_has(j, key)) return def;
    const auto& v = j.at(key);
    return v.is_string() ? v.get<std::string>() : def;
}

// Returns a copy, as the array reader does, so changes to the result do not reach the source.
Json json_object(const Json& j, const char* key) {
    if (json_has(j, key) && j.at(key).is_object()) return j.at(key);
    return Json::object();
}

Json json_array(const Json& j, const char* key) {
    if (json_has(j, key) && j.at(key).is_array()) return j.at(key);
    return Json::array();
}

}  // namespace zatra
