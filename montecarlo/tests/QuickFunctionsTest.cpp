// The in-line exponential and logarithm agree with the C library's to a few units in the last place,
// over the range the samplers use them in and beyond, and hand the rest to it.
#include "QuickFunctions.h"
#include "RandomStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace transport {
namespace {

constexpr double Ulp = std::numeric_limits<double>::epsilon();

TEST(QuickFunctions, ExponentialAgreesWithTheLibrary)
{
    std::vector<double> x = {0.0, -0.0, 1e-300, -1e-300, 1e-17, 0.5, 1.0, -1.0, 4.4, 699.0, -699.0};
    // Every step of the table and both sides of it, then random arguments over several ranges.
    for (int k = -2000; k <= 2000; ++k) {
        const double at = k * 0.69314718055994530942 / 128.0;
        for (double v : {std::nextafter(at, -1e9), at, std::nextafter(at, 1e9), at + 0.0027, at - 0.0027})
            x.push_back(v);
    }
    RandomStream rng(17);
    for (double range : {1e-6, 1.0, 5.0, 50.0, 690.0})
        for (int i = 0; i < 20000; ++i)
            x.push_back(range * (2.0 * rng.Next() - 1.0));
    for (double v : x)
        ASSERT_NEAR(quick::Exp(v), std::exp(v), 3.0 * Ulp * std::exp(v)) << v;
    // Beyond the range: the library's own values, infinities and NaN included.
    for (double v : {700.0, 709.0, 710.0, -745.0, -800.0, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(quick::Exp(v), std::exp(v)) << v;
    EXPECT_TRUE(std::isnan(quick::Exp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(QuickFunctions, LogarithmAgreesWithTheLibrary)
{
    std::vector<double> x = {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.0, 0.5, 1.04, 81.0,
                             std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
    // Both sides of every 1/128 of an octave, then random arguments over many octaves.
    for (int j = 0; j <= 128; ++j)
        for (double scale : {1.0, 0.125, 64.0}) {
            const double at = (1.0 + j / 128.0) * scale;
            for (double v : {std::nextafter(at, 0.0), at, std::nextafter(at, 1e9)})
                x.push_back(v);
        }
    RandomStream rng(18);
    for (int i = 0; i < 100000; ++i)
        x.push_back(std::exp(80.0 * (2.0 * rng.Next() - 1.0)));
    for (int i = 0; i < 20000; ++i)
        x.push_back(1.0 + 2.0 * rng.Next()); // the samplers' 1 + 2k near 1
    for (double v : x)
        ASSERT_NEAR(quick::Log(v), std::log(v), 4.0 * Ulp * std::fabs(std::log(v)) + 2.0 * Ulp) << v;
    // Outside the normal positive numbers: the library's own values.
    for (double v : {0.0, -0.0, 1e-310, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(quick::Log(v), std::log(v)) << v;
    EXPECT_TRUE(std::isnan(quick::Log(-1.0)));
    EXPECT_TRUE(std::isnan(quick::Log(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
} // namespace transport
