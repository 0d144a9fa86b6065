#pragma once
// Remote calls on the wire: one packet is a MessagePack array [call name, arguments...].
// decode() checks the call against its table entry (known name, argument count and types)
// so that handlers only ever see well-formed arguments; anything else is refused with a
// reason for the log. Who may send a call is checked by the receiver (accepted_from).
#include "engine/json_util.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zatra::rpc {

// Largest packet either side accepts; the biggest legitimate call (a queue request with an
// 18-card deck) is well under 2 KB. Also bounds the nesting a hostile packet can make the decoder walk.
constexpr std::size_t MAX_PACKET = 8 * 1024;
// Deepest nesting of containers a packet may have; the deepest legitimate call (a match
// configuration: call, record, record, deck list) has four levels.
constexpr std::size_t MAX_DEPTH = 16;

// The protocol number every device and the server speak; a peer with another is refused.
constexpr int PROTOCOL = 2;

enum class Arg { OBJECT, INTEGER, STRING, ANY };

// Who may send a call, as seen by the receiver.
enum class From {
    ANY_PEER,     // any peer; the receiver's role decides whether it is heeded
    SERVER_SIDE,  // only peer 1, the host or matchmaking server this device connected to
};

struct CallDef {
    std::string_view name;
    std::vector<Arg> args;
    From from;
};

// The table of every call of the protocol.
const std::vector<CallDef>& calls();
const CallDef* find_call(std::string_view name);

struct Call {
    std::string name;
    Json args = Json::array();  // exactly the arguments of the table, type-checked
};

// Encodes a call. The name must be in the table and the arguments must fit it; a call that
// does not is a programming error and gives an empty packet (never sent).
std::vector<std::uint8_t> encode(std::string_view name, Json args);

// Decodes a packet; nullopt with the reason in *why when it is not a valid call.
std::optional<Call> decode(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

// Whether `sender` (peer id; 1 = the server side) may send this call.
bool accepted_from(const CallDef& def, int sender);

}  // namespace zatra::rpc
