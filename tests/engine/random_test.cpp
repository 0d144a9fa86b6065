/*
 * Holds the generator to an exact output sequence, to its bounds and to distinct seeding from
 * entropy. The sequence and bounds tests use constant seeds, so they draw the same numbers on each
 * run.
 */
#include "engine/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

using namespace zatra;

// A changed algorithm would desynchronise every online match: this sequence is fixed.
TEST(Rng, FixedSeedGivesTheCheckedInSequence) {
    Rng r(12345);
    const std::vector<std::uint32_t> expected{1411482639u, 3165192603u, 3360792183u, 2433038347u,
                                              628889468u,  3778631550u, 2430531221u, 2504758782u};
    std::vector<std::uint32_t> got;
    for (int i = 0; i < 8; ++i) got.push_back(r.next_u32());
    EXPECT_EQ(got, expected);

    // Equal seeds must agree on all 50 draws, while a neighbouring seed has to differ in at least
    // one.
    Rng a(7), b(7), c(8);
    std::vector<std::int64_t> ra, rb, rc;
    for (int i = 0; i < 50; ++i) {
        ra.push_back(a.randi_range(0, 99));
        rb.push_back(b.randi_range(0, 99));
        rc.push_back(c.randi_range(0, 99));
    }
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra, rc);
}

TEST(Rng, RangesAndModuloStayInBounds) {
    Rng r(1);
    std::map<std::int64_t, int> seen;
    for (int i = 0; i < 20000; ++i) {
        const auto v = r.randi_range(5, 8);
        ASSERT_GE(v, 5);
        ASSERT_LE(v, 8);
        ++seen[v];
        const double f = r.randf();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        // randi_range includes both ends, but randi_mod stops below its argument.
        ASSERT_LT(r.randi_mod(28), 28u);
    }
    EXPECT_EQ(seen.size(), 4u);
    // 20000 draws over four values average 5000 each, so a floor of 4000 tolerates normal spread.
    for (auto& [v, n] : seen) EXPECT_GT(n, 4000) << v;  // roughly uniform
    EXPECT_EQ(r.randi_range(3, 3), 3);
    // Reversed bounds still give a value between them.
    const auto swapped = r.randi_range(9, 2);
    EXPECT_TRUE(swapped >= 2 && swapped <= 9);
    EXPECT_EQ(r.randi_mod(0), 0u);
}

TEST(Rng, EntropySeededGeneratorsDiffer) {
    auto a = Rng::from_entropy();
    auto b = Rng::from_entropy();
    EXPECT_NE(a.state(), b.state());
}
