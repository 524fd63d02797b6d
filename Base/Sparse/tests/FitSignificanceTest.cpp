// Tail probabilities against tabulated quantiles of the F, chi-square and normal distributions.

#include "FitSignificance.h"

#include <gtest/gtest.h>

TEST(FitSignificance, TailsAtTabulatedQuantiles)
{
    struct Case
    {
        const char* Name;
        double Value, Expected;
    };
    const Case cases[] = {
        {"chi-square 1 dof at 3.841", ChiSquareUpperTail(1, 3.841459), 0.05},
        {"chi-square 3 dof at 11.345", ChiSquareUpperTail(3, 11.344867), 0.01},
        {"chi-square 10 dof at 18.307", ChiSquareUpperTail(10, 18.307038), 0.05},
        {"chi-square 100 dof at 135.807", ChiSquareUpperTail(100, 135.806723), 0.01},
        {"F(1, 10) at 4.965", FisherUpperTail(1, 10, 4.964603), 0.05},
        {"F(2, 20) at 3.493", FisherUpperTail(2, 20, 3.492828), 0.05},
        {"F(5, 100) at 3.206", FisherUpperTail(5, 100, 3.205852), 0.01},
        {"F(1, 1000) at 1", FisherUpperTail(1, 1000, 1.0), 0.317553},
        {"normal at 3", NormalUpperTail(3), 0.0013498980},
        {"normal at 0", NormalUpperTail(0), 0.5},
    };
    // The ratio makes 1e-4 a relative tolerance. At the expected 0.00135 for the normal tail it
    // allows about 1.35e-7, where an absolute 1e-4 would let an error of 7% pass.
    for (const Case& c : cases)
        EXPECT_NEAR(c.Value / c.Expected, 1, 1e-4) << c.Name << ": " << c.Value;
}

TEST(FitSignificance, NothingBeyondNothing)
{
    // A statistic of zero or below, or zero first degrees of freedom, must give exactly 1, so
    // these compare without a tolerance.
    EXPECT_EQ(ChiSquareUpperTail(4, 0), 1);
    EXPECT_EQ(ChiSquareUpperTail(0, 5), 1);
    EXPECT_EQ(FisherUpperTail(1, 10, -2), 1);
    EXPECT_EQ(FisherUpperTail(0, 10, 2), 1);
    // A tail formed as 1 minus the lower part moves in steps of about 1e-16, so a leftover
    // rounding residue would fail the 1e-40 limit.
    EXPECT_LT(FisherUpperTail(1, 10, 1e6), 1e-9);
    EXPECT_LT(ChiSquareUpperTail(3, 200), 1e-40);
}
