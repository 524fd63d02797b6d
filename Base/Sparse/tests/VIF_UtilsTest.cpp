/*
 * Runs VarianceInflationAnalysis on small designs whose inflation factors are known beforehand. A
 * design holds one vector of n samples per factor, and a weight vector goes with it. The first
 * test compares a table of designs with closed-form values, with a lower bound or with
 * kInfiniteInflation; the second uses factors that are exact combinations of each other.
 */
#include "VIF_Utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VarianceInflationAnalysis, KnownDesigns)
{
    const int n = 20;
    std::vector<double> a(n), b(n), c(n), zero(n, 0.0), w(n);
    for (int k = 0; k < n; ++k) {
        a[k] = std::exp(-0.2 * (k - 6) * (k - 6));
        b[k] = std::exp(-0.2 * (k - 14) * (k - 14));
        c[k] = std::sin(0.9 * k);
        w[k] = 1 + k % 4;
    }
    // A disturbance of 1e-4 leaves a squared residual near 1e-7 against a squared norm near 3, so
    // the inflation is on the order of 1e7 and clears the 1e6 bound.
    std::vector<double> nearA = a;
    for (int k = 0; k < n; ++k)
        nearA[k] += 1e-4 * std::cos(3.1 * k);

    // TSS' / sum W y^2 for a factor orthogonal to the others.
    auto isolated = [&](const std::vector<double>& y) {
        double sw = 0, swy = 0, rss = 0, tss = 0;
        for (int k = 0; k < n; ++k) {
            sw += w[k];
            swy += w[k] * y[k];
        }
        const double centre = swy / (n * sw);
        for (int k = 0; k < n; ++k) {
            rss += w[k] * y[k] * y[k];
            tss += w[k] * (y[k] - centre) * (y[k] - centre);
        }
        return tss / rss;
    };

    struct Case
    {
        const char* name;
        TReal2DArray design;
        std::vector<double> expected; // < 0: only "large" (above 1e6) is checked
    };
    const Case cases[] = {
        {"single factor", {a}, {isolated(a)}},
        {"nearly equal factors", {a, nearA}, {-1, -1}},
        {"second and third equal", {c, b, b}, {1, kInfiniteInflation, kInfiniteInflation}},
        {"a zero factor", {a, zero}, {isolated(a), 1}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        TReal1DArray vif;
        VarianceInflationAnalysis(static_cast<int>(cs.design.size()), n, cs.design, w, vif);
        ASSERT_EQ(vif.size(), cs.design.size());
        // The finiteness check covers the exactly dependent designs too, so kInfiniteInflation has
        // to be a finite marker; a real infinity would also break the difference taken by
        // EXPECT_NEAR.
        for (double v : vif)
            EXPECT_TRUE(std::isfinite(v));
        for (std::size_t i = 0; i < cs.expected.size(); ++i) {
            if (cs.expected[i] < 0)
                EXPECT_GT(vif[i], 1e6);
            else
                EXPECT_NEAR(vif[i], cs.expected[i], 1e-9 * cs.expected[i]);
        }
    }
}

TEST(VarianceInflationAnalysis, CombinationOfOthersIsInfinitelyInflated)
{
    const int n = 10;
    TReal2DArray design(3, std::vector<double>(n));
    for (int k = 0; k < n; ++k) {
        design[0][k] = 1;
        design[1][k] = k;
        // Twice the first factor minus three times the second, for example 2 - 12 = -10 at k = 4;
        // each factor therefore follows from the other two.
        design[2][k] = 2 - 3 * k;
    }
    TReal1DArray vif;
    VarianceInflationAnalysis(3, n, design, TReal1DArray(n, 1.0), vif);
    for (double v : vif)
        EXPECT_EQ(v, kInfiniteInflation);
}

} // namespace
