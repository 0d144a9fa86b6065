/*
 * Exercises the codec for remote calls, where a call name and a JSON array of arguments become
 * MessagePack bytes and are read back as a typed call. Both directions are held to one table of
 * known calls: encode answers a misfit with an empty vector, decode with an empty result and a
 * reason. A last test asks, for a call found in the table, whether a given sender's number
 * entitles it to make that call.
 */
#include "online/rpc.hpp"

#include <gtest/gtest.h>

using namespace zatra;

namespace {
// Skips the table check in rpc::encode, so decode can be handed valid MessagePack that encode
// would refuse to produce.
std::vector<std::uint8_t> pack(const Json& j) { return Json::to_msgpack(j); }
}  // namespace

TEST(RpcCodec, RoundTripKeepsNameAndTypedArguments) {
    const Json config = {{"seed", 7}, {"decks", {{"1", {"Mago"}}, {"2", {"Arqueiro"}}}}};
    auto bytes = rpc::encode("_rpc_matched", Json::array({config, 2}));
    ASSERT_FALSE(bytes.empty());
    auto call = rpc::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "_rpc_matched");
    ASSERT_EQ(call->args.size(), 2u);
    EXPECT_EQ(call->args[0], config);
    // The number must come back as an integer and not as a real, since decode tells the two apart:
    // 12.5 is refused below where an integer is due.
    EXPECT_TRUE(call->args[1].is_number_integer());
    EXPECT_EQ(call->args[1].get<int>(), 2);
}

TEST(RpcCodec, EncodeRefusesCallsThatDoNotFitTheTable) {
    // In turn: a name that is not in the table, an integer where a text is due, and one argument
    // where two are due.
    EXPECT_TRUE(rpc::encode("_rpc_nope", Json::array({1})).empty());
    EXPECT_TRUE(rpc::encode("_rpc_reject", Json::array({1})).empty());
    EXPECT_TRUE(rpc::encode("_rpc_report", Json::array({1})).empty());
}

TEST(RpcCodec, MalformedPacketsAreRefusedWithAReason) {
    auto good = rpc::encode("_rpc_report", Json::array({1, "r1|m0/0"}));
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // 0x91 opens a MessagePack array of one element, so 6000 of them around the integer 1 make
    // 6000 levels in 6001 bytes. A reader that recursed once per level without a bound would go
    // that deep on the stack.
    std::vector<std::uint8_t> nested(6000, 0x91);  // arrays inside arrays, never closed
    nested.push_back(0x01);
    Json deep = 1;
    // Twenty wraps cost only about one byte each, so depth and not size has to be what refuses
    // this packet.
    for (int i = 0; i < 20; ++i) deep = Json::array({deep});
    std::vector<std::uint8_t> oversize = pack(Json::array({"_rpc_relay", "request", std::string(9000, 'x')}));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Some entries announce more than they carry: 0x92 0xa5 promises two elements, the first a
    // text of five bytes, but only "hi" follows, and 0xdd with four 0xff bytes claims 4294967295
    // elements. Such counts must be checked against the bytes left before they are relied on.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"garbage", {0xc1, 0xff, 0x00, 0x13}},
        {"truncated", truncated},
        {"deep nesting", nested},
        {"well-formed but too deep", pack(Json::array({"_rpc_relay", "apply", deep}))},
        {"trailing bytes",
         [&] {
             auto b = good;
             b.push_back(0x01);
             return b;
         }()},
        {"string longer than the packet", {0x92, 0xa5, 'h', 'i'}},
        {"array longer than the packet", {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01}},
        {"oversize", oversize},
        {"not an array", pack(Json{{"_rpc_hello", 1}})},
        {"empty array", pack(Json::array())},
        {"name not a text", pack(Json::array({5, Json::object()}))},
        {"unknown call", pack(Json::array({"_rpc_shutdown"}))},
        {"missing argument", pack(Json::array({"_rpc_matched", Json::object()}))},
        {"extra argument", pack(Json::array({"_rpc_hello", Json::object(), 1}))},
        {"wrong type object", pack(Json::array({"_rpc_hello", "hi"}))},
        {"wrong type integer", pack(Json::array({"_rpc_report", "1", "x"}))},
        {"real for integer", pack(Json::array({"_rpc_rank_update", 12.5}))},
        {"wrong type text", pack(Json::array({"_rpc_reject", Json::array()}))},
        {"binary payload", pack(Json::array({"_rpc_relay", "apply", Json::binary({1, 2, 3})}))},
    };
    for (const auto& c : cases) {
        std::string why;
        // For the "empty" case data() may be null, so decode has to look at the size before it
        // reads.
        auto call = rpc::decode(c.bytes.data(), c.bytes.size(), &why);
        EXPECT_FALSE(call) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(RpcCodec, OnlyThePeerOnTheServerSideMaySendItsCalls) {
    struct Case {
        const char* call;
        int sender;
        bool accepted;
    };
    // Peer 1 is the server. Calls such as _rpc_start count only when they come from it, while
    // _rpc_hello or _rpc_queue are taken from the higher numbers that clients have.
    const Case cases[] = {
        {"_rpc_start", 1, true},        {"_rpc_start", 2, false},      {"_rpc_apply", 3, false},
        {"_rpc_reject", 2, false},      {"_rpc_matched", 5, false},    {"_rpc_relayed", 2, false},
        {"_rpc_rank_update", 2, false}, {"_rpc_rank_update", 1, true}, {"_rpc_hello", 2, true},
        {"_rpc_request", 7, true},      {"_rpc_queue", 9, true},       {"_rpc_relay", 2, true},
        {"_rpc_report", 2, true},
    };
    for (const auto& c : cases) {
        const rpc::CallDef* def = rpc::find_call(c.call);
        ASSERT_NE(def, nullptr) << c.call;
        EXPECT_EQ(rpc::accepted_from(*def, c.sender), c.accepted) << c.call << " from " << c.sender;
    }
}
