#pragma once
// Reading card definitions from their stored form (data/cards_db/<id>.json).
#include "data/cards/card_base.hpp"
#include "engine/json_util.hpp"

#include <filesystem>
#include <string>

namespace zatra {

// The typed card of a definition, or none when the record is not of the documented shape
// (unknown kind or effect, wrong field types). *error gets the reason.
CardPtr parse_card_definition(const Json& j, std::string* error = nullptr);

// The definition stored in that file, or none when it is missing, unreadable or malformed.
CardPtr load_card_file(const std::filesystem::path& path, std::string* error = nullptr);

// The stored form of a card, as parse_card_definition reads it.
OrderedJson card_definition_json(const CardBase& card);

}  // namespace zatra
