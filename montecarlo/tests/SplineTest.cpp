#include "Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace transport {
namespace {

TEST(Spline, PassesThroughItsPointsAndReproducesLines)
{
    const std::vector<double> x = {0.0, 0.5, 1.5, 2.0, 4.0};
    const std::vector<double> line = {1.0, 2.0, 4.0, 5.0, 9.0}; // y = 2x + 1
    const spline s(5, x.data(), line.data());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(s(x[i]), line[i]);
    for (double at : {-1.0, 0.25, 1.0, 3.1, 6.0}) // inside and extrapolated
        EXPECT_NEAR(s(at), 2.0 * at + 1.0, 1e-12) << at;
}

TEST(Spline, NaturalSplineOfThreePointsHasItsClosedForm)
{
    // Through (0,0), (1,1), (2,0) with zero curvature at the ends: S''(1)/6 = -1/2, and on [0, 1]
    // S(x) = 1.5 x - 0.5 x^3, extrapolated below 0 by the same cubic.
    const std::vector<double> x = {0.0, 1.0, 2.0}, y = {0.0, 1.0, 0.0};
    const spline s(3, x.data(), y.data());
    EXPECT_DOUBLE_EQ(s.SecondDerivativesBy6()[1], -0.5);
    for (double at : {0.3, 0.7, -0.5, -2.0})
        EXPECT_NEAR(s(at), 1.5 * at - 0.5 * at * at * at, 1e-14) << at;
    EXPECT_NEAR(s(1.6), s(0.4), 1e-14); // symmetric about x = 1
}

TEST(Spline, RepeatedAbscissaSplitsTheTableIntoIndependentSegments)
{
    // Below the edge at x = 2 the data follow y = x, above it y = 10 + x^2 / 10.
    const std::vector<double> x = {0.0, 1.0, 2.0, 2.0, 3.0, 4.0, 5.0};
    std::vector<double> y = {0.0, 1.0, 2.0};
    for (double v : {2.0, 3.0, 4.0, 5.0})
        y.push_back(10.0 + v * v / 10.0);
    const spline s(7, x.data(), y.data());
    EXPECT_NEAR(s(2.0 - 1e-9), 2.0, 1e-8);       // just below: the lower segment
    EXPECT_NEAR(s(2.0 + 1e-9), 10.4, 1e-8);      // just above: the upper one
    EXPECT_EQ(s(2.0), 2.0);                      // exactly at the edge: the value below
    EXPECT_NEAR(s(1.5), 1.5, 1e-12);             // the lower segment is an exact line
    EXPECT_EQ(s.SecondDerivativesBy6()[2], 0.0); // natural ends on both sides of the edge
    EXPECT_EQ(s.SecondDerivativesBy6()[3], 0.0);
    EXPECT_EQ(s.SecondDerivativesBy6()[6], 0.0);
}

TEST(Spline, ThirdDifferenceEndsReproduceACubic)
{
    const std::vector<double> x = {0.0, 0.4, 1.0, 1.7, 2.5, 3.0};
    std::vector<double> y;
    const auto cubic = [](double t) { return 0.5 * t * t * t - t * t + 2.0 * t - 3.0; };
    for (double t : x)
        y.push_back(cubic(t));
    const spline s(6, x.data(), y.data(), spline::ThirdDifference);
    for (double at : {-0.5, 0.2, 1.3, 2.9, 3.5})
        EXPECT_NEAR(s(at), cubic(at), 1e-10) << at;
}

TEST(Spline, EmptyAndInvalidTables)
{
    const double x[] = {1.0}, y[] = {5.0};
    EXPECT_TRUE(spline(1, x, y).Empty());
    EXPECT_EQ(spline(1, x, y)(3.0), 0.0);
    EXPECT_TRUE(spline(0, nullptr, nullptr).Empty());
    EXPECT_THROW(spline(1, x, y, 3), std::invalid_argument);
}

} // namespace
} // namespace transport
