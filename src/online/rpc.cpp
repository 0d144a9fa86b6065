/*
 * Turns named calls into MessagePack packets and back, holding both directions to one table of
 * names, argument types and permitted senders. A packet is a flat array with the name first and
 * the arguments after it. Encoding checks the arguments against the table before serialising;
 * decoding bounds size and nesting before it parses, then applies the same check. Decoding does
 * not consider who sent the packet: that is a separate question, answered from the call's table
 * entry and the sender's id.
 */
#include "online/rpc.hpp"

namespace zatra::rpc {

const std::vector<CallDef>& calls() {
    // Built once, on first use, and constant after that, so the pointers find_call hands out into
    // it stay valid between calls.
    static const std::vector<CallDef> table = {
        {"_rpc_hello", {Arg::OBJECT}, From::ANY_PEER},
        {"_rpc_start", {Arg::OBJECT}, From::SERVER_SIDE},
        {"_rpc_request", {Arg::OBJECT}, From::ANY_PEER},
        {"_rpc_apply", {Arg::OBJECT}, From::SERVER_SIDE},
        {"_rpc_reject", {Arg::STRING}, From::SERVER_SIDE},
        {"_rpc_matched", {Arg::OBJECT, Arg::INTEGER}, From::SERVER_SIDE},
        {"_rpc_relayed", {Arg::STRING, Arg::ANY}, From::SERVER_SIDE},
        {"_rpc_relay", {Arg::STRING, Arg::ANY}, From::ANY_PEER},
        {"_rpc_queue", {Arg::OBJECT}, From::ANY_PEER},
        {"_rpc_report", {Arg::INTEGER, Arg::STRING}, From::ANY_PEER},
        {"_rpc_rank_update", {Arg::INTEGER}, From::SERVER_SIDE},
        // A seat to take again after a dropped connection, and taking it.
        {"_rpc_seat", {Arg::OBJECT}, From::SERVER_SIDE},
        {"_rpc_rejoin", {Arg::OBJECT}, From::ANY_PEER},
        {"_rpc_resync", {Arg::OBJECT}, From::SERVER_SIDE},
        // Leaving on purpose, just before the session closes: no seat is kept.
        {"_rpc_leave", {}, From::ANY_PEER},
    };
    return table;
}

const CallDef* find_call(std::string_view name) {
    for (const auto& c : calls())
        if (c.name == name) return &c;
    return nullptr;
}

namespace {
bool fits(Arg a, const Json& v) {
    switch (a) {
        case Arg::OBJECT: return v.is_object();
        // Signed and unsigned integers both pass; a float such as 2.0 does not.
        case Arg::INTEGER: return v.is_number_integer();
        case Arg::STRING: return v.is_string();
        case Arg::ANY: return !v.is_discarded() && !v.is_binary();
    }
    return false;
}

bool check(const CallDef& def, const Json& args, std::string* why) {
    // The count must match exactly, so extra arguments are refused too; a call without arguments
    // still needs an empty array.
    if (!args.is_array() || args.size() != def.args.size()) {
        if (why) *why = std::string(def.name) + ": wrong number of arguments";
        return false;
    }
    for (std::size_t i = 0; i < def.args.size(); ++i) {
        if (!fits(def.args[i], args[i])) {
            if (why) *why = std::string(def.name) + ": argument " + std::to_string(i + 1) + " has the wrong type";
            return false;
        }
    }
    return true;
}
}  // namespace

// Walks the MessagePack structure without building it, so that a hostile packet of nested
// containers is refused before the (recursive) parser ever descends into it.
static bool shallow_enough(const std::uint8_t* d, std::size_t n, std::size_t max_depth) {
    // The initial 1 is the packet's single top-level value. It counts towards max_depth, so a
    // limit of 3 allows two levels of non-empty containers.
    std::vector<std::uint64_t> open = {1};  // values still to read, per open container
    std::size_t pos = 0;
    auto need = [&](std::size_t k) { return n - pos >= k; };
    // Reads a big-endian number and moves past it: bytes 01 02 give 258. It checks no bounds
    // itself, so need(k) must come first.
    auto be = [&](std::size_t k) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < k; ++i) v = (v << 8) | d[pos + i];
        pos += k;
        return v;
    };
    while (!open.empty()) {
        if (!need(1)) return false;
        const std::uint8_t b = d[pos++];
        --open.back();
        std::uint64_t children = 0;
        std::uint64_t skip = 0;
        if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
        } else if (b <= 0x8f) {
            // A map entry is a key and a value, so 0x82 (two entries) opens four values.
            children = 2u * (b & 0x0f);
        } else if (b <= 0x9f) {
            children = b & 0x0f;
        } else if (b <= 0xbf) {
            skip = b & 0x1f;
        } else if (b == 0xc4 || b == 0xc5 || b == 0xc6 || b == 0xd9 || b == 0xda || b == 0xdb) {
            const std::size_t k = (b == 0xc4 || b == 0xd9) ? 1 : (b == 0xc5 || b == 0xda) ? 2 : 4;
            if (!need(k)) return false;
            skip = be(k);
        } else if (b == 0xc7 || b == 0xc8 || b == 0xc9) {
            const std::size_t k = b == 0xc7 ? 1 : b == 0xc8 ? 2 : 4;
            if (!need(k)) return false;
            // The extra byte is the extension's type, which its length does not include.
            skip = be(k) + 1;
        } else if (b == 0xca) {
            skip = 4;
        } else if (b == 0xcb) {
            skip = 8;
        } else if (b >= 0xcc && b <= 0xd3) {
            // Widths run 1, 2, 4, 8 for unsigned and again for signed: 0xd2 gives 6 % 4 = 2, so 4
            // bytes.
            skip = std::uint64_t{1} << ((b - 0xcc) % 4);
        } else if (b >= 0xd4 && b <= 0xd8) {
            skip = (std::uint64_t{1} << (b - 0xd4)) + 1;
        } else if (b == 0xdc || b == 0xdd || b == 0xde || b == 0xdf) {
            const std::size_t k = (b == 0xdc || b == 0xde) ? 2 : 4;
            if (!need(k)) return false;
            children = be(k) * ((b == 0xde || b == 0xdf) ? 2 : 1);
        } else {
            return false;  // 0xc1 is never used
        }
        // Compared with what remains rather than added to pos, so a huge length cannot overflow;
        // this also keeps pos <= n, which need() relies on.
        if (skip > n - pos) return false;
        pos += static_cast<std::size_t>(skip);
        if (children > 0) {
            // Every value takes at least one byte, so a count above the bytes left cannot be met
            // and is refused at once.
            if (children > n - pos || open.size() >= max_depth) return false;
            open.push_back(children);
        }
        while (!open.empty() && open.back() == 0) open.pop_back();
    }
    // Bytes left over after the top-level value make the packet malformed.
    return pos == n;
}

// Returns an empty vector when the name is unknown or the arguments do not fit its entry.
std::vector<std::uint8_t> encode(std::string_view name, Json args) {
    const CallDef* def = find_call(name);
    if (!def || !check(*def, args, nullptr)) return {};
    Json packet = Json::array();
    packet.push_back(std::string(name));
    for (auto& a : args) packet.push_back(std::move(a));
    return Json::to_msgpack(packet);
}

std::optional<Call> decode(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (!data || size == 0) {
        if (why) *why = "empty packet";
        return std::nullopt;
    }
    if (size > MAX_PACKET) {
        if (why) *why = "packet too large (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    if (!shallow_enough(data, size, MAX_DEPTH)) {
        if (why) *why = "not a remote call (malformed, or nested too deeply)";
        return std::nullopt;
    }
    // No exceptions: a malformed or truncated packet gives a discarded value.
    Json packet = Json::from_msgpack(data, data + size, true, false);
    if (packet.is_discarded() || !packet.is_array() || packet.empty() || !packet[0].is_string()) {
        if (why) *why = "not a remote call";
        return std::nullopt;
    }
    Call call;
    call.name = packet[0].get<std::string>();
    const CallDef* def = find_call(call.name);
    if (!def) {
        if (why) *why = "unknown call";
        return std::nullopt;
    }
    // The name is left out, so args[i] lines up with the table's args[i].
    call.args = Json::array();
    for (std::size_t i = 1; i < packet.size(); ++i) call.args.push_back(std::move(packet[i]));
    if (!check(*def, call.args, why)) return std::nullopt;
    return call;
}

// Calls marked SERVER_SIDE pass only from sender id 1; ANY_PEER calls pass from every id, 1
// included.
bool accepted_from(const CallDef& def, int sender) { return def.from == From::ANY_PEER || sender == 1; }

}  // namespace zatra::rpc
