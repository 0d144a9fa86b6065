/*
 * Calls the path helpers directly on literal strings, with no server running. The two yes-or-no
 * checks lean opposite ways: one accepts only an exact plain spelling, the other sees through
 * disguised spellings of the internal prefix. The remaining tests cover cutting a request target
 * down to its path and making a path fit for a log line.
 */
#include <gtest/gtest.h>

#include "accounts/http_paths.hpp"

namespace zatra::accounts {
namespace {

TEST(PlainPath, OnlyTheSpellingRoutesUse) {
    struct Case {
        const char* path;
        bool plain;
    };
    const Case cases[] = {
        {"/", true},
        {"/api/profile", true},
        {"/auth/start", true},
        {"/api/profile/", false},
        {"//api/profile", false},
        {"/api//profile", false},
        {"/api/./profile", false},
        {"/api/../api/profile", false},
        {"/API/profile", false},
        {"/api/pro%66ile", false},
        {"/api\\profile", false},
        {"/api/profile;x", false},
        {"api/profile", false},
        {"", false},
        {"http://host/api/profile", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_path(c.path), c.plain) << c.path;
}

TEST(NamesInternal, EverySpellingOfInternal) {
    // Escapes are undone more than once: %2569 becomes %69 and then i. Dot segments that climb
    // above the root stay at it, so /../../internal/match still counts.
    const char* internal[] = {
        "/internal/rank",
        "/internal",
        "/internal/",
        "//internal/rank",
        "/INTERNAL/rank",
        "/%69nternal/rank",
        "/%2569nternal/rank",
        "/api/../internal/rank",
        "/api/%2e%2e/internal/rank",
        "/./internal/rank",
        "/internal%2frank",
        "\\internal\\rank",
        "/internal;jsessionid=1/rank",
        "/x/y/../../internal",
        "/../../internal/match",
        "/%252e%252e/internal",
    };
    for (const char* p : internal) EXPECT_TRUE(names_internal(p)) << p;
    // Only a whole first segment counts: /in%74ernals decodes to /internals, which is another
    // name.
    const char* other[] = {"/api/profile", "/internals", "/api/internal", "/internalrank", "/", "", "/in%74ernals"};
    for (const char* p : other) EXPECT_FALSE(names_internal(p)) << p;
}

TEST(TargetPath, CutsQueryAndFragment) {
    EXPECT_EQ(target_path("/api/ticket?secret=abc"), "/api/ticket");
    EXPECT_EQ(target_path("/a#b?c"), "/a");
    EXPECT_EQ(target_path("/plain"), "/plain");
}

TEST(LoggablePath, EscapesControlBytesAndCapsLength) {
    // The percent sign is escaped too, so a literal %0A in a path cannot be mistaken for an
    // escaped newline.
    EXPECT_EQ(loggable_path("/a b\n\x01%"), "/a%20b%0A%01%25");
    EXPECT_EQ(loggable_path(std::string(500, 'a')).size(), 203u);
}

}  // namespace
}  // namespace zatra::accounts
