#include "engine/crypto.hpp"
#include "engine/json_util.hpp"
#include "engine/storage.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zatra;

TEST(Storage, AtomicWriteReplacesAndKeepsMode) {
    auto dir = fs::temp_directory_path() / ("zatra-storage-" + random_hex(6));
    fs::create_directories(dir);
    auto f = dir / "a.save";
    std::string err;
    ASSERT_TRUE(write_file_atomic(f, "one", &err, 0600)) << err;
    ASSERT_TRUE(write_file_atomic(f, "two", &err, 0600)) << err;
    EXPECT_EQ(read_file(f).value(), "two");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the target is left: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_FALSE(write_file_atomic(dir / "missing" / "x", "z", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(read_file(dir / "nope").has_value());
    EXPECT_FALSE(read_file(f, 2).has_value());  // over the size limit
    fs::remove_all(dir);
}

TEST(JsonUtil, DefensiveReadersNeverThrow) {
    auto j = parse_json(R"({"n": 3, "f": 2.0, "half": 2.5, "s": "x", "b": true, "o": {}, "a": [1]})").value();
    EXPECT_EQ(json_int(j, "n"), 3);
    EXPECT_EQ(json_int(j, "f"), 2);
    EXPECT_EQ(json_int(j, "half", -1), -1);
    EXPECT_EQ(json_int(j, "s", -1), -1);
    EXPECT_EQ(json_string(j, "n", "d"), "d");
    EXPECT_TRUE(json_bool(j, "b"));
    EXPECT_TRUE(json_object(j, "a").empty());
    EXPECT_EQ(json_array(j, "a").size(), 1u);
    EXPECT_EQ(json_int(Json::array(), "n", 9), 9);
    std::string err;
    EXPECT_FALSE(parse_json("{bad", &err).has_value());
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(parse_json("\"\xff\"").has_value());  // invalid UTF-8
}

TEST(Crypto, DigestsAndRandomHex) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto a = random_hex(24);
    EXPECT_EQ(a.size(), 48u);
    EXPECT_NE(a, random_hex(24));
    EXPECT_TRUE(constant_time_equal("abc", "abc"));
    EXPECT_FALSE(constant_time_equal("abc", "abd"));
    EXPECT_FALSE(constant_time_equal("abc", "ab"));
}
