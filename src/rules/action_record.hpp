#pragma once
// Action records: one player action in the keyed form online play sends and replays keep
// ("play", "move", "attack", "undo", "end", each with `pid`), applied through the public rule
// operations and never around them; and the state checksum of the match a set of services
// holds, with a readable account of the fields that enter it.
#include "engine/json_util.hpp"

#include <string>

namespace zatra {

class Services;

// A tile of an action record: {x, y} with integer or real members, or a list of two numbers.
// Reals are cut to whole numbers; anything else (or values out of range) is no tile.
struct TileValue {
    bool present = false;
    int x = 0;
    int y = 0;
};
TileValue decode_tile(const Json& v);
Json encode_tile(int x, int y);

// "play", "move", "attack", "undo" or "end".
bool is_action_kind(const std::string& t);

// Applies one action record; the empty text when the rules accepted it, else their refusal
// (or the record's own: not this player's turn, no such card or piece).
std::string apply_action_record(Services& services, const Json& action);

// The state checksum text of the match held by `services` now.
std::string match_state_checksum(const Services& services);

// The fields the checksum sums up, one per line, for a person reading a desync report.
std::string checksum_fields_dump(const Services& services);

}  // namespace zatra
