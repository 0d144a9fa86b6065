// The operating-system helpers that take outside text: window sizes and web addresses.
#include "engine/gfx/platform.hpp"

#include <gtest/gtest.h>

namespace zatra::gfx {
namespace {

// Two well-formed sizes are refused as well, 100x960 for a side too small and 540x99999 for one
// too large, so the reader checks a range after the syntax. A capital X separates as well as a
// small one, but a leading space, a sign or a third number refuses the whole text.
TEST(PlatformTest, WindowSizeIsReadOrRefusedWithAMessage) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    } cases[] = {{"540x960", true, 540, 960}, {"1080X1920", true, 1080, 1920}, {"540", false, 0, 0},
                 {"x960", false, 0, 0},       {"540x", false, 0, 0},           {"540x960x2", false, 0, 0},
                 {"-540x960", false, 0, 0},   {"100x960", false, 0, 0},        {"540x99999", false, 0, 0},
                 {" 540x960", false, 0, 0}};
    for (const auto& c : cases) {
        // Both start at -1, which no accepted size yields, so a parser that stored the width
        // before finding the height bad would show below.
        int w = -1, h = -1;
        std::string err;
        EXPECT_EQ(parse_window_size(c.text, w, h, err), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_TRUE(err.empty());
        } else {
            EXPECT_EQ(w, -1) << "a refused size changes nothing";
            EXPECT_FALSE(err.empty());
        }
    }
}

TEST(PlatformTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {{"https://zatra.example/login?t=1", true},
                 {"HTTP://example.org", true},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"https://", false},
                 {"https://a b", false},
                 {"https://a\nb", false},
                 {"myapp://callback", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(is_web_address(c.url), c.ok) << c.url;
    std::string err;
    // The opener applies the same address check itself, so a caller that skips is_web_address
    // still gets a refusal with a reason.
    EXPECT_FALSE(open_url("file:///etc/passwd", err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(platform_name().empty());
    // A random-input run opens nothing, not even a good address.
    set_open_url_blocked(true);
    EXPECT_FALSE(open_url("https://zatra.example/login", err));
    EXPECT_EQ(err, "opening addresses is turned off in this run");
    // The switch is process-wide and outlives this test, so it is put back for whatever runs next.
    set_open_url_blocked(false);
}

}  // namespace
}  // namespace zatra::gfx
