#include "RandomStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace transport {
namespace {

using State = RandomStream::State;

// The generator's step is linear over GF(2) on its 256 state bits: a 256 x 256 bit matrix, held as
// its 256 columns (the images of the unit states).
using Matrix = std::vector<State>;

State Apply(const Matrix& m, const State& s)
{
    State out{};
    for (int bit = 0; bit < 256; ++bit)
        if (s[static_cast<std::size_t>(bit / 64)] >> (bit % 64) & 1u)
            for (std::size_t w = 0; w < 4; ++w)
                out[w] ^= m[static_cast<std::size_t>(bit)][w];
    return out;
}

Matrix StepMatrix()
{
    Matrix m(256);
    for (int bit = 0; bit < 256; ++bit) {
        State unit{};
        unit[static_cast<std::size_t>(bit / 64)] = std::uint64_t{1} << (bit % 64);
        RandomStream g = RandomStream::FromState(unit);
        g.Step();
        m[static_cast<std::size_t>(bit)] = g.Current();
    }
    return m;
}

Matrix Square(const Matrix& m)
{
    Matrix out(256);
    for (std::size_t c = 0; c < 256; ++c)
        out[c] = Apply(m, m[c]);
    return out;
}

// Jumping is stepping 2^128 times: checked against the step matrix raised to 2^128 by squaring, so
// that the streams of a calculation, one jump apart, are 2^128 numbers apart and never meet.
TEST(RandomStream, JumpAdvancesBy2To128Steps)
{
    Matrix power = StepMatrix();
    for (int i = 0; i < 128; ++i)
        power = Square(power);
    for (std::uint64_t seed : {1u, 42u, 20261216u}) {
        RandomStream g(seed);
        const State expected = Apply(power, g.Current());
        g.Jump();
        EXPECT_EQ(g.Current(), expected) << "seed " << seed;
    }
    // The matrix itself is the generator: a few steps of it match a few steps of the stream.
    RandomStream g(7);
    State s = g.Current();
    const Matrix step = StepMatrix();
    for (int i = 0; i < 5; ++i) {
        g.Step();
        s = Apply(step, s);
    }
    EXPECT_EQ(g.Current(), s);
}

TEST(RandomStream, StreamsAreTheSeedJumpedOncePerThread)
{
    const std::vector<RandomStream> streams = RandomStream::Streams(99, 4);
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[0], RandomStream(99)); // one thread: the seed's own sequence
    for (std::size_t t = 1; t < streams.size(); ++t) {
        RandomStream expected = streams[t - 1];
        expected.Jump();
        EXPECT_EQ(streams[t], expected);
    }
    EXPECT_EQ(RandomStream::Streams(99, 4), streams); // a fixed seed repeats
    // A fresh seed is taken once for all streams: they are still one jump apart.
    const std::vector<RandomStream> fresh = RandomStream::Streams(0, 2);
    RandomStream next = fresh[0];
    next.Jump();
    EXPECT_EQ(fresh[1], next);
    EXPECT_NE(fresh[0].Seed(), 0u);
    EXPECT_FALSE(RandomStream::Streams(0, 1)[0] == fresh[0]);
}

TEST(RandomStream, NumbersLieInsideTheOpenIntervalAndAreUniform)
{
    RandomStream g(2026);
    constexpr int n = 200000, bins = 20;
    std::array<int, bins> counts{};
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = g.Next();
        ASSERT_GT(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        ++counts[static_cast<std::size_t>(u * bins)];
    }
    EXPECT_NEAR(sum / n, 0.5, 5.0 * std::sqrt(1.0 / 12.0 / n));
    double chi2 = 0.0;
    for (int c : counts)
        chi2 += (c - n / bins) * (c - n / bins) / static_cast<double>(n / bins);
    EXPECT_LT(chi2, 43.8); // 19 degrees of freedom, 0.1 % tail
    // The extreme outputs map inside the interval.
    EXPECT_GT(RandomStream::FromState({0, 0, 0, 1}).Next(), 0.0);
    EXPECT_LT(RandomStream::FromState({~0ull, 0, 0, 0}).Next(), 1.0);
    EXPECT_THROW(RandomStream::FromState({0, 0, 0, 0}), std::invalid_argument);
}

// The ziggurat's exponential numbers against the exponential distribution: equal-probability bins
// over the layers and bins in the tail beyond the base layer's edge (7.7), where a separate path draws.
TEST(RandomStream, ExponentialNumbersFollowTheExponentialDistribution)
{
    constexpr int Draws = 2000000, Bins = 64;
    std::vector<double> edges;
    for (int k = 1; k < Bins; ++k)
        edges.push_back(-std::log(1.0 - static_cast<double>(k) / Bins));
    for (double tail : {7.697117470131487, 8.5, 10.0})
        edges.push_back(tail);
    std::vector<double> observed(edges.size() + 1, 0.0), probability(edges.size() + 1, 0.0);
    double lower = 1.0;
    for (std::size_t i = 0; i <= edges.size(); ++i) {
        const double upper = i < edges.size() ? std::exp(-edges[i]) : 0.0;
        probability[i] = lower - upper;
        lower = upper;
    }
    RandomStream rng(31);
    double sum = 0.0;
    for (int n = 0; n < Draws; ++n) {
        const double x = rng.Exponential();
        ASSERT_GE(x, 0.0);
        sum += x;
        observed[static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), x) - edges.begin())] += 1.0;
    }
    int df = 0;
    const double chi2 = test::ChiSquare(observed, probability, Draws, df);
    EXPECT_LT(chi2, test::ChiSquareLimit(df)) << "df = " << df;
    EXPECT_NEAR(sum / Draws, 1.0, 4.0 / std::sqrt(static_cast<double>(Draws)));
    EXPECT_GT(observed.back(), 0.0); // the tail beyond 10 (about 90 draws) is reached
}

} // namespace
} // namespace transport
