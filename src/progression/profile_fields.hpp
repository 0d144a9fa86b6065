#pragma once
// Helpers the profile's files share: text clean-up for names, defensive readers for saved
// objects (a missing key or a value of the wrong kind gives the default), and small lists.
#include "engine/json_util.hpp"
#include "progression/player_profile.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zatra::profile_fields {

inline constexpr const char* DEFAULT_DECK_NAME = "Baralho 1";

const std::vector<std::string>& catalogue();

bool in_catalogue(const std::string& id);

bool is_tactician(const std::string& id);

int add_clamped(int a, long long b);

// Invalid UTF-8 sequences become U+FFFD.
std::string valid_utf8(const std::string& s);

bool is_blank(char c);

std::string strip(const std::string& s);

// The first `max_chars` characters of valid UTF-8 text.
std::string cut_chars(const std::string& s, int max_chars);

// Stripped, cut, and stripped again: a cut may end on a blank.
std::string clean_name(const std::string& s, int max_chars);

const Json* field(const Json& d, const char* key);

long long whole(const Json* v, long long def, long long lo = -PlayerProfile::MAX_AMOUNT,
                long long hi = PlayerProfile::MAX_AMOUNT);

int whole_int(const Json* v, long long def, long long lo = -PlayerProfile::MAX_AMOUNT,
              long long hi = PlayerProfile::MAX_AMOUNT);

bool yes_no(const Json* v, bool def);

std::string text(const Json* v, const std::string& def);

// An array's elements as texts (non-text elements are skipped); anything else is empty.
std::vector<std::string> text_list(const Json* v);

std::vector<int> int_list(const Json* v, std::vector<int> def);

// Keeps the entries within [lo, hi], first occurrence only, order kept.
void keep_range(std::vector<int>& v, int lo, int hi);

bool contains(const std::vector<int>& v, int x);

void log_line(const std::string& line);

// One credential entry per profile folder, named by the folder's full path.
std::string secret_key(const std::filesystem::path& dir);

LocalTime system_local_time();

}  // namespace zatra::profile_fields
