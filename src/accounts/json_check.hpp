#pragma once
// A strict JSON check in one pass without building anything: cloud profiles are stored as
// the text the device sent, so every upload is checked, and that check is the costliest
// step of an upload when done by a full parser.
#include <cstddef>
#include <string_view>

namespace zatra::accounts {

enum class JsonCheck { OK, INVALID, TOO_DEEP };

// RFC 8259 JSON text (any value at the top, blanks around it) with strings of valid UTF-8
// and well-formed \u escapes (surrogates in pairs). Arrays and objects nested deeper than
// max_depth give TOO_DEEP. The same texts as nlohmann::json::accept, without its byte-order
// mark allowance.
JsonCheck check_json(std::string_view text, std::size_t max_depth);

}  // namespace zatra::accounts
