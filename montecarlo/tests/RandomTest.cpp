#include "Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace transport {
namespace {

TEST(Ggubfs, ReproducesTheLehmerSequence)
{
    ggubfs rng(1.0);
    EXPECT_EQ(rng.Next(), 16807.0 / 2147483648.0);
    EXPECT_EQ(rng.Next(), 282475249.0 / 2147483648.0);
    // The minimal standard generator's published check: seed 1 gives 1043618065 after 10000 steps.
    ggubfs check(1.0);
    for (int i = 0; i < 10000; ++i)
        check.Next();
    EXPECT_EQ(check.Seed(), 1043618065.0);
}

TEST(Ggubfs, NumbersStayInsideTheOpenInterval)
{
    // The largest and smallest states map to numbers strictly inside (0, 1).
    for (double seed : {1.0, 2147483646.0, 127773.0, 1073741824.0}) {
        ggubfs rng(seed);
        for (int i = 0; i < 1000; ++i) {
            const double u = rng.Next();
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

TEST(Ggubfs, SkipAheadEqualsStepping)
{
    for (std::uint64_t n : {0ull, 1ull, 2ull, 17ull, 1000ull, 123457ull, 1000003ull}) {
        ggubfs stepped(48271.0), jumped(48271.0);
        for (std::uint64_t i = 0; i < n; ++i)
            stepped.Next();
        jumped.SkipAhead(n);
        EXPECT_EQ(jumped.Seed(), stepped.Seed()) << "n = " << n;
        EXPECT_EQ(jumped.Next(), stepped.Next()) << "n = " << n;
    }
    // A whole period returns to the start.
    ggubfs full(12345.0);
    full.SkipAhead(2147483646ull);
    EXPECT_EQ(full.Seed(), 12345.0);
}

TEST(Ggubfs, ZeroSeedDrawsDistinctNonZeroSeeds)
{
    const ggubfs a(0.0), b(0.0);
    EXPECT_GE(a.Seed(), 1.0);
    EXPECT_LT(a.Seed(), ggubfs::Modulus);
    EXPECT_NE(a.Seed(), b.Seed()); // same second, different streams
}

TEST(Ggubfs, RejectsSeedsOutsideTheCycle)
{
    for (double seed : {-1.0, 0.5, 2147483647.0, 4294967294.0})
        EXPECT_THROW(ggubfs{seed}, std::invalid_argument) << seed;
}

} // namespace
} // namespace transport
