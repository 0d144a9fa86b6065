/*
 * Pins the rules for user names, passwords, name stems and version strings by calling the
 * validation functions directly on accepted and refused values, many of them right at a limit.
 */
#include <gtest/gtest.h>

#include "accounts/validation.hpp"

namespace zatra::accounts {
namespace {

TEST(UserName, TrimmedAsciiThreeToSixteen) {
    EXPECT_EQ(trim("  \t Ana_1 \r\n"), "Ana_1");
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"abc", true},
        {"ab", false},
        {"a-b_c-9", true},
        {"sixteen_chars_ok", true},
        {"seventeen_chars_x", false},
        {"two words", false},
        {"João", false},
        {"ab.c", false},
        {"a'b", false},
        {"", false},
        {"___", true},
    };
    // The two long names have 16 and 17 characters, one on each side of the upper limit. The name
    // is printed on failure, as the loop hides which row broke.
    for (const auto& c : cases) EXPECT_EQ(valid_user_name(c.name), c.ok) << c.name;
    EXPECT_EQ(name_key("MaRiA_9"), "maria_9");
}

TEST(Password, CountedInCharactersOfValidUtf8) {
    EXPECT_EQ(utf8_length("abc"), 3u);
    // Two, two, three and four bytes: 11 bytes count as 4 characters.
    EXPECT_EQ(utf8_length("çé€😀"), 4u);
    EXPECT_FALSE(utf8_length("\xff"));
    EXPECT_FALSE(utf8_length("\xc3"));          // cut short
    EXPECT_FALSE(utf8_length("\xc0\xaf"));      // overlong '/'
    EXPECT_FALSE(utf8_length("\xed\xa0\x80"));  // a surrogate
    EXPECT_TRUE(valid_password("123456"));
    EXPECT_FALSE(valid_password("12345"));
    EXPECT_TRUE(valid_password("çççççç"));
    EXPECT_FALSE(valid_password("ççççç"));  // 10 bytes, 5 characters
    EXPECT_TRUE(valid_password(std::string(128, 'x')));
    EXPECT_FALSE(valid_password(std::string(129, 'x')));
    // Long enough, but one invalid byte at the end spoils the whole password.
    EXPECT_FALSE(valid_password("12345678\xff"));
}

TEST(NameStem, FromProviderDisplayNames) {
    EXPECT_EQ(name_stem_from("Maria Silva"), "Maria_Silva");
    EXPECT_EQ(name_stem_from("maria.s"), "maria_s");
    // The letter outside ASCII is dropped, not replaced by a plain one. Two spaces give a single
    // underscore, and the closing mark leaves none behind.
    EXPECT_EQ(name_stem_from("João  Pedro!"), "Joo_Pedro");
    EXPECT_EQ(name_stem_from("  ***  "), "");
    EXPECT_EQ(name_stem_from("Bartholomew Montgomery"), "Bartholomew");  // room left for a number
}

TEST(Version, DottedWholeNumbers) {
    // One, two or three parts are accepted, but an empty part is not.
    for (const char* v : {"0.0.0", "1", "1.2", "10.20.30"}) EXPECT_TRUE(valid_version(v)) << v;
    for (const char* v : {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "1 .2"}) EXPECT_FALSE(valid_version(v)) << v;
}

}  // namespace
}  // namespace zatra::accounts
