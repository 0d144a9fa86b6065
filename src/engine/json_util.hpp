#pragma once
// JSON helpers: defensive field readers for data from outside (files, packets, replies) and
// file reading/writing. Readers never throw: a missing key or a wrong type gives the default.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zatra {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Parses text; nullopt (and the reason in *error) for invalid JSON or invalid UTF-8.
std::optional<Json> parse_json(const std::string& text, std::string* error = nullptr);

bool json_has(const Json& j, const char* key);
std::int64_t json_int(const Json& j, const char* key, std::int64_t def = 0);
double json_number(const Json& j, const char* key, double def = 0.0);
bool json_bool(const Json& j, const char* key, bool def = false);
std::string json_string(const Json& j, const char* key, const std::string& def = "");
// The value at key when it is an object / array, else an empty one.
Json json_object(const Json& j, const char* key);
Json json_array(const Json& j, const char* key);
// A number that is integral (an integer, or a real with no fraction) as an integer.
std::optional<std::int64_t> as_integer(const Json& v);

}  // namespace zatra
