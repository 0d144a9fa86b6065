// The one-pass JSON check that guards stored profiles must accept exactly what a full
// parser accepts: a stored text is later sent inside another JSON answer as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "accounts/json_check.hpp"

namespace zatra::accounts {
namespace {

// Each row gives one text and the verdict expected under a depth limit of 32. TOO_DEEP is kept
// apart from INVALID, so a nesting row cannot pass on a mere syntax refusal.
TEST(JsonCheck, CasesTable) {
    struct Case {
        std::string text;
        JsonCheck expected;
    };
    // The row with a NUL gives its length as 8: {"a":1} takes seven bytes and the NUL is the
    // eighth, which a plain literal would drop. A 1 with 300 zeros is 1e300 and fits a double;
    // with 400 zeros it does not. 100000 brackets that never close still give TOO_DEEP, so the
    // limit must be noticed before the missing end.
    const Case cases[] = {
        {"{}", JsonCheck::OK},
        {" \t\r\n{ } \n", JsonCheck::OK},
        {R"({"a":[1,-0,2.5e-3,1E+9,true,false,null,"x"],"b":{"c":{}}})", JsonCheck::OK},
        {"[]", JsonCheck::OK},
        {"5", JsonCheck::OK},
        {R"("caf\u00e9 \ud83d\ude00 \/ \b\f\n\r\t")", JsonCheck::OK},
        {"\"ação 😀\"", JsonCheck::OK},
        {"", JsonCheck::INVALID},
        {"   ", JsonCheck::INVALID},
        {"{", JsonCheck::INVALID},
        {"{\"a\":1,}", JsonCheck::INVALID},
        {"[1,]", JsonCheck::INVALID},
        {"[1 2]", JsonCheck::INVALID},
        {"{\"a\" 1}", JsonCheck::INVALID},
        {"{a:1}", JsonCheck::INVALID},
        {"{'a':1}", JsonCheck::INVALID},
        {"{} {}", JsonCheck::INVALID},
        {"[}", JsonCheck::INVALID},
        {"{]", JsonCheck::INVALID},
        {"01", JsonCheck::INVALID},
        {"1.", JsonCheck::INVALID},
        {".5", JsonCheck::INVALID},
        {"1e", JsonCheck::INVALID},
        {"-", JsonCheck::INVALID},
        {"+1", JsonCheck::INVALID},
        {"tru", JsonCheck::INVALID},
        {"nul", JsonCheck::INVALID},
        {"NaN", JsonCheck::INVALID},
        {"\"open", JsonCheck::INVALID},
        {"\"tab\there\"", JsonCheck::INVALID},
        {"\"bad \\x escape\"", JsonCheck::INVALID},
        {"\"\\u12g4\"", JsonCheck::INVALID},
        {"\"\\ud800\"", JsonCheck::INVALID},         // a high surrogate alone
        {"\"\\udc00\\ud800\"", JsonCheck::INVALID},  // the wrong order
        {"\"\\ud800\\u0041\"", JsonCheck::INVALID},
        {"\"\xff\"", JsonCheck::INVALID},
        {"\"\xc0\xaf\"", JsonCheck::INVALID},          // overlong '/'
        {"\"\xed\xa0\x80\"", JsonCheck::INVALID},      // a surrogate as UTF-8
        {"\"\xf4\x90\x80\x80\"", JsonCheck::INVALID},  // past U+10FFFF
        {"\"\xe2\x82\"", JsonCheck::INVALID},          // cut short
        {"\xef\xbb\xbf{}", JsonCheck::INVALID},        // a byte-order mark
        {std::string("{\"a\":1}\0", 8), JsonCheck::INVALID},
        {"1e-400", JsonCheck::OK},  // underflows to zero
        {"1.7976931348623157e308", JsonCheck::OK},
        {"1" + std::string(300, '0'), JsonCheck::OK},
        {"[1e400]", JsonCheck::INVALID},  // overflows a double
        {"-1.7976931348623159e308", JsonCheck::INVALID},
        {"1" + std::string(400, '0'), JsonCheck::INVALID},
        {std::string(32, '[') + std::string(32, ']'), JsonCheck::OK},
        {std::string(33, '[') + std::string(33, ']'), JsonCheck::TOO_DEEP},
        {std::string(100000, '['), JsonCheck::TOO_DEEP},
    };
    // The message shows only the first 60 bytes, which keeps the row of 100000 brackets from
    // flooding the output.
    for (const auto& c : cases) EXPECT_EQ(check_json(c.text, 32), c.expected) << c.text.substr(0, 60);
}

// Random damage to a realistic document: every verdict must match the full parser's.
TEST(JsonCheck, AgreesWithTheFullParserOnDamagedTexts) {
    // The text has ten opening brackets in all and an edit adds at most one, so three edits reach
    // at most 13 levels. That stays under the limit of 32, which the full parser does not have, so
    // TOO_DEEP cannot cause a false mismatch.
    const std::string base = R"({"gold":300,"gems":-1.5e2,"decks":[{"name":"Baralho 1","cards":["a","b\n\u00e7"]}],)"
                             R"("sfx_on":true,"music_on":false,"server_address":null,"name":"ação 😀","x":[[],{},[{}]],)"
                             R"("f":[1.7976931348623157e308,12345678901234567890123,1e-300]})";
    ASSERT_EQ(check_json(base, 32), JsonCheck::OK);
    // The high bytes are those of ç and 😀, picked one at a time, so an edit often leaves broken
    // UTF-8 as well as broken grammar.
    const std::string alphabet = "{}[]\",:\\/ 0123456789-+.eEtrufalsn\t\n\x01\x7f\xc3\xa7\xf0\x9f\x98\x80u";
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    int invalid_seen = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string t = base;
        const int edits = 1 + static_cast<int>(rng() % 3);
        // An empty text would lead to rng() % 0, which is undefined.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const std::size_t at = rng() % t.size();
            switch (rng() % 3) {
                case 0: t[at] = alphabet[rng() % alphabet.size()]; break;
                // erase stops at the end of the text, so a count of 3 at the last byte removes
                // just one.
                case 1: t.erase(at, 1 + rng() % 3); break;
                default: t.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            }
        }
        const bool full = nlohmann::json::accept(t);
        const bool ours = check_json(t, 32) == JsonCheck::OK;
        ASSERT_EQ(ours, full) << t;
        invalid_seen += full ? 0 : 1;
    }
    EXPECT_GT(invalid_seen, 1000);  // the damage did reach the parser
}

}  // namespace
}  // namespace zatra::accounts
